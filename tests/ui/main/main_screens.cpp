// Writes screenshots of every page of the main window, light and dark, with the full sidebar and the rail, over a
// seeded library in Traditional Chinese and English: main_screens <folder>. Run it under an X server.
#include "LibraryFixture.h"

#include "design/Theme.h"
#include "ui/main/FilesView.h"
#include "ui/main/HistoryView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Navigation.h"
#include "ui/main/TranscriptList.h"
#include "ui/main/TranscriptListModel.h"

#include <QApplication>
#include <QTranslator>
#include <QDir>
#include <QStyleHints>
#include <QTest>

using namespace qelo;
using store::TranscriptKind;

namespace {

// Fills the store with records of every kind used by the pages, plus terms and rules. The ages are
// picked so that rows have a fixed order, which the screenshots rely on when they select a row by
// number.
void seed(LibraryFixture &fixture)
{
    fixture.addTranscript(TranscriptKind::dictation, {}, QStringLiteral("記得聽日下晝三點同設計組開會，帶埋上次嘅草圖。"), 3);
    // The app name is set after addTranscript has saved, so it is left to the save at the end of
    // this function.
    fixture.addTranscript(TranscriptKind::dictation, {},
                          QStringLiteral("Please send the updated budget to Grace before Friday, and copy the finance team."),
                          12)->setAppName(QStringLiteral("Thunderbird"));
    fixture.addTranscript(TranscriptKind::memo, QStringLiteral("產品構思"),
                          QStringLiteral("新版本要加入離線模式。\n用戶可以喺冇網絡嘅時候繼續轉錄。"), 40, 95);
    // 60 * 26 minutes is 26 hours, so this memo never falls on the current day. The ages further
    // down reach 50 hours and 40 days.
    fixture.addTranscript(TranscriptKind::memo, {}, QStringLiteral("Grocery list\nmilk, eggs and coffee beans\nbatteries"),
                          60 * 26, 31);
    fixture.addTranscript(TranscriptKind::file, QStringLiteral("訪問錄音 2024-03.m4a"),
                          QStringLiteral("主持人：歡迎收聽今集節目。今日我哋請到一位資深嘅軟體工程師，講下佢點樣用語音輸入寫程式。"),
                          90, 1865);
    fixture.addTranscript(TranscriptKind::file, QStringLiteral("keynote.mp4"),
                          QStringLiteral("Good morning everyone. Today we are announcing three new products."), 60 * 50, 3725);
    fixture.addTranscript(TranscriptKind::meeting, QStringLiteral("每週產品會議"),
                          QStringLiteral("說話者 1：我哋先睇下上星期嘅進度。\n說話者 2：測試版已經交咗俾客戶。"), 150, 2520);
    fixture.addTranscript(TranscriptKind::meeting, QStringLiteral("Design review"),
                          QStringLiteral("We walked through the onboarding flow and agreed on the new icons."), 60 * 24 * 40,
                          1800);
    fixture.addTranscript(TranscriptKind::subtitle, QStringLiteral("旅行短片.mov"),
                          QStringLiteral("我哋而家喺京都。\n呢度嘅紅葉好靚。"), 300, 240);

    for (const QString &term : {QStringLiteral("黃大仙"), QStringLiteral("MacBook Pro"), QStringLiteral("Kubernetes"),
                                QStringLiteral("深水埗"), QStringLiteral("QELO"), QStringLiteral("Whisper")})
        fixture.store->insert(new store::VocabularyTerm(term));
    // Together the three rules show the vocabulary page's rows in different states: no replacement
    // text, case-sensitive, and switched off.
    fixture.store->insert(new store::ReplacementRule(QStringLiteral("嗯"), {}));
    auto *rule = new store::ReplacementRule(QStringLiteral("k8s"), QStringLiteral("Kubernetes"));
    rule->setCaseSensitive(true);
    fixture.store->insert(rule);
    auto *off = new store::ReplacementRule(QStringLiteral("ok"), QStringLiteral("OK"));
    off->setEnabled(false);
    fixture.store->insert(off);
    (void)fixture.store->save();
}

} // namespace

// Sets up the application, seeds one fixture, then takes the same series of pictures for each pair
// of colour scheme and width. The four windows share the fixture, so a state changed for one
// picture has to be put back before the next window.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // QELO_SCREENS_LANGUAGE=en writes the English interface.
    QTranslator english;
    // Installed before any window is made, so that the texts are translated when the widgets are
    // built. The translator lives in main because Qt keeps only a pointer to it. If the variable
    // is not set or the file does not load, the source texts stay.
    if (qgetenv("QELO_SCREENS_LANGUAGE") == "en" && english.load(QStringLiteral(":/i18n/qelo_en.qm")))
        QCoreApplication::installTranslator(&english);
    design::Theme::registerBundledFonts();
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    // Creates the folder itself together with its parents, since saving a picture does not create
    // folders.
    folder.mkpath(QStringLiteral("."));

    LibraryFixture fixture;
    seed(fixture);
    // A file job that waits for the speech engine, one that failed, and a memo recording that could not start.
    jobs::TranscriptionJob waiting;
    // A real WAV file, so the job gets as far as asking for the transcriber and stays there.
    waiting.url = QUrl::fromLocalFile(fixture.wav(QStringLiteral("podcast-episode-12.wav"), 2));
    waiting.name = QStringLiteral("podcast-episode-12.wav");
    fixture.queue->append(waiting);
    jobs::TranscriptionJob broken;
    // Nothing was written at this path, so the job has no audio to read.
    broken.url = QUrl::fromLocalFile(fixture.path(QStringLiteral("壞檔案.mp3")));
    broken.name = QStringLiteral("壞檔案.mp3");
    fixture.queue->append(broken);
    // Runs the event loop so that the queue can move the jobs on before the first picture.
    QTest::qWait(1500);
    fixture.meeting->setTitle(QStringLiteral("季度檢討"));

    for (const bool dark : {false, true}) {
        // The scheme is set for the whole application here and for the window's own theme below,
        // so that Qt's and the program's colours agree.
        QGuiApplication::styleHints()->setColorScheme(dark ? Qt::ColorScheme::Dark : Qt::ColorScheme::Light);
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {1280, 1000}) {
            // The window changes to the rail below 1160, so 1280 gives the sidebar and 1000 the
            // rail. The name is worked out from the width and not asked of the window, so the
            // limit here must be the same as the window's.
            const QString form = width >= 1160 ? QStringLiteral("sidebar") : QStringLiteral("rail");
            ui::MainWindow window(fixture.services());
            design::Theme::forceAppearance(&window, dark ? design::Appearance::dark : design::Appearance::light);
            window.resize(width, 800);
            window.show();
            (void)QTest::qWaitForWindowExposed(&window);
            for (const ui::MainSection section : ui::allMainSections) {
                window.navigation().selectSection(section);
                // The cast gives null on the other pages, so only History gets this selection. Row
                // 2 is the third newest record, the memo made 40 minutes ago.
                if (auto *history = qobject_cast<ui::HistoryView *>(window.page()))
                    history->list()->setSelection(history->list()->listModel()->recordId(2));
                // Row 0 is the newest file record, made 90 minutes ago.
                if (auto *files = qobject_cast<ui::FilesView *>(window.page()))
                    files->list()->setSelection(files->list()->listModel()->recordId(0));
                // Gives the page and its detail time to load and paint before the picture is
                // taken.
                QTest::qWait(350);
                // At width 1000 in the dark scheme the name ends in -rail-dark.png, so no picture
                // overwrites another.
                window.grab().save(folder.filePath(
                    QStringLiteral("main-%1-%2-%3.png").arg(ui::rawValue(section), form, scheme)));
            }
            // History narrowed to nothing, and the Files page while no speech model is ready.
            window.navigation().selectSection(ui::MainSection::history);
            QTest::qWait(50);
            qobject_cast<ui::HistoryView *>(window.page())->setSearch(QStringLiteral("找不到的字"));
            QTest::qWait(350);
            window.grab().save(folder.filePath(QStringLiteral("main-history-nomatch-%1-%2.png").arg(form, scheme)));
            // A search that finds rows: the match is marked in each row and in the chosen one's transcript.
            auto *history = qobject_cast<ui::HistoryView *>(window.page());
            history->setSearch(QStringLiteral("產品"));
            QTest::qWait(350);
            // Chosen only after the search has had its time, because the search before it left no
            // rows. Two seeded titles hold the word, and the memo, at 40 minutes newer than the
            // meeting at 150, is row 0.
            history->list()->setSelection(history->list()->listModel()->recordId(0));
            QTest::qWait(350);
            window.grab().save(folder.filePath(QStringLiteral("main-history-match-%1-%2.png").arg(form, scheme)));
            history->setSearch({});
            // The window stays open while the shared speech state changes, so these pictures also
            // depend on the page following it.
            fixture.speech->setState(speech::LoadState::unloaded());
            window.navigation().selectSection(ui::MainSection::files);
            QTest::qWait(350);
            window.grab().save(folder.filePath(QStringLiteral("main-files-nomodel-%1-%2.png").arg(form, scheme)));
            fixture.speech->setState(speech::LoadState::loading(QStringLiteral("tiny")));
            QTest::qWait(350);
            window.grab().save(folder.filePath(QStringLiteral("main-files-loading-%1-%2.png").arg(form, scheme)));
            // The next window uses the same fixture and expects a ready model for its first
            // pictures.
            fixture.speech->setState(speech::LoadState::ready(QStringLiteral("tiny")));
        }
    }
    return 0;
}
