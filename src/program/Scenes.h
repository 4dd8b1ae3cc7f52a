#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/AppNotifications.h"

namespace qelo::program {

// Where a window of `size` goes to stand centred in `available` (a screen's free area); a window larger than
// the area keeps its top-left corner inside it.
QPoint centredPosition(const QSize &size, const QRect &available);

// The program's windows by scene identifier ("main", "onboarding"): each is made by its factory the first
// time it is opened and owned here; a window that deletes itself on close is made anew next time.
class Scenes
{
public:
    Scenes() = default;
    Scenes(const Scenes &) = delete;
    Scenes &operator=(const Scenes &) = delete;
    ~Scenes();

    static constexpr auto mainId = "main";
    static constexpr auto onboardingId = "onboarding";

    using Factory = std::function<QWidget *()>;

    void add(const QString &id, Factory factory);

    // Brings the scene's visible window forward; otherwise shows its window, making it first when needed. A window
    // other than the main one is centred on the screen that shows the main window, or on the primary screen.
    void openAppWindow(const QString &id);
    // Shows the main window at its settings section, at `page` when one is given.
    void openSettings(std::optional<app::SettingsSection> page);

    // The scene's window, when it has been made and not destroyed since.
    QWidget *window(const QString &id) const;

private:
    struct Scene
    {
        Factory factory;
        QPointer<QWidget> window;
    };

    QHash<QString, Scene> m_scenes;
};

} // namespace qelo::program
