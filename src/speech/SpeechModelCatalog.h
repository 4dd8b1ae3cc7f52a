#pragma once

#include "app/SettingsEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qelo::speech {

using app::SpokenLanguage;

enum class SpeechEngineKind { whisper, local };

// One speech model the program offers. `source` is the key its engine downloads, stores and loads it
// under: the hub repository of a model the local speech engine runs (Qwen3-ASR, Parakeet), the variant name of a Whisper model.
// `repository` and `files` say what is downloaded; `sizeMB` is their real total size.
struct SpeechModelInfo
{
    QString id;
    SpeechEngineKind engine = SpeechEngineKind::whisper;
    QString source;
    QString title;
    qint64 sizeMB = 0;
    QString note;
    bool recommended = false;
    // Present for a language specialist, used only when that language is spoken.
    std::optional<SpokenLanguage> onlyFor;
    QString repository;
    QStringList files;

    static std::optional<SpeechModelInfo> find(const std::optional<QString> &id);
    static std::optional<SpeechModelInfo> specialist(SpokenLanguage language);
    static QList<SpeechModelInfo> generalModels();

    friend bool operator==(const SpeechModelInfo &, const SpeechModelInfo &) = default;
};

size_t qHash(const SpeechModelInfo &info, size_t seed = 0) noexcept;

// Every speech model, in the order every list shows them. Built once; its texts follow the locale current
// at that moment.
const QList<SpeechModelInfo> &speechModelCatalog();

// "632 MB" below 1000 MB, else gigabytes with one decimal: "2.5 GB".
QString formatModelSize(qint64 sizeMB);

} // namespace qelo::speech
