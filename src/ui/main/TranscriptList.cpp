/*
 * Shows the transcripts of one query as painted rows and keeps the page's selection as a record
 * id, not a row number, so that it survives rows moving about. Clicks, arrow keys and callers all
 * go through setSelection, which updates the highlight and then announces the change;
 * showSelection maps the id back to a row whenever the model changes. The delegate draws from the
 * model's roles alone, with fonts and line heights shared by all rows.
 */
#include "ui/main/TranscriptList.h"

#include "store/Transcript.h"
#include "design/Theme.h"
#include "ui/main/LibraryActions.h"
#include "ui/main/PageText.h"
#include "ui/main/RowTexts.h"
#include "ui/main/TranscriptListModel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace qelo::ui {

using design::Face;
using design::Theme::font;
namespace Theme = design::Theme;

namespace {

constexpr double snippetSpacing = 4.16;
constexpr double textSpacing = 4.48;

// The faces of a row and their line heights, made once: every painted row uses them.
struct RowFaces
{
    QFont title = font(Face::medium, 15);
    QFont snippet = font(Face::regular, 13);
    QFont text = font(Face::regular, 14);
    QFont meta = font(Face::regular, 12);
    // Members are initialised in the order they are declared, so the fonts this measures must stay
    // above it.
    TranscriptRowMetrics metrics{QFontMetricsF(title).height(), QFontMetricsF(snippet).height() + snippetSpacing,
                                 QFontMetricsF(text).height() + textSpacing, QFontMetricsF(meta).height()};
};

const RowFaces &rowFaces()
{
    // Made on the first call and not at program start, because fonts and their metrics need the
    // application object to exist.
    static const RowFaces faces;
    return faces;
}

// The lines one under the other; every place a line holds `found` (ignoring case) is marked behind the text.
void drawLines(QPainter &painter, const QRectF &rect, const QStringList &lines, double lineHeight,
               const QString &found = {}, const QColor &marker = {})
{
    double y = rect.top();
    const QFontMetricsF metrics(painter.font());
    for (const QString &line : lines) {
        const QRectF box(rect.left(), y, rect.width(), lineHeight);
        // An empty search starts at -1 and skips the loop; it would otherwise match everywhere
        // without moving on. Each further search begins after the last match, so matches do not
        // overlap: "aa" in "aaa" is marked once, at 0.
        for (qsizetype at = found.isEmpty() ? -1 : line.indexOf(found, 0, Qt::CaseInsensitive); at >= 0;
             at = line.indexOf(found, at + found.size(), Qt::CaseInsensitive)) {
            // Measured with the font set on the painter, so callers must set the font of the lines
            // before calling.
            const double left = metrics.horizontalAdvance(line.left(at));
            const double width = metrics.horizontalAdvance(line.mid(at, found.size()));
            const double height = metrics.height();
            painter.fillRect(QRectF(box.left() + left, box.center().y() - height / 2, width, height), marker);
        }
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace

TranscriptRowDelegate::TranscriptRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

TranscriptRowMetrics TranscriptRowDelegate::metrics()
{
    return rowFaces().metrics;
}

// The index plays no part, so all rows are equally high, as setUniformItemSizes in the list
// requires. The height is rounded up so that no text is cut: 80.3 becomes 81, and 82 with the
// hairline.
QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // One hairline under every row.
    return {option.rect.width(), int(std::ceil(transcriptRowHeight(metrics()))) + 1};
}

void TranscriptRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *view = option.widget;
    // The view hands the same painter to one row after another, so the font, pen and hints set
    // here must not leak into the next.
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRectF full(option.rect);
    const QRectF row(full.left(), full.top(), full.width(), full.height() - 1);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, Theme::accentWash.in(view));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, Theme::hover.in(view));
    painter->fillRect(QRectF(full.left(), full.bottom(), full.width(), 1), Theme::line.in(view));

    const RowFaces &faces = rowFaces();
    const TranscriptRowMetrics &m = faces.metrics;
    const bool titled = index.data(TranscriptListModel::TitledRole).toBool();
    const TranscriptRowRects rects = transcriptRowRects(row, titled, m);
    // What a search found is marked where it shows.
    const QString found = index.data(TranscriptListModel::SearchRole).toString();
    const QColor marker = Theme::withOpacity(Theme::wait.in(view), 0.35);
    // A titled row has one line of title and up to two of snippet; a plain one gives up to two
    // lines to its text. The lines are wrapped with the same font that is set on the painter, so
    // that the breaks fit what is drawn.
    if (titled) {
        painter->setFont(faces.title);
        painter->setPen(Theme::ink.in(view));
        drawLines(*painter, rects.title,
                  wrappedLines(index.data(TranscriptListModel::DisplayTitleRole).toString(), faces.title,
                               rects.title.width(), 1),
                  m.titleLine, found, marker);
        painter->setFont(faces.snippet);
        painter->setPen(Theme::inkTertiary.in(view));
        drawLines(*painter, rects.body,
                  wrappedLines(index.data(TranscriptListModel::SnippetRole).toString(), faces.snippet,
                               rects.body.width(), 2),
                  m.snippetLine, found, marker);
    } else {
        painter->setFont(faces.text);
        painter->setPen(Theme::ink.in(view));
        drawLines(*painter, rects.body,
                  wrappedLines(index.data(TranscriptListModel::TextRole).toString(), faces.text, rects.body.width(), 2),
                  m.textLine, found, marker);
    }
    painter->setFont(faces.meta);
    painter->setPen(Theme::inkTertiary.in(view));
    // Drawn without the search text, so a match in the date or application name is not marked.
    drawLines(*painter, rects.meta,
              wrappedLines(index.data(TranscriptListModel::MetaLineRole).toString(), faces.meta, rects.meta.width(), 1),
              m.metaLine);
    painter->restore();
}

TranscriptList::TranscriptList(const LibraryServices &services, store::TranscriptQuery query, QWidget *parent)
    : QListView(parent)
    , m_services(services)
    , m_model(new TranscriptListModel(services.store, std::move(query), this))
{
    setModel(m_model);
    setItemDelegate(new TranscriptRowDelegate(this));
    // Lets the view measure one row and reuse the result, which holds because the delegate's
    // height is the same for all.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);

    // Needed besides currentChanged below, which stays silent when the row clicked is already the
    // current one.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        setSelection(m_model->recordId(index.row()));
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // Arrow keys move the page's selection as a click does.
        if (current.isValid() && hasFocus())
            setSelection(m_model->recordId(current.row()));
    });
    connect(m_model, &TranscriptListModel::listReplaced, this, &TranscriptList::showSelection);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TranscriptList::showSelection);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        // A deleted transcript takes the selection with it.
        if (m_selection && m_services.store && !m_services.store->transcript(*m_selection))
            setSelection(std::nullopt);
        // Rows can also go while the selected transcript is still in the store; the selection is
        // then kept and just the highlight is brought up to date.
        showSelection();
    });
}

void TranscriptList::setSelection(const std::optional<store::RecordId> &selection)
{
    // The highlight is still renewed, since the model may have replaced its rows, but nothing is
    // emitted, so listeners do not reload the same transcript.
    if (selection == m_selection) {
        showSelection();
        return;
    }
    // Stored before the highlight moves: that can come back here through currentChanged, which
    // then finds the same id and emits no second signal.
    m_selection = selection;
    showSelection();
    emit selectionChanged(selection);
}

void TranscriptList::showSelection()
{
    const int row = m_selection ? m_model->rowOf(*m_selection) : -1;
    QItemSelectionModel *selected = selectionModel();
    // A selection that is not in the list loses its highlight but not its id, so it is marked
    // again if its row returns.
    if (row < 0) {
        selected->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    if (!selected->isSelected(index))
        selected->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// Copies the text without the title; a row with no transcript leaves the clipboard as it was.
void TranscriptList::copyText(int row)
{
    if (const store::Transcript *transcript = m_model->transcript(row))
        QGuiApplication::clipboard()->setText(transcript->text());
}

bool TranscriptList::deleteRow(int row)
{
    store::Transcript *transcript = m_model->transcript(row);
    if (!transcript || !m_services.store)
        return false;
    // Taken while the transcript still exists, as it must not be used after the deletion below.
    const QString title = deleteConfirmationTitle(*transcript);
    // A refusal leaves everything as it was and returns false. If no callback is set, the deletion
    // goes ahead without a question.
    if (m_services.confirmDelete && !m_services.confirmDelete(this, title))
        return false;
    // Worked on as a copy, so that setSelection can still compare the outcome with m_selection and
    // emit the change; altering the member directly would hide it.
    std::optional<store::RecordId> selection = m_selection;
    deleteTranscript(*m_services.store, transcript, selection);
    setSelection(selection);
    m_model->refresh();
    return true;
}

void TranscriptList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    // A click below the last row opens no menu.
    if (!index.isValid())
        return;
    const int row = index.row();
    QMenu menu(this);
    menu.addAction(tr("複製文字"), this, [this, row] { copyText(row); });
    menu.addSeparator();
    menu.addAction(tr("刪除…"), this, [this, row] { deleteRow(row); });
    // exec returns once the menu has closed, which is why the menu can live on the stack.
    menu.exec(event->globalPos());
}

} // namespace qelo::ui
