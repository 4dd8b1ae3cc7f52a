// Writes pictures of the Subtitles page with a few projects and jobs into the folder given, light and dark, for a
// developer to look at (run it under Xvfb).
#include "../../jobs/JobFixture.h"

#include "app/AppFolders.h"
#include "store/Transcript.h"
#include "subtitles/TranscriptSubtitles.h"
#include "design/Theme.h"
#include "ui/subtitles/SubtitlesView.h"
#include "ui/subtitles/VideoThumbnail.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QTranslator>

using namespace qelo;
using namespace Qt::StringLiterals;

namespace {

// Gives the page the theme's background. The colour is looked up at each paint, so one widget can
// be grabbed in both schemes.
class Surface : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), design::Theme::surface.in(this)); }
};

// Adds a subtitle project with a single cue from 0 to 2 seconds, whatever duration is given. The
// duration is only a stored value and need not match the media file; nullopt makes a project
// without media.
void addProject(store::StoreContext &context, const QString &title, const std::optional<QString> &media, double duration,
                bool translated, int daysAgo)
{
    auto *project = new store::Transcript(store::TranscriptKind::subtitle, title);
    project->setAudioFileName(media);
    project->setDuration(duration);
    project->setCreatedAt(QDateTime::currentDateTimeUtc().addDays(-daysAgo));
    store::TranscriptSegment cue = store::TranscriptSegment::make(0, 2, u"早晨"_s);
    // The cue's translation and the project's language are set together, so an untranslated
    // project has neither.
    if (translated) {
        cue.translation = u"Good morning"_s;
        project->setTranslationLanguage(u"en"_s);
    }
    project->setSegments({cue});
    context.insert(project);
}

// Writes `widget` as <name>-light.png and <name>-dark.png.
void shoot(QWidget *widget, const QDir &folder, const QString &name)
{
    // The same widget is grabbed twice, so each change of scheme has to reach a living widget: the
    // variable first, then followAppearance(), then a short wait for the repaint. The dark scheme
    // stays in force when this returns.
    for (const char *scheme : {"light", "dark"}) {
        qputenv("QELO_COLOR_SCHEME", scheme);
        design::Theme::followAppearance();
        QTest::qWait(50);
        widget->grab().save(folder.filePath(u"%1-%2.png"_s.arg(name, QLatin1StringView(scheme))));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Has to come before the recordings directory is asked for below, so that the files made here
    // land in the temporary directory.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    // QELO_SCREENS_LANGUAGE=en writes the English interface.
    QTranslator english;
    if (qgetenv("QELO_SCREENS_LANGUAGE") == "en" && english.load(QStringLiteral(":/i18n/qelo_en.qm")))
        QCoreApplication::installTranslator(&english);
    design::Theme::registerBundledFonts();
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    folder.mkpath(u"."_s);

    const QDir recordings(app::recordingsDirectory());
    // Real videos, one wide and one tall, let the page extract still frames of both shapes. They
    // last 3 seconds, while the projects that use them state lengths such as 3725, or 1 hour, 2
    // minutes and 5 seconds.
    fixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=3", "-pix_fmt", "yuv420p", "-c:v",
                      "mpeg4", recordings.filePath(u"LANDSCAPE.mp4"_s)});
    fixtures::ffmpeg({"-f", "lavfi", "-i", "smptebars=size=360x640:rate=25:duration=3", "-pix_fmt", "yuv420p",
                      "-c:v", "mpeg4", recordings.filePath(u"PORTRAIT.mp4"_s)});
    // Sound only, so this project has no frame to wait for further down.
    fixtures::writeWav(recordings.filePath(u"VOICE.wav"_s), 16000, 1, fixtures::sine(16000, 1, 440, 2, 0.2));

    jobfixture::Fixture fixture;
    // Points the fixture at the directory that holds the generated media, so its services and the
    // projects agree on where the files are.
    fixture.recordingsOverride = app::recordingsDirectory();
    // Keeps a job waiting in recognition, so that the picture shows one in progress. The wait on
    // heldCount() below depends on it.
    fixture.transcriber->holding = true;
    addProject(*fixture.store, u"東京自由行 Day 1"_s, u"LANDSCAPE.mp4"_s, 3725, true, 3);
    addProject(*fixture.store, u"直播訪問：獨立書店的十年與未來的計劃安排"_s, u"PORTRAIT.mp4"_s, 65.9, false, 1);
    addProject(*fixture.store, u"Podcast 第 12 集"_s, u"VOICE.wav"_s, 1834, false, 0);
    addProject(*fixture.store, u"Product demo"_s, std::nullopt, 312, true, 10);
    // Without stored projects the pictures would be of no use, so the program ends here with an
    // error code.
    if (!fixture.store->save())
        return 1;

    // Declared before the surface, like the settings below, because the page holds plain pointers
    // to both and must be destroyed before them.
    jobs::TranscriptionQueue queue(fixture.services());
    const QString talk = fixture.wav(u"會議錄影.wav"_s, 2);
    QSettings defaults(fixture.path(u"defaults.json"_s), app::jsonSettingsFormat());
    defaults.setValue(u"subtitleTranslateTo"_s, u"zh-Hant"_s);
    ui::subtitles::SubtitlesView *page = nullptr;
    Surface surface;
    auto *layout = new QVBoxLayout(&surface);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new ui::subtitles::SubtitlesView({fixture.store.get(), &queue, &defaults, [] { return false; }}, nullptr,
                                            {});
    layout->addWidget(page);
    surface.resize(1100, 900);
    surface.show();
    // Queued after the page is shown, so the jobs reach it as changes to a living view.
    queue.enqueueImported({QUrl::fromLocalFile(talk), QUrl::fromLocalFile(fixture.path(u"產品介紹.mp4"_s))},
                          app::SpokenLanguage::cantonese, std::nullopt, {});
    if (!QTest::qWaitFor([&] { return fixture.transcriber->heldCount() > 0; }, 30000))
        qWarning("The job did not reach recognition.");
    // Waits up to 30 seconds until each card with a video has its image. Cards without a file and
    // the sound-only one are passed over, as they would never get one and the wait would always
    // run out. A timeout only warns, and the pictures are still written.
    const bool framesShown = QTest::qWaitFor([&] {
        for (auto *card : page->cards())
            if (card->project()->audioFileName() && card->project()->audioFileName() != u"VOICE.wav"_s
                && card->thumbnail()->image().isNull())
                return false;
        return true;
    }, 30000);
    if (!framesShown)
        qWarning("Not every still frame arrived.");
    QTest::qWait(200);
    shoot(&surface, folder, u"subtitles-page"_s);

    // The empty page: no jobs, no projects, the no-model hint.
    jobfixture::Fixture idleFixture;
    // A second queue without jobs serves the empty page, as the first one still holds its jobs.
    jobs::TranscriptionQueue idle(idleFixture.services());
    auto emptyStore = std::move(*store::StoreContext::openInMemory());
    Surface empty;
    auto *emptyLayout = new QVBoxLayout(&empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    // The page gets its own empty store but shares the settings file with the first page.
    emptyLayout->addWidget(new ui::subtitles::SubtitlesView({emptyStore.get(), &idle, &defaults, [] { return false; }},
                                                            nullptr, {}));
    empty.resize(900, 520);
    empty.show();
    QTest::qWait(100);
    shoot(&empty, folder, u"subtitles-empty"_s);

    // A long subtitle file being read, then one that is not UTF-8 text, each dropped with a video.
    auto *quiet = empty.findChild<ui::subtitles::SubtitlesView *>();
    QFile longFile(fixture.path(u"長片.srt"_s));
    if (longFile.open(QIODevice::WriteOnly)) {
        // The file is this long so that reading takes time and its progress can be caught on the
        // way. Only the number and text change from cue to cue; the times are all the same.
        for (int i = 0; i < 200000; ++i)
            longFile.write(u"%1\n00:00:01,000 --> 00:00:02,000\n第 %1 句\n\n"_s.arg(i + 1).toUtf8());
        longFile.close();
    }
    QFile big5(fixture.path(u"舊字幕.srt"_s));
    if (big5.open(QIODevice::WriteOnly)) {
        // The number and time lines are plain ASCII, so only the text breaks the encoding: in
        // UTF-8 the byte 0xa7 cannot begin a character.
        big5.write("1\n00:00:01,000 --> 00:00:02,000\n\xa7\x41\xa6\x6e\n");
        big5.close();
    }
    const QUrl video = QUrl::fromLocalFile(recordings.filePath(u"LANDSCAPE.mp4"_s));
    quiet->state().handleDrop({video, QUrl::fromLocalFile(longFile.fileName())});
    // No reading in progress counts as 0. If the file is finished before a value above 0.3 is
    // seen, the wait runs out and this picture is left out.
    if (QTest::qWaitFor([&] { return quiet->state().reading().value_or(0) > 0.3; }, 30000))
        shoot(&empty, folder, u"subtitles-reading"_s);
    // A screenshot taken after a wait that ran out still shows what a user would see then.
    (void)QTest::qWaitFor([&] { return !quiet->state().reading(); }, 60000);
    // Dropped only after the wait for the first reading to end, so that the two do not overlap.
    quiet->state().handleDrop({video, QUrl::fromLocalFile(big5.fileName())});
    (void)QTest::qWaitFor([&] { return !quiet->state().notice().isEmpty(); }, 30000);
    QTest::qWait(100);
    shoot(&empty, folder, u"subtitles-notice"_s);
    for (auto &job : idle.jobs())
        idle.cancelJob(job.id);

    // The held jobs are cancelled while the store, the fixture and the page still exist. These
    // locals are destroyed only after the return, in reverse order of declaration.
    for (auto &job : queue.jobs())
        queue.cancelJob(job.id);
    return 0;
}
