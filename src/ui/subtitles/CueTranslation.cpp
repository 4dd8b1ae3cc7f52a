/*
 * Stateless helpers for translating cues; results are tied to their cues by list position alone.
 */
#include "ui/subtitles/CueTranslation.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qelo::ui::subtitles {

app::TranslationTarget initialTranslateTarget(const std::optional<QString> &translationLanguage,
                                              app::TranslationTarget settingsTarget)
{
    if (translationLanguage) {
        // A stored language that matches no target also falls back to the settings.
        if (auto target = app::fromRawValue<app::TranslationTarget>(*translationLanguage))
            return *target;
    }
    return settingsTarget;
}

QString translationProgressText(double fraction)
{
    // std::clamp would pass not-a-number on, and converting that to int is undefined.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return QCoreApplication::translate("SubtitleEditor", "翻譯中 %1%").arg(int(clamped * 100));
}

QHash<QUuid, QString> translationMap(const QList<QUuid> &ids, const QList<std::optional<QString>> &results)
{
    QHash<QUuid, QString> map;
    // Stops at the shorter list; a repeated id keeps its last non-empty result.
    for (qsizetype i = 0; i < results.size() && i < ids.size(); ++i) {
        if (results[i] && !results[i]->isEmpty())
            map.insert(ids[i], *results[i]);
    }
    return map;
}

} // namespace qelo::ui::subtitles
