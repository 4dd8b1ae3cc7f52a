#pragma once

#include "speech/LoadState.h"
#include "ui/settings/ServiceLinks.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// The tray popover: its status badge, its dictation button, its recorder controls, its recent rows and its place.
namespace qelo::ui::settings {

enum class PopoverBadge { noModel, failed, ready, needsAccessibility, loading };
PopoverBadge popoverBadge(const speech::LoadState &state, bool hotkeyTapInstalled);
QString dictationButtonTitle(DictationPhase phase);
enum class DictationToggle { stop, nothing, start };
DictationToggle dictationToggle(DictationPhase phase);
enum class RecorderControls { recording, finishing, buttons };
RecorderControls recorderControls(RecorderPhase phase);
// The newest `count` values (all when there are fewer).
QList<float> lastLevels(const QList<float> &levels, qsizetype count = 20);
// What a recent row shows: the title the user or the program gave (a subtitle project's, a meeting's), else
// the text, else the kind's name (`fallback`).
QString recentRowText(const QString &title, const QString &text, const QString &fallback);
// The text a click on a recent row copies: the translation when there is one, else the text.
QString copiedText(const QString &text, const std::optional<QString> &translatedText);
// Where the popover goes: under (or above) the tray icon, kept on the icon's screen and popoverScreenMargin
// away from its edges; at the cursor when the tray tells no place.
inline constexpr int popoverScreenMargin = 8;
QPoint popoverPosition(const QRect &iconGeometry, const QSize &popover, const QRect &screen, const QPoint &cursor);

} // namespace qelo::ui::settings
