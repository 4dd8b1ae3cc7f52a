/*
 * Shows either the import page or the editor of the open project, as the two pages of one stack.
 * User input such as dropped files, picked options and clicked cards goes to the
 * SubtitlesViewState, and its change signals come back to the refresh methods, which read the
 * state again and update the widgets. The widgets therefore hold no truth of their own, apart from
 * the editor and the id of the project it was built for. buildList() has to run before any refresh
 * method, because those use the widgets it creates without checking them. makeSubtitlesView() ties
 * the page to the program's services.
 */
#include "ui/subtitles/SubtitlesView.h"

#include "app/AppSettings.h"
#include "jobs/TranscriptionQueue.h"
#include "platform/FileDialogs.h"
#include "ui/main/LibraryJobs.h"
#include "ui/main/LibraryPage.h"
#include "services/AppServices.h"
#include "store/Transcript.h"
#include "design/AlertDialog.h"
#include "design/ChoiceControls.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "ui/main/LibraryActions.h"
#include "ui/subtitles/SubtitleImport.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qelo::ui::subtitles {

using namespace qelo::design;

namespace {

constexpr int sidePadding = 24;

} // namespace

// The cards in adaptive columns, laid out by CardGrid.
class ProjectGrid : public QWidget
{
public:
    explicit ProjectGrid(QWidget *parent)
        : QWidget(parent)
    {
        // The height-for-width flag makes the surrounding layout ask heightForWidth(). Without it
        // the grid would get the height of its size hint, which is worked out for the narrowest
        // width and is wrong once there are more columns.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // In display order. Whoever replaces the list must call relayout() afterwards, since nothing
    // here notices the change. The cards are created as children of the grid, so Qt deletes them
    // with it.
    QList<SubtitleProjectCard *> cards;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {CardGrid::minimumWidth, heightForWidth(CardGrid::minimumWidth)}; }
    void relayout()
    {
        // A resize event comes only when the size changes, so a new set of cards is placed by hand
        // at the present width. updateGeometry() then tells the parent layout that the needed
        // height may differ.
        place(width(), true);
        updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Places the cards (when `apply`) and answers the height they take at `width`.
    int place(int width, bool apply) const
    {
        // Each row starts below the tallest card of the rows before it, and cards keep their own
        // height. With two columns and heights 100, 120 and 90, the first two cards sit at 0,
        // bottom becomes 120, the third card starts at 120 + rowSpacing, and the answer is 210 +
        // rowSpacing. Measuring and placing share this code so that the reported height matches
        // the real layout. No cards give 0.
        const CardGrid grid = CardGrid::forWidth(width);
        int top = 0;
        int bottom = 0;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const int column = int(i % grid.columns);
            // The first row must not move down by the spacing, hence the test for i > 0.
            if (column == 0 && i > 0)
                top = bottom + CardGrid::rowSpacing;
            const int height = cards.at(i)->heightForWidth(grid.cardWidth);
            if (apply)
                cards.at(i)->setGeometry(column * (grid.cardWidth + CardGrid::columnSpacing), top, grid.cardWidth,
                                         height);
            bottom = std::max(bottom, top + height);
        }
        return bottom;
    }
};

// The scroll area and the editor host start without a parent and are owned by the stack once they
// are added to it. The state is a child of the page.
SubtitlesView::SubtitlesView(SubtitlesViewState::Services services, platform::FileManager *fileManager,
                             EditorFactory editorFactory, QWidget *parent)
    : QWidget(parent)
    , m_state(new SubtitlesViewState(std::move(services), this))
    , m_fileManager(fileManager)
    , m_editorFactory(std::move(editorFactory))
    , m_chooseFiles([](QWidget *owner) {
        const QStringList files = platform::chooseFiles(
            owner, {.mode = platform::FileDialogRequest::Mode::openMany,
                    .caption = {},
                    .filter = openFilter(tr("影片、音訊及字幕檔"), mediaExtensions() + subtitleExtensions()),
                    .folder = std::nullopt,
                    .proposedName = {}});
        QList<QUrl> urls;
        for (const QString &file : files)
            urls << QUrl::fromLocalFile(file);
        return urls;
    })
    , m_confirmDelete([](QWidget *owner, const QString &title) {
        return design::confirmDestructive(owner, title, {}, tr("刪除"));
    })
    , m_stack(new QStackedWidget(this))
    , m_scroll(new QScrollArea)
    , m_editorHost(new QWidget)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Together with the resizable widget this ties the list to the width of the viewport, so the
    // cards wrap into fewer columns instead of scrolling sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(buildList());
    // QScrollArea::setWidget() turns the background fill of its widget on, so it can be turned off
    // only after that call.
    m_scroll->widget()->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    auto *hostLayout = new QVBoxLayout(m_editorHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_editorHost);

    connect(m_state, &SubtitlesViewState::openChanged, this, &SubtitlesView::refreshBody);
    // A change in the store can also concern the open project. If openProject() no longer finds
    // it, refreshBody() drops the editor and returns to the list.
    connect(m_state, &SubtitlesViewState::projectsChanged, this, [this] {
        refreshProjects();
        refreshBody();
    });
    connect(m_state, &SubtitlesViewState::jobsChanged, this, &SubtitlesView::refreshJobs);
    connect(m_state, &SubtitlesViewState::optionsChanged, this, &SubtitlesView::refreshOptions);
    connect(m_state, &SubtitlesViewState::readingChanged, this, &SubtitlesView::refreshReading);
    connect(m_state, &SubtitlesViewState::noticeChanged, this, &SubtitlesView::refreshReading);
    // The signals report changes only, so the starting values are brought in once by hand.
    refreshOptions();
    refreshReading();
    refreshSpeechHint();
    refreshJobs();
    refreshProjects();
    refreshBody();
}

SubtitlesView::~SubtitlesView()
{
    // Taking a shown page down hides an open editor, which saves its project; the store's change would reach
    // this page when only its QWidget part is left. The state stops telling the page first.
    m_state->disconnect(this);
}

// The layout takes ownership of the content by making the box its parent. With no vertical margins
// a box takes no height while its content is hidden, which the reading row and the notice depend
// on.
QWidget *SubtitlesView::padded(QWidget *content)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(sidePadding, 0, sidePadding, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return box;
}

QWidget *SubtitlesView::buildList()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 40);
    column->setSpacing(0);

    column->addWidget(padded(new SectionHeader(tr("字幕"))));

    m_dropZone = new DropZone(tr("拖入影片，或"), tr("選擇檔案"), tr("已有字幕檔可以一併拖入"));
    // Qt delivers drag events only to a widget that accepts drops. The filter then lets
    // eventFilter() of this page handle them in place of the drop zone.
    m_dropZone->setAcceptDrops(true);
    m_dropZone->installEventFilter(this);
    connect(m_dropZone, &QAbstractButton::clicked, this, &SubtitlesView::chooseFiles);
    column->addSpacing(20);
    column->addWidget(padded(m_dropZone));

    m_languageSelect = new QelSelect({}, true);
    ChoiceOptions languages;
    for (const app::SpokenLanguage language : app::allCases<app::SpokenLanguage>())
        languages.append({QVariant::fromValue(language), app::displayName(language)});
    m_languageSelect->setOptions(languages);
    m_targetSelect = new QelSelect({}, true);
    // An invalid QVariant stands for no translation. The selection handler below and
    // refreshOptions() convert it to and from an empty optional, so the three places must agree.
    ChoiceOptions targets{{QVariant(), tr("不翻譯")}};
    for (const app::TranslationTarget target : app::allCases<app::TranslationTarget>())
        targets.append({QVariant::fromValue(target), app::displayName(target)});
    m_targetSelect->setOptions(targets);
    // A choice goes to the state, whose optionsChanged sets the same selection again through
    // refreshOptions(). The round ends there, because the state's setters ignore a value they
    // already hold.
    connect(m_languageSelect, &ChoiceControl::selectionChanged, this, [this](const QVariant &value) {
        m_state->setLanguage(value.value<app::SpokenLanguage>());
    });
    connect(m_targetSelect, &ChoiceControl::selectionChanged, this, [this](const QVariant &value) {
        m_state->setTranslateTo(value.isValid() ? std::optional(value.value<app::TranslationTarget>()) : std::nullopt);
    });
    const auto option = [](const QString &label, QWidget *control) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new RoleLabel(Theme::inkSecondary, Theme::font(Face::medium, 13)));
        // The label is the only item in the row so far, which is what makes index 0 and the cast
        // right. Adding the control first would break both.
        static_cast<QLabel *>(row->itemAt(0)->widget())->setText(label);
        row->addWidget(control);
        return row;
    };
    m_speechHint = new RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13));
    m_speechHint->setText(tr("請先在設定下載語音模型"));
    auto *options = new QWidget;
    auto *optionsRow = new QHBoxLayout(options);
    optionsRow->setContentsMargins(0, 0, 0, 0);
    optionsRow->setSpacing(24);
    optionsRow->addLayout(option(tr("說話語言"), m_languageSelect));
    optionsRow->addLayout(option(tr("翻譯成"), m_targetSelect));
    optionsRow->addStretch(1);
    optionsRow->addWidget(m_speechHint);
    column->addSpacing(16);
    column->addWidget(padded(options));

    // Long subtitle files are read on a worker; their progress shows here, and so does a file that is refused.
    m_readingRow = new QWidget;
    auto *readingColumn = new QVBoxLayout(m_readingRow);
    // The gap above is a margin of the row itself, not a spacing in the column, so it disappears
    // when the row is hidden. The notice and the job section do the same.
    readingColumn->setContentsMargins(0, 16, 0, 0);
    readingColumn->setSpacing(6);
    auto *readingText = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 13));
    readingText->setText(tr("正在讀取字幕檔…"));
    m_readingProgress = new ProgressBar;
    readingColumn->addWidget(readingText);
    readingColumn->addWidget(m_readingProgress);
    column->addWidget(padded(m_readingRow));
    m_notice = new RoleLabel(Theme::risk, Theme::font(Face::regular, 13));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(0, 16, 0, 0);
    column->addWidget(padded(m_notice));

    m_jobsSection = new QWidget;
    auto *jobsColumn = new QVBoxLayout(m_jobsSection);
    jobsColumn->setContentsMargins(0, 20, 0, 0);
    jobsColumn->setSpacing(0);
    // This inner layout holds nothing but job entries. refreshJobs() can therefore empty it
    // completely, and jobRows() can return its items without sorting out others.
    m_jobsLayout = new QVBoxLayout;
    m_jobsLayout->setSpacing(0);
    jobsColumn->addLayout(m_jobsLayout);
    column->addWidget(m_jobsSection);

    m_gridSection = new QWidget;
    auto *gridColumn = new QVBoxLayout(m_gridSection);
    gridColumn->setContentsMargins(sidePadding, 32, sidePadding, 0);
    m_grid = new ProjectGrid(m_gridSection);
    gridColumn->addWidget(m_grid);
    column->addWidget(m_gridSection);
    column->addStretch(1);
    return list;
}

void SubtitlesView::refreshOptions()
{
    m_languageSelect->setSelection(QVariant::fromValue(m_state->language()));
    const auto target = m_state->translateTo();
    m_targetSelect->setSelection(target ? QVariant::fromValue(*target) : QVariant());
}

void SubtitlesView::refreshReading()
{
    // An empty optional means that nothing is being read. A value of 0 is a reading that has just
    // begun and shows the row with an empty bar.
    const std::optional<double> reading = m_state->reading();
    m_readingRow->setVisible(reading.has_value());
    if (reading)
        m_readingProgress->setFraction(*reading);
    m_notice->setText(m_state->notice());
    m_notice->setVisible(!m_state->notice().isEmpty());
}

void SubtitlesView::refreshSpeechHint()
{
    m_speechHint->setVisible(!m_state->speechReady());
}

void SubtitlesView::refreshJobs()
{
    // takeAt() hands over only the layout item. Its widget still belongs to the section and would
    // stay on screen if it were not deleted too.
    while (QLayoutItem *item = m_jobsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<jobs::TranscriptionJob> jobs = m_state->activeJobs();
    for (const jobs::TranscriptionJob &job : jobs) {
        auto *entry = new QWidget;
        auto *entryColumn = new QVBoxLayout(entry);
        entryColumn->setContentsMargins(0, 0, 0, 0);
        entryColumn->setSpacing(0);
        // The pointer is not null here: without a queue activeJobs() answers an empty list and the
        // loop does not run.
        jobs::TranscriptionQueue *queue = m_state->services().queue;
        // The library's job row: percentage, stage, progress and the text recognised so far.
        auto *row = new JobRow(libraryJob(job), entry);
        // The id is copied because the job belongs to a local list that is gone when the user
        // clicks.
        connect(row, &JobRow::cancelRequested, this, [queue, id = job.id] { queue->cancelJob(id); });
        entryColumn->addWidget(row);
        entryColumn->addWidget(padded(new Hairline(false)));
        entry->setObjectName(QStringLiteral("jobRow"));
        m_jobsLayout->addWidget(entry);
    }
    m_jobsSection->setVisible(!jobs.isEmpty());
}

void SubtitlesView::refreshProjects()
{
    // Cards of projects that are still listed are kept, new projects get a card, and what remains
    // in the old list is removed. With cards A and B and projects C and A, a card is made for C, A
    // is reused after it, and B goes. The result follows the order of the projects.
    const QList<store::Transcript *> projects = m_state->projects();
    QList<SubtitleProjectCard *> cards;
    QList<SubtitleProjectCard *> old = m_grid->cards;
    for (store::Transcript *project : projects) {
        const auto kept = std::ranges::find(old, project, &SubtitleProjectCard::project);
        if (kept != old.end()) {
            cards << *kept;
            old.erase(kept);
            continue;
        }
        // The card asks through this page on each deletion, so setDeleteConfirmation() also
        // affects cards that already exist. An empty confirmation counts as a yes.
        auto *card = new SubtitleProjectCard(
            *project, m_fileManager,
            [this](QWidget *owner, const QString &title) { return !m_confirmDelete || m_confirmDelete(owner, title); },
            m_grid);
        // The handler keeps the id and not the pointer, so a click looks the record up again
        // through the state.
        connect(card, &SubtitleProjectCard::openRequested, this,
                [this, id = project->persistentId()] { m_state->setOpen(id); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        cards << card;
    }
    for (SubtitleProjectCard *card : old)
        card->deleteLater();
    m_grid->cards = cards;
    m_grid->relayout();
    m_gridSection->setVisible(!cards.isEmpty());
}

void SubtitlesView::refreshBody()
{
    // Each change in the transcripts of the store leads here, including those the editor saves
    // itself. An editor that already belongs to the open project is therefore left alone; building
    // it again would throw away what it holds.
    store::Transcript *project = m_state->openProject();
    if (project && m_editor && m_editorProject == project->persistentId()) {
        m_stack->setCurrentWidget(m_editorHost);
        return;
    }
    if (m_editor) {
        m_editor->hide();
        // Closing the editor reaches this point from its own onClose call, by way of setOpen() and
        // openChanged. Deleting it at once would destroy an object whose code is still running.
        m_editor->deleteLater();
        m_editor = nullptr;
        m_editorProject.reset();
    }
    if (project && m_editorFactory) {
        // The callback holds the state through a QPointer, so calling it after the page is gone
        // does nothing.
        m_editor = m_editorFactory(*project, [state = QPointer(m_state)] {
            if (state)
                state->setOpen(std::nullopt);
        }, m_editorHost);
        // A factory may answer null. The list is then shown, just as when no factory is installed.
        if (m_editor) {
            m_editorProject = project->persistentId();
            m_editorHost->layout()->addWidget(m_editor);
            m_stack->setCurrentWidget(m_editorHost);
            return;
        }
    }
    m_stack->setCurrentWidget(m_scroll);
}

bool SubtitlesView::showsEditor() const
{
    // The host can be the current page without an editor in it, since m_editor is a QPointer and
    // turns null when the widget is deleted elsewhere.
    return m_stack->currentWidget() == m_editorHost && m_editor;
}

QList<SubtitleProjectCard *> SubtitlesView::cards() const
{
    return m_grid->cards;
}

QList<QWidget *> SubtitlesView::jobRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_jobsLayout->count(); ++i)
        rows << m_jobsLayout->itemAt(i)->widget();
    return rows;
}

void SubtitlesView::chooseFiles()
{
    // An empty chooser turns the link off, and an empty choice starts no import.
    if (!m_chooseFiles)
        return;
    const QList<QUrl> urls = m_chooseFiles(this);
    if (!urls.isEmpty())
        m_state->handleDrop(urls);
}

void SubtitlesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Picks up a project that was requested before this page was there to hear the notification.
    // Without a pending one the open project stays as it is.
    m_state->takePendingProject();
}

bool SubtitlesView::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true from here keeps an event from the drop zone, and returning false lets the
    // zone handle it itself.
    if (watched != m_dropZone)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // A drag without URLs is not accepted here and leaves the highlight off.
        if (!drag->mimeData()->hasUrls())
            return false;
        drag->acceptProposedAction();
        m_dropZone->setTargeted(true);
        return true;
    }
    case QEvent::DragLeave:
        m_dropZone->setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // A drop ends the drag without a DragLeave, so the highlight has to be cleared here as
        // well.
        m_dropZone->setTargeted(false);
        drop->acceptProposedAction();
        // Items that carry no local file are skipped.
        QList<QUrl> files;
        for (const QUrl &url : drop->mimeData()->urls()) {
            if (url.isLocalFile())
                files << url;
        }
        m_state->handleDrop(files);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

SubtitlesView *makeSubtitlesView(services::AppServices &services, jobs::TranscriptionQueue &queue,
                                 platform::FileManager *fileManager, EditorFactory editorFactory, QWidget *parent)
{
    // The page keeps pointers into the services and the queue, so both must outlive it.
    SubtitlesViewState::Services pageServices;
    pageServices.store = &services.modelContainer();
    pageServices.queue = &queue;
    pageServices.defaults = &services.settings().defaults();
    // Readiness is asked anew on each call, so a model that becomes ready later counts without
    // rebuilding the page.
    pageServices.speechReady = [&services] { return services.transcriber().isReady(); };
    auto *view = new SubtitlesView(std::move(pageServices), fileManager, std::move(editorFactory), parent);
    QObject::connect(&services, &services::AppServices::speechStateChanged, view, &SubtitlesView::refreshSpeechHint);
    return view;
}

} // namespace qelo::ui::subtitles
