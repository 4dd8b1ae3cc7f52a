/*
 * Offers content on the clipboard of the portal's typing session and reads what other programs put
 * there. A write records the content and announces only its types; the bytes travel later, when
 * the desktop signals a transfer and a worker thread fills the pipe it gets for it. A flag tells
 * whether the last offer still stands, and so whether a read is answered from memory or through
 * blocking portal calls. A second clipboard wraps this one and passes calls to it or to a
 * fallback, depending on whether the session has a clipboard at that moment.
 */
#include "platform/PortalClipboard.h"

#include "platform/DesktopPortal.h"
#include "platform/PortalInputSynthesizer.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qelo::platform {

Q_LOGGING_CATEGORY(lcClipboardPortal, "qelo.portal.clipboard")

namespace {

const QString clipboardInterface = QStringLiteral("org.freedesktop.portal.Clipboard");
const QString utf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString plainTextType = QStringLiteral("text/plain");

// How long a snapshot waits for the clipboard's owner to hand over all of its content.
constexpr int snapshotWaitMs = 1000;

QDBusMessage clipboardCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath), clipboardInterface, method);
    call.setArguments(arguments);
    return call;
}

// Reads `fd` to its end, or until `deadline`; closes it. None when the deadline passed first.
std::optional<QByteArray> readAll(int fd, const QDeadlineTimer &deadline)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The deadline bounds the whole read, not one poll: with 300 ms left, data arriving after
        // 100 ms leaves about 200 ms for the next round. A negative timeout would make poll wait
        // without end, hence the lower bound of 0.
        const int waited = ::poll(&ready, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (waited < 0 && errno == EINTR)
            continue;
        if (waited <= 0)
            break;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            // End of file is the one success and may give an empty array; a read error discards
            // what had arrived, so a part is not taken for the whole.
            return got == 0 ? std::optional(bytes) : std::nullopt;
        }
        bytes.append(buffer, got);
    }
    ::close(fd);
    return std::nullopt;
}

// Writes all of `bytes`; a reader that went away ends the write without the signal that would end the program.
bool writeAll(int fd, const QByteArray &bytes)
{
    // The signal is blocked for this thread only: a closed pipe then shows up as a failed write,
    // and other threads keep their own signal mask.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    // Runs at every return. A SIGPIPE raised by the write is still pending here, so it is taken
    // off with a zero wait before the old mask comes back; unblocking first would deliver it.
    const auto restore = qScopeGuard([&] {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    });
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        // A pipe may take only a part: if 65536 of 100000 bytes go out first, the next write
        // offers the remaining 34464 from that offset.
        written += put;
    }
    return true;
}

} // namespace

// `typing` is held by reference and must outlive this object. Its session handle is looked up when
// a signal arrives, not when connecting, so the same connections serve one session after another.
PortalClipboard::PortalClipboard(PortalInputSynthesizer &typing, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_typing(typing), m_bus(std::move(bus))
{
    registerPortalTypes();
    const QString path = QString::fromLatin1(portalPath);
    connectPortalSignal(m_bus, path, clipboardInterface, QStringLiteral("SelectionOwnerChanged"), this,
                        [this](const QDBusMessage &message) {
                            if (message.arguments().value(0).value<QDBusObjectPath>().path() == m_typing.session())
                                ownerChanged(qdbus_cast<QVariantMap>(message.arguments().value(1)));
                        });
    connectPortalSignal(m_bus, path, clipboardInterface, QStringLiteral("SelectionTransfer"), this,
                        [this](const QDBusMessage &message) {
                            const QList<QVariant> arguments = message.arguments();
                            if (arguments.value(0).value<QDBusObjectPath>().path() == m_typing.session())
                                transfer(arguments.value(1).toString(), arguments.value(2).toUInt());
                        });
    // A new session starts with a clipboard the program has not offered anything to.
    connect(&m_typing, &PortalInputSynthesizer::keyboardChanged, this, [this] {
        // Happens when the keyboard is lost as well as when it is granted. With the flag down,
        // holds() denies earlier tickets and transfer() refuses, though m_content itself stays.
        m_ours = false;
        m_types.clear();
    });
}

bool PortalClipboard::isAvailable() const
{
    return m_typing.canSynthesizeInput() && m_typing.hasClipboard();
}

void PortalClipboard::ownerChanged(const QVariantMap &options)
{
    m_types = options.value(QStringLiteral("mime_types")).toStringList();
    // Ownership is only taken away here; write() is what claims it. An absent entry reads as false
    // and gives it up.
    if (!options.value(QStringLiteral("session_is_owner")).toBool())
        m_ours = false;
}

ClipboardContent PortalClipboard::read() const
{
    if (!isAvailable())
        return {};
    // Our own content is not fetched through the portal: the blocking call would hold the very
    // thread that has to answer the resulting transfer.
    if (m_ours)
        return m_content;
    // Before the desktop said what the clipboard holds, text is what there may be.
    const QStringList types = m_types.isEmpty() ? QStringList{utf8Text} : m_types;
    // One deadline covers all types: if the first takes 700 ms, the others share the last 300.
    // Types that fail or come back empty are left out, and when time runs out the result is what
    // was gathered so far.
    const QDeadlineTimer deadline(snapshotWaitMs);
    ClipboardContent content;
    for (const QString &type : types) {
        const QDBusMessage reply = QDBusConnection(m_bus).call(
            clipboardCall(QStringLiteral("SelectionRead"), {QVariant::fromValue(QDBusObjectPath(m_typing.session())), type}),
            QDBus::Block, int(std::max<qint64>(1, deadline.remainingTime())));
        if (reply.type() != QDBusMessage::ReplyMessage)
            continue;
        // The reply's descriptor is closed along with the reply, so readAll() gets a duplicate,
        // which it closes itself. A reply without a descriptor gives -1 here and the type is
        // skipped.
        const int fd = ::fcntl(qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().value(0)).fileDescriptor(),
                               F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            continue;
        if (const std::optional<QByteArray> bytes = readAll(fd, deadline); bytes && !bytes->isEmpty())
            content.formats.append({type, *bytes});
        if (deadline.hasExpired())
            break;
    }
    return content;
}

quint64 PortalClipboard::write(const ClipboardContent &content)
{
    m_content = content;
    // Wayland programs ask for text with its encoding named.
    const auto text = std::ranges::find(content.formats, plainTextType, &std::pair<QString, QByteArray>::first);
    // Formats text/html, text/plain become text/plain;charset=utf-8, text/html, text/plain. The
    // bytes are reused unchanged, so plain text must come in as UTF-8. `text` points into
    // `content`, which prepending to the member leaves alone.
    if (text != content.formats.end()
        && std::ranges::find(content.formats, utf8Text, &std::pair<QString, QByteArray>::first) == content.formats.end())
        m_content.formats.prepend({utf8Text, text->second});
    QStringList types;
    for (const auto &[type, bytes] : m_content.formats)
        types << type;
    // Claimed before the desktop confirms, so a read() or holds() right after the write already
    // sees the offer. Without a session nothing is sent, yet a number is returned, for which
    // holds() answers false.
    m_ours = isAvailable();
    if (m_ours)
        m_bus.asyncCall(clipboardCall(QStringLiteral("SetSelection"),
                                      {QVariant::fromValue(QDBusObjectPath(m_typing.session())),
                                       QVariantMap{{QStringLiteral("mime_types"), types}}}));
    return ++m_writes;
}

void PortalClipboard::transfer(const QString &type, uint serial)
{
    const QString session = m_typing.session();
    const auto found = std::ranges::find(m_content.formats, type, &std::pair<QString, QByteArray>::first);
    // Holds its own copies of the connection, session and serial, because it may run on a worker
    // after the session has changed or this object is gone.
    const auto done = [bus = m_bus, session, serial](bool success) {
        QDBusConnection(bus).asyncCall(clipboardCall(
            QStringLiteral("SelectionWriteDone"), {QVariant::fromValue(QDBusObjectPath(session)), serial, success}));
    };
    if (!m_ours || found == m_content.formats.end()) {
        done(false);
        return;
    }
    // A copy, since a later write() may replace m_content before the portal answers.
    const QByteArray bytes = found->second;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(clipboardCall(QStringLiteral("SelectionWrite"),
                                      {QVariant::fromValue(QDBusObjectPath(session)), serial})),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, bytes, done] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        // The duplicate outlives the reply, as the worker needs it after the watcher is gone. A
        // failed call and a failed duplication both end as -1.
        const int fd = reply.isError() ? -1 : ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            qCInfo(lcClipboardPortal, "The clipboard could not be handed over: %s",
                   qUtf8Printable(reply.error().message()));
            done(false);
            return;
        }
        // The reader may take its time: the bytes go out on a worker, and the desktop hears when they are all out.
        QThreadPool::globalInstance()->start([fd, bytes, done] {
            // The descriptor is closed before the outcome is reported, because the reader sees the
            // end of the data only once the writing end is closed.
            const bool written = writeAll(fd, bytes);
            ::close(fd);
            done(written);
        });
    });
}

PortalSessionClipboard::PortalSessionClipboard(PortalInputSynthesizer &typing, std::unique_ptr<Clipboard> otherwise,
                                               QDBusConnection bus)
    : m_portal(typing, std::move(bus)), m_otherwise(std::move(otherwise))
{}

const Clipboard &PortalSessionClipboard::current() const
{
    // Chosen afresh at each call. With no fallback the portal clipboard is returned even when
    // unavailable; it then gives an empty snapshot and reports no display server.
    if (m_portal.isAvailable() || !m_otherwise)
        return m_portal;
    return *m_otherwise;
}

Clipboard &PortalSessionClipboard::current()
{
    return const_cast<Clipboard &>(std::as_const(*this).current());
}

quint64 PortalSessionClipboard::write(const ClipboardContent &content)
{
    Clipboard &target = current();
    // Only the last write can still be held.
    m_writes.clear();
    // The clipboard is kept beside its number because the two count separately: both may hand out
    // 1, while the numbers returned here run on as 1, 2, 3.
    m_writes[++m_lastWrite] = {&target, target.write(content)};
    return m_lastWrite;
}

bool PortalSessionClipboard::holds(quint64 ticket) const
{
    // Asks the clipboard that took the write, which need not be the current one any more. An older
    // ticket is no longer in the map and so is not held.
    const auto found = m_writes.find(ticket);
    return found != m_writes.end() && found->second.first->holds(found->second.second);
}

} // namespace qelo::platform
