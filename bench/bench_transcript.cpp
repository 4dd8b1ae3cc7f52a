#include "FakeMediaBackend.h"

#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "jobs/TranscriptExporter.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "text/Summarizer.h"
#include "ui/transcript/DetailServices.h"
#include "services/SummaryGeneration.h"
#include "ui/transcript/ActionBarChoices.h"
#include "ui/transcript/TranscriptBody.h"
#include "ui/transcript/TranscriptDetailView.h"
#include "ui/transcript/TranscriptDocument.h"
#include "ui/transcript/TranscriptPlayer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace qelo;
using store::TranscriptSegment;

namespace {

// A three-hour meeting: 3 000 segments of about 3.6 s by three speakers taking turns of a few segments,
// every other segment with a translation.
QList<TranscriptSegment> meeting()
{
    QList<TranscriptSegment> segments;
    segments.reserve(3000);
    const QString speakers[] = {QStringLiteral("SPEAKER_00"), QStringLiteral("SPEAKER_01"), QStringLiteral("SPEAKER_02")};
    for (int i = 0; i < 3000; ++i) {
        TranscriptSegment segment = TranscriptSegment::make(
            i * 3.6, i * 3.6 + 3.4, QStringLiteral("第 %1 段：我哋今日討論下個季度嘅計劃，and the budget for the next release.").arg(i));
        segment.speaker = speakers[(i / 4) % 3];
        if (i % 2 == 0)
            segment.translation = QStringLiteral("Segment %1: today we discuss next quarter's plan.").arg(i);
        segments.append(segment);
    }
    return segments;
}

const QMap<QString, QString> names{{"SPEAKER_00", "Ada"}, {"SPEAKER_01", "說話者 1"}, {"SPEAKER_02", "Grace"}};

// The document in a shown view, as the detail view holds it, kept in step with its own edits the way the
// view does: each reported edit is written into the segments and handed back.
struct ShownDocument
{
    QList<TranscriptSegment> segments = meeting();
    ui::TranscriptDocument view;

    ShownDocument()
    {
        view.resize(900, 700);
        view.show();
        view.onEdit = [this](const QUuid &id, const std::optional<QString> &text,
                             const std::optional<QString> &translation) {
            for (TranscriptSegment &segment : segments) {
                if (segment.id != id)
                    continue;
                if (text) {
                    segment.text = *text;
                    segment.words.reset();
                }
                if (translation)
                    segment.translation = *translation;
                break;
            }
            view.update(segments, names, std::nullopt, false);
        };
        view.update(segments, names, std::nullopt, false);
        QApplication::processEvents();
    }
};

void BM_BuildDocument(benchmark::State &state)
{
    ShownDocument shown;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A changed first segment makes the next update build the whole text again.
        shown.segments[0].text = QStringLiteral("round %1").arg(++round);
        state.ResumeTiming();
        shown.view.update(shown.segments, names, std::nullopt, false);
        benchmark::DoNotOptimize(shown.view.document()->characterCount());
    }
}
BENCHMARK(BM_BuildDocument)->Unit(benchmark::kMillisecond);

// The build and the layout of the whole text, which the view otherwise does in steps from the event loop.
void BM_BuildAndLayOutAll(benchmark::State &state)
{
    ShownDocument shown;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.segments[0].text = QStringLiteral("round %1").arg(++round);
        state.ResumeTiming();
        shown.view.update(shown.segments, names, std::nullopt, false);
        benchmark::DoNotOptimize(shown.view.document()->documentLayout()->documentSize());
    }
}
BENCHMARK(BM_BuildAndLayOutAll)->Unit(benchmark::kMillisecond);

// Times how long the delivery of each event takes, outermost deliveries only.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    double longestDeliveryMs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        longestDeliveryMs = std::max(longestDeliveryMs, timer.nsecsElapsed() / 1e6);
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
};

// After a build, the event loop lays the rest of the text out in steps: the longest the handling of one event
// takes meanwhile (longest_step_ms) is how long the window can stop answering. The time per iteration includes
// the loop's waits between the steps.
void BM_LayoutStepsAfterBuild(benchmark::State &state)
{
    ShownDocument shown;
    auto &application = static_cast<TimingApplication &>(*QCoreApplication::instance());
    const auto laidOut = [&] {
        const QTextLayout *layout = shown.view.document()->lastBlock().layout();
        return layout && layout->lineCount() > 0;
    };
    double longest = 0;
    int round = 0;
    for (auto _ : state) {
        shown.segments[0].text = QStringLiteral("round %1").arg(++round);
        shown.view.update(shown.segments, names, std::nullopt, false);
        application.longestDeliveryMs = 0;
        while (!laidOut())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, application.longestDeliveryMs);
    }
    state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_LayoutStepsAfterBuild)->Unit(benchmark::kMillisecond);

// One frame of scrolling through the laid-out meeting: the view moved by a few lines and drawn.
void BM_ScrollFrame(benchmark::State &state)
{
    ShownDocument shown;
    benchmark::DoNotOptimize(shown.view.document()->documentLayout()->documentSize());
    QScrollBar *bar = shown.view.verticalScrollBar();
    shown.view.update(shown.segments, names, shown.segments[10].id, false);
    QPixmap frame(shown.view.viewport()->size());
    int value = 0;
    for (auto _ : state) {
        value = (value + 120) % std::max(bar->maximum(), 1);
        bar->setValue(value);
        shown.view.viewport()->render(&frame);
    }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

// What the detail view's actions do on the window's thread with the meeting before any dialog: the export
// text of each format (range: the format's index), and the text copied from the transcript tab.
void BM_ExportText(benchmark::State &state)
{
    store::Transcript transcript(store::TranscriptKind::meeting, QStringLiteral("meeting"));
    transcript.setSegments(meeting());
    transcript.setSpeakerNames(names);
    const jobs::Format format = jobs::allFormats[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(jobs::exportText(transcript, format, 42, true, 6.0).size());
}
BENCHMARK(BM_ExportText)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_CopyText(benchmark::State &state)
{
    store::Transcript transcript(store::TranscriptKind::meeting, QStringLiteral("meeting"));
    transcript.setSegments(meeting());
    transcript.setSpeakerNames(names);
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::copyText(transcript, ui::DetailTab::transcript).size());
}
BENCHMARK(BM_CopyText)->Unit(benchmark::kMillisecond);

// The text alone, without a view to lay it out.
void BM_BuildTextOnly(benchmark::State &state)
{
    const QList<TranscriptSegment> segments = meeting();
    QTextDocument document;
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::buildTranscriptText(document, segments, names).size());
}
BENCHMARK(BM_BuildTextOnly)->Unit(benchmark::kMillisecond);

void BM_FieldTexts(benchmark::State &state)
{
    QTextDocument document;
    ui::buildTranscriptText(document, meeting(), names);
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::fieldTexts(document).size());
}
BENCHMARK(BM_FieldTexts)->Unit(benchmark::kMillisecond);

// One typed character in the middle of the meeting, with the edit reported and echoed back.
void BM_Keystroke(benchmark::State &state)
{
    ShownDocument shown;
    const int field = int(shown.view.document()->toPlainText().indexOf(QStringLiteral("第 1500 段")));
    QTextCursor cursor(shown.view.document());
    cursor.setPosition(field + 2);
    shown.view.setTextCursor(cursor);
    const int builds = shown.view.buildCount();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&shown.view, &press);
    }
    if (shown.view.buildCount() != builds)
        state.SkipWithError("a keystroke built the text again");
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);

// A playback refresh that moves the marker to the next segment.
void BM_MarkerUpdate(benchmark::State &state)
{
    ShownDocument shown;
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % int(shown.segments.size());
        shown.view.update(shown.segments, names, shown.segments[index].id, false);
    }
}
BENCHMARK(BM_MarkerUpdate)->Unit(benchmark::kMicrosecond);

// The same meeting read back from a store file and shown in the detail view while it plays: one playback tick
// (the player reports its time every 0.1 s), with the segments read from the stored data.
void BM_StoredMeetingPlaybackTick(benchmark::State &state)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QDir().mkpath(app::recordingsDirectory());
    QFile audio(QDir(app::recordingsDirectory()).filePath(QStringLiteral("meeting.wav")));
    (void)audio.open(QIODevice::WriteOnly);
    audio.close();
    const QString storePath = home.filePath(QStringLiteral("QELO.store"));
    store::RecordId id;
    {
        auto written = std::move(*store::StoreContext::open(storePath));
        auto *transcript = new store::Transcript(store::TranscriptKind::meeting, QStringLiteral("Quarterly"));
        transcript->setSegments(meeting());
        transcript->setAudioFileName(QStringLiteral("meeting.wav"));
        transcript->setDuration(3 * 3600);
        written->insert(transcript);
        (void)written->save();
        id = transcript->persistentId();
    }
    auto context = std::move(*store::StoreContext::open(storePath));
    QSettings defaults(home.filePath(QStringLiteral("settings.json")), app::jsonSettingsFormat());
    app::AppSettings settings(defaults);
    text::Summarizer summarizer([] { return std::shared_ptr<llm::LLMProvider>(); },
                                [] { return llm::ChineseScript::traditionalHK; });
    services::SummaryGeneration summaries(summarizer, *context);
    ui::DetailServices services;
    services.context = context.get();
    services.settings = &settings;
    services.summaries = &summaries;
    auto backend = std::make_unique<FakeMediaBackend>();
    FakeMediaBackend *playing = backend.get();
    ui::TranscriptDetailView view(services, id, std::make_unique<ui::TranscriptPlayer>(std::move(backend)));
    view.resize(1100, 760);
    view.show();
    QApplication::processEvents();
    view.player().togglePlayback();
    double time = 0;
    for (auto _ : state) {
        time = std::fmod(time + 0.1, 3 * 3600.0);
        playing->report(time);
    }
}
BENCHMARK(BM_StoredMeetingPlaybackTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
