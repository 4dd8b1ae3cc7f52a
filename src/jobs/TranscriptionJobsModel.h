#pragma once

#include <QAbstractListModel>

namespace qelo::jobs {

class TranscriptionQueue;

// The queue's jobs as a list model for the pages: one row per job, in the queue's order, following the
// queue's insertions, removals and stage changes row by row.
class TranscriptionJobsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        KindRole,
        StageTextRole,
        ProgressRole, // a double 0…1, or an invalid value when indeterminate
        PreviewRole,
        FinishedRole,
        ActiveRole,
    };

    explicit TranscriptionJobsModel(TranscriptionQueue *queue);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    TranscriptionQueue *m_queue;
};

} // namespace qelo::jobs
