#pragma once

#include "app/SettingsEnums.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Translating the cues: the target offered, the progress shown and the results matched to their cues.
namespace qelo::ui::subtitles {

// The translation target offered when the screen opens: the project's language, else the settings'.
app::TranslationTarget initialTranslateTarget(const std::optional<QString> &translationLanguage,
                                              app::TranslationTarget settingsTarget);

// "翻譯中 42%": the fraction held within 0…1 (not-a-number reads as 0) before the percentage is formed.
QString translationProgressText(double fraction);

// Cue id → translated text, for the non-empty results of the lines sent.
QHash<QUuid, QString> translationMap(const QList<QUuid> &ids, const QList<std::optional<QString>> &results);

} // namespace qelo::ui::subtitles
