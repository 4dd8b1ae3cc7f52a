// Writes pictures of the transcript detail view, its documents and the summary sheet, light and dark, into
// the folder given, for a developer to look at. Run it under an X server.
#include "FakeMediaBackend.h"
#include "SegmentFixtures.h"

#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "text/Summarizer.h"
#include "design/Theme.h"
#include "services/SummaryGeneration.h"
#include "ui/transcript/DetailAlerts.h"
#include "ui/transcript/SummarySheet.h"
#include "ui/transcript/TranscriptDetailState.h"
#include "ui/transcript/TranscriptDetailView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>

using namespace qelo;

namespace {

// Keeps the event loop turning for at least the given time, so that queued layout, paint and
// signal work is done before the next step. It waits on the clock and not on a condition: work
// that takes longer than the 150 ms default needs a larger argument. The short sleep keeps the
// loop from using a whole processor core.
void settle(int milliseconds = 150)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Segments join end to end from 0 to 33 seconds, and each carries a translation into the other
// language. The playback time reported in main has to fall inside one of them, so a change to
// these times can move or lose the playing segment in the picture.
QList<store::TranscriptSegment> meetingSegments()
{
    return {
        segment(0, 4.2, "大家好，今日我哋主要講下季嘅發佈計劃。", "SPEAKER_00", QStringLiteral("Hello everyone, today we mainly discuss next quarter's release plan.")),
        segment(4.2, 9.8, "首先係預算，市場部話要再加兩成。", "SPEAKER_00", QStringLiteral("First the budget: marketing wants twenty percent more.")),
        segment(9.8, 15.1, "I think we can cover that if we move the launch event online.", "SPEAKER_01", QStringLiteral("我覺得如果發佈會改做網上，就可以應付到。")),
        segment(15.1, 21.0, "好，咁場地嘅訂金點處理？", "SPEAKER_02", QStringLiteral("OK, what about the venue deposit?")),
        segment(21.0, 27.5, "訂金可以退一半，我下星期一之前同佢哋確認。", "SPEAKER_00", QStringLiteral("Half the deposit is refundable; I'll confirm with them before Monday.")),
        segment(27.5, 33.0, "That works. Let's also prepare a short demo video so the online event has something concrete to show.", "SPEAKER_01", QStringLiteral("好。我哋亦都準備一段短片示範，等網上發佈會有實際嘢睇。")),
    };
}

// A three-hour meeting: 3 000 segments by three speakers taking turns, every other one translated.
QList<store::TranscriptSegment> longMeetingSegments()
{
    // Starts lie 3.6 s apart and each segment lasts 3.4 s, which leaves a gap of 0.2 s. The last
    // one, i = 2999, runs from 10796.4 to 10799.8 s and so just fits the 10800 s stored as this
    // meeting's duration.
    QList<store::TranscriptSegment> segments;
    const QString speakers[] = {QStringLiteral("SPEAKER_00"), QStringLiteral("SPEAKER_01"), QStringLiteral("SPEAKER_02")};
    for (int i = 0; i < 3000; ++i) {
        // Integer division gives a speaker four segments in a row: i = 0 to 3 is SPEAKER_00, 4 to
        // 7 SPEAKER_01, 8 to 11 SPEAKER_02, and 12 starts again with SPEAKER_00. Even numbers get
        // a translation, odd ones none.
        segments << segment(i * 3.6, i * 3.6 + 3.4,
                            QStringLiteral("第 %1 段：我哋今日討論下個季度嘅計劃，and the budget for the next release.").arg(i),
                            speakers[(i / 4) % 3],
                            i % 2 == 0 ? std::optional(QStringLiteral("Segment %1: today we discuss next quarter's plan.").arg(i))
                                       : std::nullopt);
    }
    return segments;
}

// Has one of each line kind worth seeing in a picture: a large and a small heading, plain text, a
// bullet, a bullet nested by two spaces, an open and a checked task, and bold pieces within lines.
const QString notes = QStringLiteral(
    "# 會議摘要\n"
    "團隊討論下季發佈計劃，決定將發佈會改為**網上**舉行。\n"
    "### 決定\n"
    "- 發佈會改為網上\n"
    "- 預算增加 **兩成**，由節省的場地費支付\n"
    "  - 場地訂金可退一半\n"
    "### 待辦事項\n"
    "- [ ] Ada：星期一前確認場地訂金\n"
    "- [x] Grace：準備示範短片");

} // namespace

int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last: the folder is deleted after the application,
    // the settings and the store that may still use it are gone.
    QTemporaryDir data;
    // Must come before anything looks up a data folder. Lookups that honour this variable then
    // land in the temporary folder and leave the developer's own data alone.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("QELO_REDUCE_MOTION", "1");
    QApplication application(argc, argv);
    // QELO_SCREENS_LANGUAGE=en writes the English interface.
    QTranslator english;
    // The language file is loaded just when the variable is exactly "en"; unset or any other value
    // keeps the texts as written in the source. The translator is a local of main because
    // installing it does not hand over ownership.
    if (qgetenv("QELO_SCREENS_LANGUAGE") == "en" && english.load(QStringLiteral(":/i18n/qelo_en.qm")))
        QCoreApplication::installTranslator(&english);
    design::Theme::registerBundledFonts();
    design::Theme::followAppearance();
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    // Making "." inside the folder creates the folder itself with any missing parents. Saving a
    // picture would not create them.
    folder.mkpath(QStringLiteral("."));

    // The file does not exist yet in the fresh temporary folder, so each run starts from default
    // settings and leaves none behind.
    QSettings defaults(data.filePath(QStringLiteral("settings.json")), app::jsonSettingsFormat());
    app::AppSettings settings(defaults);
    auto context = std::move(*store::StoreContext::openInMemory());
    // The provider is a null pointer, so there is no language model behind the summarizer. The
    // pictures get by without one because the meeting's summary is stored ready-made below.
    text::Summarizer summarizer([] { return std::shared_ptr<llm::LLMProvider>(); },
                                [] { return llm::ChineseScript::traditionalHK; });
    // Holds plain pointers to the context, settings and summaries. These are locals of main, while
    // the views that receive the services live in inner blocks, so the pointers stay valid for as
    // long as a view can use them.
    ui::DetailServices services;
    services.context = context.get();
    services.settings = &settings;
    services::SummaryGeneration summaries(summarizer, *context);
    services.summaries = &summaries;
    services.transcriberReady = [] { return true; };
    // Making a subtitle project fails with an empty message here. No scene below presses that
    // button; the callback fills the slot in the services.
    services.makeSubtitleProject = [](store::Transcript &, int) -> std::expected<store::RecordId, QString> {
        return std::unexpected(QString());
    };

    // Four bytes are no playable sound; they give the name meeting.wav a file on disk. Four of the
    // records below share that name, so the file is written before any view opens.
    QFile audio(QDir(app::recordingsDirectory()).filePath(QStringLiteral("meeting.wav")));
    if (audio.open(QIODevice::WriteOnly))
        audio.write("RIFF");
    audio.close();

    // The record goes to the context through insert and main does not delete it. The pointer is
    // used again later to read the persistentId that a view is opened with; the other records
    // follow the same pattern.
    auto *meeting = new store::Transcript(store::TranscriptKind::meeting, QStringLiteral("下季發佈計劃"));
    meeting->setSegments(meetingSegments());
    // SPEAKER_01 gets no name, so the pictures show named speakers next to one with its fallback
    // label.
    meeting->setSpeakerNames({{"SPEAKER_00", "Ada"}, {"SPEAKER_02", "Grace"}});
    meeting->setAudioFileName(QStringLiteral("meeting.wav"));
    // Stored apart from the segments: 2723 s is 45:23, although the last segment ends at 33 s.
    meeting->setDuration(2723);
    meeting->setSummary(notes);
    meeting->setSummaryTemplateName(QStringLiteral("會議紀錄"));
    context->insert(meeting);

    auto *longMeeting = new store::Transcript(store::TranscriptKind::meeting, QStringLiteral("全年規劃工作坊"));
    longMeeting->setSegments(longMeetingSegments());
    longMeeting->setSpeakerNames({{"SPEAKER_00", "Ada"}, {"SPEAKER_02", "Grace"}});
    longMeeting->setAudioFileName(QStringLiteral("meeting.wav"));
    longMeeting->setDuration(10800);
    context->insert(longMeeting);

    // Has audio and a length but neither segments nor text, which is the state of a recording in
    // which no speech was found.
    auto *silent = new store::Transcript(store::TranscriptKind::memo, QStringLiteral("安靜的房間"));
    silent->setAudioFileName(QStringLiteral("meeting.wav"));
    silent->setDuration(12);
    context->insert(silent);

    // Its transcription was cut short: no length was ever stored.
    auto *interrupted = new store::Transcript(store::TranscriptKind::memo, QStringLiteral("錄音 2026/12/17 上午10:04"));
    interrupted->setAudioFileName(QStringLiteral("meeting.wav"));
    context->insert(interrupted);

    // Has no title, segments or audio file, so the view has just the text, its raw form and the
    // translation to work with.
    auto *dictation = new store::Transcript(store::TranscriptKind::dictation, QString());
    dictation->setText(QStringLiteral("麻煩你聽日下晝三點之前將報價單傳俾我，我要同老闆確認一下預算。"));
    dictation->setRawText(QStringLiteral("麻煩你 聽日下晝 三點之前 將報價單傳俾我 我要同老闆確認一下預算"));
    dictation->setTranslatedText(QStringLiteral("Please send me the quotation before 3 pm tomorrow; I need to confirm the budget with my boss."));
    dictation->setAppName(QStringLiteral("Thunderbird"));
    dictation->setDuration(6.4);
    context->insert(dictation);

    // The names and prompts are UTF-8 literals held as char pointers, hence the explicit
    // conversion. At least two templates are needed for the summary sheet below to open with the
    // second one chosen.
    for (const auto &[name, prompt] : {std::pair{"會議紀錄", "整理會議的重點、決定和待辦事項，每項註明負責人。"},
                                       std::pair{"重點摘要", "用五點以內概括內容的重點。"},
                                       std::pair{"逐項待辦", "只列出待辦事項，每項一行，附上負責人和期限；沒有期限就寫「未定」。"}})
        context->insert(new store::SummaryTemplate(QString::fromUtf8(name), QString::fromUtf8(prompt), false));
    (void)context->save();

    // Showing a widget that is already visible changes nothing, so one window can be shot several
    // times. The wait comes before the grab so that the last change is laid out. Grabbing renders
    // the widget itself and not the screen, so other windows on top do not matter; the .png ending
    // picks the format.
    const auto shoot = [&](QWidget &widget, const QString &name) {
        widget.show();
        settle();
        widget.grab().save(folder.filePath(name));
    };

    // Each pass writes ten pictures with the scheme in their names, so a full run leaves twenty
    // files. The records are shared by both passes, while the views are built anew in each.
    for (const bool dark : {false, true}) {
        // A bare X server has no desktop colour scheme to follow: the program's override stands in for it.
        qputenv("QELO_COLOR_SCHEME", dark ? "dark" : "light");
        QGuiApplication::styleHints()->setColorScheme(dark ? Qt::ColorScheme::Dark : Qt::ColorScheme::Light);
        // Repeated after the variable and the style hint have changed, so that the theme is worked
        // out from the new scheme. The short wait lets the change events through before the first
        // view of this pass is built.
        design::Theme::followAppearance();
        settle(50);
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        {
            auto backend = std::make_unique<FakeMediaBackend>();
            // Taken before the backend is moved into the player, which owns it from then on. The
            // pointer is good while the view lives and must not be used after this block.
            FakeMediaBackend *fake = backend.get();
            ui::TranscriptDetailView view(services, meeting->persistentId(),
                                          std::make_unique<ui::TranscriptPlayer>(std::move(backend)));
            view.resize(900, 660);
            view.show();
            settle();
            // 11.2 s lies in the third segment, 9.8 to 15.1 s, so that is the one the picture
            // shows as current. The time is reported after the view has had its first turn of the
            // event loop.
            fake->report(11.2);
            shoot(view, QStringLiteral("detail-meeting-%1.png").arg(scheme));
            view.state().setTab(ui::DetailTab::summary);
            shoot(view, QStringLiteral("detail-summary-%1.png").arg(scheme));
            // The sheet and both alerts are children of the view but live on the stack. Being
            // declared after the view they are destroyed before it, so the view does not try to
            // delete them itself.
            ui::SummarySheet sheet(*context, {}, &view);
            sheet.select(sheet.rows().size() > 1 ? std::optional(context->summaryTemplates()->at(1)->persistentId())
                                                  : std::nullopt);
            shoot(sheet, QStringLiteral("summary-sheet-%1.png").arg(scheme));
            // The rename window opens with the name shown, chosen whole; a problem told in the same kind of window.
            ui::SpeakerNameAlert rename(QStringLiteral("Ada Lovelace"), &view);
            shoot(rename, QStringLiteral("rename-speaker-%1.png").arg(scheme));
            rename.hide();
            ui::ErrorAlert problem(QStringLiteral("無法匯出：沒有權限寫入「/media/usb/會議紀錄.srt」。"), &view);
            shoot(problem, QStringLiteral("error-alert-%1.png").arg(scheme));
            problem.hide();
        }
        {
            // Opened at the top, then playing two hours in: the view follows to the playing segment.
            auto backend = std::make_unique<FakeMediaBackend>();
            FakeMediaBackend *fake = backend.get();
            ui::TranscriptDetailView view(services, longMeeting->persistentId(),
                                          std::make_unique<ui::TranscriptPlayer>(std::move(backend)));
            view.resize(900, 660);
            shoot(view, QStringLiteral("detail-long-top-%1.png").arg(scheme));
            // Media is loaded first, then playback is toggled on, then a time arrives, as with a
            // real player. The scene wants a playing state, because the view is to follow the
            // playback position.
            view.state().player().loadMedia(app::recordingsDirectory() + QStringLiteral("/meeting.wav"), 10800);
            view.state().player().togglePlayback();
            // 2000 * 3.6 + 1 is 7201 s, one second into segment 2000, which runs from 7200 to
            // 7203.4 s. It is far below the part visible at the top, so the view has to scroll to
            // show it.
            fake->report(2000 * 3.6 + 1);
            shoot(view, QStringLiteral("detail-long-playing-%1.png").arg(scheme));
        }
        {
            // No player is handed over here or in the two scenes below: they show a view at rest
            // and need no reported times.
            ui::TranscriptDetailView view(services, silent->persistentId());
            view.resize(900, 560);
            shoot(view, QStringLiteral("detail-nothing-recognised-%1.png").arg(scheme));
        }
        {
            ui::TranscriptDetailView view(services, interrupted->persistentId());
            view.resize(900, 560);
            shoot(view, QStringLiteral("detail-interrupted-%1.png").arg(scheme));
        }
        {
            ui::TranscriptDetailView view(services, dictation->persistentId());
            view.resize(900, 560);
            shoot(view, QStringLiteral("detail-dictation-%1.png").arg(scheme));
        }
    }
    return 0;
}
