/*
 * Builds one page for either memos or meetings, taking its texts, icon and recorder from the kind.
 * The recorder's phase drives the empty line, and the list's selection drives the detail beside
 * it. On the memo page a finished job feeds back into the list: its transcript is selected there,
 * and the same signal that serves a click then opens the detail.
 */
#include "ui/main/RecordingsView.h"

#include "jobs/MeetingRecorder.h"
#include "jobs/TranscriptionQueue.h"
#include "store/Transcript.h"
#include "design/LayoutPieces.h"
#include "ui/main/LibraryActions.h"
#include "ui/main/RecorderPanel.h"
#include "ui/main/TranscriptList.h"
#include "ui/main/TranscriptListModel.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace qelo::ui {

using store::TranscriptKind;

RecordingsView::RecordingsView(const LibraryServices &services, TranscriptKind kind, QWidget *parent)
    : LibraryPage(services, kind == TranscriptKind::meeting ? design::Icon::users : design::Icon::mic,
                  recordingsEmptyLine(kind, false), parent)
    , m_kind(kind)
{
    const bool meeting = kind == TranscriptKind::meeting;
    auto *header = new design::SectionHeader(meeting ? tr("會議") : tr("錄音"));
    header->setContentsMargins(24, 4, 24, 0);
    column()->addWidget(header);

    if (jobs::MeetingRecorder *recorder = meeting ? services.meeting : services.memo) {
        auto *panelFrame = new QWidget;
        auto *frame = new QVBoxLayout(panelFrame);
        frame->setContentsMargins(24, 20, 24, 20);
        m_panel = new RecorderPanel(services, *recorder);
        frame->addWidget(m_panel);
        // Finishing counts as recording here, so the line does not fall back to the idle one
        // between the stop and the end of the job.
        const auto followRecorder = [this, recorder] {
            const RecorderPhase::Kind phase = recorderPhase(recorder->phase()).kind;
            setEmptyLine(recordingsEmptyLine(m_kind, phase == RecorderPhase::Kind::recording ||
                                                         phase == RecorderPhase::Kind::finishing));
        };
        connect(recorder, &jobs::MeetingRecorder::phaseChanged, this, followRecorder);
        // The signal tells of later changes only; without this first call, a page built during a
        // recording would keep the idle line given to the base class.
        followRecorder();
        column()->addWidget(panelFrame);
        if (meeting && services.systemAudioAvailable) {
            // The sound server is asked away from the window; the option stays as it is until it answers.
            auto *watcher = new QFutureWatcher<bool>(this);
            // Connected before setFuture, so that a quick answer is not missed. The page is the
            // receiver, so the panel is touched on the page's own thread.
            connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
                m_panel->setSystemAudioAvailable(watcher->result());
                watcher->deleteLater();
            });
            watcher->setFuture(QtConcurrent::run(services.systemAudioAvailable));
        }
    }
    column()->addWidget(new design::Hairline);

    auto *jobRows = new QVBoxLayout;
    jobRows->setSpacing(0);
    column()->addLayout(jobRows);
    m_list = new TranscriptList(services, store::TranscriptQuery{.kindRaw = store::rawValue(kind)});
    column()->addWidget(m_list, 1);
    connect(m_list, &TranscriptList::selectionChanged, this, [this](const std::optional<store::RecordId> &selection) {
        showDetail(m_services.store ? selectedTranscript(*m_services.store, selection, store::rawValue(m_kind))
                                    : nullptr);
    });

    followJobs(jobRows, [kind](const QList<LibraryJob> &all) { return visibleJobs(all, kind); });
}

void RecordingsView::stagesChanged(const QList<LibraryJob> &all)
{
    if (m_kind != TranscriptKind::memo)
        return;
    if (const auto finished = finishedTranscript(all, TranscriptKind::memo)) {
        // The refresh comes first because setSelection looks the row up in the model. Clearing the
        // done jobs comes last, so that the next change of stage does not find the same job and
        // pull the user back to it.
        m_list->listModel()->refresh();
        m_list->setSelection(*finished);
        m_services.jobs->clearDone();
    }
}

} // namespace qelo::ui
