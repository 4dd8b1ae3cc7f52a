/*
 * Runs a dbus-daemon and the fake portal as child processes and gives a test its own connection to
 * that bus. The other PortalBus methods dereference m_bus, so start must have succeeded before
 * they are called. Orders go out as asynchronous calls on /control, and what the fake did comes
 * back as Event signals, whose text gathers in PortalEvents. They arrive only while the event loop
 * runs, which waitFor sees to.
 */
#pragma once

// A private session bus with the fake desktop portal on it, for one test.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <optional>

// The fake portal's event lines, as they arrive.
class PortalEvents : public QObject
{
    Q_OBJECT

public:
    QStringList lines;

    bool waitFor(const QString &line, int timeoutMs = 10000)
    {
        // Nothing here empties lines, so a line that came before the call ends the wait at once.
        return QTest::qWaitFor([&] { return lines.contains(line); }, timeoutMs);
    }

public slots:
    void add(const QString &line) { lines.append(line); }
};

class PortalBus
{
public:
    ~PortalBus()
    {
        if (m_bus)
            QDBusConnection::disconnectFromBus(m_bus->name());
        // The fake goes first, while the bus it is connected to still runs.
        for (QProcess *process : {&m_fake, &m_daemon}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Starts the bus and the fake with `arguments`; an empty answer when both run, else what went wrong.
    QString start(const QStringList &arguments)
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return QStringLiteral("dbus-daemon must be installed");
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // Qt hands back the existing connection when a name is reused, so each bus in this process
        // needs a new one.
        static int connections = 0;
        m_bus = QDBusConnection::connectToBus(address, QStringLiteral("portal-test-%1").arg(++connections));
        if (!m_bus->isConnected())
            return QStringLiteral("cannot connect to the private bus");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_fake.setProcessEnvironment(environment);
        m_fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_fake.start(QStringLiteral(QELO_FAKE_PORTAL), arguments);
        const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
        if (!QTest::qWaitFor([&] { return m_bus->interface()->isServiceRegistered(service).value(); }, 10000))
            return QStringLiteral("the fake portal did not start");
        // The unique name outlives the service name: after the fake gives up the latter, control
        // calls and events still get through.
        m_fakeName = m_bus->interface()->serviceOwner(service).value();
        m_bus->connect(m_fakeName, QStringLiteral("/control"), QStringLiteral("org.qelo.FakePortal"),
                       QStringLiteral("Event"), &events, SLOT(add(QString)));
        return {};
    }

    QDBusConnection bus() const { return *m_bus; }

    // Tells the fake to do something; never waits for it, so the fake may ask this process for the clipboard.
    void control(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_fakeName, QStringLiteral("/control"),
                                                           QStringLiteral("org.qelo.FakePortal"), method);
        call.setArguments(arguments);
        m_bus->asyncCall(call);
    }

    bool portalGone() const
    {
        return !m_bus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value();
    }

    PortalEvents events;

private:
    QProcess m_daemon;
    QProcess m_fake;
    std::optional<QDBusConnection> m_bus;
    QString m_fakeName;
};
