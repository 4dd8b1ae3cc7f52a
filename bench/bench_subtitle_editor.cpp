// The subtitle editor on a long project: ten thousand cues over two hours.
//   open to first paint < 300 ms, a typed character < 8 ms, a timeline frame at any zoom < 8 ms,
//   a scroll step of the cue list < 16 ms.
// Edits as tracks grow (1 000, 10 000, 50 000 and 100 000 cues, three seconds apart), on the shown screen with
// the frame that follows each: at 50 000 cues a typed character (with the list painted again) <= 4 ms, and a
// split, a merge and an undo <= 5 ms each; no figure grows faster than the track between sizes.

#include "EditorFixture.h"

#include "subtitles/SubtitleEditor.h"
#include "subtitles/SubtitleRecord.h"
#include "subtitles/TimelineModel.h"
#include "design/Theme.h"
#include "ui/subtitles/CueListView.h"
#include "ui/subtitles/CueRowEditor.h"
#include "ui/subtitles/EditorFields.h"
#include "ui/subtitles/SubtitleTimeline.h"
#include "ui/subtitles/SubtitleVideoView.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace qelo::ui::subtitles;

namespace {

// Times the subtitle screen and the editing model beneath it with Google Benchmark. Each benchmark
// builds a synthetic track, hands it to a fixture or straight to an editor, and then times one
// user action per iteration. Screen benchmarks run the event loop after an edit, so the repaint it
// queues is counted, and some also render a widget into an image. Set-up and the step that
// restores the track sit between PauseTiming and ResumeTiming. main prepares the environment and
// the application first, because the registered functions create widgets once the run starts.
constexpr int cueCount = 10000;
constexpr double projectLength = 7200;

// Spreads the cues evenly over the project: a step of 7200 / 10000 = 0.72 s, of which a cue fills
// 85 %, so cue 1 runs from 0.72 to 1.332 s and no two overlap. Every third cue is English and the
// others Chinese, so text in both scripts has to be shaped.
QList<qelo::store::TranscriptSegment> longProject()
{
    QList<qelo::store::TranscriptSegment> cues;
    cues.reserve(cueCount);
    const double step = projectLength / cueCount;
    for (int i = 0; i < cueCount; ++i) {
        auto cue = qelo::store::TranscriptSegment::make(i * step, i * step + step * 0.85,
                                                        i % 3 ? QStringLiteral("這是第 %1 句字幕，內容長短不一。").arg(i)
                                                              : QStringLiteral("Line %1 of a long English subtitle track").arg(i));
        // Only odd cues get a translation, so the list holds rows with and without one.
        if (i % 2)
            cue.translation = QStringLiteral("Translation of line %1").arg(i);
        cues.append(cue);
    }
    return cues;
}

// Fills 100 entries for each second of the project, 720,000 in all, with values from 0 to 250.
// Entry 7 is 259 % 251 = 8. Neighbouring entries differ, so the waveform is never a flat line.
QByteArray longPeaks()
{
    QByteArray peaks(int(projectLength * 100), '\0');
    for (qsizetype i = 0; i < peaks.size(); ++i)
        peaks[i] = char((i * 37) % 251);
    return peaks;
}

// Draws the widget at once on the calling thread, without waiting for a paint event. The image has
// to be as large as the widget, or the part outside it is clipped away.
void paint(QWidget *widget, QImage &image)
{
    QPainter painter(&image);
    widget->render(&painter);
}

// Builds the fixture and its cues untimed, then times creating the view, showing it, handling the
// pending events and painting once. A new fixture per iteration keeps one opening from profiting
// from the last.
void openToFirstPaint(benchmark::State &state)
{
    const QList<qelo::store::TranscriptSegment> cues = longProject();
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<EditorFixture>();
        fixture->setCues(cues, projectLength);
        state.ResumeTiming();
        auto view = fixture->makeView();
        view->resize(1280, 820);
        view->show();
        QCoreApplication::processEvents();
        paint(view.get(), image);
        state.PauseTiming();
        // The view goes before the fixture it was made from, and both go untimed.
        view.reset();
        fixture.reset();
        state.ResumeTiming();
    }
}

// The key, the edit it makes and the frame that follows: the shown window repaints what changed while the
// events are processed. With `repaintList`, the whole visible cue list is painted again after every key too:
// an upper bound for a window system that cannot repaint part of a window.
void typedCharacter(benchmark::State &state, bool repaintList)
{
    EditorFixture fixture;
    fixture.setCues(longProject(), projectLength);
    auto view = fixture.shownView({1280, 820});
    const QUuid id = view->state().editor().cues().at(cueCount / 2).id;
    view->state().focusCueText(id);
    // Pending events run before the field is fetched, so the pointer comes from the row editor as
    // it stands after the focus change.
    QCoreApplication::processEvents();
    auto *field = view->cueList()->rowEditor()->textField();
    field->setFocus();
    QImage image(view->cueList()->size(), QImage::Format_ARGB32_Premultiplied);
    int typed = 0;
    for (auto _ : state) {
        QTest::keyClick(field, Qt::Key_A);
        QCoreApplication::processEvents();
        if (repaintList)
            paint(view->cueList(), image);
        // Every 40th key is followed by an untimed clearing of the field. The text therefore never
        // exceeds 40 characters after the first round, and the cost per key does not drift with
        // the number of iterations.
        if (++typed % 40 == 0) {
            state.PauseTiming();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
}

// A track of `count` cues, one every three seconds, so any of them can be split.
QList<qelo::store::TranscriptSegment> trackOf(qsizetype count)
{
    QList<qelo::store::TranscriptSegment> cues;
    cues.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const double start = double(i) * 3;
        cues.append(qelo::store::TranscriptSegment::make(start, start + 2.5,
                                                        QStringLiteral("第 %1 句字幕，不長不短 line").arg(i)));
    }
    return cues;
}

// The shown screen over a track of `count` cues with the middle cue selected and its text field focused.
struct GrowingTrack
{
    // Opens the screen and leaves it ready for edits, with pending events handled so that the
    // first timed iteration does not pay for them. The project is made slightly longer than the
    // track: 1,000 cues end at 2999.5 s in a project of 3005 s.
    explicit GrowingTrack(qsizetype count)
    {
        fixture.setCues(trackOf(count), double(count) * 3 + 5);
        view = fixture.shownView({1280, 820});
        middle = view->state().editor().cues().at(count / 2).id;
        view->state().focusCueText(middle);
        QCoreApplication::processEvents();
        field = view->cueList()->rowEditor()->textField();
        field->setFocus();
        QCoreApplication::processEvents();
    }

    SubtitleEditorState &state() const { return view->state(); }
    // Puts the selection back on the middle cue; the split and merge calls take no cue id, so
    // resets call this before the next round.
    void select() const { state().editor().setSelection(middle); }

    // Declared before the view so that it is destroyed after it.
    EditorFixture fixture;
    std::unique_ptr<SubtitleEditorView> view;
    QUuid middle;
    // Fetched once and not owned; usable only while the view keeps this row editor's field alive.
    CueTextField *field = nullptr;
};

// Follows the same steps as typedCharacter with the list repainted, but on a track whose size is
// the benchmark's argument.
void typedCharacterAtSize(benchmark::State &state)
{
    GrowingTrack track(state.range(0));
    QImage image(track.view->cueList()->size(), QImage::Format_ARGB32_Premultiplied);
    int typed = 0;
    for (auto _ : state) {
        QTest::keyClick(track.field, Qt::Key_A);
        QCoreApplication::processEvents();
        paint(track.view->cueList(), image);
        if (++typed % 40 == 0) {
            state.PauseTiming();
            track.field->selectAll();
            QTest::keyClick(track.field, Qt::Key_Backspace);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
}

// One structural edit and the frame that follows it; `reset` (untimed) brings the track back.
template <typename Edit, typename Reset>
void editAtSize(benchmark::State &state, Edit edit, Reset reset)
{
    // Built once per run and shared by all iterations, so `reset` must restore both the cues and
    // the selection that `edit` relies on.
    GrowingTrack track(state.range(0));
    for (auto _ : state) {
        edit(track);
        QCoreApplication::processEvents();
        state.PauseTiming();
        reset(track);
        // The frame caused by the reset is handled while the clock is stopped; otherwise the next
        // iteration would be charged for it.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void splitAtSize(benchmark::State &state)
{
    editAtSize(state, [](GrowingTrack &t) { t.state().splitSelectedCue(); },
               [](GrowingTrack &t) {
                   t.state().undo();
                   t.select();
               });
}

// The middle cue has a following one at every registered size, for example index 500 of 1,000, so
// there is a neighbour to merge with.
void mergeAtSize(benchmark::State &state)
{
    editAtSize(state, [](GrowingTrack &t) { t.state().mergeSelectedCue(); },
               [](GrowingTrack &t) {
                   t.state().undo();
                   t.select();
               });
}

// Here the split is the untimed preparation. Its frame is also handled before the clock resumes,
// so only the undo and the undo's own frame are measured.
void undoAtSize(benchmark::State &state)
{
    GrowingTrack track(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        track.select();
        track.state().splitSelectedCue();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        track.state().undo();
        QCoreApplication::processEvents();
    }
}

// The same edits on the editing model alone, without a screen: what the model's own share of them is.
template <typename Edit, typename Reset>
void modelEditAtSize(benchmark::State &state, Edit edit, Reset reset)
{
    // Declared before the editor, which is built on it, so that it outlives the editor.
    qelo::subtitles::MemorySubtitleRecord record;
    record.cues = qelo::subtitles::CueList::fromList(trackOf(state.range(0)));
    qelo::subtitles::SubtitleEditor editor(record);
    editor.deferRecordWrites();
    const QUuid middle = editor.cues().at(state.range(0) / 2).id;
    editor.setSelection(middle);
    for (auto _ : state) {
        edit(editor, middle);
        state.PauseTiming();
        reset(editor, middle);
        state.ResumeTiming();
    }
}

using qelo::subtitles::SubtitleEditor;

// Each edit replaces the cue's whole text with a string one character longer. Both callbacks share
// `text` by reference: at 41 characters the reset empties it, and the next edit sets the cue to a
// single "a".
void modelTypedCharacterAtSize(benchmark::State &state)
{
    QString text;
    modelEditAtSize(state, [&text](SubtitleEditor &e, const QUuid &id) { e.setText(id, text += u'a'); },
                    [&text](SubtitleEditor &, const QUuid &) {
                        if (text.size() > 40)
                            text.clear();
                    });
}

// All iterations address the cue by the same id, so the undo has to bring that cue back before the
// next split.
void modelSplitAtSize(benchmark::State &state)
{
    modelEditAtSize(state, [](SubtitleEditor &e, const QUuid &id) { e.splitCue(id, 0); },
                    [](SubtitleEditor &e, const QUuid &) { e.undo(); });
}

void modelMergeAtSize(benchmark::State &state)
{
    modelEditAtSize(state, [](SubtitleEditor &e, const QUuid &id) { e.mergeWithNext(id); },
                    [](SubtitleEditor &e, const QUuid &) { e.undo(); });
}

// The roles are swapped: the split is the untimed reset, and it leaves the step that the next
// iteration's undo takes back.
void modelUndoAtSize(benchmark::State &state)
{
    modelEditAtSize(state, [](SubtitleEditor &e, const QUuid &) { e.undo(); },
                    [](SubtitleEditor &e, const QUuid &id) { e.splitCue(id, 0); });
}

// Takes the scale from the benchmark's argument and starts the visible range at the middle of the
// project, at 3600 s, where cues and peaks lie on both sides.
void timelineFrame(benchmark::State &state)
{
    EditorFixture fixture;
    fixture.setCues(longProject(), projectLength);
    auto view = fixture.shownView({1280, 820});
    SubtitleTimeline *timeline = view->timelineView();
    timeline->setPeaks(longPeaks());
    auto &model = view->state().timeline();
    model.setScale(double(state.range(0)));
    model.setStart(projectLength / 2);
    QImage image(timeline->size(), QImage::Format_ARGB32_Premultiplied);
    double time = projectLength / 2;
    for (auto _ : state) {
        state.PauseTiming();
        // The playback time moves on by 0.1 s, untimed, before each frame, so successive frames
        // are drawn for different times.
        time += 0.1;
        fixture.player->setTime(time);
        state.ResumeTiming();
        paint(timeline, image);
    }
}

// Moves the list 120 units per iteration and paints it, going back and forth between the ends.
void cueListScroll(benchmark::State &state)
{
    EditorFixture fixture;
    fixture.setCues(longProject(), projectLength);
    auto view = fixture.shownView({1280, 820});
    CueListView *list = view->cueList();
    QImage image(list->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = list->verticalScrollBar();
    int direction = 1;
    for (auto _ : state) {
        int next = bar->value() + direction * 120;
        // A step past either end turns round instead. With a maximum of 1000 and the bar at 960,
        // 1080 is too far, so the next value is 840. The bar would otherwise clamp the value and
        // the same place would be painted again and again.
        if (next > bar->maximum() || next < 0) {
            direction = -direction;
            next = bar->value() + direction * 120;
        }
        bar->setValue(next);
        paint(list, image);
    }
}

} // namespace

// The count is fixed because each iteration also has a costly untimed set-up, which the library's
// own choice of count would not take into account.
BENCHMARK(openToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
// The second argument becomes part of the reported name, as in typedCharacter/frame, and the third
// is passed as `repaintList`.
BENCHMARK_CAPTURE(typedCharacter, frame, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(typedCharacter, andListRepaint, true)->Unit(benchmark::kMillisecond);
BENCHMARK(timelineFrame)->Arg(4)->Arg(60)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(cueListScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(typedCharacterAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(splitAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(mergeAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(undoAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The model-only runs are reported in microseconds, the screen runs above in milliseconds; convert
// before comparing the two.
BENCHMARK(modelTypedCharacterAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(modelSplitAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(modelMergeAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(modelUndoAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Serves as the data directory for the run, so the user's own is left alone. Declared before
    // the application, it is removed only after the application is gone.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("QELO_REDUCE_MOTION", "1");
    // Qt reads the platform when QApplication is constructed, so this has to come first. A value
    // already set in the environment is kept, which allows a run on a real window system.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fonts can be registered only once the application exists, and must be there before the first
    // view is laid out.
    qelo::design::Theme::registerBundledFonts();
    // QApplication has already taken Qt's own options out of the arguments, so the benchmark
    // library sees what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
