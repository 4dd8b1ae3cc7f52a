#pragma once

#include "app/AppNotifications.h"
#include "dictation/DictationController.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelo::app {
class AppSettings;
}
namespace qelo::platform {
class PermissionProbe;
}

namespace qelo::dictation {

// What the capsule asks of the rest of the program; the application fills these in (absent ones do nothing).
struct CapsuleActions
{
    std::function<void()> openMainWindow;
    // The main window at its settings section, at the page when one is given.
    std::function<void(std::optional<app::SettingsSection>)> openSettings;
    // Watch for automatic input to become possible (and announce it).
    std::function<void()> pollAccessibility;
};

// The state shared by the capsule's window and its view: the dictation and the settings it shows, whether the
// pointer is over it, and the view's requests to the window. Main thread only.
class CapsuleModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)

public:
    enum class DragPhase { began, moved, ended };
    enum class MenuItem { openApp, settings, resetPosition, hide };

    // `probe` tells whether automatic input is possible; null uses the system's.
    CapsuleModel(DictationController &dictation, app::AppSettings &settings,
                 std::unique_ptr<platform::PermissionProbe> probe = nullptr, QObject *parent = nullptr);
    ~CapsuleModel() override;

    DictationController &dictation() const { return m_dictation; }
    app::AppSettings &settings() const { return m_settings; }

    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);

    std::function<void(DragPhase)> onDrag;
    std::function<void()> onHide;
    std::function<void()> onResetPosition;
    CapsuleActions actions;

    // A click on the capsule: start, stop, or put away what it shows.
    void handleCapsuleTap();
    // The context menu, in order (a divider before resetPosition), and its labels.
    static QList<MenuItem> menuItems();
    static QString menuTitle(MenuItem item);
    void trigger(MenuItem item);
    // The capsule's tooltip for a phase; empty for none.
    static QString toolTip(const DictationController::Phase &phase);

signals:
    void hoveringChanged(bool hovering);

private:
    DictationController &m_dictation;
    app::AppSettings &m_settings;
    std::unique_ptr<platform::PermissionProbe> m_probe;
    bool m_hovering = false;
};

// One press on the capsule: a click unless the pointer travels more than 3 points, then a drag.
class CapsulePress
{
public:
    static constexpr double dragThreshold = 3;

    // Call on every pointer move while the button is down; answers the drag phases to send, in order.
    QList<CapsuleModel::DragPhase> move(QPointF translation);
    // Call on release: ended for a drag, none for a click.
    std::optional<CapsuleModel::DragPhase> release();

    bool dragging() const { return m_dragging; }

private:
    bool m_dragging = false;
};

} // namespace qelo::dictation
