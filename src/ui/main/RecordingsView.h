#pragma once

#include "ui/main/LibraryJobs.h"
#include "ui/main/LibraryPage.h"

namespace qelo::ui {

class RecorderPanel;
class TranscriptList;

// The Recordings (memos) and Meetings pages: the recorder panel, the jobs of the page's kind and, below them,
// its saved transcripts (those being transcribed too), with the selected one beside them. The Recordings page opens a memo as soon as its
// transcription finishes.
class RecordingsView : public LibraryPage
{
    Q_OBJECT

public:
    // `kind` is memo (Recordings, the memo recorder) or meeting (Meetings, the meeting recorder).
    RecordingsView(const LibraryServices &services, store::TranscriptKind kind, QWidget *parent = nullptr);

    RecorderPanel *panel() const { return m_panel; }
    TranscriptList *list() const { return m_list; }

protected:
    // Recordings: a memo job that finished opens its transcript; the done jobs of the queue are cleared, the
    // failed ones stay until the user dismisses them.
    void stagesChanged(const QList<LibraryJob> &all) override;

private:
    store::TranscriptKind m_kind;
    RecorderPanel *m_panel = nullptr;
    TranscriptList *m_list;
};

} // namespace qelo::ui
