/*
 * Builds a two-part page, a fixed column beside a detail area, and swaps the changing contents of
 * both. A queue signal runs jobsChanged(), which filters the jobs and has showJobs() rebuild the
 * rows if the filtered list differs; a change of stages then reaches the subclass through
 * stagesChanged(). showDetail() replaces the right side, and setEmptyLine() goes through it. Until
 * followJobs() is called the page has no job rows and does not listen to the queue.
 */
#include "ui/main/LibraryPage.h"

#include "jobs/TranscriptionQueue.h"
#include "store/Transcript.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "ui/main/LibraryJobs.h"
#include "ui/main/PageText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qelo::ui {

using design::Face;
namespace Theme = design::Theme;

namespace {

// Margins and spacing are zero, so the page needs at least 320 + 440 = 760 plus the width of the
// rule.
constexpr int columnWidth = 320;
constexpr int detailMinimumWidth = 440;

} // namespace

// A row is a snapshot: nothing in it follows the job afterwards, and the page shows progress by
// building new rows. The percentage, the bar and the preview are left out when there is nothing to
// put in them.
JobRow::JobRow(const LibraryJob &job, QWidget *parent)
    : QWidget(parent)
{
    const bool failed = job.stage.kind == JobStage::Kind::failed;
    const design::DynamicColor tone = failed ? Theme::risk : Theme::ink;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new PageText(job.name, Face::medium, 14, tone), 1);
    const QString percentage = jobPercentageText(job.stage);
    if (!percentage.isEmpty()) {
        auto *percent = new PageText(percentage, Face::condensedSemiBold, 15, Theme::inkTertiary);
        percent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        top->addWidget(percent);
    }
    // A failed job stays listed until its row is dismissed with the same button.
    auto *cancel = new design::IconButton(design::Icon::close, failed ? tr("移除") : tr("取消"),
                                          design::ButtonKind::quiet, design::QelSize::sm);
    connect(cancel, &QAbstractButton::clicked, this, &JobRow::cancelRequested);
    top->addWidget(cancel);
    layout->addLayout(top);

    auto *stage = new PageText(stageText(job.stage), Face::regular, 13, failed ? Theme::risk : Theme::inkTertiary, 2);
    stage->setLineSpacing(4.16);
    layout->addWidget(stage);
    if (const auto progress = jobProgress(job.stage)) {
        layout->addSpacing(2);
        auto *bar = new design::ProgressBar;
        bar->setFraction(*progress);
        layout->addWidget(bar);
    }
    if (!job.preview.isEmpty()) {
        auto *preview = new PageText(job.preview, Face::regular, 13, Theme::inkTertiary, 2);
        preview->setLineSpacing(4.16);
        layout->addWidget(preview);
    }
    setAccessibleName(job.name + u'\n' + stageText(job.stage));
}

LibraryPage::LibraryPage(const LibraryServices &services, design::Icon emptyIcon, const QString &emptyLine,
                         QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_emptyIcon(emptyIcon)
    , m_emptyLine(emptyLine)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *column = new QWidget;
    column->setFixedWidth(columnWidth);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    row->addWidget(column);
    row->addWidget(new design::Hairline(Qt::Vertical));

    auto *detail = new QWidget;
    detail->setMinimumWidth(detailMinimumWidth);
    m_detailArea = new QVBoxLayout(detail);
    m_detailArea->setContentsMargins(0, 0, 0, 0);
    row->addWidget(detail, 1);
    // m_detail is still null here, so the early return does not apply and the empty state is
    // built.
    showDetail(nullptr);
}

void LibraryPage::showDetail(store::Transcript *transcript)
{
    const std::optional<store::RecordId> id =
        transcript ? std::optional<store::RecordId>(transcript->persistentId()) : std::nullopt;
    // Selecting the transcript already shown keeps its view. Two absent ids also compare equal, so
    // the empty state needs m_showsEmpty as well; setEmptyLine() clears that flag to force a
    // rebuild.
    if (m_detail && id == m_shown && (id || m_showsEmpty))
        return;
    if (m_detail) {
        // Gone on the next turn: the detail may itself have asked for the change.
        m_detailArea->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_shown = id;
    m_showsEmpty = !transcript;
    if (transcript) {
        // detailView must be set by the time a transcript is passed, because calling an empty
        // std::function throws.
        m_detail = m_services.detailView(*transcript);
    } else {
        m_detail = new design::EmptyState(m_emptyIcon, m_emptyLine, design::EmptyState::Tone::blue);
    }
    m_detailArea->addWidget(m_detail);
}

// While a transcript is shown the line is only stored, ready for the next empty state.
void LibraryPage::setEmptyLine(const QString &line)
{
    if (line == m_emptyLine)
        return;
    m_emptyLine = line;
    if (m_showsEmpty && m_detail) {
        m_showsEmpty = false; // makes the empty state anew with the new line
        showDetail(nullptr);
    }
}

// Meant for one call per page: a second would connect again and append to m_stages. `rows` must
// hold nothing but job rows, because showJobs() empties the whole layout.
void LibraryPage::followJobs(QVBoxLayout *rows, JobFilter filter)
{
    m_jobRows = rows;
    m_jobFilter = std::move(filter);
    if (!m_services.jobs)
        return;
    connect(m_services.jobs, &jobs::TranscriptionQueue::jobsChanged, this, &LibraryPage::jobsChanged);
    const QList<LibraryJob> all = libraryJobs(m_services.jobs->jobs());
    // The present stages are the starting point for the first comparison, and stagesChanged() does
    // not run for them.
    for (const LibraryJob &job : all)
        m_stages.append(job.stage);
    m_shownJobs = m_jobFilter(all);
    showJobs();
}

void LibraryPage::jobsChanged()
{
    const QList<LibraryJob> all = libraryJobs(m_services.jobs->jobs());
    QList<JobStage> stages;
    for (const LibraryJob &job : all)
        stages.append(job.stage);
    const bool changed = stages != m_stages;
    m_stages = stages;
    if (const QList<LibraryJob> shown = m_jobFilter(all); shown != m_shownJobs) {
        m_shownJobs = shown;
        showJobs();
    }
    // Comes last, with m_stages and the rows already up to date, so an override may change the
    // queue: a signal arriving inside the call compares against the new state.
    if (changed)
        stagesChanged(all);
}

void LibraryPage::showJobs()
{
    // takeAt() hands over the layout item but leaves the widget a child of its parent, so both
    // need disposing of. Without hide() the old row would stay visible until its deferred
    // deletion.
    while (QLayoutItem *item = m_jobRows->takeAt(0)) {
        // Rows go on the next turn: the click that removed them may still be on its way through them.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const LibraryJob &job : std::as_const(m_shownJobs)) {
        auto *row = new JobRow(job);
        // Copied because `job` refers into m_shownJobs, which is replaced while the row's
        // connection may still exist. The click only asks the queue; the row goes when a later
        // signal changes the filtered list.
        const QUuid id = job.id;
        connect(row, &JobRow::cancelRequested, this, [this, id] {
            if (m_services.jobs)
                m_services.jobs->cancelJob(id);
        });
        m_jobRows->addWidget(row);
        m_jobRows->addWidget(new design::Hairline);
    }
}

} // namespace qelo::ui
