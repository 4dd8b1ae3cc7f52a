#pragma once

#include "store/Record.h"
#include "store/StoreContext.h"
#include "ui/main/LibraryServices.h"
#include "ui/main/TranscriptRowLayout.h"

#include <QListView>
#include <QStyledItemDelegate>

#include <optional>

namespace qelo::ui {

class TranscriptListModel;

// Paints a library list's transcript rows: a titled row (display title, a snippet of up to two lines) or a text
// row (a dictation's text over up to two lines), then the facts line; the selected row on the selection fill,
// the row under the pointer on the hover fill. Every row has the same height.
class TranscriptRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TranscriptRowDelegate(QObject *parent = nullptr);

    static TranscriptRowMetrics metrics();
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A library page's list of saved transcripts: a list view over the store with the painted rows, a hairline
// under each, the page's selection, and a context menu that copies a transcript's text or deletes it after the
// user confirms. The selection is the page's: it stays when the list narrows and goes only when its
// transcript is deleted.
class TranscriptList : public QListView
{
    Q_OBJECT

public:
    TranscriptList(const LibraryServices &services, store::TranscriptQuery query, QWidget *parent = nullptr);

    TranscriptListModel *listModel() const { return m_model; }
    std::optional<store::RecordId> selection() const { return m_selection; }
    void setSelection(const std::optional<store::RecordId> &selection);

    void copyText(int row);
    // Asks first; answers whether the transcript was deleted.
    bool deleteRow(int row);

signals:
    void selectionChanged(const std::optional<qelo::store::RecordId> &selection);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showSelection();

    LibraryServices m_services;
    TranscriptListModel *m_model;
    std::optional<store::RecordId> m_selection;
};

} // namespace qelo::ui
