/*
 * Turns the state of the model, the dictation and the recorder into what the popover shows, and
 * works out where it goes. The functions keep no state, so the same input gives the same answer,
 * apart from the language of the translated texts.
 */
#include "ui/settings/TrayPopoverState.h"

#include <QCoreApplication>

#include <algorithm>

namespace qelo::ui::settings {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("qelo::ui::settings::SettingsDecisions", text);
}

} // namespace

// The hotkey tap matters only once the model is ready; while it is loading or has failed, that is
// what the badge tells.
PopoverBadge popoverBadge(const speech::LoadState &state, bool hotkeyTapInstalled)
{
    switch (state.kind) {
    case speech::LoadState::Kind::unloaded: return PopoverBadge::noModel;
    case speech::LoadState::Kind::failed: return PopoverBadge::failed;
    case speech::LoadState::Kind::ready:
        return hotkeyTapInstalled ? PopoverBadge::ready : PopoverBadge::needsAccessibility;
    case speech::LoadState::Kind::loading: return PopoverBadge::loading;
    }
    return PopoverBadge::noModel;
}

QString dictationButtonTitle(DictationPhase phase)
{
    switch (phase) {
    case DictationPhase::recording: return tr("完成");
    case DictationPhase::transcribing: return tr("轉換中…");
    case DictationPhase::idle:
    case DictationPhase::failed:
    case DictationPhase::done: return tr("開始聽寫");
    }
    return {};
}

// Goes with dictationButtonTitle: the phases titled "開始聽寫" start, "完成" stops, and a click during
// transcribing does nothing.
DictationToggle dictationToggle(DictationPhase phase)
{
    switch (phase) {
    case DictationPhase::recording: return DictationToggle::stop;
    case DictationPhase::transcribing: return DictationToggle::nothing;
    default: return DictationToggle::start;
    }
}

RecorderControls recorderControls(RecorderPhase phase)
{
    switch (phase) {
    case RecorderPhase::recording: return RecorderControls::recording;
    case RecorderPhase::finishing: return RecorderControls::finishing;
    default: return RecorderControls::buttons;
    }
}

QList<float> lastLevels(const QList<float> &levels, qsizetype count)
{
    // With 25 levels and a count of 20, mid(5) drops the five oldest, which stand at the front.
    return levels.size() <= count ? levels : levels.mid(levels.size() - count);
}

QString recentRowText(const QString &title, const QString &text, const QString &fallback)
{
    if (!title.isEmpty())
        return title;
    return text.isEmpty() ? fallback : text;
}

QString copiedText(const QString &text, const std::optional<QString> &translatedText)
{
    // A translation that is set but empty still wins over the text.
    return translatedText ? *translatedText : text;
}

// For example, a 24 by 24 icon at (1800, 0) on a 1920 by 1080 screen and a popover of 320 by 400:
// centring gives x = 1811 - 160 = 1651, and y = 23 + 1 + 4 = 28. The clamp then pulls x back to
// 1592, so the right edge ends 8 short of the screen's.
QPoint popoverPosition(const QRect &iconGeometry, const QSize &popover, const QRect &screen, const QPoint &cursor)
{
    QPoint at;
    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        // Centred on the icon; under it when the tray is in the top half of the screen, else above it.
        at.setX(iconGeometry.center().x() - popover.width() / 2);
        const bool below = iconGeometry.center().y() < screen.center().y();
        at.setY(below ? iconGeometry.bottom() + 1 + 4 : iconGeometry.top() - popover.height() - 4);
    } else {
        at = cursor;
        if (cursor.y() > screen.center().y())
            at.ry() -= popover.height();
    }
    // A little away from the screen's edges, as a window the window manager places.
    const QRect room = screen.adjusted(popoverScreenMargin, popoverScreenMargin, -popoverScreenMargin, -popoverScreenMargin);
    // QRect::right() is left + width - 1, hence the + 1. A popover wider than the room would put
    // the upper bound below the lower one, which std::clamp does not allow; std::max pins it to
    // the left edge instead, and to the top one below.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - popover.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - popover.height())));
    return at;
}

} // namespace qelo::ui::settings
