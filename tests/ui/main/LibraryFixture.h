/*
 * Builds what the library pages work on around one temporary folder, and hands it to them as a
 * LibraryServices of pointers and callbacks. The constructor goes from the bottom up: settings and
 * store, then the queue, then the two recorders that point at the queue, then permissions, speech
 * state and chooser. Tests steer the pages by changing public members, which the callbacks read at
 * each call, and learn what the pages asked for from the confirmations and the chooser's count.
 * The fixture has to outlive each window or view made from its services.
 */
#pragma once

#include "../../audio/MediaFixtures.h"

#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "jobs/MeetingRecorder.h"
#include "jobs/TranscriptionQueue.h"
#include "platform/FakePermissionProbe.h"
#include "services/Permissions.h"
#include "store/ReplacementRule.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"
#include "ui/main/LibraryServices.h"

#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// A file chooser that answers what the test scripted.
class ScriptedFileChooser : public qelo::ui::FileChooser
{
public:
    // An empty list stands for a dialog the user cancelled.
    QList<QUrl> answer;
    int asked = 0;
    QList<QUrl> chooseMediaFiles(QWidget *) override
    {
        ++asked;
        return answer;
    }
};

// The program's library in a temporary folder: settings, an in-memory store (or a store file), a queue whose transcriber never
// becomes ready (so a running job stays where it is), the two recorders and permissions over a fake probe.
class LibraryFixture
{
public:
    // With true the store is a file in the temporary folder, and a history search then ends on a
    // later turn of the event loop. The in-memory store answers a search within the call.
    explicit LibraryFixture(bool storeInFile = false)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Recordings"));
        m_defaults = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.json")),
                                                 qelo::app::jsonSettingsFormat());
        settings = std::make_unique<qelo::app::AppSettings>(*m_defaults);
        // The result that holds the store is a temporary, so the pointer is moved out of it in
        // this same statement.
        store = std::move(storeInFile ? *qelo::store::StoreContext::open(m_dir.filePath(QStringLiteral("QELO.store")))
                                      : *qelo::store::StoreContext::openInMemory());

        qelo::jobs::JobServices jobServices;
        // The callbacks capture this, so the fixture has to stay at its address while the queue
        // and the recorders live.
        jobServices.store = [this] { return store.get(); };
        jobServices.settings = settings.get();
        jobServices.recordingsDirectory = [this] { return recordings(); };
        jobServices.transcriptionOptions = [](bool) { return qelo::speech::TranscriptionOptions{}; };
        // Every request gets a future of the same promise, which is given no result, so a job that
        // has reached this point waits.
        jobServices.readyTranscriber = [this](qelo::app::SpokenLanguage) {
            return m_neverReady.future();
        };
        queue = std::make_unique<qelo::jobs::TranscriptionQueue>(jobServices);

        // Called once for each recorder, so each has its own services over the same store,
        // settings and queue. The queue is passed as a plain pointer and must exist by now.
        const auto recorderServices = [this] {
            qelo::jobs::RecorderServices services;
            services.store = [this] { return store.get(); };
            services.settings = settings.get();
            services.recordingsDirectory = [this] { return recordings(); };
            services.jobs = queue.get();
            return services;
        };
        memo = std::make_unique<qelo::jobs::MeetingRecorder>(recorderServices(), qelo::store::TranscriptKind::memo);
        meeting = std::make_unique<qelo::jobs::MeetingRecorder>(recorderServices(),
                                                                qelo::store::TranscriptKind::meeting);
        auto probe = std::make_unique<qelo::platform::FakePermissionProbe>();
        // Set before the move below, after which the fixture has no pointer to the probe.
        probe->inputAnswer = false;
        permissions = std::make_unique<qelo::services::Permissions>(std::move(probe));
        // Reports the promise as started, so the futures handed out count as running and
        // unfinished.
        m_neverReady.start();
        speech = std::make_unique<qelo::ui::SpeechStatus>();
        // The pages see a ready model although the queue never gets a transcriber: what a page
        // enables depends on this state alone.
        speech->setState(qelo::speech::LoadState::ready(QStringLiteral("tiny")));
        chooser = std::make_shared<ScriptedFileChooser>();
    }

    ~LibraryFixture()
    {
        // Left to the members' own order, the promise and the folder, declared last, would go
        // while a job could still be waiting on them.
        queue.reset(); // stops a running job before the store goes
    }

    // Only joins the name to the folder. Tests use a name that was never written as a file that
    // cannot be read.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString recordings() const { return m_dir.filePath(QStringLiteral("Recordings")); }

    // Each call fills a new struct over the same objects, so a test can replace one callback and
    // still share the store and queue with another page.
    qelo::ui::LibraryServices services()
    {
        qelo::ui::LibraryServices library;
        library.store = store.get();
        library.settings = settings.get();
        library.jobs = queue.get();
        library.memo = memo.get();
        library.meeting = meeting.get();
        library.speech = speech.get();
        library.permissions = permissions.get();
        library.fileChooser = chooser;
        library.confirmDelete = [this](QWidget *, const QString &title) {
            // Noted before the answer is given, so a refused deletion leaves its question here
            // too.
            confirmations << title;
            return confirmAnswer;
        };
        library.systemAudioAvailable = [this] { return systemAudio; };
        // Stand-ins for the pages the program builds in later libraries.
        library.settingsPage = [](qelo::ui::MainNavigation &) { return new QWidget; };
        library.subtitlesPage = [] { return new QWidget; };
        library.detailView = [](qelo::store::Transcript &transcript) {
            auto *detail = new QWidget;
            detail->setObjectName(QStringLiteral("detail"));
            detail->setAccessibleName(transcript.displayTitle());
            return detail;
        };
        return library;
    }

    // A saved transcript made `minutesAgo` before now.
    qelo::store::Transcript *addTranscript(qelo::store::TranscriptKind kind, const QString &title, const QString &text,
                                           int minutesAgo, double duration = 0)
    {
        auto *transcript = new qelo::store::Transcript(kind, title);
        transcript->setText(text);
        transcript->setRawText(text);
        transcript->setDuration(duration);
        // The age decides a row's place in the lists, newest first: 90 minutes gives -5400
        // seconds, which sorts below a record made 40 minutes ago.
        transcript->setCreatedAt(QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
        store->insert(transcript);
        (void)store->save();
        return transcript;
    }

    // A short WAV file in the temporary folder.
    QString wav(const QString &name, double seconds = 1)
    {
        const QString file = path(name);
        fixtures::writeWav(file, 16000, 1, fixtures::sine(16000, 1, 440, seconds, 0.2));
        return file;
    }

    std::unique_ptr<qelo::app::AppSettings> settings;
    std::unique_ptr<qelo::store::StoreContext> store;
    std::unique_ptr<qelo::jobs::TranscriptionQueue> queue;
    std::unique_ptr<qelo::jobs::MeetingRecorder> memo;
    std::unique_ptr<qelo::jobs::MeetingRecorder> meeting;
    std::unique_ptr<qelo::services::Permissions> permissions;
    std::unique_ptr<qelo::ui::SpeechStatus> speech;
    // Shared with the services, so a test can change the answer and read the count while a page
    // holds the chooser.
    std::shared_ptr<ScriptedFileChooser> chooser;
    QStringList confirmations;
    bool confirmAnswer = true;
    bool systemAudio = true;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
    QPromise<qelo::speech::SpeechTranscriber *> m_neverReady;
};
