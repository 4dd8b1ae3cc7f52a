// Opens a generated video with speech and subtitles in the editor with the real player: frames paint, the
// overlay shows the cue under the playhead, and a press on the timeline's ruler moves the player.

#include "EditorFixture.h"

#include "app/AppFolders.h"
#include "common/TimeText.h"
#include "subtitles/SubtitleEditor.h"
#include "subtitles/TimelineModel.h"
#include "subtitles/WaveformPeaks.h"
#include "design/Theme.h"
#include "ui/subtitles/SubtitleTimeline.h"
#include "ui/subtitles/SubtitleVideoView.h"
#include "ui/subtitles/VideoLayout.h"
#include "ui/transcript/PlayerBar.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace qelo::ui::subtitles;

namespace {

// Blocks until the program ends, for two minutes at most. A program that cannot be started, takes
// too long, crashes or exits with a code other than zero gives false, with its error output in a
// warning, so that the caller can skip the test.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A bright frame with a dark band at the bottom, so that white subtitle text stands out there.
bool makeVideo(const QString &folder, const QString &output)
{
    const QString speech = QDir(folder).filePath(QStringLiteral("speech.wav"));
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, QStringLiteral("Hello from the subtitle editor. "
                                                                                          "This line is spoken slowly.")}))
        return false;
    // The black box covers y 120 to 180, the lowest third of the 180 rows. The speech may be
    // shorter than the picture, so apad follows it with silence and -t cuts both at 6 seconds, the
    // length the test expects.
    return run(QStringLiteral("ffmpeg"),
               {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "color=c=0x3070b0:s=320x180:d=6,drawbox=y=120:h=60:color=black:t=fill", "-i", speech, "-af",
                "apad", "-t", "6", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", output});
}

// Counts the pixels whose three channels are all above 235. The blue of the video has a red
// channel of 0x30 and its band is black, so neither counts. QRect's right and bottom are inside
// the area, hence the <= in both loops.
int brightPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 235 && c.green() > 235 && c.blue() > 235)
                ++count;
        }
    }
    return count;
}

} // namespace

class SubtitleEditorMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        qputenv("QELO_REDUCE_MOTION", "1");
        qelo::design::Theme::registerBundledFonts();
    }

    void framesOverlayAndSeeking()
    {
        // The project below is given the bare file name, so the video has to lie in the recordings
        // directory for the player to find it.
        const QString media = QDir(qelo::app::recordingsDirectory()).filePath(QStringLiteral("trip.mp4"));
        if (!makeVideo(m_home.path(), media))
            QSKIP("espeak-ng or ffmpeg could not make the video");

        EditorFixture fixture;
        fixture.project.setAudioFileName(QStringLiteral("trip.mp4"));
        fixture.project.setDuration(6);
        fixture.project.setSegments({qelo::store::TranscriptSegment::make(0.5, 2.5, QStringLiteral("HELLO HELLO")),
                                     qelo::store::TranscriptSegment::make(3, 5.5, QStringLiteral("SLOWLY NOW"))});
        auto services = fixture.services();
        // Puts the real waveform loader into the fixture's services, as the peaks awaited below
        // have to come from the video's audio.
        services.loadPeaks = qelo::subtitles::loadPeaks;
        auto view = std::make_unique<SubtitleEditorView>(fixture.project, fixture.settings,
                                                         std::make_unique<MediaEditorPlayer>(), std::move(services));
        view->resize(1280, 820);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        EditorPlayer &player = view->state().player();
        QVERIFY(player.hasMedia());

        // The real length and the picture arrive from the media; the waveform from its audio.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player.duration() - 6) < 0.3, 20000);
        QVERIFY(view->playerBar());
        QCOMPARE(view->playerBar()->lengthText(), qelo::common::clockText(player.duration()));
        // Plays only until the first frame has come, then pauses again, so that the playhead
        // stands still for the seek checks.
        player.togglePlayback();
        QTRY_VERIFY_WITH_TIMEOUT(view->videoView()->hasFrame(), 20000);
        player.togglePlayback();
        QCOMPARE(player.videoSize(), std::optional(QSizeF(320, 180)));
        QTRY_VERIFY_WITH_TIMEOUT(!view->timelineView()->peaks().isEmpty(), 20000);

        // A press in the ruler seeks there; the overlay shows the cue under the playhead.
        SubtitleTimeline *timeline = view->timelineView();
        // The timeline itself gives the x of 4.0 s, a time inside the second cue (3 to 5.5 s), so
        // the press does not depend on the scale or the scroll position.
        const double x = view->state().timeline().xAt(4.0);
        QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(int(std::round(x)), 8));
        QTRY_VERIFY(std::abs(player.currentTime() - 4.0) < 0.05);
        QCOMPARE(view->state().playingID(), std::optional(view->state().editor().cues().at(1).id));
        QCOMPARE(view->videoView()->lines()->primary, QStringLiteral("SLOWLY NOW"));

        // White text is painted over the dark band of the picture.
        SubtitleVideoView *video = view->videoView();
        const QRect picture = video->pictureRect().toAlignedRect();
        QTRY_VERIFY(video->hasFrame());
        const QImage shot = video->grab().toImage();
        // The lowest quarter of the picture, less two rows at its edge. At a height of 180 it
        // starts at row 135, well inside the black band that starts at 120.
        const QRect band(picture.left(), picture.top() + picture.height() * 3 / 4, picture.width(), picture.height() / 4 - 2);
        QVERIFY2(brightPixels(shot, band) > 20, "no subtitle text over the picture");

        // Without the cue, nothing white is drawn there.
        view->state().handleTimelineRequest({TimelineRequest::Kind::seek, {}, 2.8});
        QTRY_COMPARE(view->state().playingID(), std::nullopt);
        // While paused, the overlay also shows the selected cue, so the selection has to go too
        // before the lines are empty.
        view->state().editor().setSelection(std::nullopt);
        QTRY_COMPARE(video->lines(), std::nullopt);
        // Counts over the same band as before: zero here shows that the bright pixels found
        // earlier were the subtitle and not the picture.
        QCOMPARE(brightPixels(video->grab().toImage(), band), 0);
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(SubtitleEditorMedia)
#include "tst_SubtitleEditorMedia.moc"
