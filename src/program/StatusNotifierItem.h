#pragma once

#include <QDBusServiceWatcher>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QMenu;

namespace qelo::program {

// The program's item in trays that read it over the session bus (the StatusNotifierItem protocol, with the menu
// as a com.canonical.dbusmenu object). Qt's own tray icon chooses this road only when a tray's watcher is on the
// bus at the moment the icon is made, and otherwise stays an X11 tray icon for good; a panel that starts after
// the program (the usual order at login) would then never show it. This item registers with every watcher that
// appears, for as long as it exists.
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    static constexpr auto watcherService = "org.kde.StatusNotifierWatcher";

    // `menu` is the menu the tray shows; it must outlive the item.
    StatusNotifierItem(QMenu &menu, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    void setIcon(const QIcon &icon);
    void setToolTip(const QString &text);
    // Registers with the watcher now if one is on the bus, and with each watcher that appears later.
    void start();

    // Whether a tray's watcher is on the session bus.
    static bool watcherPresent();

signals:
    // A primary click on the item, at the place the tray gives (in screen coordinates).
    void activated(QPoint at);
    // Whether a watcher accepted the item and is still on the bus.
    void registeredChanged(bool registered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class StatusNotifierItemAdaptor;
    friend class DBusMenuAdaptor;

    void registerWithWatcher();
    void setRegistered(bool registered);

    QPointer<QMenu> m_menu;
    QIcon m_icon;
    QString m_toolTip;
    QString m_serviceName;
    QDBusServiceWatcher m_watcher;
    bool m_exported = false;
    bool m_registered = false;
    class StatusNotifierItemAdaptor *m_itemAdaptor = nullptr;
    class DBusMenuAdaptor *m_menuAdaptor = nullptr;
    QObject m_menuObject;
};

} // namespace qelo::program
