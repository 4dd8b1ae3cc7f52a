#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QStringList>

// The panel's side of the tray protocol: the program registers its item here, and draws it over D-Bus only
// when a host is registered. Register it on a session bus as org.kde.StatusNotifierWatcher at
// /StatusNotifierWatcher.
class TrayWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    // The bus names of the items registered so far, oldest first.
    QStringList items;

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return items; }

signals:
    void itemRegistered(const QString &service);

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        items << (service.startsWith(u'/') ? message.service() : service);
        emit itemRegistered(items.constLast());
    }
    void RegisterStatusNotifierHost(const QString &) {}
};
