/*
 * Holds all that an editor screen needs to run in a test: settings in a temporary directory, a
 * project in memory and services that answer at once or when the test says so. A test fills the
 * project with setCues(), then gets a screen from makeView() or shownView() and steers it through
 * the borrowed player pointer. The view keeps using the project, the settings and the fixture's
 * callbacks, so the fixture has to outlive it. Scripted dialogs complete the set: they return
 * prepared answers and record what they were asked.
 */
#pragma once

#include "FakeEditorPlayer.h"

#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "store/Transcript.h"
#include "ui/subtitles/EditorDialogs.h"
#include "ui/subtitles/SubtitleEditorView.h"

#include <QPromise>
#include <QTest>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// A subtitle project in memory with its settings, and an editor screen over it with a fake player.
struct EditorFixture
{
    // Members are built in this order and destroyed in reverse. The settings file lies in this
    // directory and the settings object is built over the QSettings, so moving either line up
    // would use a member that does not exist yet.
    QTemporaryDir dir;
    QSettings defaults{dir.filePath(QStringLiteral("QELO.json")), qelo::app::jsonSettingsFormat()};
    qelo::app::AppSettings settings{defaults};
    qelo::store::Transcript project{qelo::store::TranscriptKind::subtitle, QStringLiteral("京都之旅")};
    int saves = 0;
    // Started in the constructor and left open, so waveform data stays pending until the test
    // calls addResult() and finish().
    QPromise<QByteArray> peaks;
    // Borrowed: the view made last owns the player. It is null before the first makeView() and
    // must not be used once that view is gone.
    FakeEditorPlayer *player = nullptr;

    EditorFixture() { peaks.start(); }

    // Cue i starts at i * (length + gap). With the defaults the first three run 0 to 2, 2.5 to 4.5
    // and 5 to 7 seconds, and their texts are numbered from 1.
    static QList<qelo::store::TranscriptSegment> cues(int count, double length = 2, double gap = 0.5)
    {
        QList<qelo::store::TranscriptSegment> list;
        for (int i = 0; i < count; ++i) {
            const double start = i * (length + gap);
            list.append(qelo::store::TranscriptSegment::make(start, start + length,
                                                             QStringLiteral("第 %1 句字幕").arg(i + 1)));
        }
        return list;
    }

    void setCues(const QList<qelo::store::TranscriptSegment> &list, double duration = 0)
    {
        project.setSegments(list);
        // A positive duration wins. Otherwise an empty list gets 60 seconds and a filled one ends
        // 5 seconds after its last cue, so cues(3) gives 7 + 5 = 12. The last cue in the list is
        // taken as the latest.
        project.setDuration(duration > 0 ? duration : (list.isEmpty() ? 60 : list.last().end + 5));
        project.setAudioFileName(QStringLiteral("clip.mp4"));
        project.setSourceName(QStringLiteral("Trip to Kyoto.mov"));
    }

    qelo::ui::subtitles::EditorServices services()
    {
        qelo::ui::subtitles::EditorServices s;
        // The callbacks capture this fixture. Saving only counts, and loadPeaks ignores both the
        // path and the stop token: each call returns a future of the one shared promise.
        s.save = [this] { ++saves; };
        s.speechReady = [] { return true; };
        s.loadPeaks = [this](const QString &, std::stop_token) { return peaks.future(); };
        return s;
    }

    std::unique_ptr<qelo::ui::subtitles::SubtitleEditorView> makeView(qelo::ui::subtitles::EditorServices s)
    {
        auto fake = std::make_unique<FakeEditorPlayer>();
        // The pointer is taken before the move below, which leaves the local one empty.
        player = fake.get();
        return std::make_unique<qelo::ui::subtitles::SubtitleEditorView>(project, settings, std::move(fake),
                                                                          std::move(s));
    }
    std::unique_ptr<qelo::ui::subtitles::SubtitleEditorView> makeView() { return makeView(services()); }

    // A screen shown at a desktop size, its window exposed.
    std::unique_ptr<qelo::ui::subtitles::SubtitleEditorView> shownView(QSize size = {1200, 800})
    {
        auto view = makeView();
        view->resize(size);
        view->show();
        // Null means that the window was not exposed in time, so callers check the result before
        // using it.
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }
};

// Dialogs that answer with prepared files and remember what they were shown.
class FakeDialogs : public qelo::ui::subtitles::EditorDialogs
{
public:
    std::optional<QString> openSubtitleFile(QWidget *, const std::optional<QString> &folder) override
    {
        // Keeps the folder for the test to compare. The answer is nullopt until a test sets one.
        openedIn = folder;
        return openAnswer;
    }
    std::optional<QString> saveSubtitleFile(QWidget *, const QString &proposedName, const std::optional<QString> &,
                                            qelo::subtitles::SubtitleFormat) override
    {
        // Only the proposed name is recorded; the folder and the format are ignored.
        proposed = proposedName;
        return saveAnswer;
    }
    void showError(QWidget *, const QString &message) override { errors.append(message); }
    bool confirmRetranscribe(QWidget *) override { return confirm; }

    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
    std::optional<QString> openedIn;
    QString proposed;
    QStringList errors;
    bool confirm = true;
};
