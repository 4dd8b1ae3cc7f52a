/*
 * Exercises subtitle projects and the page that lists them against real files: clips generated
 * with ffmpeg, media copies in a recordings folder, and stores in memory or on disk. initTestCase
 * makes the shared clips and points the data folder at a temporary directory before the other
 * tests derive their own files from them. Project tests call makeSubtitleProject and
 * deleteSubtitleProject directly, then compare the store with the folder. Page tests put a
 * SubtitlesView over a job fixture and a queue, hand it drops and clicks, and wait on the event
 * loop for jobs, cards and editors. Recordings may stay behind in the shared folder, so tests use
 * distinct names there and compare listings taken before and after the call under test.
 */
#include "../../jobs/JobFixture.h"
#include "FailingDisk.h"
#include "FakeEditorPlayer.h"

#include "app/AppFolders.h"
#include "app/AppNotifications.h"
#include "platform/FakeFileManager.h"
#include "subtitles/TranscriptSubtitles.h"
#include "subtitles/WaveformPeaks.h"
#include "design/ChoiceControls.h"
#include "design/LayoutPieces.h"
#include "ui/subtitles/ProjectCard.h"
#include "subtitles/SubtitleEditor.h"
#include "design/Indicators.h"
#include "design/QelButton.h"
#include "ui/main/LibraryPage.h"
#include "ui/main/PageText.h"
#include "ui/subtitles/SubtitleEditorView.h"
#include "ui/subtitles/SubtitleImport.h"
#include "ui/subtitles/SubtitleProjects.h"
#include "ui/subtitles/SubtitlesView.h"
#include "ui/subtitles/VideoThumbnail.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace qelo;
using namespace qelo::ui::subtitles;
using namespace Qt::StringLiterals;

namespace {

// The most jobs the queue listed at once, and the imported cues of the first: an imported project can be done
// and cleared between two looks.
struct MostJobs
{
    // The lambda captures this and the queue by reference, so the queue has to be alive whenever
    // jobsChanged fires. It looks inside the signal itself, which catches a job that is gone again
    // before the test next polls.
    explicit MostJobs(qelo::jobs::TranscriptionQueue &queue)
    {
        QObject::connect(&queue, &qelo::jobs::TranscriptionQueue::jobsChanged, &context, [this, &queue] {
            most = std::max(most, queue.jobs().size());
            if (!queue.jobs().isEmpty() && queue.jobs().first().importedCues && importedCues < 0)
                importedCues = queue.jobs().first().importedCues->size();
        });
    }
    qsizetype most = 0;
    // Stays at -1 until a first job with imported cues is seen, so an import of zero cues is still
    // told apart from no import. The first value seen is kept.
    qsizetype importedCues = -1;
    // Receiver of the connection, so the connection ends with this object. As the last member it
    // is destroyed first, before the counters the lambda writes to.
    QObject context;
};

// Device and inode together tell whether two names are one file; the link count tells how many
// names that file has.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    bool symlink = false;
};

// Uses lstat, so a symbolic link is described as itself and not as the file it points to. Gives
// nothing when the path does not exist or cannot be examined.
std::optional<FileIdentity> identity(const QString &path)
{
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, status.st_nlink, S_ISLNK(status.st_mode)};
}

// An empty result stands both for an empty file and for one that could not be opened.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The colour of a pixel, reduced to which of red, green and blue dominates.
QChar hue(const QImage &image, QPoint at)
{
    const QColor c = image.pixelColor(at);
    // The lead of 60 over both other channels leaves room for the colour shifts of lossy video.
    // (250, 10, 5) is red; (200, 150, 40) is not, because 200 is not above 150 + 60, and it falls
    // through to '?'.
    if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
        return u'r';
    if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60)
        return u'b';
    // Also the answer for a mainly green pixel: only red and blue are told apart, the two colours
    // of the portrait clip.
    return u'?';
}

// An editor stand-in: records what it was opened on and closes when asked.
struct EditorProbe
{
    // One entry for each opening, repeats included, so its size counts how often an editor was
    // opened.
    QList<store::RecordId> opened;
    // The close callback of the editor opened last; each opening replaces it. It is empty until
    // the first opening and must not be called before then.
    std::function<void()> close;

    // The returned function holds a pointer to this probe, so the probe has to outlive the page
    // that uses it. The tests declare the probe before the page for that reason.
    EditorFactory factory()
    {
        return [this](store::Transcript &project, std::function<void()> onClose, QWidget *parent) -> QWidget * {
            opened << project.persistentId();
            close = std::move(onClose);
            auto *editor = new QWidget(parent);
            // Carries the project's title, so a test can tell from the widget alone which project
            // was opened.
            editor->setObjectName(u"editor:"_s + project.title());
            return editor;
        };
    }
};

} // namespace

// The Subtitles page with real media: still frames decoded from generated clips, projects made from
// transcripts with their media copies, deletion, and a drop that goes through the queue into the editor.
class tst_SubtitlesPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dataHome;
    QTemporaryDir m_clips;
    QString m_landscape;
    QString m_portrait;
    QString m_audio;

    // Only joins the path and does not look at the disk, so it also serves for files that are yet
    // to be made or are meant to be missing.
    QString clip(const QString &name) const { return m_clips.filePath(name); }
    // A file of the clips folder with these bytes; empty when it could not be written.
    QString writtenClip(const QString &name, const QByteArray &bytes) const
    {
        QFile file(clip(name));
        // The name is returned only when the whole array was accepted. The file is flushed and
        // closed as it goes out of scope, before the caller can use the name.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? file.fileName() : QString();
    }
    // A copy of the landscape video under another name.
    QString videoClip(const QString &name) const
    {
        // QFile::copy refuses to overwrite, and the same clip name is used by more than one test
        // and data row, so a copy left from before has to go first.
        QFile::remove(clip(name));
        return QFile::copy(m_landscape, clip(name)) ? clip(name) : QString();
    }
    QString recordings() const { return app::recordingsDirectory(); }
    QString inRecordings(const QString &name) const { return QDir(recordings()).filePath(name); }

    // A stored transcript whose media file lives in the recordings folder.
    store::Transcript *sourceTranscript(store::StoreContext &context, const QString &mediaName)
    {
        // Fills in a translation, a speaker and a summary as well as the plain text, so that a
        // test can see which of these a project made from it takes over and which it leaves
        // behind.
        auto *source = new store::Transcript(store::TranscriptKind::file, u"訪問"_s);
        source->setSourceName(u"interview.wav"_s);
        source->setSourcePath(m_audio);
        source->setDuration(4);
        source->setDetectedLanguage(u"yue"_s);
        // Only the name is recorded; whether such a file exists is up to the test. The source path
        // above is a separate file, the shared audio clip.
        source->setAudioFileName(mediaName);
        store::TranscriptSegment first = store::TranscriptSegment::make(0, 2, u"早晨"_s);
        first.translation = u"Good morning"_s;
        first.speaker = u"SPEAKER_00"_s;
        source->setSegments({first, store::TranscriptSegment::make(2, 4, u"你好嗎"_s)});
        source->setTranslationLanguage(u"en"_s);
        source->setSummary(u"摘要"_s);
        context.insert(source);
        if (!context.save())
            return nullptr;
        return source;
    }

    // The real editor screen over a player without media; each save of the screen is counted and reaches the store.
    static EditorFactory realEditor(jobfixture::Fixture &fixture, app::AppSettings &settings, int &saves)
    {
        // Fixture, settings and counter are captured by reference and used for as long as an
        // editor lives, so all three must be declared before the page. The save during the page's
        // destruction depends on it.
        return [&fixture, &settings, &saves](store::Transcript &project, std::function<void()> onClose,
                                             QWidget *parent) -> QWidget * {
            EditorServices services;
            services.save = [&fixture, &saves] {
                // Counted before the save is tried, so the number is that of attempts. A failing
                // QVERIFY here leaves only this lambda, though it still marks the test as failed.
                ++saves;
                QVERIFY(fixture.store->save());
            };
            // Hands back a future that is already finished and holds no result, so the editor gets
            // no waveform and nothing is left running in the background.
            services.loadPeaks = [](const QString &, std::stop_token) {
                QPromise<QByteArray> none;
                none.start();
                none.finish();
                return none.future();
            };
            auto *view = new SubtitleEditorView(project, settings, std::make_unique<FakeEditorPlayer>(),
                                                std::move(services), parent);
            // The view is the context object, so the connection goes with it and the callback
            // cannot run for an editor that has been deleted.
            connect(view, &SubtitleEditorView::closed, view, std::move(onClose));
            return view;
        };
    }

    // The listing is sorted by name, so two of them can be compared directly. QDir::System adds
    // entries that are not regular files, such as dangling links, so leftovers of that kind would
    // show up too.
    QStringList recordingFiles() const
    {
        return QDir(recordings()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        // Has to come before a test asks for the recordings folder; otherwise the tests would work
        // in the user's own data folder.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        qputenv("QELO_REDUCE_MOTION", "1");
        m_landscape = clip(u"landscape.mp4"_s);
        // Three seconds, so that a still at one second exists. At 1280x720 the picture is exactly
        // twice 640x360 in both directions, the size stillFrames expects.
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=3", "-pix_fmt",
                                  "yuv420p", "-c:v", "mpeg4", m_landscape}));
        // Red on the left, blue on the right, then marked as turned a quarter: upright it is a portrait picture.
        const QString plain = clip(u"plain.mp4"_s);
        // Two halves of 320x360 side by side give a stored frame of 640x360. After the quarter
        // turn it is 360x640 with one colour at the top and the other at the bottom.
        QVERIFY(fixtures::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=320x360:d=2:r=25", "-f", "lavfi", "-i",
                                  "color=c=blue:s=320x360:d=2:r=25", "-filter_complex", "[0][1]hstack,format=yuv420p",
                                  "-c:v", "mpeg4", plain}));
        m_portrait = clip(u"portrait.mp4"_s);
        // The streams are copied without encoding, so the stored pixels stay landscape and only
        // the metadata says they are turned. A decoder that ignored the display matrix would
        // return a landscape picture.
        QVERIFY(fixtures::ffmpeg({"-display_rotation", "90", "-i", plain, "-c", "copy", m_portrait}));
        m_audio = clip(u"interview.wav"_s);
        // Four seconds of a 440 Hz tone, matching the duration that sourceTranscript records.
        QVERIFY(fixtures::writeWav(m_audio, 16000, 1, fixtures::sine(16000, 1, 440, 4, 0.2)));
    }

    void stillFrames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("hasFrame");

        QTest::newRow("landscape video") << u"landscape.mp4"_s << true;
        QTest::newRow("portrait video turned by its display matrix") << u"portrait.mp4"_s << true;
        // A file without a picture and a file that does not exist give the same answer, no frame.
        QTest::newRow("audio only") << u"interview.wav"_s << false;
        QTest::newRow("no such file") << u"missing.mp4"_s << false;
    }
    void stillFrames()
    {
        QFETCH(QString, file);
        QFETCH(bool, hasFrame);

        const std::optional<QImage> frame = makeThumbnail(clip(file));
        QCOMPARE(frame.has_value(), hasFrame);
        if (!frame)
            return;
        QVERIFY(frame->width() <= thumbnailMaximumSize.width());
        QVERIFY(frame->height() <= thumbnailMaximumSize.height());
        // The reference: ffmpeg's own upright still at the same time.
        const QString reference = clip(file + u".png"_s);
        // ffmpeg applies the display matrix itself when it decodes, so the reference is already
        // upright. With -ss before -i it seeks to one second in the input.
        QVERIFY(fixtures::ffmpeg({"-ss", "1", "-i", clip(file), "-frames:v", "1", reference}));
        const QImage expected(reference);
        QCOMPARE(frame->width() > frame->height(), expected.width() > expected.height());
        // The tolerance covers rounding to whole pixels. The portrait ratio is 360 / 640 = 0.5625;
        // at a height of 360 the width would be 202.5, so 202 gives 0.5611 and 203 gives 0.5639,
        // both well within 0.02.
        QVERIFY(qAbs(double(frame->width()) / frame->height() - double(expected.width()) / expected.height()) < 0.02);
        if (file == u"landscape.mp4"_s)
            QCOMPARE(frame->size(), QSize(640, 360));
        if (file == u"portrait.mp4"_s) {
            QCOMPARE(frame->height(), 360);
            // Brought to the frame's size so that one point means the same place in both pictures.
            // The points lie 20 pixels from the top and the bottom edge, one in each colour; a
            // turn in the wrong direction would swap them.
            const QImage scaled = expected.scaled(frame->size());
            for (const QPoint at : {QPoint(frame->width() / 2, 20), QPoint(frame->width() / 2, frame->height() - 20)})
                QCOMPARE(hue(*frame, at), hue(scaled, at));
            // Without this, two pictures that both came out as '?' would pass the comparison
            // above.
            QVERIFY(hue(*frame, {frame->width() / 2, 20}) != u'?');
        }
    }

    void thumbnailViewCachesFramesAndRetriesFailures()
    {
        // The cache is shared by the whole process, so frames kept by earlier tests have to go
        // before this one can tell a fresh decode from a kept frame.
        ThumbnailCache::shared().clear();
        const QString later = clip(u"later.mp4"_s);
        VideoThumbnail first;
        first.resize(320, 180);
        QSignalSpy ready(&first, &VideoThumbnail::imageReady);
        first.setMediaPath(later);
        first.show();
        // The signal is sent for a failure too, then with a null image. The file does not exist
        // yet, so that is the case waited for here.
        QVERIFY(ready.wait(30000));
        QVERIFY(first.image().isNull());

        // The failure was not kept: once the file is there, the next showing makes the frame.
        QVERIFY(QFile::copy(m_landscape, later));
        // Showing a widget that is already visible does nothing, so it is hidden first to get a
        // new showing and with it a new attempt.
        first.hide();
        first.show();
        QVERIFY(ready.wait(30000));
        QCOMPARE(first.image().size(), QSize(640, 360));

        // Another view of the same file takes the kept frame at once.
        VideoThumbnail second;
        QSignalSpy secondReady(&second, &VideoThumbnail::imageReady);
        second.setMediaPath(later);
        second.show();
        // There is no wait on the event loop before this check, so the signal has to come from
        // within setMediaPath or show. The spy is made before both.
        QCOMPARE(secondReady.size(), 1);
        QCOMPARE(second.image(), first.image());
    }

    void projectFromTranscriptSharesTheMedia()
    {
        QVERIFY(QFile::copy(m_audio, inRecordings(u"SOURCE.wav"_s)));
        auto context = std::move(*store::StoreContext::openInMemory());
        store::Transcript *source = sourceTranscript(*context, u"SOURCE.wav"_s);
        QVERIFY(source);

        // The result holds either the project or a message, hence the message in the check that
        // follows.
        auto made = makeSubtitleProject(*source, 18, *context);
        QVERIFY2(made, qPrintable(made.error()));
        store::Transcript *project = *made;
        QCOMPARE(project->kindRaw(), u"subtitle"_s);
        QCOMPARE(project->title(), u"訪問"_s);
        QCOMPARE(project->sourcePath(), std::optional(m_audio));
        QCOMPARE(project->sourceName(), std::optional(u"interview.wav"_s));
        QCOMPARE(project->duration(), 4.0);
        // The spoken language is carried over, while translation language, summary and translated
        // text are not, although the source has all of them. The project starts with the original
        // track only.
        QCOMPARE(project->detectedLanguage(), std::optional(u"yue"_s));
        QCOMPARE(project->translationLanguage(), std::nullopt);
        QCOMPARE(project->summary(), std::nullopt);
        QCOMPARE(subtitles::subtitleStyle(*project).track, subtitles::SubtitleTrack::original);
        QVERIFY(!subtitles::hasSubtitleTranslation(*project));
        QCOMPARE(project->text(), u"早晨\n你好嗎"_s);
        QCOMPARE(project->rawText(), project->text());

        const QString name = project->audioFileName().value_or(QString());
        // The project's media gets a fresh uppercase UUID as its name and keeps the extension of
        // the source's recording.
        QVERIFY2(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"_s)
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
        const auto original = identity(inRecordings(u"SOURCE.wav"_s));
        const auto copy = identity(inRecordings(name));
        QVERIFY(original && copy);
        // The same inode means that the second name is a hard link and no bytes were copied. The
        // two links are the source's name and the project's; the count is checked before the
        // second project is made, as another link to the file would raise it.
        QCOMPARE(copy->inode, original->inode);
        QCOMPARE(copy->links, nlink_t(2));

        // A second project is a second, independent name.
        auto again = makeSubtitleProject(*source, 18, *context);
        QVERIFY(again);
        QVERIFY((*again)->audioFileName() != project->audioFileName());
        // Making the second project must not replace the first in the store.
        QVERIFY(context->transcript(project->persistentId()));
    }

    void mediaWithoutExtensionGetsNoFullStop()
    {
        QVERIFY(QFile::copy(m_audio, inRecordings(u"NOEXTENSION"_s)));
        auto context = std::move(*store::StoreContext::openInMemory());
        store::Transcript *source = sourceTranscript(*context, u"NOEXTENSION"_s);
        auto made = makeSubtitleProject(*source, 18, *context);
        QVERIFY(made);
        const QString name = (*made)->audioFileName().value_or(QString());
        // A bare UUID is 32 hexadecimal digits and 4 hyphens, 36 characters. A full stop added for
        // an empty extension would make it 37.
        QCOMPARE(name.size(), 36);
        QVERIFY(!name.contains(u'.'));
        QVERIFY(QFileInfo::exists(inRecordings(name)));
    }

    void sourceWithoutMediaGivesProjectWithoutMedia()
    {
        auto context = std::move(*store::StoreContext::openInMemory());
        store::Transcript *source = sourceTranscript(*context, u"GONE.wav"_s);
        // GONE.wav is never created. Missing media is not an error: the project is made without a
        // media name, and the folder must not gain an empty file either.
        const QStringList before = recordingFiles();
        auto made = makeSubtitleProject(*source, 18, *context);
        QVERIFY(made);
        QCOMPARE((*made)->audioFileName(), std::nullopt);
        QCOMPARE(recordingFiles(), before);
    }

    void mediaOnAnotherFileSystemIsCopied()
    {
        // The media sits beside the test program, the recordings folder in the temporary folder; the
        // recording's name is a symbolic link to it, as a user's moved library might be.
        QTemporaryDir elsewhere(QCoreApplication::applicationDirPath() + u"/subtitle-media-XXXXXX"_s);
        const QString far = elsewhere.filePath(u"far.wav"_s);
        QVERIFY(QFile::copy(m_audio, far));
        // On one file system a hard link would succeed and the copying would never be reached, so
        // the test has nothing to check there.
        if (identity(far)->device == identity(recordings())->device)
            QSKIP("The test program and the temporary folder are on one file system here.");
        // QFile::link makes a symbolic link, so the recording's name is in the recordings folder
        // while its bytes are on the other file system.
        QVERIFY(QFile::link(far, inRecordings(u"LINKED.wav"_s)));
        auto context = std::move(*store::StoreContext::openInMemory());
        store::Transcript *source = sourceTranscript(*context, u"LINKED.wav"_s);

        auto made = makeSubtitleProject(*source, 18, *context);
        QVERIFY2(made, qPrintable(made.error()));
        const QString copy = inRecordings((*made)->audioFileName().value_or(QString()));
        // The project needs a file of its own: a copied link would break as soon as the far file
        // moved. Hence no symbolic link, a different inode and equal bytes.
        QVERIFY(!identity(copy)->symlink);
        QVERIFY(identity(copy)->inode != identity(far)->inode);
        QCOMPARE(contents(copy), contents(far));
    }

    void failedCopyLeavesNothing()
    {
        // Linking fails across file systems and reading this file fails, so no copy can be made.
        QVERIFY(QFile::link(u"/proc/self/mem"_s, inRecordings(u"UNREADABLE.wav"_s)));
        auto context = std::move(*store::StoreContext::openInMemory());
        store::Transcript *source = sourceTranscript(*context, u"UNREADABLE.wav"_s);
        // Taken after the unreadable link was put in place, so the link is in both listings and
        // only what makeSubtitleProject leaves behind could make them differ.
        const QStringList before = recordingFiles();
        // Counts the source transcript already, so an unchanged number means that no project
        // record was added.
        const qsizetype stored = context->transcripts()->size();

        auto made = makeSubtitleProject(*source, 18, *context);
        QVERIFY(!made);
        QVERIFY(!made.error().isEmpty());
        QCOMPARE(context->transcripts()->size(), stored);
        QCOMPARE(recordingFiles(), before);
        // Takes the link out of the shared folder, so that later tests do not meet it.
        QVERIFY(QFile::remove(inRecordings(u"UNREADABLE.wav"_s)));
    }

    void failedSaveRollsTheProjectBack()
    {
        QVERIFY(QFile::copy(m_audio, inRecordings(u"SAVEFAIL.wav"_s)));
        jobfixture::Fixture fixture;
        // A store in a file is needed here, since the failure under test is one of writing to the
        // disk.
        fixture.useStoreFile();
        store::Transcript *source = sourceTranscript(*fixture.store, u"SAVEFAIL.wav"_s);
        QVERIFY(source);
        const QStringList before = recordingFiles();
        // Created only after the source is saved and the folder listed, because saving is expected
        // to fail from here on. Being declared after the fixture, it is gone before the fixture is
        // torn down.
        const FailingDisk full(ENOSPC);

        auto made = makeSubtitleProject(*source, 18, *fixture.store);
        QVERIFY(!made);
        // Said as the disk being full, not in SQLite's words.
        QVERIFY2(made.error().contains(u"磁碟已滿"_s), qPrintable(made.error()));
        QVERIFY2(!made.error().contains(u"database"_s), qPrintable(made.error()));
        // A project left pending would be written by the next successful save, although the user
        // was told that it failed.
        QVERIFY(!fixture.store->hasChanges());
        store::TranscriptQuery projects;
        projects.kindRaw = u"subtitle"_s;
        QCOMPARE(fixture.store->transcripts(projects)->size(), 0);
        // The media is linked under the project's name before the save is known to have failed, so
        // that name has to be taken away again.
        QCOMPARE(recordingFiles(), before);
    }

    void deletingRemovesTheRecordFirstThenItsFiles()
    {
        jobfixture::Fixture fixture;
        fixture.useStoreFile();
        const QString source = clip(u"kept-source.wav"_s);
        QVERIFY(QFile::copy(m_audio, source));
        // Inserts without saving; the single save further down writes all three records together.
        const auto project = [&](const QString &media) {
            auto *p = new store::Transcript(store::TranscriptKind::subtitle, u"片"_s);
            p->setAudioFileName(media);
            p->setSourcePath(source);
            fixture.store->insert(p);
            return p;
        };
        QVERIFY(QFile::copy(m_audio, inRecordings(u"DELETE.wav"_s)));
        // The waveform file is named after the media with .peaks added. Only its presence matters
        // here, so any bytes will do; NOPEAKS.wav gets none, to cover a project whose waveform
        // file is missing.
        QVERIFY(QFile::copy(m_audio, inRecordings(u"DELETE.wav.peaks"_s)));
        QVERIFY(QFile::copy(m_audio, inRecordings(u"NOPEAKS.wav"_s)));
        QVERIFY(QFile::copy(m_audio, clip(u"outside.wav"_s)));
        store::Transcript *withPeaks = project(u"DELETE.wav"_s);
        store::Transcript *withoutPeaks = project(u"NOPEAKS.wav"_s);
        // The media name climbs out of the recordings folder and down into one named like the
        // clips folder. Deleting this project has to remove the record without following the name
        // to a file elsewhere.
        store::Transcript *escaping = project(u"../../../" + QFileInfo(m_clips.path()).fileName() + u"/outside.wav"_s);
        QVERIFY(fixture.store->save());
        // The id is remembered because the record pointers must not be used once the store has
        // been closed.
        const store::RecordId kept = withPeaks->persistentId();

        // A save that fails leaves the record's files where they are.
        {
            // A second connection to the store's file plants the trigger. The inner block makes
            // sure that the handle and the query are gone before removeDatabase, which must not be
            // called while a connection is in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"refuseDelete"_s);
            db.setDatabaseName(fixture.path(u"QELO.store"_s));
            QVERIFY(db.open());
            // RAISE(ABORT) makes every DELETE on this table fail with an error, while inserts and
            // updates still work.
            QVERIFY(QSqlQuery(db).exec(u"CREATE TRIGGER refuseDelete BEFORE DELETE ON \"Transcript\" "
                                       "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"refuseDelete"_s);
        // The record has to be gone from the store before files are touched; in the other order a
        // refused deletion would leave a project without its media.
        QVERIFY(!deleteSubtitleProject(*fixture.store, withoutPeaks));
        QVERIFY(QFileInfo::exists(inRecordings(u"NOPEAKS.wav"_s)));

        // Reopened without the trigger, the deletion the store kept when it closed is written; the others go
        // through and their files follow.
        fixture.store.reset();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"allowDelete"_s);
            db.setDatabaseName(fixture.path(u"QELO.store"_s));
            QVERIFY(db.open());
            // Has to happen before useStoreFile opens the store again, because the kept deletion
            // is written then and the trigger would refuse it once more.
            QVERIFY(QSqlQuery(db).exec(u"DROP TRIGGER refuseDelete"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"allowDelete"_s);
        fixture.useStoreFile();
        store::TranscriptQuery query;
        query.kindRaw = u"subtitle"_s;
        // Fetched anew, since the pointers from before belong to the closed store. Of the three
        // projects two are left, the one with a waveform file and the one with the escaping name.
        QList<store::Transcript *> stored = *fixture.store->transcripts(query);
        QCOMPARE(stored.size(), 2);
        QVERIFY(!QFileInfo::exists(inRecordings(u"NOPEAKS.wav"_s))); // gone with the kept deletion
        for (store::Transcript *each : stored)
            QVERIFY(deleteSubtitleProject(*fixture.store, each));
        QCOMPARE(fixture.store->transcripts(query)->size(), 0);
        QVERIFY(!fixture.store->transcript(kept));
        QVERIFY(!QFileInfo::exists(inRecordings(u"DELETE.wav"_s)));
        QVERIFY(!QFileInfo::exists(inRecordings(u"DELETE.wav.peaks"_s)));
        // The source and a file named by a path that leaves the recordings folder stay.
        QVERIFY(QFileInfo::exists(source));
        QVERIFY(QFileInfo::exists(clip(u"outside.wav"_s)));
        Q_UNUSED(withoutPeaks);
        Q_UNUSED(escaping);
    }

    void cardShowsLengthTitleAndSourceItem_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("badge");

        // 3725 seconds are 1 hour, 2 minutes and 5 seconds. Minutes are padded to two digits only
        // behind an hour: 65.9 is cut to 65 seconds and reads 1:05, not 1:06 or 01:05.
        QTest::newRow("over an hour") << 3725.0 << u"1:02:05"_s;
        QTest::newRow("a fraction is dropped") << 65.9 << u"1:05"_s;
        QTest::newRow("nothing") << 0.0 << u"0:00"_s;
    }
    void cardShowsLengthTitleAndSourceItem()
    {
        QFETCH(double, duration);
        QFETCH(QString, badge);

        auto context = std::move(*store::StoreContext::openInMemory());
        auto *project = new store::Transcript(store::TranscriptKind::subtitle, u"旅行"_s);
        project->setDuration(duration);
        const QString source = clip(u"card-source.wav"_s);
        QFile::copy(m_audio, source);
        project->setSourcePath(source);
        context->insert(project);
        platform::FakeFileManager files;
        SubtitleProjectCard card(*project, &files, {});
        QCOMPARE(card.titleText(), u"旅行"_s);
        QCOMPARE(card.thumbnail()->badgeText(), badge);
        QSignalSpy opened(&card, &SubtitleProjectCard::openRequested);
        card.resize(240, card.heightForWidth(240));
        card.show();
        QTest::mouseClick(&card, Qt::LeftButton, {}, {120, 60});
        QCOMPARE(opened.size(), 1);

        // The caller owns the menu. It is built afresh for each call, which is how it can follow
        // whether the source file still exists.
        std::unique_ptr<QMenu> menu(card.buildContextMenu());
        QStringList items;
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(items, (QStringList{u"在檔案管理員中顯示原檔"_s, u"-"_s, u"刪除…"_s}));
        menu->actions().first()->trigger();
        // The fake file manager records the path it is asked to show, so nothing opens on the
        // desktop.
        QCOMPARE(files.shown, QStringList{source});

        // The item goes when the source has gone.
        QFile::remove(source);
        menu.reset(card.buildContextMenu());
        // The separator goes together with the item, which leaves only the delete action.
        QCOMPARE(menu->actions().size(), 1);
    }

    // A running subtitle job shows as the library's job row: percentage, stage, bar and the text so far.
    void jobsShowAsTheLibrarysRows()
    {
        jobfixture::Fixture fixture;
        jobs::TranscriptionQueue queue(fixture.services());
        QSettings defaults(fixture.path(u"rows.json"_s), app::jsonSettingsFormat());
        EditorProbe editor;
        platform::FakeFileManager files;
        SubtitlesView page({fixture.store.get(), &queue, &defaults, [] { return false; }}, &files, editor.factory());
        page.resize(900, 700);
        page.show();
        jobs::TranscriptionJob job;
        job.name = u"trip.mp4"_s;
        job.kind = store::TranscriptKind::subtitle;
        // The job is put into the queue already half way through its transcribing stage, so the
        // row can be checked without any recognition running.
        job.stage = jobs::TranscriptionJob::Stage::transcribing(0.5);
        job.preview = u"我哋出發喇"_s;
        queue.append(job);
        QTRY_COMPARE(page.jobRows().size(), 1);
        auto *row = page.jobRows().first()->findChild<ui::JobRow *>();
        QVERIFY(row);
        QStringList texts;
        for (const ui::PageText *text : row->findChildren<ui::PageText *>())
            texts << text->text();
        // The row does not show the stage's own fraction: 0.5 of transcribing reads as 45%.
        QVERIFY2(texts.contains(u"45%"_s), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(u"我哋出發喇"_s), qPrintable(texts.join(u'|')));
        QVERIFY(row->findChild<design::ProgressBar *>());
        row->findChild<design::IconButton *>()->click();
        // The button cancels the job. Both outcomes count, the job gone from the list or still
        // listed in a finished stage.
        QTRY_VERIFY(queue.jobs().isEmpty() || queue.jobs().first().stage.isFinished());
    }

    void dropOfVideoWithSubtitlesOpensTheProject()
    {
        ThumbnailCache::shared().clear();
        jobfixture::Fixture fixture;
        // Set before services() is called for the queue, so that the media it stores goes into the
        // same recordings folder that the rest of the test uses.
        fixture.recordingsOverride = recordings();
        jobs::TranscriptionQueue queue(fixture.services());
        const QString video = clip(u"trip.mp4"_s);
        QVERIFY(QFile::copy(m_landscape, video));
        const QString subtitle = clip(u"trip.srt"_s);
        {
            QFile file(subtitle);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The last cue ends at 2.8 seconds, inside the three seconds of the video. The
            // surrounding block closes the file, so the text is on disk before the drop.
            file.write("1\n00:00:00,500 --> 00:00:01,500\n出發\n\n2\n00:00:01,500 --> 00:00:02,800\n到達\n");
        }
        QSettings defaults(fixture.path(u"page.json"_s), app::jsonSettingsFormat());
        EditorProbe editor;
        platform::FakeFileManager files;
        // No speech model is reported as ready, so the hint shows. The import must work all the
        // same, because its text comes from the subtitle file.
        SubtitlesView page({fixture.store.get(), &queue, &defaults, [] { return false; }}, &files, editor.factory());
        page.resize(900, 700);
        page.show();
        QVERIFY(page.speechHint()->isVisibleTo(&page));

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(video), QUrl::fromLocalFile(subtitle)});
        // The events are sent straight to the drop zone and handled before sendEvent returns, so
        // the accepted flag can be read at once. They only point to the mime data, which therefore
        // has to outlive them.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.dropZone(), &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(page.dropZone()->isTargeted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Has to be in place before the drop, as the job may be listed and cleared again between
        // two polls.
        const MostJobs listed(queue);
        QApplication::sendEvent(page.dropZone(), &drop);
        QVERIFY(!page.dropZone()->isTargeted());
        // Two files were dropped but one job is right: the subtitle file belongs to the video and
        // is not queued by itself.
        QTRY_COMPARE(listed.most, 1);
        QVERIFY(!page.notice()->isVisibleTo(&page));

        QVERIFY(QTest::qWaitFor([&] { return !editor.opened.isEmpty(); }, 60000));
        QCOMPARE(editor.opened.size(), 1);
        QVERIFY(page.showsEditor());
        QCOMPARE(page.editor()->objectName(), u"editor:trip"_s);
        // The finished job is cleared from the queue once its project has opened.
        QVERIFY(queue.jobs().isEmpty());
        store::Transcript *project = fixture.store->transcript(editor.opened.first());
        QVERIFY(project);
        QCOMPARE(project->kindRaw(), u"subtitle"_s);
        QCOMPARE(project->segments().size(), 2);
        QCOMPARE(project->segments().at(0).text, u"出發"_s);
        QCOMPARE(project->segments().at(1).end, 2.8);
        QVERIFY(QFileInfo::exists(*project->audioURL()));

        // Leaving the editor shows the list with the new card; a click opens the project again.
        editor.close();
        QVERIFY(!page.showsEditor());
        QTRY_COMPARE(page.cards().size(), 1);
        QCOMPARE(page.cards().first()->titleText(), u"trip"_s);
        page.cards().first()->click();
        QVERIFY(page.showsEditor());
        QCOMPARE(editor.opened.size(), 2);
        editor.close();

        // A hand-over while the page is on screen opens on the notification.
        openSubtitleProject(*project);
        QVERIFY(page.showsEditor());
        QCOMPARE(editor.opened.size(), 3);
        editor.close();

        // A hand-over while the page is hidden opens when it comes on screen.
        page.hide();
        // Writes the id directly, without the notification that openSubtitleProject gives, so only
        // the coming showing of the page can pick it up.
        pendingProject() = project->persistentId();
        QVERIFY(!page.showsEditor());
        page.show();
        QVERIFY(page.showsEditor());
        editor.close();

        // Deleting the project from its card takes the card away.
        page.setDeleteConfirmation([](QWidget *, const QString &title) { return title == u"刪除「trip」？"_s; });
        // Copied out before the deletion, after which the project must no longer be used.
        const QString media = *project->audioURL();
        // The confirmation above agrees only to the exact question with this project's title. Any
        // other wording would count as a refusal, and the card would stay.
        page.cards().first()->requestDelete();
        QTRY_COMPARE(page.cards().size(), 0);
        // Only the project's own copy goes; the video that the user dropped keeps its place.
        QVERIFY(!QFileInfo::exists(media));
        QVERIFY(QFileInfo::exists(video));
    }

    // A subtitle file in another encoding is named on the page; the video goes to recognition when it can.
    void aSubtitleFileThatIsNotUtf8IsNamed_data()
    {
        QTest::addColumn<bool>("speechReady");
        QTest::newRow("no speech model: nothing is queued") << false;
        QTest::newRow("with a model: the video is recognised") << true;
    }
    void aSubtitleFileThatIsNotUtf8IsNamed()
    {
        QFETCH(bool, speechReady);
        jobfixture::Fixture fixture;
        jobs::TranscriptionQueue queue(fixture.services());
        const QString video = videoClip(u"trip.mp4"_s);
        // The cue's text starts with the byte a5, which in UTF-8 can only continue a character and
        // never begin one, so the file cannot be read as UTF-8.
        const QString subtitle = writtenClip(u"trip.big5.srt"_s, "1\n00:00:00,500 --> 00:00:01,500\n\xa5\x58\xb5\x6f\n");
        QVERIFY(!video.isEmpty() && !subtitle.isEmpty());
        QSettings defaults(fixture.path(u"page.json"_s), app::jsonSettingsFormat());
        platform::FakeFileManager files;
        SubtitlesView page({fixture.store.get(), &queue, &defaults, [speechReady] { return speechReady; }}, &files, {});
        page.resize(900, 700);
        page.show();
        QVERIFY(!page.notice()->isVisibleTo(&page));
        page.state().handleDrop({QUrl::fromLocalFile(video), QUrl::fromLocalFile(subtitle)});
        QTRY_VERIFY(page.notice()->isVisibleTo(&page));
        QCOMPARE(page.notice()->text(), notUtf8Message(u"trip.big5.srt"_s));
        QVERIFY(page.notice()->text().contains(u"UTF-8"_s));
        // Without a model there is nothing to do with a video whose subtitles could not be read.
        // With one it is queued without imported cues, so its text has to come from recognition.
        QCOMPARE(queue.jobs().size(), speechReady ? 1 : 0);
        if (speechReady)
            QVERIFY(!queue.jobs().first().importedCues);
        // Ends the recognition, which the rest of the test does not need; with nothing queued the
        // loop does nothing.
        for (const jobs::TranscriptionJob &job : queue.jobs())
            queue.cancelJob(job.id);
        // The next drop without such a file clears the notice.
        page.state().handleDrop({QUrl::fromLocalFile(m_audio)});
        QTRY_VERIFY(!page.notice()->isVisibleTo(&page));
    }

    // A long subtitle file is read on a worker: the page goes on answering and shows how far the reading is.
    void aLongSubtitleFileIsReadOnAWorker()
    {
        jobfixture::Fixture fixture;
        jobs::TranscriptionQueue queue(fixture.services());
        constexpr int cueCount = 100000;
        QByteArray text;
        for (int i = 0; i < cueCount; ++i) {
            // Cue i starts at second 2i and lasts 0.9 seconds, so cues never overlap. The last, i
            // = 99999, starts at second 199998, which is 55:33:18, so two digits are enough for
            // the hours.
            const int second = i * 2;
            // Each arg fills every occurrence of the lowest placeholder left, so the first call
            // sets both the cue's number and the number in its text, and the next three set the
            // start and the end time alike.
            text += u"%1\n%2:%3:%4,000 --> %2:%3:%4,900\n第 %1 句字幕\n\n"_s.arg(i + 1)
                        .arg(second / 3600, 2, 10, u'0').arg(second / 60 % 60, 2, 10, u'0')
                        .arg(second % 60, 2, 10, u'0').toUtf8();
        }
        const QString video = videoClip(u"long.mp4"_s);
        const QString subtitle = writtenClip(u"long.srt"_s, text);
        QVERIFY(!video.isEmpty() && !subtitle.isEmpty());
        QSettings defaults(fixture.path(u"page.json"_s), app::jsonSettingsFormat());
        platform::FakeFileManager files;
        SubtitlesView page({fixture.store.get(), &queue, &defaults, [] { return false; }}, &files, {});
        page.resize(900, 700);
        page.show();
        QSignalSpy progress(&page.state(), &SubtitlesViewState::readingChanged);
        page.state().handleDrop({QUrl::fromLocalFile(video), QUrl::fromLocalFile(subtitle)});
        // The drop returns before the file is read; the reading shows on the page.
        QVERIFY(page.readingRow()->isVisibleTo(&page));
        // Can safely come after the drop: the result of the reading arrives through the event
        // loop, which has not run since. The empty queue checked next confirms it.
        const MostJobs listed(queue);
        QCOMPARE(queue.jobs().size(), 0);
        int turns = 0;
        QTimer tick;
        // With an interval of 0 the timer fires on each pass of the event loop. Had the file been
        // read on this thread, the count would have stood still meanwhile.
        connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
        tick.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(listed.most == 1, 60000);
        tick.stop();
        QVERIFY(!page.readingRow()->isVisibleTo(&page));
        // Every cue came through, checked on the count noted when the job was listed.
        QCOMPARE(listed.importedCues, cueCount);
        QVERIFY2(turns > 10, "the event loop went on while the file was read");
        // At least three signals mean that there was something in between and not just the start
        // and the end of the reading.
        QVERIFY2(progress.size() >= 3, "the reading told its progress");
        queue.cancelJob(queue.jobs().first().id);
    }

    // The page with the real editor screen: a card opens it in place of the list, an edit made there reaches
    // the project and the store, and "back" shows the list again as it was left.
    void aProjectOpensInTheEditorAndBackReturnsToTheList()
    {
        jobfixture::Fixture fixture;
        jobs::TranscriptionQueue queue(fixture.services());
        // Twelve cards are more than a page 600 pixels high can show, which gives the list a
        // scroll position worth keeping.
        for (int i = 0; i < 12; ++i) {
            auto *project = new store::Transcript(store::TranscriptKind::subtitle, u"旅行 %1"_s.arg(i));
            project->setDuration(10);
            project->setSegments({store::TranscriptSegment::make(0, 2, u"出發"_s),
                                  store::TranscriptSegment::make(2, 4, u"到達"_s)});
            fixture.store->insert(project);
        }
        QVERIFY(fixture.store->save());
        QSettings defaults(fixture.path(u"page.json"_s), app::jsonSettingsFormat());
        app::AppSettings settings(defaults);
        int saves = 0;
        const EditorFactory factory = realEditor(fixture, settings, saves);
        platform::FakeFileManager files;
        SubtitlesView page({fixture.store.get(), &queue, &defaults, [] { return true; }}, &files, factory);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(page.cards().size(), 12);
        // A choice other than the preset one, so that a page which rebuilt its controls on the way
        // back would be noticed.
        page.languageSelect()->setSelection(QVariant::fromValue(app::SpokenLanguage::japanese));
        // Looked up before any editor exists, so it cannot be a scroll area of the editor.
        auto *scroll = page.findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The scroll range is known only after the layout has run, so it is waited for; scrolling
        // before that would leave the value at 0.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const int scrolled = scroll->verticalScrollBar()->value();
        SubtitleProjectCard *card = page.cards().at(7);
        store::Transcript *project = card->project();

        card->click();
        QVERIFY(page.showsEditor());
        auto *editor = qobject_cast<SubtitleEditorView *>(page.editor());
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QVERIFY(!scroll->isVisible());
        // The same object and not a copy, so that an edit in the editor reaches the record the
        // store will save.
        QCOMPARE(&editor->state().project(), project);
        const QUuid first = editor->state().editor().cues().first().id;
        editor->state().editor().setText(first, u"出發了"_s);

        design::PlainButton *back = nullptr;
        // The button has no other mark to find it by, so its tooltip decides; a change to that
        // wording has to be made here too.
        for (auto *button : editor->findChildren<design::PlainButton *>()) {
            if (button->toolTip() == u"返回字幕列表"_s)
                back = button;
        }
        QVERIFY(back);
        // Becomes null when the editor is deleted. The click comes from a button inside the
        // editor, so the deletion may follow later and is waited for below.
        QPointer<SubtitleEditorView> closing(editor);
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(!page.showsEditor());
        QVERIFY(scroll->isVisible());
        QTRY_VERIFY(!closing);
        QVERIFY(saves > 0);
        QCOMPARE(project->segments().first().text, u"出發了"_s);
        QCOMPARE(page.cards().size(), 12);
        // The cards keep their order after the edit, so the eighth one still stands for the same
        // project.
        QCOMPARE(page.cards().at(7)->project(), project);
        QCOMPARE(page.languageSelect()->selectionAs<app::SpokenLanguage>(), app::SpokenLanguage::japanese);
        QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
    }

    // A page taken down while its editor is open (the window closed at quit) saves what was typed; the save
    // reaches the store while the page is going.
    void aPageTakenDownWithItsEditorOpenSavesTheEdit()
    {
        jobfixture::Fixture fixture;
        jobs::TranscriptionQueue queue(fixture.services());
        auto *project = new store::Transcript(store::TranscriptKind::subtitle, u"旅行"_s);
        project->setDuration(10);
        project->setSegments({store::TranscriptSegment::make(0, 2, u"出發"_s)});
        fixture.store->insert(project);
        QVERIFY(fixture.store->save());
        QSettings defaults(fixture.path(u"page.json"_s), app::jsonSettingsFormat());
        app::AppSettings settings(defaults);
        int saves = 0;
        platform::FakeFileManager files;
        // Held by pointer so that the test can destroy the page at a chosen moment, while the
        // store, the settings and the counter it uses are still alive.
        auto page = std::make_unique<SubtitlesView>(
            SubtitlesViewState::Services{fixture.store.get(), &queue, &defaults, [] { return true; }}, &files,
            realEditor(fixture, settings, saves));
        page->resize(900, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QTRY_COMPARE(page->cards().size(), 1);
        page->cards().first()->click();
        auto *editor = qobject_cast<SubtitleEditorView *>(page->editor());
        QVERIFY(editor);
        editor->state().editor().setText(editor->state().editor().cues().first().id, u"出發了"_s);
        // Taken after the edit, as typing may already have caused a save. Only a further save
        // during the destruction makes the check below pass.
        const int savedBefore = saves;
        // The editor goes with the page, so its pointer must not be used after this; the project
        // belongs to the store and can still be read.
        page.reset();
        QVERIFY(saves > savedBefore);
        QCOMPARE(project->segments().first().text, u"出發了"_s);
        // The text in the record alone would not prove the save; nothing may be left pending in
        // the store either.
        QVERIFY(!fixture.store->hasChanges());
    }

    void optionsFollowTheSelects()
    {
        jobfixture::Fixture fixture;
        jobs::TranscriptionQueue queue(fixture.services());
        const QString path = fixture.path(u"options.json"_s);
        {
            // The block ends this object's life, which writes the value to the file before the
            // second object reads it.
            QSettings defaults(path, app::jsonSettingsFormat());
            defaults.setValue(QLatin1StringView(translateToKey), u"ja"_s);
        }
        QSettings defaults(path, app::jsonSettingsFormat());
        // No file manager and no editor factory are given, as this test opens no project and no
        // card menu.
        SubtitlesView page({fixture.store.get(), &queue, &defaults, [] { return true; }}, nullptr, {});
        QVERIFY(!page.speechHint()->isVisibleTo(&page));
        // The stored code ja is shown as the chosen target, while the spoken language has no
        // stored value and falls back to automatic detection.
        QCOMPARE(page.targetSelect()->currentTitle(), u"日文"_s);
        QCOMPARE(page.languageSelect()->currentTitle(), u"自動偵測"_s);
        page.languageSelect()->setSelection(QVariant::fromValue(app::SpokenLanguage::korean));
        page.targetSelect()->setSelection(QVariant());
        QCOMPARE(defaults.value(QLatin1StringView(languageKey)).toString(), u"korean"_s);
        // An empty selection means no translation and removes the key instead of storing an empty
        // value, so the page's state reads it back as nothing chosen.
        QVERIFY(!defaults.contains(QLatin1StringView(translateToKey)));
        QCOMPARE(page.state().language(), app::SpokenLanguage::korean);
        QCOMPARE(page.state().translateTo(), std::nullopt);
    }
};

// Makes a main function with a QApplication, which the widgets need. The .moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_SubtitlesPage)
#include "tst_SubtitlesPage.moc"
