#pragma once

#include "store/Record.h"
#include "ui/transcript/DetailServices.h"
#include "ui/transcript/ActionBarChoices.h"
#include "ui/transcript/TranscriptBody.h"

#include <QPointer>
#include <functional>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QVariantAnimation;

namespace qelo::design {
class BusyDots;
class EmptyState;
class IconButton;
class LinkButton;
class AlertDialog;
class QelButton;
class RoleLabel;
class TabBar;
} // namespace qelo::design
namespace qelo::store {
class SummaryTemplate;
class Transcript;
} // namespace qelo::store

namespace qelo::ui {

class PlayerBar;
class SummarySheet;
class SummaryTab;
class TranscriptDetailState;
class TranscriptDocument;
class TranscriptPlayer;

// One saved transcript in the detail pane of the library pages: its editable title, a line of facts, the
// player bar when it has audio, and either a dictation's text (with its translation and, on request, the raw
// recognition) or the transcript and summary tabs, with the copy, re-transcribe, subtitle and export
// actions. Edits are written into the record as they are made and saved when editing ends, when the view
// goes and when the program quits. A transcript deleted while shown is left alone.
class TranscriptDetailView : public QWidget
{
    Q_OBJECT

public:
    TranscriptDetailView(const DetailServices &services, const store::RecordId &transcript,
                         QWidget *parent = nullptr);
    // Tests hand in a player over a fake backend.
    TranscriptDetailView(const DetailServices &services, const store::RecordId &transcript,
                         std::unique_ptr<TranscriptPlayer> player, QWidget *parent = nullptr);
    ~TranscriptDetailView() override;

    TranscriptDetailState &state() const { return *m_state; }
    TranscriptPlayer &player() const;
    std::optional<QString> busy() const;
    bool hasActiveJob() const;

    // The actions of the action bar.
    void retranscribe();
    void copyText();
    void editSubtitles();
    void makeSubtitles();
    void exportTranscript(jobs::Format format);
    // Opens the summary sheet; generateSummary runs the chosen template on a worker.
    void openSummarySheet();
    void generateSummary(const store::SummaryTemplate &summaryTemplate);

    // The parts tests reach.
    QLineEdit *titleField() const { return m_title; }
    QString metaText() const;
    design::TabBar *tabBar() const { return m_tabBar; }
    TranscriptDocument *document() const { return m_document; }
    SummaryTab *summaryTab() const { return m_summaryTab; }
    PlayerBar *playerBar() const { return m_playerBar; }
    design::IconButton *retranscribeButton() const { return m_retranscribe; }
    design::IconButton *copyButton() const { return m_copy; }
    design::IconButton *subtitleButton() const { return m_subtitles; }
    design::QelButton *exportButton() const { return m_export; }
    QMenu *exportMenu() const { return m_exportMenu; }
    // The open alert, summary sheet or rename dialog, if any.
    QPointer<design::AlertDialog> openAlert() const { return m_alert; }
    QPointer<SummarySheet> openSummarySheetDialog() const { return m_sheet; }
    // Which empty state the transcript tab shows: none while the document shows.
    using TranscriptTabPage = TranscriptBody;
    TranscriptTabPage transcriptTabPage() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(store::Transcript &transcript);
    QWidget *buildHeader(store::Transcript &transcript);
    QWidget *buildActions(store::Transcript &transcript);
    QWidget *buildDictationBody();
    QWidget *buildTabsBody();
    store::Transcript *transcript() const;
    // Brings every part up to date with the record, the queue and the player.
    void refresh();
    void refreshDocument();
    void refreshActions();
    void refreshBusy();
    void revealRawText();
    void showRenameDialog();
    void showErrorDialog();

    DetailServices m_services;
    std::unique_ptr<TranscriptDetailState> m_state;
    bool m_hasTabs = false;
    bool m_showRaw = false;
    bool m_refreshQueued = false;

    QLineEdit *m_title = nullptr;
    design::RoleLabel *m_meta = nullptr;
    design::BusyDots *m_busyDots = nullptr;
    design::RoleLabel *m_busyText = nullptr;
    PlayerBar *m_playerBar = nullptr;
    design::TabBar *m_tabBar = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QStackedWidget *m_transcriptPages = nullptr;
    TranscriptDocument *m_document = nullptr;
    design::EmptyState *m_transcribing = nullptr;
    design::EmptyState *m_nothingRecognised = nullptr;
    design::EmptyState *m_interrupted = nullptr;
    // "重新轉錄" of the nothing-recognised and the interrupted states.
    QList<design::QelButton *> m_emptyRetranscribe;
    SummaryTab *m_summaryTab = nullptr;
    design::IconButton *m_retranscribe = nullptr;
    design::IconButton *m_copy = nullptr;
    design::IconButton *m_subtitles = nullptr;
    design::QelButton *m_export = nullptr;
    QMenu *m_exportMenu = nullptr;
    // The dictation body.
    design::RoleLabel *m_dictationText = nullptr;
    QWidget *m_translationPart = nullptr;
    design::RoleLabel *m_translationText = nullptr;
    QWidget *m_rawPart = nullptr;
    design::LinkButton *m_rawToggle = nullptr;
    design::RoleLabel *m_rawText = nullptr;
    QVariantAnimation *m_rawReveal = nullptr;

    QPointer<design::AlertDialog> m_alert;
    QPointer<SummarySheet> m_sheet;
};

// What the library pages call to show a transcript: a new detail view over `services` for each selection.
std::function<QWidget *(store::Transcript &transcript)> transcriptDetailFactory(DetailServices services);

} // namespace qelo::ui
