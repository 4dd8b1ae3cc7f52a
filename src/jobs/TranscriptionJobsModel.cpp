/*
 * Presents the queue's job list to views without holding a copy: rows are read from the queue on
 * demand, and its signals are translated into the model's own change notices. The queue announces
 * an insertion or removal before touching its list and again afterwards, which gives the begin and
 * end calls their required order. The queue is also the model's parent, so it owns the model.
 */
#include "jobs/TranscriptionJobsModel.h"

#include "jobs/TranscriptionQueue.h"

namespace qelo::jobs {

TranscriptionJobsModel::TranscriptionJobsModel(TranscriptionQueue *queue)
    : QAbstractListModel(queue)
    , m_queue(queue)
{
    connect(queue, &TranscriptionQueue::jobAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(queue, &TranscriptionQueue::jobInserted, this, [this] { endInsertRows(); });
    connect(queue, &TranscriptionQueue::jobAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(queue, &TranscriptionQueue::jobRemoved, this, [this] { endRemoveRows(); });
    // No roles are named, so views reread all of them; one stage change can alter text, progress,
    // preview and both flags.
    connect(queue, &TranscriptionQueue::jobChanged, this, [this](int row) {
        emit dataChanged(index(row), index(row));
    });
}

int TranscriptionJobsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent has 0 rows.
    return parent.isValid() ? 0 : int(m_queue->jobs().size());
}

QVariant TranscriptionJobsModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows outside the list before `at()` is called with them.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TranscriptionJob &job = m_queue->jobs().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return job.name;
    case IdRole:
        return job.id;
    case KindRole:
        return store::rawValue(job.kind);
    case StageTextRole:
        return job.stageText();
    case ProgressRole:
        if (const auto progress = job.progress())
            return *progress;
        // An invalid value, not 0, so a waiting or failed job can be told from one just starting.
        return {};
    case PreviewRole:
        return job.preview;
    case FinishedRole:
        return job.stage.isFinished();
    case ActiveRole:
        return job.stage.isActive();
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptionJobsModel::roleNames() const
{
    // These names are what QML delegates bind to, so renaming one breaks the pages that use it.
    return {{IdRole, "id"},           {NameRole, "name"},         {KindRole, "kind"},
            {StageTextRole, "stageText"}, {ProgressRole, "progress"}, {PreviewRole, "preview"},
            {FinishedRole, "finished"}, {ActiveRole, "active"}};
}

} // namespace qelo::jobs
