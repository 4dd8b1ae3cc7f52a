#include "ui/main/MainWindow.h"

#include "app/AppNotifications.h"
#include "design/LayoutPieces.h"
#include "design/Motion.h"
#include "design/Painting.h"
#include "ui/main/FilesView.h"
#include "ui/main/HistoryView.h"
#include "ui/main/MainWindowLayout.h"
#include "ui/main/Navigation.h"
#include "ui/main/RecordingsView.h"
#include "ui/main/Sidebar.h"
#include "ui/main/VocabularyView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qelo::ui {

namespace Theme = design::Theme;

namespace {

constexpr int cardInset = 8;
constexpr double cardRadius = 12;

// The window's background.
class Canvas : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::canvas.in(this));
    }
};

// The rounded surface the pages are shown on, with its hairline edge and a faint shadow under it.
class Card : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -1);
        design::fillRounded(painter, box.translated(0, 1), cardRadius, QColor(0, 0, 0, 10));
        design::fillRounded(painter, box, cardRadius, Theme::surface.in(this));
        design::strokeInside(painter, box, cardRadius, 1, Theme::edge.in(this));
    }
};

// A picture of the page that was shown, fading out above the new page after a click in the sidebar. It lets
// clicks through to the new page and goes when it has faded.
class FadingPage : public QWidget
{
public:
    FadingPage(const QPixmap &picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
        , m_opacity(this, 1)
    {
        setObjectName(QStringLiteral("fadingPage"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void fade()
    {
        show();
        raise();
        m_opacity.animateTo(0, Theme::standard);
        if (!m_opacity.running())
            deleteLater();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_opacity.value() <= 0) {
            deleteLater();
            return;
        }
        QPainter painter(this);
        painter.setOpacity(m_opacity.value());
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    design::AnimatedValue m_opacity;
};

} // namespace

MainWindow::MainWindow(LibraryServices services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(std::move(services))
    , m_navigation(new MainNavigation(this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("QELO"));
    setMinimumSize(minimumSize);
    resize(defaultSize);

    auto *canvas = new Canvas;
    auto *row = new QHBoxLayout(canvas);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new Sidebar(m_services, *m_navigation);
    row->addWidget(m_sidebar);
    auto *cardFrame = new QVBoxLayout;
    cardFrame->setContentsMargins(0, cardInset, cardInset, cardInset);
    m_card = new Card;
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardFrame->addWidget(m_card);
    row->addLayout(cardFrame, 1);
    setCentralWidget(canvas);

    connect(m_navigation, &MainNavigation::sectionChanged, this, &MainWindow::showSection);
    connect(&app::AppNotifications::shared(), &app::AppNotifications::showSection, m_navigation,
            &MainNavigation::applyPendingNavigation);
    // Any window of the program becoming active applies a pending request too (the tray's shortcuts rely on it).
    connect(qApp, &QGuiApplication::focusWindowChanged, m_navigation, [this](QWindow *focused) {
        if (focused && isVisible())
            m_navigation->applyPendingNavigation();
    });
}

MainWindow::~MainWindow() = default;

bool MainWindow::isRail() const
{
    return m_sidebar->isRail();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    m_navigation->applyPendingNavigation();
    // The first page is built once the window knows which section it opens at.
    if (!m_page)
        showSection(m_navigation->section());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_sidebar->setRail(mainWindowFrames(size()).rail);
}

void MainWindow::showSection(MainSection section, bool animated)
{
    if (m_page && animated && m_page->isVisible() && !design::Motion::reduced()) {
        auto *fading = new FadingPage(m_page->grab(), m_card);
        fading->setGeometry(m_page->geometry());
        fading->fade();
    }
    if (m_page) {
        // The old page goes on the next turn: the click that changed the section may be inside it.
        m_card->layout()->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = makePage(section);
    m_card->layout()->addWidget(m_page);
    m_page->show();
}

QWidget *MainWindow::makePage(MainSection section)
{
    switch (section) {
    case MainSection::record: return new RecordingsView(m_services, store::TranscriptKind::memo);
    case MainSection::files: return new FilesView(m_services);
    case MainSection::subtitles:
        return m_services.subtitlesPage();
    case MainSection::meetings: return new RecordingsView(m_services, store::TranscriptKind::meeting);
    case MainSection::history: return new HistoryView(m_services);
    case MainSection::vocabulary: return new VocabularyView(m_services.store);
    case MainSection::settings:
        return m_services.settingsPage(*m_navigation);
    }
    Q_UNREACHABLE_RETURN(nullptr);
}

} // namespace qelo::ui
