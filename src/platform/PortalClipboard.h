#pragma once

#include "platform/Clipboard.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>

namespace qelo::platform {

class PortalInputSynthesizer;

// The Wayland clipboard through the desktop portal's Clipboard interface, in the typing session of `typing`
// (which asks for it before the session starts): what the focused Wayland window pastes. The program offers
// its content and hands it over when the compositor asks; the user's content is read through the portal when a
// snapshot is taken. Main thread only.
class PortalClipboard final : public QObject, public Clipboard
{
    Q_OBJECT

public:
    PortalClipboard(PortalInputSynthesizer &typing, QDBusConnection bus = QDBusConnection::sessionBus(),
                    QObject *parent = nullptr);

    // The typing session has the clipboard: the desktop offers the portal's Clipboard interface and allowed it.
    bool isAvailable() const;

    // Reads every type of the current content; waits up to a moment for each, as reading another program's
    // clipboard does.
    QFuture<ClipboardContent> snapshot() const override { return QtFuture::makeReadyValueFuture(read()); }
    quint64 write(const ClipboardContent &content) override;
    bool holds(quint64 ticket) const override { return m_ours && ticket == m_writes && isAvailable(); }
    DisplayServer displayServer() const override
    {
        return isAvailable() ? DisplayServer::wayland : DisplayServer::none;
    }
    bool reachesEveryWindow() const override { return isAvailable(); }

private:
    ClipboardContent read() const;
    void ownerChanged(const QVariantMap &options);
    void transfer(const QString &type, uint serial);

    PortalInputSynthesizer &m_typing;
    QDBusConnection m_bus;
    ClipboardContent m_content;
    // The types the clipboard holds now, as the desktop last said.
    QStringList m_types;
    bool m_ours = false;
    quint64 m_writes = 0;
};

// The clipboard of a Wayland session whose typing goes through the portal: the typing session's clipboard while
// the desktop gives it one (the compositor hands it on to X windows itself), else `otherwise`.
class PortalSessionClipboard final : public Clipboard
{
public:
    PortalSessionClipboard(PortalInputSynthesizer &typing, std::unique_ptr<Clipboard> otherwise,
                           QDBusConnection bus = QDBusConnection::sessionBus());

    QFuture<ClipboardContent> snapshot() const override { return current().snapshot(); }
    quint64 write(const ClipboardContent &content) override;
    bool holds(quint64 ticket) const override;
    DisplayServer displayServer() const override { return current().displayServer(); }
    bool reachesEveryWindow() const override { return current().reachesEveryWindow(); }

private:
    const Clipboard &current() const;
    Clipboard &current();

    PortalClipboard m_portal;
    std::unique_ptr<Clipboard> m_otherwise;
    // Each write's number, with the clipboard that took it and the number that one gave it.
    std::map<quint64, std::pair<const Clipboard *, quint64>> m_writes;
    quint64 m_lastWrite = 0;
};

} // namespace qelo::platform
