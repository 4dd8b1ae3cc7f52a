#include "program/Scenes.h"

#include <QApplication>

namespace qelo::program {

namespace {

void bringForward(QWidget &window)
{
    if (window.isMinimized())
        window.showNormal();
    window.raise();
    window.activateWindow();
}

} // namespace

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
