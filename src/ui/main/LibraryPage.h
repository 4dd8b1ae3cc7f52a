#pragma once

#include "store/Record.h"
#include "design/Icon.h"
#include "ui/main/LibraryJobs.h"
#include "ui/main/LibraryServices.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qelo::design {
class Hairline;
}

namespace qelo::ui {


// One job of the transcription queue as a row: name and percentage with a cancel button, the stage text, a
// progress bar while the job has a fraction, and the recognised text so far.
class JobRow : public QWidget
{
    Q_OBJECT

public:
    explicit JobRow(const LibraryJob &job, QWidget *parent = nullptr);

signals:
    void cancelRequested();
};

// The list-and-detail frame of the library pages: a 320-wide column on the left, a rule, and on the right the
// selected transcript's detail view (built anew for every selection) or the page's empty state.
class LibraryPage : public QWidget
{
    Q_OBJECT

public:
    LibraryPage(const LibraryServices &services, design::Icon emptyIcon, const QString &emptyLine,
                QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }
    // Shows the transcript of the selection (when the page lists it) or the empty state.
    void showDetail(store::Transcript *transcript);
    // The shown detail's transcript; none for the empty state.
    std::optional<store::RecordId> shownDetail() const { return m_shown; }
    QWidget *detailWidget() const { return m_detail; }

    // The queue's jobs the page lists now.
    QList<LibraryJob> shownJobs() const { return m_shownJobs; }

protected:
    using JobFilter = std::function<QList<LibraryJob>(const QList<LibraryJob> &all)>;
    // Lists the queue's jobs that `filter` keeps as rows in `rows` (a row's cancel asks the queue) and keeps
    // them current; stagesChanged() runs whenever the stages of the queue's jobs change after that.
    void followJobs(QVBoxLayout *rows, JobFilter filter);
    virtual void stagesChanged(const QList<LibraryJob> &all) { Q_UNUSED(all) }
    // Changes the line of the empty detail, also while it is shown.
    void setEmptyLine(const QString &line);

    LibraryServices m_services;

private:
    design::Icon m_emptyIcon;
    QString m_emptyLine;
    QVBoxLayout *m_column;
    QVBoxLayout *m_detailArea;
    QPointer<QWidget> m_detail;
    std::optional<store::RecordId> m_shown;
    bool m_showsEmpty = false;
    QVBoxLayout *m_jobRows = nullptr;
    JobFilter m_jobFilter;
    QList<LibraryJob> m_shownJobs;
    QList<JobStage> m_stages;

    void jobsChanged();
    void showJobs();
};

} // namespace qelo::ui
