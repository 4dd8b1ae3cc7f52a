#include "ui/transcript/DocumentTextView.h"

#include "ui/transcript/DocumentStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QStyleHints>
#include <QHelpEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

namespace qelo::ui {

namespace {

// How many characters one step of the layout of a long text takes on: a few milliseconds' work.
constexpr int layoutStepCharacters = 8000;

bool isLaidOut(const QTextBlock &block)
{
    return block.isValid() && block.layout() && block.layout()->lineCount() > 0;
}

// How many paragraphs are laid out: the layout goes from the top paragraph by paragraph.
int laidOutBlockCount(const QTextDocument &text)
{
    int low = 0;
    int high = text.blockCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (isLaidOut(text.findBlockByNumber(middle)))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The bottom of the part of the text laid out so far.
qreal laidOutBottom(const QTextDocument &text)
{
    const int count = laidOutBlockCount(text);
    if (count == 0)
        return 0;
    const QTextLayout *layout = text.findBlockByNumber(count - 1).layout();
    return layout->boundingRect().translated(layout->position()).bottom();
}

} // namespace

DocumentTextView::DocumentTextView(bool editable, QWidget *parent)
    : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setReadOnly(!editable);
    setUndoRedoEnabled(editable);
    // Read-only text is selected with the mouse and copied, and shows no caret.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    document()->setDocumentMargin(0);
    QTextOption option = document()->defaultTextOption();
    option.setTabStopDistance(64);
    document()->setDefaultTextOption(option);
    setTextInsets(24, 14);
    applyTextColor();
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] {
        applyTextColor();
        restyle();
    });
    m_scroll = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_scroll->setDuration(320);
    m_scroll->setEasingCurve(QEasingCurve::InOutQuad);

    // Qt lays a long text out lazily: what is shown first, the rest from the event loop in steps that double
    // in size, the last of them taking half the text at once. This view runs the steps itself instead, each
    // a few thousand characters, so that the window keeps answering while a long transcript is laid out.
    m_layoutSteps = new QTimer(this);
    m_layoutSteps->setInterval(0);
    connect(m_layoutSteps, &QTimer::timeout, this, &DocumentTextView::layOutStep);
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    layout->installEventFilter(this);
    connect(layout, &QAbstractTextDocumentLayout::update, this, [this] {
        if (!m_layoutSteps->isActive() && !isLaidOut(document()->lastBlock()))
            m_layoutSteps->start();
    });
}

bool DocumentTextView::eventFilter(QObject *watched, QEvent *event)
{
    // While this view runs the steps, Qt's own step timer and its size reports wait; the report after the
    // last step goes through and sets the scroll bar to the whole text.
    if (event->type() == QEvent::Timer && m_layoutSteps->isActive() && watched == document()->documentLayout())
        return true;
    return QTextEdit::eventFilter(watched, event);
}

void DocumentTextView::layOutStep()
{
    const QTextDocument &text = *document();
    const int laidOut = laidOutBlockCount(text);
    if (laidOut < text.blockCount()) {
        const int from = text.findBlockByNumber(laidOut).position();
        const int to = std::min(from + layoutStepCharacters, text.characterCount() - 1);
        text.documentLayout()->blockBoundingRect(text.findBlock(to));
        // Until the end is known, the scroll bar stands for a height estimated from the part laid out so far.
        const QTextBlock last = text.findBlockByNumber(laidOutBlockCount(text) - 1);
        if (last.isValid()) {
            const qreal estimate = laidOutBottom(text) * text.characterCount() / (last.position() + last.length());
            QScrollBar *bar = verticalScrollBar();
            const int reachable = int(std::floor(estimate)) - viewport()->height();
            if (bar->maximum() < reachable)
                bar->setMaximum(reachable);
        }
    }
    // Done, or nothing to lay out on (a view without a size yet): Qt's own timer takes over again.
    if (isLaidOut(text.lastBlock()) || laidOutBlockCount(text) == laidOut)
        m_layoutSteps->stop();
}

void DocumentTextView::applyTextColor()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, documentColor(DocumentColor::ink));
    setPalette(colours);
}

void DocumentTextView::setMaxTextWidth(qreal width)
{
    m_maxTextWidth = width;
    updateContainerWidth();
}

void DocumentTextView::setTextInsets(qreal horizontal, qreal vertical)
{
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    frame.setLeftMargin(horizontal);
    frame.setRightMargin(horizontal);
    frame.setTopMargin(vertical);
    frame.setBottomMargin(vertical);
    document()->rootFrame()->setFrameFormat(frame);
    m_columnWidth = 0;
    updateContainerWidth();
}

void DocumentTextView::updateContainerWidth()
{
    const qreal width = std::max(std::min(viewport()->width() - 2 * m_sideInset, m_maxTextWidth), 120.0);
    if (std::abs(m_columnWidth - width) <= 0.5)
        return;
    m_columnWidth = width;
    const qreal inset = document()->rootFrame()->frameFormat().leftMargin();
    setLineWrapColumnOrWidth(int(std::ceil(width + 2 * inset)));
}

void DocumentTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    updateContainerWidth();
}

void DocumentTextView::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        restyle();
}

void DocumentTextView::setMarker(const std::optional<std::pair<int, int>> &marker)
{
    if (marker == m_marker)
        return;
    m_marker = marker;
    viewport()->update();
}

QRectF DocumentTextView::laidOutRangeRect(int first, int end) const
{
    QRectF rect;
    const QTextDocument &text = *document();
    for (QTextBlock block = text.findBlock(first); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        rect |= layout->boundingRect().translated(layout->position());
    }
    return rect;
}

QRectF DocumentTextView::rangeRect(int first, int end) const
{
    const QTextDocument &text = *document();
    const QTextBlock last = text.findBlock(std::max(first, end - 1));
    if (last.isValid())
        text.documentLayout()->blockBoundingRect(last);
    return laidOutRangeRect(first, end);
}

void DocumentTextView::layOutDownTo(qreal bottom)
{
    // A hit test lays the text out down to its point.
    document()->documentLayout()->hitTest(QPointF(0, bottom), Qt::FuzzyHit);
    // A shorter text ends with its last paragraph and the frame's bottom margin.
    const qreal end = laidOutBottom(*document()) + document()->rootFrame()->frameFormat().bottomMargin();
    QScrollBar *bar = verticalScrollBar();
    const int reachable = int(std::floor(std::min(bottom, end))) - viewport()->height();
    if (bar->maximum() < reachable)
        bar->setMaximum(reachable);
}

void DocumentTextView::restoreScroll(int value)
{
    layOutDownTo(value + viewport()->height());
    verticalScrollBar()->setValue(value);
}

void DocumentTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (!m_marker || m_marker->second > document()->characterCount())
        return;
    const QRectF lines = laidOutRangeRect(m_marker->first, m_marker->second);
    if (lines.isEmpty())
        return;
    const qreal inset = document()->rootFrame()->frameFormat().leftMargin();
    const QRectF bar(inset - 14 - horizontalScrollBar()->value(), lines.top() - verticalScrollBar()->value(), 2,
                     lines.height());
    QPainter painter(viewport());
    painter.fillRect(bar, documentColor(DocumentColor::accent));
}

void DocumentTextView::scrollToRange(int first, int end)
{
    const QRectF lines = rangeRect(first, end);
    if (lines.isNull())
        return;
    const int visible = viewport()->height();
    layOutDownTo(lines.center().y() + visible / 2.0);
    const QScrollBar *bar = verticalScrollBar();
    const int target = std::clamp(int(std::lround(lines.center().y() - visible / 2.0)), bar->minimum(), bar->maximum());
    m_scroll->stop();
    if (prefersReducedMotion()) {
        verticalScrollBar()->setValue(target);
        return;
    }
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

std::optional<QString> DocumentTextView::actionAt(const QPoint &viewportPoint) const
{
    const QTextDocument &text = *document();
    if (text.isEmpty())
        return std::nullopt;
    const QPointF point(viewportPoint.x() + horizontalScrollBar()->value(),
                        viewportPoint.y() + verticalScrollBar()->value());
    const int nearest = text.documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (nearest < 0)
        return std::nullopt;
    // The caret position nearest the point lies on one side or the other of the character under it.
    for (const int position : {nearest - 1, nearest}) {
        if (position < 0 || position >= text.characterCount() - 1)
            continue;
        const QTextBlock block = text.findBlock(position);
        const int inBlock = position - block.position();
        if (inBlock >= block.length() - 1)
            continue;
        const QTextLayout *layout = block.layout();
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (!line.isValid())
            continue;
        const qreal left = line.cursorToX(inBlock);
        const qreal right = line.cursorToX(inBlock + 1);
        const QRectF glyph = QRectF(std::min(left, right), line.y(), std::abs(right - left), line.height())
                                 .translated(layout->position());
        if (!glyph.contains(point))
            continue;
        const QString action = characterFormatAt(text, position).property(qelAction).toString();
        if (action.isEmpty())
            return std::nullopt;
        return action;
    }
    return std::nullopt;
}

void DocumentTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (const auto action = actionAt(event->position().toPoint())) {
            if (onAction)
                onAction(*action);
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void DocumentTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        viewport()->setCursor(actionAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(event);
}

bool DocumentTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto action = actionAt(help->pos());
        if (action && action->startsWith(QLatin1String("seek:")))
            QToolTip::showText(help->globalPos(), tr("從這裡播放"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QTextEdit::viewportEvent(event);
}

} // namespace qelo::ui
