/*
 * Builds the history page and keeps its search field, kind select, list and detail in step with
 * one filter. Changes to either control go through setSearch or setKind, which store the value
 * before touching the controls and then hand the filter to the list model. The model's signals
 * lead back to refreshEmptyState, which lays a message over the list or takes it away. Selecting a
 * row shows its transcript and marks the search text in it.
 */
#include "ui/main/HistoryView.h"

#include "store/Transcript.h"
#include "design/ChoiceControls.h"
#include "design/Fields.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "ui/main/LibraryActions.h"
#include "ui/main/TranscriptList.h"
#include "ui/main/TranscriptListModel.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qelo::ui {

namespace {

// The select's value for "全部" is an invalid variant; a kind is its raw value.
design::ChoiceOptions kindOptions()
{
    design::ChoiceOptions options;
    // The entry for all kinds carries an empty string, which the selection handler turns back into
    // no kind.
    for (const KindOption &option : historyKindOptions())
        options.append({option.kind ? QVariant(store::rawValue(*option.kind)) : QVariant(QString()), option.title});
    return options;
}

} // namespace

HistoryView::HistoryView(const LibraryServices &services, QWidget *parent)
    : LibraryPage(services, design::Icon::history, tr("選擇一項紀錄"), parent)
{
    auto *header = new design::SectionHeader(tr("紀錄"));
    header->setContentsMargins(24, 4, 24, 0);
    column()->addWidget(header);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(24, 16, 24, 12);
    bar->setSpacing(8);
    m_search = new design::SearchField(tr("搜尋"));
    bar->addWidget(m_search, 1);
    m_kind = new design::QelSelect(kindOptions(), true);
    m_kind->setSelection(QVariant(QString()));
    bar->addWidget(m_kind);
    column()->addLayout(bar);
    column()->addWidget(new design::Hairline);

    m_listArea = new QWidget;
    auto *stack = new QStackedLayout(m_listArea);
    // StackAll keeps the list visible under the empty-state message instead of swapping one for
    // the other.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_list = new TranscriptList(services, {});
    m_list->listModel()->setShowKind(true);
    stack->addWidget(m_list);
    column()->addWidget(m_listArea, 1);

    connect(m_search, &design::SearchField::textChanged, this, &HistoryView::setSearch);
    connect(m_kind, &design::ChoiceControl::selectionChanged, this, [this](const QVariant &value) {
        const QString raw = value.toString();
        setKind(raw.isEmpty() ? std::nullopt : store::transcriptKindFromRaw(raw));
    });
    connect(m_list, &TranscriptList::selectionChanged, this, [this](const std::optional<store::RecordId> &selection) {
        // The detail is replaced first, because markSearch works on the text edits of the detail
        // now shown.
        showDetail(m_services.store ? selectedTranscript(*m_services.store, selection, std::nullopt) : nullptr);
        markSearch();
    });
    const auto rowsChanged = [this] { refreshEmptyState(); };
    connect(m_list->listModel(), &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(m_list->listModel(), &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_list->listModel(), &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    // A search can end without changing the rows, so its end must also trigger the refresh that
    // was skipped while it ran.
    connect(m_list->listModel(), &TranscriptListModel::searchingChanged, this, rowsChanged);
    refreshEmptyState();
}

void HistoryView::setSearch(const QString &search)
{
    if (search == m_filter.search)
        return;
    // Stored before the field is set, so that a textChanged caused by setText meets an equal value
    // and returns at the top.
    m_filter.search = search;
    if (m_search->text() != search)
        m_search->setText(search);
    applyFilter();
    markSearch();
}

void HistoryView::markSearch()
{
    QWidget *detail = detailWidget();
    if (!detail)
        return;
    const QString found = m_filter.search.trimmed();
    const QColor marker = design::Theme::withOpacity(design::Theme::wait.in(this), 0.35);
    for (QTextEdit *text : detail->findChildren<QTextEdit *>()) {
        QList<QTextEdit::ExtraSelection> marks;
        // Each find starts after the previous match, so "aa" in "aaaa" gives two marks. An empty
        // search gives a null cursor: the loop is skipped and the empty list set below removes
        // earlier marks.
        for (QTextCursor at = found.isEmpty() ? QTextCursor() : text->document()->find(found); !at.isNull();
             at = text->document()->find(found, at)) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = at;
            mark.format.setBackground(marker);
            marks.append(mark);
        }
        text->setExtraSelections(marks);
    }
}

void HistoryView::setKind(std::optional<store::TranscriptKind> kind)
{
    if (kind == m_filter.kind)
        return;
    // As in setSearch, storing first lets a selectionChanged from the select return early.
    m_filter.kind = kind;
    m_kind->setSelection(kind ? QVariant(store::rawValue(*kind)) : QVariant(QString()));
    applyFilter();
}

void HistoryView::clearFilters()
{
    // Reset as a whole first: handlers that the two controls may trigger then find nothing
    // changed, and the filter is applied once at the end.
    m_filter = {};
    m_search->setText({});
    m_kind->setSelection(QVariant(QString()));
    applyFilter();
}

void HistoryView::applyFilter()
{
    // A row needs its kind shown only while the list can mix kinds.
    m_list->listModel()->setShowKind(!m_filter.kind);
    m_list->listModel()->setFilter(m_filter.kind, m_filter.search);
    refreshEmptyState();
}

void HistoryView::refreshEmptyState()
{
    // What is shown stays until the running search's result replaces it.
    if (m_list->listModel()->isSearching())
        return;
    const HistoryEmptyState state = historyEmptyState(m_list->listModel()->rowCount() == 0, m_filter);
    // Going from one search without matches to another keeps the same message widget. A state
    // other than none whose widget is gone falls through and builds a new one.
    if (state == m_emptyState && (m_empty || state == HistoryEmptyState::none))
        return;
    m_emptyState = state;
    if (m_empty) {
        // Its own button may be what cleared the filter.
        m_listArea->layout()->removeWidget(m_empty);
        // deleteLater waits for the event loop, so the message is hidden at once.
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (state == HistoryEmptyState::none)
        return;
    design::EmptyState *empty = nullptr;
    if (state == HistoryEmptyState::noMatches) {
        empty = new design::EmptyState(design::Icon::search, tr("找不到相符的紀錄"), design::EmptyState::Tone::none);
        auto *clear = new design::QelButton(tr("清除篩選"), design::ButtonKind::secondary, design::QelSize::sm);
        connect(clear, &QAbstractButton::clicked, this, &HistoryView::clearFilters);
        empty->addAction(clear);
    } else {
        empty = new design::EmptyState(design::Icon::history, tr("還沒有紀錄"), design::EmptyState::Tone::blue);
    }
    m_empty = empty;
    auto *stack = static_cast<QStackedLayout *>(m_listArea->layout());
    stack->addWidget(empty);
    // With every widget in the stack visible, making the message current raises it above the list.
    stack->setCurrentWidget(empty);
}

} // namespace qelo::ui
