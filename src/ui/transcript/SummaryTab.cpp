/*
 * Builds the summary tab and switches it between an empty state, rendered notes and a plain-text
 * editor. One stack chooses between the empty page and the content page, and a second one inside
 * the content page chooses between notes and editor. showSummary brings in the stored text,
 * setEditing moves between the two views, and both end in refreshToolbar. m_summary holds the
 * latest text from either side, so typing, rendering and the empty check share one value. Changes
 * leave through the public callbacks, which may be unset.
 */
#include "ui/transcript/SummaryTab.h"

#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "store/BuiltInSummaryTemplates.h"
#include "ui/transcript/DocumentStyle.h"
#include "ui/transcript/MarkdownDocument.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qelo::ui {

namespace Theme = design::Theme;
using design::ButtonKind;
using design::Face;
using design::QelSize;

namespace {

// Holds `content` at most `maxWidth` wide at the left of the full width.
QWidget *leadingColumn(QWidget *content, int maxWidth, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(maxWidth);
    // The content has the only stretch factor, so it grows first; once it reaches its maximum, the
    // empty stretch takes the rest and keeps it on the left.
    row->addWidget(content, 1);
    row->addStretch(0);
    return frame;
}

} // namespace

SummaryTab::SummaryTab(QWidget *parent)
    : QWidget(parent)
    , m_pages(new QStackedWidget(this))
    , m_empty(new QWidget)
    , m_content(new QWidget)
    , m_generate(new design::QelButton(tr("生成摘要"), ButtonKind::secondary, QelSize::sm))
    , m_templateName(new design::RoleLabel(Theme::inkTertiary, Theme::font(Face::semiCondensedMedium, 12)))
    , m_edit(new design::IconButton(design::Icon::pencil, tr("修改摘要"), ButtonKind::secondary, QelSize::sm))
    , m_regenerate(new design::QelButton(tr("重新生成"), ButtonKind::secondary, QelSize::sm))
    , m_done(new design::QelButton(tr("完成"), ButtonKind::primary, QelSize::sm))
    , m_body(new QStackedWidget)
    , m_notes(new MarkdownDocument)
    , m_editor(new QPlainTextEdit)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    auto *emptyLayout = new QVBoxLayout(m_empty);
    auto *state = new design::EmptyState(design::Icon::list, tr("未有摘要"), design::EmptyState::Tone::blue);
    state->addAction(m_generate);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(state, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    // The first page added becomes the current one, so the tab starts in its empty state.
    m_pages->addWidget(m_empty);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *toolbar = new QWidget;
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    QFont caption = m_templateName->font();
    caption.setCapitalization(QFont::AllUppercase);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.72);
    m_templateName->setFont(caption);
    tools->addWidget(m_templateName);
    tools->addSpacing(16);
    tools->addStretch(1);
    tools->addWidget(m_edit);
    tools->addWidget(m_regenerate);
    tools->addWidget(m_done);
    auto *toolbarFrame = leadingColumn(toolbar, 728, m_content);
    // These margins lie outside the 728 limit, so at full width the frame takes 24 + 728 + 24 =
    // 776 pixels.
    toolbarFrame->layout()->setContentsMargins(24, 12, 24, 12);
    column->addWidget(toolbarFrame);

    m_notes->setMaxTextWidth(680);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(Theme::font(Face::regular, 14));
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    m_editor->installEventFilter(this);
    useDocumentColors(m_editor);
    auto *editorFrame = leadingColumn(m_editor, 728, nullptr);
    editorFrame->layout()->setContentsMargins(19, 0, 19, 0);
    // setEditing picks these pages by index, so the notes must stay at 0 and the editor at 1.
    m_body->addWidget(m_notes);
    m_body->addWidget(editorFrame);
    column->addWidget(m_body, 1);
    m_pages->addWidget(m_content);

    connect(m_generate, &QAbstractButton::clicked, this, [this] {
        if (onGenerate)
            onGenerate();
    });
    connect(m_regenerate, &QAbstractButton::clicked, this, [this] {
        if (onGenerate)
            onGenerate();
    });
    connect(m_edit, &QAbstractButton::clicked, this, [this] { setEditing(true); });
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        setEditing(false);
        if (onCommit)
            onCommit();
    });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_editing)
            return;
        // Stored before onEdit runs, so that a showSummary call that brings the same text back
        // sees no change and leaves the editor alone.
        m_summary = m_editor->toPlainText();
        if (onEdit)
            onEdit(*m_summary);
    });
    refreshToolbar();
}

bool SummaryTab::showsEmptyState() const
{
    return m_pages->currentWidget() == m_empty;
}

void SummaryTab::showSummary(const std::optional<QString> &summary, const std::optional<QString> &templateName, bool busy)
{
    m_busy = busy;
    const bool changed = summary != m_summary;
    m_summary = summary;
    const bool hasSummary = summary && !summary->isEmpty();
    // While editing the editor stays, even when the text is emptied.
    m_pages->setCurrentWidget(hasSummary || m_editing ? m_content : m_empty);
    m_templateName->setText(store::summaryTemplateDisplayName(templateName.value_or(QString())));
    m_templateName->setVisible(templateName.has_value());
    // The notes are not rendered while the editor covers them; setEditing(false) catches up. The
    // editor is refilled only when the text really differs, because setPlainText resets the cursor
    // and the undo history.
    if (!m_editing)
        m_notes->setMarkdown(summary.value_or(QString()));
    else if (changed && m_editor->toPlainText() != summary.value_or(QString()))
        m_editor->setPlainText(summary.value_or(QString()));
    refreshToolbar();
}

void SummaryTab::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    // The editor must be filled while m_editing is still false, or the textChanged handler would
    // report the loaded text to onEdit as if it had been typed.
    if (editing)
        m_editor->setPlainText(m_summary.value_or(QString()));
    m_editing = editing;
    if (!editing)
        m_notes->setMarkdown(m_summary.value_or(QString()));
    m_body->setCurrentIndex(editing ? 1 : 0);
    // Ending an edit with the text emptied leads to the empty state, since an empty string counts
    // as no summary.
    const bool hasSummary = m_summary && !m_summary->isEmpty();
    m_pages->setCurrentWidget(hasSummary || m_editing ? m_content : m_empty);
    refreshToolbar();
    if (editing)
        m_editor->setFocus();
}

void SummaryTab::refreshToolbar()
{
    m_done->setVisible(m_editing);
    m_edit->setVisible(!m_editing);
    m_regenerate->setVisible(!m_editing);
    m_regenerate->setEnabled(!m_busy);
    m_generate->setEnabled(!m_busy);
}

bool SummaryTab::eventFilter(QObject *watched, QEvent *event)
{
    // Losing the keyboard commits but does not end editing. Pressing "完成" can therefore commit
    // twice, here and in the click handler, so onCommit has to cope with repeated calls.
    if (watched == m_editor && event->type() == QEvent::FocusOut && onCommit)
        onCommit();
    return QWidget::eventFilter(watched, event);
}

} // namespace qelo::ui
