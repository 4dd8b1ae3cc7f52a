/*
 * Builds the page where media files are handed in for transcription and their transcripts are
 * listed. Dropped and chosen files meet in addFiles, which makes queue jobs of them and starts the
 * worker. Changes in the job list come back through stagesChanged, which shows a finished
 * transcript and clears its job. The state of the speech service decides whether the drop zone is
 * enabled or covered by a notice.
 */
#include "ui/main/FilesView.h"

#include "app/AppSettings.h"
#include "jobs/TranscriptionQueue.h"
#include "store/Transcript.h"
#include "design/LayoutPieces.h"
#include "design/Painting.h"
#include "design/Toggles.h"
#include "ui/main/LibraryActions.h"
#include "ui/main/PageText.h"
#include "ui/main/RecorderPanelState.h"
#include "ui/main/TranscriptList.h"
#include "ui/main/TranscriptListModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

namespace qelo::ui {

using design::Face;
namespace Theme = design::Theme;

namespace {

// "請先在設定下載語音模型" on a rounded fill, over the disabled drop zone.
class ReadinessNotice : public QWidget
{
public:
    explicit ReadinessNotice(QWidget *parent)
        : QWidget(parent)
        , m_text(modelHintText())
    {
        // The notice lies over other widgets, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override
    {
        // Measured with the same font that paintEvent uses; if the two differed, the text could be
        // cut off. The extra 20 pixels leave 10 on each side.
        const QFontMetrics metrics(design::Theme::font(Face::medium, 13));
        return {metrics.horizontalAdvance(m_text) + 20, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        design::fillRounded(painter, QRectF(rect()), 6, Theme::fill.in(this));
        painter.setFont(design::Theme::font(Face::medium, 13));
        painter.setPen(Theme::inkSecondary.in(this));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

QList<QUrl> urlsOf(const QMimeData &data)
{
    return data.hasUrls() ? data.urls() : QList<QUrl>();
}

} // namespace

FilesView::FilesView(const LibraryServices &services, QWidget *parent)
    : LibraryPage(services, design::Icon::fileAudio, tr("選擇或加入一個檔案"), parent)
{
    auto *header = new design::SectionHeader(tr("轉錄檔案"));
    header->setContentsMargins(24, 4, 24, 0);
    column()->addWidget(header);

    // The drop target wraps the zone, so that drops still arrive while the zone is disabled.
    m_dropTarget = new QWidget;
    m_dropTarget->setAcceptDrops(true);
    // Drag, drop and resize events of the plain wrapper widget are handled in eventFilter, which
    // saves a subclass.
    m_dropTarget->installEventFilter(this);
    auto *dropLayout = new QVBoxLayout(m_dropTarget);
    dropLayout->setContentsMargins(24, 16, 24, 16);
    m_zone = new design::DropZone(tr("拖入影片或錄音，或"), tr("選擇檔案"));
    connect(m_zone, &QAbstractButton::clicked, this, &FilesView::chooseFiles);
    dropLayout->addWidget(m_zone);
    // A child of the drop target but not in its layout, so that it can overlap the zone. Its
    // position is set by readinessChanged.
    m_notice = new ReadinessNotice(m_dropTarget);
    column()->addWidget(m_dropTarget);

    auto *options = new QVBoxLayout;
    options->setContentsMargins(24, 0, 24, 0);
    options->setSpacing(8);
    m_identifySpeakers = new design::QelCheckbox(tr("分辨說話者"));
    // Without a settings object the label names English.
    const QString target = services.settings ? app::displayName(services.settings->translationTarget())
                                             : app::displayName(app::TranslationTarget::english);
    m_translate = new design::QelCheckbox(translateOptionLabel(target));
    if (services.settings) {
        // The checkbox is the context object, so the connection ends with it.
        connect(services.settings, &app::AppSettings::translationTargetChanged, m_translate,
                [this](app::TranslationTarget target) { m_translate->setText(translateOptionLabel(app::displayName(target))); });
    }
    options->addWidget(m_identifySpeakers);
    options->addWidget(m_translate);
    column()->addLayout(options);
    column()->addSpacing(12);
    column()->addWidget(new design::Hairline);

    // Starts empty and is handed to followJobs below; it sits above the list of transcripts.
    auto *jobRows = new QVBoxLayout;
    jobRows->setSpacing(0);
    column()->addLayout(jobRows);
    m_list = new TranscriptList(services, store::TranscriptQuery{.kindRaw = store::rawValue(store::TranscriptKind::file)});
    // The stretch factor gives the list the height left over by the rows above.
    column()->addWidget(m_list, 1);
    connect(m_list, &TranscriptList::selectionChanged, this, [this](const std::optional<store::RecordId> &selection) {
        showDetail(m_services.store ? selectedTranscript(*m_services.store, selection,
                                                         store::rawValue(store::TranscriptKind::file))
                                    : nullptr);
    });

    followJobs(jobRows, filesPageJobs);
    if (services.speech)
        connect(services.speech, &SpeechStatus::changed, this, &FilesView::readinessChanged);
    // The signal only reports later changes, so the starting state is set here.
    readinessChanged();
}

void FilesView::readinessChanged()
{
    // A missing speech service counts as not ready.
    const bool ready = m_services.speech && m_services.speech->isReady();
    m_zone->setEnabled(ready);
    m_notice->setVisible(!ready);
    if (!ready) {
        m_notice->adjustSize();
        m_notice->raise();
    }
    // The notice sits centred over the zone.
    QMetaObject::invokeMethod(this, [this] {
        const QSize size = m_notice->sizeHint();
        m_notice->setGeometry(QRect(m_zone->geometry().center() - QPoint(size.width() / 2, size.height() / 2), size));
    }, Qt::QueuedConnection);
}

void FilesView::addFiles(const QList<QUrl> &urls)
{
    if (!m_services.jobs || urls.isEmpty())
        return;
    // Read once, so the files of one batch share the same options even if a box is toggled later.
    const bool identifySpeakers = m_identifySpeakers->isChecked();
    const bool translate = m_translate->isChecked();
    for (const NewFileJob &made : fileJobs(urls, identifySpeakers, translate)) {
        jobs::TranscriptionJob job;
        job.id = made.id;
        job.url = made.url;
        job.name = made.name;
        job.kind = store::TranscriptKind::file;
        job.identifySpeakers = made.identifySpeakers;
        job.translate = made.translate;
        m_services.jobs->append(job);
    }
    // Started after the whole batch has been appended, with one call for all of its files.
    m_services.jobs->startWorker();
}

void FilesView::chooseFiles()
{
    if (!m_services.fileChooser)
        return;
    const QList<QUrl> chosen = m_services.fileChooser->chooseMediaFiles(window());
    // An empty list means that nothing was chosen, and the queue is left alone.
    if (!chosen.isEmpty())
        addFiles(chosen);
}

// Returns true only if the data held at least one file that droppedMediaFiles accepts; otherwise
// nothing is queued.
bool FilesView::handleDrop(const QMimeData &data)
{
    const QList<QUrl> files = droppedMediaFiles(urlsOf(data));
    if (files.isEmpty())
        return false;
    addFiles(files);
    return true;
}

bool FilesView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dropTarget) {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto *drag = static_cast<QDragEnterEvent *>(event);
            const QList<QUrl> urls = urlsOf(*drag->mimeData());
            // While dragging, one local file is enough to accept and highlight. Which files are
            // taken is decided at the drop, in handleDrop.
            const bool files = std::ranges::any_of(urls, [](const QUrl &url) { return url.isLocalFile(); });
            if (files) {
                drag->acceptProposedAction();
                m_zone->setTargeted(true);
            }
            return true;
        }
        case QEvent::DragLeave:
            m_zone->setTargeted(false);
            return true;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // A drop is not followed by a leave event, so the highlight is cleared here too.
            m_zone->setTargeted(false);
            handleDrop(*drop->mimeData());
            drop->acceptProposedAction();
            return true;
        }
        case QEvent::Resize:
            // A new size moves the zone, so the notice has to be centred again. Unlike the drag
            // events, this one goes on to the base class.
            readinessChanged();
            break;
        default: break;
        }
    }
    return LibraryPage::eventFilter(watched, event);
}

void FilesView::stagesChanged(const QList<LibraryJob> &all)
{
    const auto finished = finishedTranscript(all, store::TranscriptKind::file);
    if (!finished)
        return;
    // The list is reloaded before the selection is set, so that the new transcript can already be
    // among its rows.
    m_list->listModel()->refresh();
    m_list->setSelection(*finished);
    // Clearing changes the list again; that pass finds no finished job. Failed jobs stay until dismissed.
    m_services.jobs->clearDone();
}

} // namespace qelo::ui
