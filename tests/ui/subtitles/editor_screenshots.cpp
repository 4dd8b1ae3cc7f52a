// Writes screenshots of the subtitle editor, light and dark: a bilingual project, the same with the find bar
// open and a query typed, and a project without cues.
//   subtitle_editor_screenshots [output folder]
// Run under an X server (the target "subtitle-editor-shots" starts a private one).

#include "EditorFixture.h"
#include "../transcript/FakeMediaBackend.h"

#include "subtitles/SubtitleEditor.h"
#include "design/Theme.h"
#include "ui/subtitles/EditorBars.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextStream>
#include <QThread>
#include <QTranslator>

using namespace qelo::ui::subtitles;

namespace {

// Runs the event loop for at least the given time, so timers, layout and repaints get their turn
// before a picture is taken. The short sleep keeps the loop from using a whole processor core.
void settle(int milliseconds = 150)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Builds eight cues of 2.6 seconds, one every 3.1 seconds from 0.4 on, which leaves gaps of 0.5.
// The second runs from 3.5 to 6.1, the fourth starts at 9.7 and the last ends at 24.7. One line is
// long and one has no translation, so the pictures show both cases.
QList<qelo::store::TranscriptSegment> bilingualCues()
{
    const QList<std::pair<QString, QString>> lines{
        {QStringLiteral("歡迎來到京都，今天我們去伏見稻荷大社。"), QStringLiteral("Welcome to Kyoto. Today we visit Fushimi Inari.")},
        {QStringLiteral("一萬座鳥居沿着山路一直向上。"), QStringLiteral("Ten thousand gates climb the mountain path.")},
        {QStringLiteral("清晨人比較少，光線也最好看。"), QStringLiteral("Mornings are quieter, and the light is best.")},
        {QStringLiteral("我們沿着小路慢慢走上山頂，途中有很多小神社和狐狸石像，每一座都有自己的故事。"),
         QStringLiteral("We walk slowly to the top; small shrines and fox statues line the way.")},
        {QStringLiteral("休息一下，喝杯抹茶。"), QString()},
        {QStringLiteral("下一站是嵐山的竹林。"), QStringLiteral("Next stop: the bamboo grove in Arashiyama.")},
        {QStringLiteral("竹林很安靜，只聽到風聲。"), QStringLiteral("The grove is quiet; only the wind is heard.")},
        {QStringLiteral("傍晚我們回到市區吃晚飯。"), QStringLiteral("In the evening we head back for dinner.")},
    };
    QList<qelo::store::TranscriptSegment> cues;
    double start = 0.4;
    for (const auto &[text, translation] : lines) {
        auto cue = qelo::store::TranscriptSegment::make(start, start + 2.6, text);
        // A missing translation is left unset instead of being stored as an empty string.
        if (!translation.isEmpty())
            cue.translation = translation;
        cues.append(cue);
        start += 3.1;
    }
    return cues;
}

// Makes one loudness byte per step from two slow sine waves. In every fifth block of 60 steps,
// such as 240 to 299, the level drops to a tenth, like a pause in speech. Step 0 gives 255 * 0.5,
// cut to 127.
QByteArray speechLikePeaks(int count)
{
    QByteArray peaks(count, '\0');
    for (int i = 0; i < count; ++i) {
        const double envelope = 0.5 + 0.5 * std::sin(i / 37.0) * std::sin(i / 11.0);
        // The clamp keeps the value within a byte before the cast to char.
        peaks[i] = char(std::clamp(int(255 * envelope * ((i / 60) % 5 == 4 ? 0.1 : 1.0)), 0, 255));
    }
    return peaks;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before the application starts, so data paths that follow this variable lead into a
    // temporary directory that is removed at exit.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("QELO_REDUCE_MOTION", "1");
    QApplication app(argc, argv);
    // QELO_SCREENS_LANGUAGE=en writes the English interface.
    QTranslator english;
    if (qgetenv("QELO_SCREENS_LANGUAGE") == "en" && english.load(QStringLiteral(":/i18n/qelo_en.qm")))
        QCoreApplication::installTranslator(&english);
    qelo::design::Theme::registerBundledFonts();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::current().filePath(QStringLiteral("editor-shots"));
    QDir().mkpath(folder);
    QTextStream out(stdout);

    for (const char *scheme : {"light", "dark"}) {
        // Set before the view is built. Each of the six pictures gets its own fixture and view, so
        // no selection, query or scheme carries over from the one before.
        qputenv("QELO_COLOR_SCHEME", scheme);
        for (const QString &variant : {QStringLiteral("bilingual"), QStringLiteral("find"), QStringLiteral("empty")}) {
            EditorFixture fixture;
            // The explicit 95 seconds also apply to the empty project, which would otherwise get
            // 60. The same length is given to the probe below, and 9500 peaks over 95 seconds make
            // 100 a second.
            fixture.setCues(variant == u"empty" ? QList<qelo::store::TranscriptSegment>{} : bilingualCues(), 95);
            fixture.project.setTranslationLanguage(QStringLiteral("en"));
            fixture.project.setSubtitleStyleData(qelo::subtitles::encodeSubtitleStyle({SubtitleTrack::bilingual}));
            // The real player over a backend that plays nothing: the transport bar shows as in the program.
            const QString media = *fixture.project.audioURL();
            QDir().mkpath(QFileInfo(media).path());
            // An empty file is enough, since the backend plays nothing and the probe is answered
            // by hand. The path exists because setCues() gave the project an audio file name.
            if (QFile file(media); !file.open(QIODevice::WriteOnly))
                qWarning("The stand-in media file could not be made.");
            auto backend = std::make_unique<FakeMediaBackend>();
            // Kept because the player takes ownership of the backend; the pointer is good for as
            // long as the view lives.
            FakeMediaBackend *fake = backend.get();
            // Declared after the fixture, so it is destroyed first at the end of each turn, while
            // the project, settings and callbacks it uses still exist.
            auto view = std::make_unique<SubtitleEditorView>(fixture.project, fixture.settings,
                                                             std::make_unique<MediaEditorPlayer>(std::move(backend)),
                                                             fixture.services());
            view->resize(1280, 820);
            view->show();
            // Lets the events of the newly shown view run before the probe is answered.
            settle();
            fake->answerProbe(media, {95.0, QSizeF(1920, 1080)});
            // Completes the promise behind the fixture's loadPeaks. It can be finished only once,
            // which is another reason for a new fixture in each turn.
            fixture.peaks.addResult(speechLikePeaks(9500));
            fixture.peaks.finish();
            if (variant != u"empty") {
                const auto &cues = view->state().editor().cues();
                // Selects the long fourth cue, which starts at 9.7 seconds.
                view->state().activateCue(cues.at(3).id);
            }
            // Comes after the selection so that 4.1 is the final position. That lies within the
            // second cue, so the selected cue and the one at the playhead are different rows.
            view->state().seekExactly(4.1);
            if (variant == u"find") {
                view->state().toggleFind();
                // Gives the find bar time to open before its field is filled.
                settle();
                view->findBar()->findField()->setText(QStringLiteral("京都"));
            }
            settle(400);
            const QString path = QDir(folder).filePath(QStringLiteral("editor-%1-%2.png").arg(variant, QString::fromLatin1(scheme)));
            view->grab().save(path);
            out << path << Qt::endl;
        }
    }
    return 0;
}
