#include "ui/main/LibraryActions.h"

#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "subtitles/WaveformPeaks.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <algorithm>

namespace qelo::ui {

using namespace Qt::StringLiterals;

void deleteTranscript(store::StoreContext &context, store::Transcript *transcript,
                      std::optional<store::RecordId> &selection)
{
    if (!transcript || transcript->context() != &context)
        return;
    if (selection == transcript->persistentId())
        selection.reset();
    // The files go only once the deletion is written (now, or by a later save when this one fails): a failed
    // save must not leave a record without its audio. audioURL only ever names a plain file inside the
    // recordings folder, whatever the record holds.
    QStringList files;
    if (const std::optional<QString> audio = transcript->audioURL()) {
        files << *audio;
        if (transcript->kind() == store::TranscriptKind::subtitle)
            files << subtitles::peaksCachePath(*audio);
    }
    context.remove(transcript, files);
    if (auto saved = context.save(); !saved)
        qWarning("Could not save after deleting a transcript: %s", qPrintable(saved.error().description));
}

store::Transcript *selectedTranscript(store::StoreContext &context, const std::optional<store::RecordId> &selection,
                                      const std::optional<QString> &pageKindRaw)
{
    if (!selection)
        return nullptr;
    store::Transcript *transcript = context.transcript(*selection);
    if (!transcript || (pageKindRaw && transcript->kindRaw() != *pageKindRaw))
        return nullptr;
    return transcript;
}

namespace {

// Whether the types the database reads first from this file name include a sound or video type.
bool isSoundOrVideoName(const QMimeDatabase &database, const QString &fileName)
{
    const QList<QMimeType> types = database.mimeTypesForFileName(fileName);
    return std::ranges::any_of(types, [](const QMimeType &type) {
        return type.name().startsWith(u"audio/"_s) || type.name().startsWith(u"video/"_s);
    });
}

} // namespace

const QStringList &mediaExtensions()
{
    static const QStringList extensions = [] {
        QStringList all{u"mp3"_s, u"m4a"_s, u"aac"_s, u"wav"_s, u"aif"_s, u"aiff"_s, u"caf"_s, u"flac"_s,
                        u"ogg"_s, u"opus"_s, u"mp4"_s, u"mov"_s, u"m4v"_s, u"3gp"_s, u"mkv"_s, u"webm"_s, u"avi"_s};
        // The decoder reads far more than these: whatever the desktop knows as sound or video.
        static const QRegularExpression suffix(u"^\\*\\.([a-z0-9]+)$"_s);
        const QMimeDatabase database;
        for (const QMimeType &type : database.allMimeTypes()) {
            const QString name = type.name();
            // Playlists are sound by type but list other files: nothing to decode.
            static const QRegularExpression playlist(u"mpegurl|scpls|asx|xspf"_s);
            if ((!name.startsWith(u"audio/"_s) && !name.startsWith(u"video/"_s)) || type.inherits(u"text/plain"_s)
                || type.inherits(u"application/xml"_s) || playlist.match(name).hasMatch())
                continue;
            for (const QString &pattern : type.globPatterns()) {
                const QRegularExpressionMatch match = suffix.match(pattern.toLower());
                // A name the database gives to another type first is that type's: "*.ass" is a subtitle file,
                // though an old AAC pattern claims it too.
                if (match.hasMatch() && isSoundOrVideoName(database, u"x."_s + match.captured(1)))
                    all << match.captured(1);
            }
        }
        all.sort();
        all.removeDuplicates();
        return all;
    }();
    return extensions;
}

QString openFilter(const QString &label, const QStringList &extensions)
{
    // File names are matched with their case: a camera's CLIP.MP4 needs its own pattern.
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << u"*."_s + extension << u"*."_s + extension.toUpper();
    return label + u" ("_s + patterns.join(u' ') + u')';
}

QList<QUrl> droppedMediaFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && mediaExtensions().contains(QFileInfo(url.toLocalFile()).suffix().toLower()))
            files.append(url);
    }
    return files;
}

QList<NewFileJob> fileJobs(const QList<QUrl> &urls, bool identifySpeakers, bool translate)
{
    QList<NewFileJob> jobs;
    for (const QUrl &url : urls)
        jobs.append({QUuid::createUuid(), url, url.fileName(), identifySpeakers, translate});
    return jobs;
}

} // namespace qelo::ui
