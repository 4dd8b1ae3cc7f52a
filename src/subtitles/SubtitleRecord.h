#pragma once

#include "app/SettingsEnums.h"
#include "store/TranscriptSegment.h"
#include "subtitles/CueList.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qelo::subtitles {

// The stored project a subtitle editing model reads once and then writes every change into. The persistent
// transcript record stands behind it in the program; the model never saves the store itself.
class SubtitleRecord
{
public:
    virtual ~SubtitleRecord() = default;

    virtual double duration() const = 0;
    virtual QList<store::TranscriptSegment> segments() const = 0;
    virtual std::optional<QByteArray> subtitleStyleData() const = 0;

    // The current cues. The record's segments, its text (`joinedCueText`) and its translated text
    // (`joinedCueTranslations`) follow from them.
    virtual void setCues(const CueList &cues) = 0;
    virtual void setSubtitleStyleData(const std::optional<QByteArray> &data) = 0;
    // The code of the language the translations are in ("en", "zh-Hant", …); none clears it.
    virtual void setTranslationLanguage(const std::optional<QString> &code) = 0;
};

// Stores the code of `target` ("en", "zh-Hant", …) as the project's translation language; none clears it.
inline void setTranslationLanguage(SubtitleRecord &record, std::optional<app::TranslationTarget> target)
{
    record.setTranslationLanguage(target ? std::optional<QString>(app::rawValue(*target)) : std::nullopt);
}

// A project held in memory: for tools, tests and benchmarks.
class MemorySubtitleRecord : public SubtitleRecord
{
public:
    double storedDuration = 0;
    CueList cues;
    std::optional<QByteArray> styleData;
    std::optional<QString> translationLanguage;

    double duration() const override { return storedDuration; }
    QList<store::TranscriptSegment> segments() const override { return cues.toList(); }
    std::optional<QByteArray> subtitleStyleData() const override { return styleData; }
    QString text() const { return joinedCueText(cues); }
    std::optional<QString> translatedText() const { return joinedCueTranslations(cues); }

    void setCues(const CueList &value) override { cues = value; }
    void setSubtitleStyleData(const std::optional<QByteArray> &data) override { styleData = data; }
    void setTranslationLanguage(const std::optional<QString> &code) override { translationLanguage = code; }
};

} // namespace qelo::subtitles
