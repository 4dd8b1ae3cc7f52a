/*
 * Pairs dropped media files with subtitle files, reads the cues and decides whether an import can
 * start. planImport() is the main path: it sorts the URLs, matches by file name and calls the
 * given reader for each match. Reading decodes the file in chunks, then parses the whole text, and
 * reports its result as an outcome that readingNotice() turns into a message. The remaining
 * functions keep the chosen languages in the settings and pick subtitle jobs out of a job list.
 */
#include "ui/subtitles/SubtitleImport.h"

#include "subtitles/SubtitleParser.h"
#include "ui/main/LibraryActions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>
#include <ranges>

using namespace Qt::StringLiterals;

namespace qelo::ui::subtitles {

namespace {

// Lower case makes "CLIP.SRT" count as srt.
QString extensionOf(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).suffix().toLower();
}

// The file name without its last extension: clip.en.srt gives clip.en.
QString stemOf(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).completeBaseName();
}

} // namespace

const QStringList &subtitleExtensions()
{
    static const QStringList extensions{u"srt"_s, u"vtt"_s};
    return extensions;
}

// URLs that are not local files and files with other extensions are dropped silently. Both lists
// keep the order of the input, which decides between equally good matches later.
DroppedFiles sortDroppedFiles(const QList<QUrl> &urls)
{
    DroppedFiles files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString extension = extensionOf(url);
        if (mediaExtensions().contains(extension))
            files.media.append(url);
        else if (subtitleExtensions().contains(extension))
            files.subtitles.append(url);
    }
    return files;
}

QList<std::optional<QUrl>> matchSubtitles(const DroppedFiles &files)
{
    QList<std::optional<QUrl>> matches;
    for (const QUrl &media : files.media) {
        const QString stem = stemOf(media);
        const auto first = [&](auto &&fits) -> std::optional<QUrl> {
            for (const QUrl &subtitle : files.subtitles)
                if (fits(stemOf(subtitle)))
                    return subtitle;
            return std::nullopt;
        };
        std::optional<QUrl> match = first([&](const QString &other) { return other == stem; });
        if (!match)
            match = first([&](const QString &other) { return other.startsWith(stem + u'.'); });
        if (!match)
            match = first([&](const QString &other) { return other.startsWith(stem); });
        // With exactly one file of each kind the pairing is plain, whatever their names.
        if (!match && files.media.size() == 1 && files.subtitles.size() == 1)
            match = files.subtitles.first();
        matches.append(match);
    }
    return matches;
}

// Progress runs from 0 to 1 over both phases: half of the bytes read gives 0.1, half of the text
// parsed gives 0.2 + 0.8 * 0.5 = 0.6. A stop request is checked before each chunk and at each
// progress call of the parser.
SubtitleFileCues readSubtitleFile(const QString &path, const ReadProgress &progress, std::stop_token stop)
{
    using Outcome = SubtitleFileCues::Outcome;
    // Reading the bytes and decoding them take this share of the time; parsing takes the rest.
    constexpr double readShare = 0.2;
    constexpr qint64 chunk = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Outcome::unreadable, {}};
    const qint64 size = file.size();
    // One decoder serves all chunks, since it remembers a character whose bytes are split between
    // two of them.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The text grows as it is read: reserving the file's size up front would claim memory for bytes a
    // damaged or foreign file never turns into text.
    QString text;
    while (!file.atEnd()) {
        if (stop.stop_requested())
            return {Outcome::stopped, {}};
        const QByteArray bytes = file.read(chunk);
        // A failed read returns an empty array just as the end of a file can, so the error has to
        // be asked for.
        if (file.error() != QFile::NoError)
            return {Outcome::unreadable, {}};
        // A zero byte is valid UTF-8 and would pass the decoder, yet it is typical of UTF-16 text
        // or binary data.
        if (bytes.contains('\0'))
            return {Outcome::notUtf8, {}};
        text += decoder.decode(bytes);
        if (decoder.hasError())
            return {Outcome::notUtf8, {}};
        // The size check avoids dividing by zero when the device reports no size.
        if (progress && size > 0)
            progress(readShare * double(file.pos()) / double(size));
    }
    // Returning false from the progress function asks the parser to give up; a missing result is
    // therefore reported as stopped.
    std::optional<qelo::subtitles::SubtitleText> read =
        qelo::subtitles::readSubtitleText(text, [&](double fraction) {
            if (progress)
                progress(readShare + (1 - readShare) * fraction);
            return !stop.stop_requested();
        });
    if (!read)
        return {Outcome::stopped, {}};
    // The skipped count is kept here too, so the caller can tell unreadable cues from none at all.
    if (read->cues.isEmpty())
        return {Outcome::noCues, {}, read->skipped};
    return {Outcome::cues, std::move(read->cues), read->skipped};
}

QString notUtf8Message(const QString &fileName)
{
    return QCoreApplication::translate("SubtitleImport",
                                       "「%1」不是 UTF-8 文字，無法讀取字幕。請先把它另存為 UTF-8 再匯入。")
        .arg(fileName);
}

QString noCuesMessage(const QString &fileName)
{
    return QCoreApplication::translate("SubtitleImport", "「%1」沒有可讀取的字幕。").arg(fileName);
}

// The count is filled in by the translation before the file name is inserted, so a "%n" inside the
// name stays as it is.
QString skippedCuesMessage(const QString &fileName, qsizetype skipped)
{
    return QCoreApplication::translate("SubtitleImport", "「%1」有 %n 段字幕無法讀取，已略過。", nullptr, int(skipped))
        .arg(fileName);
}

// No value means there is nothing to tell the user, which covers both a complete read and a
// stopped one. A successful read still gives a notice if cues were skipped.
std::optional<QString> readingNotice(const QString &fileName, const SubtitleFileCues &read)
{
    using Outcome = SubtitleFileCues::Outcome;
    switch (read.outcome) {
    case Outcome::notUtf8:
        return notUtf8Message(fileName);
    case Outcome::noCues:
        return noCuesMessage(fileName);
    case Outcome::unreadable:
        return QCoreApplication::translate("SubtitleImport", "無法讀取「%1」。").arg(fileName);
    case Outcome::cues:
        if (read.skipped > 0)
            return skippedCuesMessage(fileName, read.skipped);
        return std::nullopt;
    case Outcome::stopped:
        break;
    }
    return std::nullopt;
}

std::optional<QList<store::TranscriptSegment>> readSubtitleCues(const QString &path)
{
    SubtitleFileCues read = readSubtitleFile(path);
    if (read.outcome != SubtitleFileCues::Outcome::cues)
        return std::nullopt;
    // The list is a member of a local, which a plain return would copy, so it is moved out
    // explicitly.
    return std::move(read.cues);
}

// Gives no plan when there is no media, so subtitle files alone import nothing here.
std::optional<ImportPlan> planImport(const QList<QUrl> &urls, bool speechReady, const CueReader &readCues)
{
    const DroppedFiles files = sortDroppedFiles(urls);
    if (files.media.isEmpty())
        return std::nullopt;
    ImportPlan plan;
    plan.media = files.media;
    const QList<std::optional<QUrl>> matches = matchSubtitles(files);
    for (qsizetype i = 0; i < files.media.size(); ++i) {
        if (!matches.at(i))
            continue;
        // A subtitle file that cannot be read adds no entry, so its media file counts as one that
        // needs speech recognition.
        if (auto cues = readCues(matches.at(i)->toLocalFile()))
            plan.cues.insert(files.media.at(i), *cues);
    }
    // Media without cues needs speech recognition; without a ready engine nothing is queued.
    const bool needsRecognition =
        std::ranges::any_of(plan.media, [&](const QUrl &media) { return !plan.cues.contains(media); });
    // The decision covers the whole drop: with two media files, cues for only one and no ready
    // engine, neither is imported.
    if (needsRecognition && !speechReady)
        return std::nullopt;
    return plan;
}

// A missing or unknown stored value falls back to automatic detection.
app::SpokenLanguage readImportLanguage(const QSettings &defaults)
{
    return app::fromRawValue<app::SpokenLanguage>(defaults.value(QLatin1StringView(languageKey)).toString())
        .value_or(app::SpokenLanguage::autoDetect);
}

std::optional<app::TranslationTarget> readImportTarget(const QSettings &defaults)
{
    return app::fromRawValue<app::TranslationTarget>(defaults.value(QLatin1StringView(translateToKey)).toString());
}

void storeImportLanguage(QSettings &defaults, app::SpokenLanguage language)
{
    defaults.setValue(QLatin1StringView(languageKey), app::rawValue(language));
}

// No target is stored by removing the key, which readImportTarget() then reads back as none.
void storeImportTarget(QSettings &defaults, std::optional<app::TranslationTarget> target)
{
    if (target)
        defaults.setValue(QLatin1StringView(translateToKey), app::rawValue(*target));
    else
        defaults.remove(QLatin1StringView(translateToKey));
}

QList<jobs::TranscriptionJob> activeSubtitleJobs(const QList<jobs::TranscriptionJob> &jobs)
{
    QList<jobs::TranscriptionJob> active;
    for (const jobs::TranscriptionJob &job : jobs) {
        if (job.kind == store::TranscriptKind::subtitle && job.stage.kind != jobs::TranscriptionJob::Stage::Kind::done)
            active.append(job);
    }
    return active;
}

// Walks from the end, so the last matching job in the list wins. Jobs that carry a transcriptID
// are passed over; the id returned is the one held by the finished stage.
std::optional<store::RecordId> finishedImport(const QList<jobs::TranscriptionJob> &jobs)
{
    for (const jobs::TranscriptionJob &job : std::views::reverse(jobs)) {
        if (job.kind == store::TranscriptKind::subtitle && !job.transcriptID
            && job.stage.kind == jobs::TranscriptionJob::Stage::Kind::done)
            return job.stage.transcript;
    }
    return std::nullopt;
}

} // namespace qelo::ui::subtitles
