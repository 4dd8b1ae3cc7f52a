#pragma once

// The real xdg-desktop-portal service on a private session bus, with the test backend behind it as the desktop's
// side (registered by a .portal file and a portals.conf in a folder of the test's own), so that the service's own
// checks of application ids and arguments apply to what a client asks. Nothing answers for the client's id: a
// client has one only by registering it, as the program does.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The backend's event lines, as they arrive.
class BackendEvents : public QObject
{
    Q_OBJECT

public:
    QStringList lines;

    bool waitFor(const QString &line, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return lines.contains(line); }, timeoutMs);
    }
    qsizetype count(const QString &line) const { return lines.count(line); }
    QStringList startingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                found.append(line);
        }
        return found;
    }

public slots:
    void add(const QString &line) { lines.append(line); }
};

class RealPortal
{
public:
    static constexpr auto service = "org.freedesktop.portal.Desktop";
    static constexpr auto backendName = "org.freedesktop.impl.portal.desktop.qelotest";

    ~RealPortal()
    {
        for (const QString &name : std::exchange(m_connections, {}))
            QDBusConnection::disconnectFromBus(name);
        for (QProcess *process : {&m_service, &m_backend, &m_permissions, &m_daemon}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Starts the bus, the permission store, the backend with `backendArguments` and, unless told not to, the
    // service; an empty answer when all run, else what went wrong.
    QString start(const QStringList &backendArguments = {}, bool withService = true)
    {
        if (!m_folder.isValid())
            return QStringLiteral("no temporary folder");
        for (const char *folder : {"portals", "data/applications", "config", "cache", "run", "bus"})
            QDir().mkpath(m_folder.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(m_folder.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(QStringLiteral("portals/qelotest.portal"),
              "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.qelotest\n"
              "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;org.freedesktop.impl.portal.RemoteDesktop;"
              "org.freedesktop.impl.portal.Clipboard;org.freedesktop.impl.portal.Settings;\n");
        write(QStringLiteral("portals/portals.conf"), "[preferred]\ndefault=qelotest\n");
        // A bus without service activation: nothing starts the portal but the test.
        write(QStringLiteral("bus.conf"),
              QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                  .arg(m_folder.filePath(QStringLiteral("bus")))
                  .toUtf8());

        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + m_folder.filePath(QStringLiteral("bus.conf")),
                        QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return QStringLiteral("dbus-daemon must be installed");
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_bus = connect();
        if (!m_bus->isConnected())
            return QStringLiteral("cannot connect to the private bus");

        m_permissions.setProcessEnvironment(environment());
        m_permissions.setProcessChannelMode(QProcess::ForwardedChannels);
        m_permissions.start(QStringLiteral("/usr/libexec/xdg-permission-store"), {QStringLiteral("--replace")});
        if (!waitForName(QStringLiteral("org.freedesktop.impl.portal.PermissionStore")))
            return QStringLiteral("xdg-permission-store did not start");

        m_backend.setProcessEnvironment(environment());
        m_backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_backend.start(QStringLiteral(QELO_PORTAL_BACKEND), backendArguments);
        if (!waitForName(QString::fromLatin1(backendName)))
            return QStringLiteral("the test backend did not start");
        m_bus->connect(QString::fromLatin1(backendName), QStringLiteral("/control"),
                       QStringLiteral("org.qelo.PortalBackend"), QStringLiteral("Event"), &events,
                       SLOT(add(QString)));
        return withService ? startService() : QString();
    }

    // Starts the portal service (again); an empty answer once it owns its name.
    QString startService()
    {
        m_service.setProcessEnvironment(environment());
        m_service.setProcessChannelMode(QProcess::ForwardedChannels);
        m_service.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {});
        if (!waitForName(QString::fromLatin1(service)))
            return QStringLiteral("xdg-desktop-portal did not start");
        return {};
    }

    // Ends the service as a desktop's session manager would, and waits until its name is gone.
    bool stopService()
    {
        m_service.terminate();
        return m_service.waitForFinished(10000)
               && QTest::qWaitFor([&] { return !m_bus->interface()->isServiceRegistered(QString::fromLatin1(service)).value(); });
    }

    // A new connection to the bus, closed with the portal.
    QDBusConnection connect()
    {
        static int made = 0;
        const QString name = QStringLiteral("real-portal-%1").arg(++made);
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Registers `connection` under `appId`, with the menu entry the service needs for it; the service's
    // error text, or empty.
    QString registerApplication(const QDBusConnection &connection, const QString &appId)
    {
        writeMenuEntry(appId);
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service),
                                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                           QStringLiteral("Register"));
        call << appId << QVariantMap{};
        const QDBusMessage reply = QDBusConnection(connection).call(call);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
    }

    void writeMenuEntry(const QString &appId)
    {
        write(QStringLiteral("data/applications/%1.desktop").arg(appId),
              "[Desktop Entry]\nType=Application\nName=Test\nExec=true\n");
    }

    // The environment a program on this bus runs with.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), m_folder.filePath(QStringLiteral("portals")));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("qelotest"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_folder.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("run")));
        return environment;
    }

    QString dataHome() const { return m_folder.filePath(QStringLiteral("data")); }
    QDBusConnection bus() const { return *m_bus; }

    // Calls a control method of the backend and waits for its answer.
    QDBusMessage control(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(backendName), QStringLiteral("/control"),
                                                           QStringLiteral("org.qelo.PortalBackend"), method);
        call.setArguments(arguments);
        // Answered while this thread's event loop runs, for the backend may first ask a client of this process.
        QDBusPendingCall pending = m_bus->asyncCall(call);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
            return {};
        return pending.reply();
    }

    BackendEvents events;

private:
    void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(m_folder.filePath(path));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    bool waitForName(const QString &name)
    {
        return QTest::qWaitFor([&] { return m_bus->interface()->isServiceRegistered(name).value(); }, 10000);
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QProcess m_permissions;
    QProcess m_backend;
    QProcess m_service;
    QString m_address;
    std::optional<QDBusConnection> m_bus;
    QStringList m_connections;
};
