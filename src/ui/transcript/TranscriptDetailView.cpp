/*
 * Shows one transcript as an editable title, a line of facts, a player if there is audio, and
 * either a two-tab body or a plain dictation page. User input goes to the record, the state object
 * or the services; their signals lead back to refresh() or narrower updates such as
 * refreshDocument(), which read the record again and push its values into the widgets. build()
 * runs once in the constructor, so the kind of body and the presence of the player are fixed for
 * the life of the view. If the record is not found the view stays empty and has no state, and
 * transcript() returns null, which the refreshes and actions test first.
 */
#include "ui/transcript/TranscriptDetailView.h"

#include "app/AppSettings.h"
#include "jobs/TranscriptionQueue.h"
#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "design/ChoiceControls.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Motion.h"
#include "design/Theme.h"
#include "ui/transcript/DetailActions.h"
#include "ui/transcript/DetailAlerts.h"
#include "ui/transcript/DocumentStyle.h"
#include "ui/transcript/MetaLine.h"
#include "ui/transcript/PlayerBar.h"
#include "services/SummaryGeneration.h"
#include "ui/transcript/SegmentEdits.h"
#include "ui/transcript/SummarySheet.h"
#include "ui/transcript/SummaryTab.h"
#include "ui/transcript/TranscriptDetailState.h"
#include "ui/transcript/TranscriptDocument.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QShowEvent>
#include <QHideEvent>
#include <QStyleHints>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QEasingCurve>

namespace qelo::ui {

namespace Theme = design::Theme;
namespace Exporter = jobs;
using design::ButtonKind;
using design::Face;
using design::Icon;
using design::QelSize;

namespace {

// How long the export button says a file was written.
constexpr int exportedNoticeMs = 2000;

// The export menu gets one item for each entry, in this order. A format added here also needs a
// text from formatLabel().
constexpr Exporter::Format exportFormats[] = {Exporter::Format::srt, Exporter::Format::vtt, Exporter::Format::txt,
                                              Exporter::Format::markdown};

design::RoleLabel *bodyText(const design::DynamicColor &role, double size, QWidget *parent)
{
    auto *label = new design::RoleLabel(role, Theme::font(Face::regular, size), parent);
    label->setWordWrap(true);
    // Selected with the mouse and copied; text that cannot be typed into shows no caret.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A vertical Minimum policy makes the wrapped text's height the least the layout may give it,
    // so a long text makes the page scroll instead of being squeezed.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QWidget *captionLabel(const QString &text, QWidget *parent)
{
    QFont face = Theme::font(Face::semiCondensedMedium, 12);
    face.setCapitalization(QFont::AllUppercase);
    // Absolute spacing does not grow with the face: 0.72 is 6 % of the size 12 set above, so a
    // change of size calls for a new value here.
    face.setLetterSpacing(QFont::AbsoluteSpacing, 0.72);
    auto *label = new design::RoleLabel(Theme::inkTertiary, face, parent);
    label->setText(text);
    return label;
}

} // namespace

TranscriptDetailView::TranscriptDetailView(const DetailServices &services, const store::RecordId &transcript,
                                           QWidget *parent)
    : TranscriptDetailView(services, transcript, std::make_unique<TranscriptPlayer>(), parent)
{
}

// Builds in a fixed order: find the record, make the state, build the widgets, connect the
// signals, then fill in the values with a first refresh. The player is handed on to the state,
// which owns it from then on.
TranscriptDetailView::TranscriptDetailView(const DetailServices &services, const store::RecordId &transcriptId,
                                           std::unique_ptr<TranscriptPlayer> player, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    // These three services are used without further tests. The queue, the chooser and the
    // callbacks are optional, and each is tested before use. The assertion is gone in builds
    // without debugging, so callers have to keep the rule themselves.
    Q_ASSERT(m_services.context && m_services.settings && m_services.summaries);
    store::Transcript *shown = m_services.context->transcript(transcriptId);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!shown)
        return;
    // Must come before build(), which gives the state's player to the player bar and reads the
    // selected tab from the state.
    m_state = std::make_unique<TranscriptDetailState>(*shown, *m_services.context, std::move(player));
    build(*shown);

    // Gathers a burst of record changes into one refresh. If title, text and segments change in a
    // row, the first signal sets the flag and starts a zero timer, the other two return at the
    // flag, and one refresh reads the final values when control is back in the event loop. The
    // flag is cleared before refresh(), so a change made during it queues another.
    const auto queueRefresh = [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refresh();
        });
    };
    for (const auto signal : {&store::Transcript::titleChanged, &store::Transcript::textChanged,
                              &store::Transcript::rawTextChanged, &store::Transcript::translatedTextChanged,
                              &store::Transcript::summaryChanged, &store::Transcript::summaryTemplateNameChanged,
                              &store::Transcript::segmentsDataChanged, &store::Transcript::speakerNamesDataChanged,
                              &store::Transcript::durationChanged, &store::Transcript::audioFileNameChanged})
        connect(shown, signal, this, queueRefresh);
    // The view stays where it is but takes no more input. The handlers that are still called find
    // no record through transcript() and return.
    connect(shown, &QObject::destroyed, this, [this] { setEnabled(false); });
    // The queue's jobs and the engine's readiness show at once: the buttons they disable must not take a
    // second click.
    if (m_services.queue)
        connect(m_services.queue, &jobs::TranscriptionQueue::jobsChanged, this, &TranscriptDetailView::refresh);
    if (m_services.watchReadiness)
        m_services.watchReadiness(this, [this] { refresh(); });

    // Player signals can come many times a second while audio plays, so they update the document
    // alone and leave the title, the facts and the buttons untouched.
    TranscriptPlayer &playing = m_state->player();
    for (const auto signal : {&TranscriptPlayer::currentTimeChanged, &TranscriptPlayer::isPlayingChanged,
                              &TranscriptPlayer::hasMediaChanged})
        connect(&playing, signal, this, &TranscriptDetailView::refreshDocument);

    connect(m_state.get(), &TranscriptDetailState::renameChanged, this, &TranscriptDetailView::showRenameDialog);
    connect(m_state.get(), &TranscriptDetailState::errorChanged, this, &TranscriptDetailView::showErrorDialog);
    // The state holds the selected tab, and both widgets follow it. A click on the tab bar and a
    // finished summary each call setTab(), and this handler brings the bar and the page into line.
    connect(m_state.get(), &TranscriptDetailState::tabChanged, this, [this] {
        if (m_tabBar)
            m_tabBar->setSelection(QVariant::fromValue(m_state->tab()), true);
        if (m_tabs)
            m_tabs->setCurrentIndex(m_state->tab() == DetailTab::summary ? 1 : 0);
    });
    // The summaries run in the program's service, which outlives this view; only this transcript's concern it.
    const store::RecordId id = transcriptId;
    // The signals carry the record's identity because the service works for many transcripts. The
    // handlers capture a copy of it, since the constructor's parameter is a reference that may be
    // gone by the time they run.
    services::SummaryGeneration *summaries = m_services.summaries;
    connect(summaries, &services::SummaryGeneration::busyChanged, this, [this, id](const store::RecordId &changed) {
        if (changed == id)
            refreshBusy();
    });
    connect(summaries, &services::SummaryGeneration::succeeded, this, [this, id](const store::RecordId &done) {
        if (done == id)
            m_state->setTab(DetailTab::summary);
    });
    connect(summaries, &services::SummaryGeneration::failed, this, [this, id](const store::RecordId &failed, const QString &message) {
        if (failed == id)
            m_state->showError(message);
    });
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] {
        useTitleColors(m_title);
        if (m_summaryTab)
            useDocumentColors(m_summaryTab->editor());
    });
    // Called directly, not queued, so the labels and pages have their values before the
    // constructor returns. The build functions leave most of them empty.
    refresh();
}

// Cuts the links to the view before its members go. The child widgets are deleted later, by the
// base class, so a callback from one of them could otherwise reach members that no longer exist.
TranscriptDetailView::~TranscriptDetailView()
{
    // The dialogs go first: their answers must not reach a half-destroyed view.
    delete m_alert;
    delete m_sheet;
    if (!m_state)
        return;
    // The parts stop reporting to the view, then the state saves and lets the media go while they still exist.
    disconnect(&m_state->player(), nullptr, this, nullptr);
    // Saving or unloading may make the state emit, and a rename or error signal would then open a
    // dialog on a view that is going away.
    disconnect(m_state.get(), nullptr, this, nullptr);
    m_title->removeEventFilter(this);
    disconnect(m_title, nullptr, this, nullptr);
    // These are plain function members that capture the view, not signals, so disconnect() does
    // not reach them and each has to be emptied by hand. A new callback set in buildTabsBody()
    // belongs in this list too.
    if (m_document) {
        m_document->onSeek = {};
        m_document->onRenameSpeaker = {};
        m_document->onEdit = {};
        m_document->onCommit = {};
    }
    if (m_summaryTab) {
        m_summaryTab->onEdit = {};
        m_summaryTab->onCommit = {};
        m_summaryTab->onGenerate = {};
    }
    m_state.reset();
}

// Null both when the view was built without a record and when the record has since been deleted.
// Callers ask again each time instead of keeping the pointer, because a record can go between two
// events.
store::Transcript *TranscriptDetailView::transcript() const
{
    return m_state ? m_state->transcript() : nullptr;
}

// To be called only on a view that found its record: without a state there is no player to refer
// to.
TranscriptPlayer &TranscriptDetailView::player() const
{
    return m_state->player();
}

// The text doubles as the flag: a value means a summary is being made for this record, and no
// value means idle. openSummarySheet() uses it to refuse a second run.
std::optional<QString> TranscriptDetailView::busy() const
{
    if (const store::Transcript *shown = transcript(); shown && m_services.summaries->isBusy(shown->persistentId()))
        return tr("生成摘要中");
    return std::nullopt;
}

// False without a record or a queue. The namespace is spelled out because this member hides the
// free function of the same name; copyText() and exportTranscript() do likewise.
bool TranscriptDetailView::hasActiveJob() const
{
    const store::Transcript *shown = transcript();
    return shown && m_services.queue && ui::hasActiveJob(m_services.queue->jobs(), shown->persistentId());
}

void TranscriptDetailView::build(store::Transcript &shown)
{
    // Set before the header is built, because buildHeader() reads it to decide whether the action
    // buttons go there. refresh() reads it later to know which set of widgets exists.
    m_hasTabs = hasTabs(shown);
    // The cast relies on the constructor having installed a vertical box layout on this widget.
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->addWidget(buildHeader(shown));
    if (shown.audioURL()) {
        m_playerBar = new PlayerBar(m_state->player(), true, this, this);
        auto *frame = new QWidget(this);
        auto *inset = new QVBoxLayout(frame);
        inset->setContentsMargins(24, 12, 24, 12);
        inset->addWidget(m_playerBar);
        column->addWidget(frame);
    }
    column->addWidget(new design::Hairline(false, this));
    // The stretch of 1 gives the body all the height that the header, the player and the line
    // leave over.
    column->addWidget(m_hasTabs ? buildTabsBody() : buildDictationBody(), 1);
}

QWidget *TranscriptDetailView::buildHeader(store::Transcript &shown)
{
    auto *header = new QWidget(this);
    auto *stack = new QVBoxLayout(header);
    stack->setContentsMargins(24, 4, 24, 14);
    stack->setSpacing(4);

    m_title = new QLineEdit(header);
    m_title->setFrame(false);
    QFont titleFace = Theme::font(Face::condensedSemiBold, 28);
    titleFace.setLetterSpacing(QFont::AbsoluteSpacing, -0.28);
    m_title->setFont(titleFace);
    m_title->setMinimumHeight(36);
    m_title->setText(shown.title());
    m_title->installEventFilter(this);
    useTitleColors(m_title);
    stack->addSpacing(20);
    stack->addWidget(m_title);
    // textEdited comes from typing and not from setText(), so the title that refresh() puts in is
    // not written back to the record.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (store::Transcript *record = transcript())
            record->setTitle(text);
    });
    connect(m_title, &QLineEdit::editingFinished, this, [this] { m_state->commit(); });

    auto *facts = new QHBoxLayout;
    facts->setSpacing(6);
    m_meta = new design::RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13), header);
    facts->addWidget(m_meta);
    facts->addStretch(1);
    m_busyDots = new design::BusyDots(5, design::BusyDots::defaultColors(), header);
    m_busyText = new design::RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13), header);
    facts->addWidget(m_busyDots, 0, Qt::AlignVCenter);
    facts->addWidget(m_busyText, 0, Qt::AlignVCenter);
    stack->addLayout(facts);

    // With tabs, the same buttons are made by buildTabsBody() for the tab row. buildActions() has
    // to run once for each view, since it stores the buttons in members.
    if (!m_hasTabs) {
        stack->addSpacing(12);
        auto *actions = buildActions(shown);
        stack->addWidget(actions, 0, Qt::AlignLeft);
    }
    return header;
}

// Buttons that do not apply stay null in their members, so later code tests them before use.
QWidget *TranscriptDetailView::buildActions(store::Transcript &shown)
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (offersRetranscribe(shown)) {
        m_retranscribe = new design::IconButton(Icon::refresh, tr("重新轉錄"), ButtonKind::secondary, QelSize::sm, {}, bar);
        connect(m_retranscribe, &QAbstractButton::clicked, this, &TranscriptDetailView::retranscribe);
        row->addWidget(m_retranscribe);
    }
    m_copy = new design::IconButton(Icon::copy, tr("複製"), ButtonKind::secondary, QelSize::sm, {}, bar);
    connect(m_copy, &QAbstractButton::clicked, this, &TranscriptDetailView::copyText);
    row->addWidget(m_copy);
    // A subtitle button needs both a fitting action and the callback that carries it out. For
    // example, a record whose action is edit gets no button if openSubtitleProject is unset.
    const SubtitleAction subtitles = subtitleAction(shown);
    if (subtitles == SubtitleAction::edit && m_services.openSubtitleProject) {
        m_subtitles = new design::IconButton(Icon::captions, tr("編輯字幕"), ButtonKind::secondary, QelSize::sm, {}, bar);
        connect(m_subtitles, &QAbstractButton::clicked, this, &TranscriptDetailView::editSubtitles);
    } else if (subtitles == SubtitleAction::make && m_services.makeSubtitleProject) {
        m_subtitles = new design::IconButton(Icon::captions, tr("製作字幕"), ButtonKind::secondary, QelSize::sm, {}, bar);
        connect(m_subtitles, &QAbstractButton::clicked, this, &TranscriptDetailView::makeSubtitles);
    }
    if (m_subtitles)
        row->addWidget(m_subtitles);
    m_export = new design::QelButton(tr("匯出"), ButtonKind::primary, QelSize::sm, bar);
    m_exportMenu = new QMenu(m_export);
    for (const Exporter::Format format : exportFormats) {
        QAction *item = m_exportMenu->addAction(formatLabel(format));
        connect(item, &QAction::triggered, this, [this, format] { exportTranscript(format); });
    }
    // popup() returns at once instead of waiting for a choice; the items' own handlers start the
    // export. The menu opens 2 pixels below the button's lower left corner.
    connect(m_export, &QAbstractButton::clicked, this,
            [this] { m_exportMenu->popup(m_export->mapToGlobal(QPoint(0, m_export->height() + 2))); });
    row->addWidget(m_export);
    return bar;
}

// Builds all three parts, text, translation and raw recognition, whatever the record holds now.
// refresh() shows or hides the last two, so a translation that arrives later needs no new widgets.
QWidget *TranscriptDetailView::buildDictationBody()
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *content = new QWidget(page);
    // Keeps lines readable in a wide window. On a page 1000 wide the margins leave 952; the
    // content takes 640 and the stretch behind it the other 312, so the text stays at the left.
    content->setMaximumWidth(640);
    outer->addWidget(content, 1);
    outer->addStretch(0);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    m_dictationText = bodyText(Theme::ink, 16, content);
    stack->addWidget(m_dictationText);

    m_translationPart = new QWidget(content);
    auto *translation = new QVBoxLayout(m_translationPart);
    translation->setContentsMargins(0, 0, 0, 0);
    translation->setSpacing(18);
    translation->addWidget(new design::Hairline(false, m_translationPart));
    translation->addWidget(captionLabel(tr("譯文"), m_translationPart));
    m_translationText = bodyText(Theme::ink, 16, m_translationPart);
    translation->addWidget(m_translationText);
    stack->addWidget(m_translationPart);

    m_rawPart = new QWidget(content);
    auto *raw = new QVBoxLayout(m_rawPart);
    raw->setContentsMargins(0, 0, 0, 0);
    raw->setSpacing(18);
    raw->addWidget(new design::Hairline(false, m_rawPart));
    auto *toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(4);
    m_rawToggle = new design::LinkButton(tr("顯示原始辨識"), false, 15, m_rawPart);
    auto *chevron = new design::IconView(Icon::chevronDown, 16, m_rawPart);
    chevron->setColor(Theme::link.resolve(Theme::programAppearance()));
    toggleRow->addWidget(m_rawToggle);
    toggleRow->addWidget(chevron);
    toggleRow->addStretch(1);
    raw->addLayout(toggleRow);
    m_rawToggle->setObjectName(QStringLiteral("rawToggle"));
    m_rawText = bodyText(Theme::inkSecondary, 14, m_rawPart);
    m_rawText->setObjectName(QStringLiteral("rawText"));
    raw->addWidget(m_rawText);
    stack->addWidget(m_rawPart);
    // The raw text opens and closes over 0.15 s (at once under reduced motion).
    m_rawReveal = new QVariantAnimation(this);
    m_rawReveal->setDuration(Theme::quick.durationMs);
    QEasingCurve curve;
    // setCustomType() takes a plain function pointer, so this lambda may not capture anything and
    // reads the curve from the theme.
    curve.setCustomType([](qreal x) { return Theme::quick.curve.valueAt(x); });
    m_rawReveal->setEasingCurve(curve);
    connect(m_rawReveal, &QVariantAnimation::valueChanged, m_rawText,
            [this](const QVariant &height) { m_rawText->setMaximumHeight(height.toInt()); });
    // A closing text is hidden only here, at the end, so it stays visible while it shrinks.
    // Lifting the height limit lets an open text grow again when the window narrows and it wraps
    // onto more lines.
    connect(m_rawReveal, &QVariantAnimation::finished, m_rawText, [this] {
        m_rawText->setVisible(m_showRaw);
        m_rawText->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    connect(m_rawToggle, &QAbstractButton::clicked, this, [this, chevron] {
        m_showRaw = !m_showRaw;
        m_rawToggle->setText(m_showRaw ? tr("隱藏原始辨識") : tr("顯示原始辨識"));
        chevron->setIcon(m_showRaw ? Icon::chevronUp : Icon::chevronDown);
        m_rawToggle->updateGeometry();
        refresh();
        revealRawText();
    });
    stack->addStretch(1);
    scroll->setWidget(page);
    // The text lies on the view's surface; the scroll area would otherwise fill its page.
    page->setAutoFillBackground(false);
    return scroll;
}

QWidget *TranscriptDetailView::buildTabsBody()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tabRow = new QWidget(body);
    auto *row = new QHBoxLayout(tabRow);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(8);
    m_tabBar = new design::TabBar(design::choiceOptions<DetailTab>({{DetailTab::transcript, tr("逐字稿")},
                                                                    {DetailTab::summary, tr("摘要")}}),
                                  tabRow);
    // Selected before the handler is connected, so the initial choice is not sent back to the
    // state as if the user had made it.
    m_tabBar->setSelection(QVariant::fromValue(m_state->tab()));
    connect(m_tabBar, &design::ChoiceControl::selectionChanged, this,
            [this](const QVariant &value) { m_state->setTab(value.value<DetailTab>()); });
    row->addWidget(m_tabBar);
    row->addSpacing(16);
    row->addStretch(1);
    // The record can be dereferenced here because the constructor found it just before build() and
    // nothing has returned to the event loop since.
    row->addWidget(buildActions(*transcript()));
    column->addWidget(tabRow);
    column->addWidget(new design::Hairline(false, body));

    m_tabs = new QStackedWidget(body);
    m_transcriptPages = new QStackedWidget(m_tabs);
    m_document = new TranscriptDocument(m_transcriptPages);
    m_document->onSeek = [this](const QUuid &id) { m_state->seekToSegment(id); };
    m_document->onRenameSpeaker = [this](const QString &speaker) { m_state->beginRenameSpeaker(speaker); };
    m_document->onEdit = [this](const QUuid &id, const std::optional<QString> &text,
                                const std::optional<QString> &translation) {
        m_state->editSegment(id, text, translation);
    };
    m_document->onCommit = [this] { m_state->commit(); };
    m_transcriptPages->addWidget(m_document);
    m_transcribing = new design::EmptyState(Icon::waveform, tr("轉錄中…"), design::EmptyState::Tone::blue);
    m_nothingRecognised = new design::EmptyState(Icon::alert, tr("沒有辨識到文字"), design::EmptyState::Tone::risk);
    m_interrupted = new design::EmptyState(Icon::alert, tr("轉錄沒有完成，可以重新轉錄。"),
                                           design::EmptyState::Tone::risk);
    // Transcribing again needs the audio file, so the two failure pages offer it only when there
    // is one. The buttons are kept in a list so that refreshActions() can enable or disable them.
    if (transcript()->audioURL()) {
        for (design::EmptyState *state : {m_nothingRecognised, m_interrupted}) {
            auto *button = new design::QelButton(tr("重新轉錄"), ButtonKind::secondary, QelSize::sm);
            connect(button, &QAbstractButton::clicked, this, &TranscriptDetailView::retranscribe);
            state->addAction(button);
            m_emptyRetranscribe.append(button);
        }
    }
    // In the order of the pages' enumeration.
    for (QWidget *state : {static_cast<QWidget *>(m_transcribing), static_cast<QWidget *>(m_nothingRecognised),
                           static_cast<QWidget *>(m_interrupted)}) {
        // The state centres its own content; given the page's whole width, its message wraps within its own
        // limit instead of the narrow width a wrapping label asks for.
        m_transcriptPages->addWidget(state);
    }
    m_tabs->addWidget(m_transcriptPages);

    m_summaryTab = new SummaryTab(m_tabs);
    m_summaryTab->onGenerate = [this] { openSummarySheet(); };
    m_summaryTab->onEdit = [this](const QString &summary) {
        if (store::Transcript *record = transcript())
            record->setSummary(summary);
    };
    m_summaryTab->onCommit = [this] { m_state->commit(); };
    m_tabs->addWidget(m_summaryTab);
    // Page 0 is the transcript and page 1 the summary, the same mapping as in the tabChanged
    // handler. Both pages must have been added by now, as a stack ignores an index it does not
    // have.
    m_tabs->setCurrentIndex(m_state->tab() == DetailTab::summary ? 1 : 0);
    column->addWidget(m_tabs, 1);
    return body;
}

QString TranscriptDetailView::metaText() const
{
    return m_meta ? m_meta->text() : QString();
}

// The page's index read back as the enumeration. A dictation view has no such pages and answers
// with the document.
TranscriptDetailView::TranscriptTabPage TranscriptDetailView::transcriptTabPage() const
{
    return m_transcriptPages ? TranscriptTabPage(m_transcriptPages->currentIndex()) : TranscriptTabPage::document;
}

// Brings the widgets into line with the record and may be called at any time, also when nothing
// has changed. It starts no work and writes nothing to the record.
void TranscriptDetailView::refresh()
{
    const store::Transcript *shown = transcript();
    if (!shown)
        return;
    // A title being typed is left alone: setting its text would move the cursor to the end in the
    // middle of an edit.
    if (m_title->text() != shown->title() && !m_title->hasFocus())
        m_title->setText(shown->title());
    m_title->setPlaceholderText(shown->displayTitle());
    m_meta->setText(metaLine(*shown));
    if (m_hasTabs) {
        // The enumeration's value is used as the page index, so both orders must agree: 0 is the
        // document, 1 transcribing, 2 nothing recognised and 3 interrupted, as buildTabsBody()
        // added them.
        m_transcriptPages->setCurrentIndex(int(transcriptBody(*shown, hasActiveJob())));
        refreshDocument();
    } else {
        m_dictationText->setText(shown->text());
        // Tests whether there is a translation, not whether it has text: an empty one still shows
        // its caption.
        m_translationPart->setVisible(shown->translatedText().has_value());
        m_translationText->setText(shown->translatedText().value_or(QString()));
        // The raw recognition is offered only when it differs from the text; otherwise the toggle
        // would reveal the same words again.
        m_rawPart->setVisible(shown->rawText() != shown->text());
        m_rawText->setText(shown->rawText());
        // While the animation runs, visibility is left to it. A refresh in the middle of closing
        // would otherwise hide the text at once.
        if (m_rawReveal->state() != QAbstractAnimation::Running)
            m_rawText->setVisible(m_showRaw);
    }
    refreshBusy();
    refreshActions();
}

// Also called straight from the player's signals, so it tests for itself whether there is a
// document and a record. The segments, the marker and the playing flag go in with one update.
void TranscriptDetailView::refreshDocument()
{
    const store::Transcript *shown = transcript();
    if (!m_document || !shown)
        return;
    const QList<store::TranscriptSegment> segments = shown->segments();
    if (segments.isEmpty())
        return;
    m_document->update(segments, speakerNameMap(*shown), m_state->playingSegmentID(), m_state->player().isPlaying());
}

void TranscriptDetailView::refreshActions()
{
    // An unset callback counts as not ready, which leaves the retranscribe buttons disabled.
    const bool ready = m_services.transcriberReady && m_services.transcriberReady();
    if (m_retranscribe)
        m_retranscribe->setEnabled(m_services.queue && ready && !hasActiveJob());
    for (design::QelButton *button : std::as_const(m_emptyRetranscribe))
        button->setEnabled(m_services.queue && ready);
}

void TranscriptDetailView::revealRawText()
{
    // A stop before the end does not emit finished, so the handler that sets the final visibility
    // does not run for an animation cut short by another click.
    m_rawReveal->stop();
    // Goes straight to the end state when motion is reduced or nobody can see the view.
    if (design::Motion::reduced() || !isVisible()) {
        m_rawText->setMaximumHeight(QWIDGETSIZE_MAX);
        m_rawText->setVisible(m_showRaw);
        return;
    }
    const int full = m_rawText->heightForWidth(m_rawText->width() > 0 ? m_rawText->width() : m_rawPart->width());
    const int shown = m_rawText->isVisible() ? m_rawText->height() : 0;
    m_rawText->setMaximumHeight(shown);
    m_rawText->setVisible(true);
    m_rawReveal->setStartValue(shown);
    // Opening ends at the larger of two height estimates and closing at 0. An estimate that is too
    // small clips the text only until finished lifts the limit.
    m_rawReveal->setEndValue(m_showRaw ? std::max(full, m_rawText->sizeHint().height()) : 0);
    m_rawReveal->start();
}

// Asks once and uses the answer for the dots, the text and the summary tab, so the three cannot
// disagree. The tab is filled here because its content depends on both the record and the running
// summary.
void TranscriptDetailView::refreshBusy()
{
    const auto label = busy();
    m_busyDots->setVisible(label.has_value());
    m_busyText->setVisible(label.has_value());
    m_busyText->setText(label.value_or(QString()));
    if (const store::Transcript *shown = transcript(); shown && m_summaryTab)
        m_summaryTab->showSummary(shown->summary(), shown->summaryTemplateName(), label.has_value());
}

void TranscriptDetailView::retranscribe()
{
    const store::Transcript *shown = transcript();
    if (!shown || !m_services.queue)
        return;
    // No request means the record cannot be transcribed again, and the click then does nothing.
    // After enqueuing, no button is touched here: the queue's jobsChanged leads to refresh(),
    // which disables the header's or tab row's button while the job is active.
    const auto request = retranscribeRequest(*shown);
    if (!request)
        return;
    m_services.queue->enqueue(QUrl::fromLocalFile(request->audioPath), request->kind, request->transcriptID,
                              request->identifySpeakers, request->translate);
}

void TranscriptDetailView::copyText()
{
    if (const store::Transcript *shown = transcript())
        copyToClipboard(ui::copyText(*shown, m_state->tab()));
}

void TranscriptDetailView::editSubtitles()
{
    if (const store::Transcript *shown = transcript(); shown && m_services.openSubtitleProject)
        m_services.openSubtitleProject(shown->persistentId());
}

// A failure is shown and ends the action. On success the new project is opened if there is a
// callback for that; without one it is still made.
void TranscriptDetailView::makeSubtitles()
{
    store::Transcript *shown = transcript();
    if (!shown || !m_services.makeSubtitleProject)
        return;
    const auto project = m_services.makeSubtitleProject(*shown, int(m_services.settings->subtitleMaxChars()));
    if (!project) {
        m_state->showError(project.error());
        return;
    }
    if (m_services.openSubtitleProject)
        m_services.openSubtitleProject(*project);
}

void TranscriptDetailView::exportTranscript(Exporter::Format format)
{
    const store::Transcript *shown = transcript();
    if (!shown)
        return;
    // The stand-by for when no chooser is supplied. It lives on the stack until the function ends,
    // long enough for the export that refers to it.
    FileDialogSaveLocationChooser desktop;
    SaveLocationChooser &chooser = m_services.chooser ? *m_services.chooser : desktop;
    const auto written = ui::exportTranscript(*shown, format, int(m_services.settings->subtitleMaxChars()),
                                              m_services.settings->bilingualSubtitles(), chooser, window());
    // The result has two layers. An error in the outer one is shown; a success with an empty inner
    // one wrote no file, so the button keeps its text; a success with a path leads to the notice.
    if (!written) {
        m_state->showError(written.error());
        return;
    }
    if (*written && m_export) {
        // Said where it was done, for a moment: the button reads "已匯出" with a check.
        m_export->setText(tr("已匯出"));
        m_export->setLeadingIcon(Icon::check);
        m_export->setToolTip(QDir::toNativeSeparators(**written));
        // The timer is tied to the button and captures it instead of the view, so nothing runs if
        // the button has gone before the 2000 ms are over.
        QTimer::singleShot(exportedNoticeMs, m_export, [button = m_export] {
            button->setText(tr("匯出"));
            button->setLeadingIcon(std::nullopt);
        });
    }
}

// One sheet at a time, and none while a summary is being made for this record.
void TranscriptDetailView::openSummarySheet()
{
    if (m_sheet || busy())
        return;
    // Said before a template is picked, not after.
    if (const std::optional<QString> reason = m_services.summaries->unavailableReason()) {
        m_state->showError(*reason);
        return;
    }
    m_sheet = new SummarySheet(*m_services.context,
                               [this](const store::SummaryTemplate &chosen) { generateSummary(chosen); }, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

// Looks the record up again, because it may have been deleted while the sheet was open.
void TranscriptDetailView::generateSummary(const store::SummaryTemplate &summaryTemplate)
{
    if (const store::Transcript *shown = transcript())
        m_services.summaries->start(*shown, summaryTemplate);
}

void TranscriptDetailView::showRenameDialog()
{
    if (!m_state->renamingSpeaker() || m_alert)
        return;
    auto *dialog = new SpeakerNameAlert(m_state->speakerNameDraft(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Each keystroke goes into the state's draft, so accepting needs to pass no text:
    // saveSpeakerName() finds the last one there.
    connect(dialog->field(), &QLineEdit::textChanged, m_state.get(), &TranscriptDetailState::setSpeakerNameDraft);
    connect(dialog, &QDialog::accepted, m_state.get(), &TranscriptDetailState::saveSpeakerName);
    connect(dialog, &QDialog::rejected, m_state.get(), &TranscriptDetailState::cancelRename);
    m_alert = dialog;
    dialog->open();
}

void TranscriptDetailView::showErrorDialog()
{
    const auto message = m_state->errorMessage();
    if (!message || m_alert)
        return;
    auto *dialog = new ErrorAlert(*message, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes however the dialog is closed, so the error is dismissed after acceptance and
    // rejection alike.
    connect(dialog, &QDialog::finished, m_state.get(), &TranscriptDetailState::dismissError);
    m_alert = dialog;
    dialog->open();
}

void TranscriptDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a window restored after being
    // minimised. They are skipped here and in hideEvent(), so minimising does not pause playback
    // and restoring does not load the media again.
    if (m_state && !event->spontaneous())
        m_state->loadDetailMedia();
}

void TranscriptDetailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_state && !event->spontaneous())
        m_state->disappear();
}

void TranscriptDetailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.in(this));
}

// Commits when the title loses focus, in addition to editingFinished, so commit() can be called
// twice for one edit. The event is then passed on, as the line edit needs it for its own handling.
bool TranscriptDetailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::FocusOut && m_state)
        m_state->commit();
    return QWidget::eventFilter(watched, event);
}

// The services are copied into the function, which may be called long after this one returns. Each
// call makes a new view without a parent, so the caller takes ownership. The view gets the
// record's identity and looks it up itself.
std::function<QWidget *(store::Transcript &transcript)> transcriptDetailFactory(DetailServices services)
{
    return [services](store::Transcript &transcript) {
        return new TranscriptDetailView(services, transcript.persistentId());
    };
}

} // namespace qelo::ui
