#include "program/Scenes.h"

#include <QApplication>
#include <QScreen>

namespace qelo::program {

namespace {

void bringForward(QWidget &window)
{
    if (window.isMinimized())
        window.showNormal();
    window.raise();
    window.activateWindow();
}

// Centres a newly made window where the user looks: on the main window's screen, else the primary one. Left to
// itself, a window manager may put it in any corner, over the main window.
void centreOnScreen(QWidget &window, const QWidget *mainWindow)
{
    const QScreen *screen = mainWindow && mainWindow->isVisible() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.ensurePolished();
    const QSize size = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    window.move(centredPosition(size, screen->availableGeometry()));
}

} // namespace

QPoint centredPosition(const QSize &size, const QRect &available)
{
    return {available.left() + qMax(0, (available.width() - size.width()) / 2),
            available.top() + qMax(0, (available.height() - size.height()) / 2)};
}

Scenes::~Scenes()
{
    for (Scene &scene : m_scenes)
        delete scene.window.data();
}

void Scenes::add(const QString &id, Factory factory)
{
    m_scenes.insert(id, Scene{std::move(factory), {}});
}

QWidget *Scenes::window(const QString &id) const
{
    const auto scene = m_scenes.constFind(id);
    return scene == m_scenes.constEnd() ? nullptr : scene->window.data();
}

void Scenes::openAppWindow(const QString &id)
{
    // A window that is already on screen comes forward as it is, in the order the application lists them.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->objectName().isEmpty() && window->objectName().startsWith(id)) {
            bringForward(*window);
            return;
        }
    }
    const auto scene = m_scenes.find(id);
    if (scene == m_scenes.end())
        return;
    if (!scene->window) {
        scene->window = scene->factory();
        if (!scene->window)
            return;
        if (scene->window->objectName().isEmpty())
            scene->window->setObjectName(id);
        if (id != QLatin1StringView(mainId))
            centreOnScreen(*scene->window, window(QString::fromLatin1(mainId)));
    }
    scene->window->show();
    bringForward(*scene->window);
}

void Scenes::openSettings(std::optional<app::SettingsSection> page)
{
    auto &notifications = app::AppNotifications::shared();
    notifications.pendingMainSection = app::MainSection::settings;
    notifications.pendingSettingsSection = page;
    openAppWindow(QString::fromLatin1(mainId));
    emit notifications.showSection();
}

} // namespace qelo::program
