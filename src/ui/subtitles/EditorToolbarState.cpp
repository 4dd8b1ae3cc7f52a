/*
 * Works out the toolbar's texts and item flags purely from the values passed in, keeping no state
 * between calls.
 */
#include "ui/subtitles/EditorToolbarState.h"

#include "app/SettingsEnums.h"
#include "common/TimeText.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qelo::ui::subtitles {

namespace {

// The context must match the one in the translation files, or the source text is shown.
QString tr(const char *text)
{
    return QCoreApplication::translate("SubtitleEditor", text);
}

} // namespace

QString statsText(double duration, qsizetype cueCount, bool hasTranslation,
                  const std::optional<QString> &translationLanguage)
{
    QStringList parts{common::clockText(duration),
                      QCoreApplication::translate("SubtitleEditor", "%1 句").arg(cueCount)};
    if (hasTranslation && translationLanguage) {
        // A stored language that matches no known target is left out, leaving duration and count.
        if (auto target = app::fromRawValue<app::TranslationTarget>(*translationLanguage))
            parts.append(tr("譯文：") + app::displayName(*target));
    }
    return parts.join(QStringLiteral(" · "));
}

QString importProgressText(double fraction)
{
    // Not-a-number is caught first because clamp would let it through to the int conversion. That
    // conversion cuts off decimals: 0.999 gives 99, and only 1 gives 100.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return QCoreApplication::translate("SubtitleEditor", "讀取字幕檔 %1%").arg(int(clamped * 100));
}

// Being busy blocks translation and import only.
ToolbarState toolbarState(bool hasCues, bool hasTranslation, bool busy, bool hasMedia, bool speechReady)
{
    ToolbarState state;
    state.trackPicker = hasTranslation;
    state.translateEnabled = hasCues && !busy;
    state.exportEnabled = hasCues;
    state.shiftEnabled = hasCues;
    state.removeTranslationShown = hasTranslation;
    state.retranscribeShown = hasMedia;
    state.retranscribeEnabled = hasMedia && speechReady;
    state.importEnabled = !busy;
    return state;
}

} // namespace qelo::ui::subtitles
