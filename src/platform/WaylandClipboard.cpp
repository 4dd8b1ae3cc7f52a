/*
 * Reads and writes the Wayland clipboard through a data-control protocol on a display connection
 * of its own, driven by the Qt event loop. bind finds the seat and the manager, after which pump
 * and the hook before the loop sleeps dispatch events to the static listeners. Those keep
 * m_selection, the current offer, and m_source, this program's own content, up to date. write
 * publishes a source whose bytes a Transfer hands out on request, and snapshot gathers an offer's
 * formats through one Reception each. The transfers hang on m_context, so destroying the clipboard
 * ends them.
 */
#include "platform/WaylandClipboard.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qelo::platform {

Q_LOGGING_CATEGORY(lcWaylandClipboard, "qelo.platform.waylandclipboard")

using namespace Qt::StringLiterals;

namespace {

// The standard data-control protocol and the wlroots one it grew from are alike message for message: the same
// requests and events in the same order with the same arguments. Only the interfaces differ, so one set of calls
// serves both with the interfaces of the one the compositor offers.
struct DataControlProtocol
{
    const wl_interface *manager;
    const wl_interface *device;
    const wl_interface *source;
    // The highest version asked for; registryGlobal binds the lower of this and what the
    // compositor announces.
    uint32_t version;
};

const DataControlProtocol standardProtocol{&ext_data_control_manager_v1_interface,
                                           &ext_data_control_device_v1_interface,
                                           &ext_data_control_source_v1_interface, 1};
// Version 1: the primary selection (version 2) is not ours to touch.
const DataControlProtocol wlrootsProtocol{&zwlr_data_control_manager_v1_interface,
                                          &zwlr_data_control_device_v1_interface,
                                          &zwlr_data_control_source_v1_interface, 1};

// Request numbers, the same in both protocols.
enum : uint32_t {
    // libwayland identifies a request by its position in the interface, so these values must
    // follow the protocol's order. They count anew for each interface, which is why they repeat.
    managerCreateSource = 0,
    managerGetDevice = 1,
    managerDestroy = 2,
    deviceSetSelection = 0,
    deviceDestroy = 1,
    sourceOffer = 0,
    sourceDestroy = 1,
    offerReceive = 0,
    offerDestroy = 1,
};

void destroyProxy(wl_proxy *proxy, uint32_t request)
{
    // The flag sends the destructor request and frees the proxy in one step, so the pointer is
    // dead afterwards. Null is accepted, which lets callers pass a member that may be unset.
    if (proxy)
        wl_proxy_marshal_flags(proxy, request, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

// Formats Wayland and X programs also look for when a program offers plain text.
const QStringList plainTextAliases = {u"text/plain;charset=utf-8"_s, u"UTF8_STRING"_s, u"TEXT"_s, u"STRING"_s};

// What is offered for a content: its formats, and plain text that names no character set also under the names
// other programs ask for. Content read from the clipboard comes back with the names it had.
QList<std::pair<QString, QByteArray>> offeredFormats(const ClipboardContent &content)
{
    QList<std::pair<QString, QByteArray>> formats = content.formats;
    const auto has = [&](const QString &name) {
        return std::ranges::any_of(content.formats, [&](const auto &f) { return f.first == name; });
    };
    const auto text = std::ranges::find_if(content.formats, [](const auto &f) { return f.first == u"text/plain"; });
    // Text that already comes with the UTF-8 name is left as it is. Otherwise the aliases not yet
    // present are added: "text/plain" alone grows to five formats, and together with "STRING" it
    // grows from two to five, all additions carrying the bytes of "text/plain".
    if (text == content.formats.end() || has(plainTextAliases.first()))
        return formats;
    for (const QString &alias : plainTextAliases) {
        if (!has(alias))
            formats.append({alias, text->second});
    }
    return formats;
}

// Hands `data` to a reader through the write end of a pipe, without waiting for the reader.
class Transfer : public QObject
{
public:
    Transfer(int fd, QByteArray data, QObject *parent)
        : QObject(parent), m_fd(fd), m_data(std::move(data)), m_notifier(fd, QSocketNotifier::Write, this)
    {
        // In blocking mode a write to a full pipe would hold the whole thread until the other
        // program reads.
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        connect(&m_notifier, &QSocketNotifier::activated, this, &Transfer::writeSome);
        // The first piece goes out at once. Short data is usually done here, and the object then
        // deletes itself from the event loop.
        writeSome();
    }
    ~Transfer() override { ::close(m_fd); }

private:
    void writeSome()
    {
        // m_written keeps the place between calls. If the pipe takes 65,536 of 100,000 bytes, the
        // next write gives EAGAIN and the method returns; the next activation goes on at offset
        // 65,536 with the remaining 34,464. Empty data skips the loop, and the reader just sees
        // the pipe close.
        while (m_written < m_data.size()) {
            const ssize_t n = ::write(m_fd, m_data.constData() + m_written, size_t(m_data.size() - m_written));
            if (n > 0) {
                m_written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return; // the notifier calls again once the reader took some
            break; // the reader went away
        }
        // deleteLater runs only when control is back in the event loop; until then an enabled
        // notifier could call in again. The destructor closes the pipe, which tells the reader
        // that the data is complete.
        m_notifier.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    QByteArray m_data;
    qsizetype m_written = 0;
    QSocketNotifier m_notifier;
};

// Reads one format of another program's clipboard from the read end of a pipe until the writer closes it.
class Reception : public QObject
{
public:
    // Unlike Transfer, this does nothing with the pipe before the event loop runs, so `done` is
    // not called from within the constructor. snapshot relies on that while it counts its pending
    // readings.
    Reception(int fd, std::function<void(QByteArray)> done, QObject *parent)
        : QObject(parent), m_fd(fd), m_done(std::move(done)), m_notifier(fd, QSocketNotifier::Read, this)
    {
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        connect(&m_notifier, &QSocketNotifier::activated, this, &Reception::readSome);
    }
    ~Reception() override { ::close(m_fd); }

private:
    void readSome()
    {
        char buffer[65536];
        // Reads until the pipe is empty, not just one buffer. EAGAIN means that the writer still
        // holds its end open and more may come, while a read of 0 bytes is the end.
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_data.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            break; // the end, or a writer that failed: what came is what there is
        }
        // Disabled first, because a pipe at its end stays readable and would activate the notifier
        // again. This way `done` is called once.
        m_notifier.setEnabled(false);
        m_done(std::move(m_data));
        deleteLater();
    }

    int m_fd;
    std::function<void(QByteArray)> m_done;
    QByteArray m_data;
    QSocketNotifier m_notifier;
};

// The longest the user's content may take to arrive before a paste goes ahead without the formats still
// missing: a program that never answers must not hold the dictation up.
constexpr int readLimitMs = 1500;

class WaylandClipboard final : public Clipboard
{
public:
    static std::unique_ptr<WaylandClipboard> connectToCompositor();
    ~WaylandClipboard() override;

    QFuture<ClipboardContent> snapshot() const override;
    quint64 write(const ClipboardContent &content) override;
    // A ticket is the number of its write, so after a second write ticket 1 no longer matches. It
    // also stops holding when m_source is gone because another program took the clipboard.
    bool holds(quint64 ticket) const override { return m_source && ticket == m_writes; }
    DisplayServer displayServer() const override { return DisplayServer::wayland; }
    // False once the compositor has finished the device or the connection has met a fatal error.
    bool reachesEveryWindow() const override { return m_device && wl_display_get_error(m_display) == 0; }

private:
    explicit WaylandClipboard(wl_display *display) : m_display(display) {}
    bool bind();
    void pump();
    void flush() { wl_display_flush(m_display); }
    void dropOffer(wl_proxy *offer);
    void forgetSource();

    // Listeners: the layout of each protocol's listener structure, one function per event in order.
    static void registryGlobal(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version);
    static void registryGlobalRemove(void *, wl_registry *, uint32_t) {}
    static void offerMimeType(void *data, wl_proxy *offer, const char *mimeType);
    static void deviceDataOffer(void *data, wl_proxy *device, wl_proxy *offer);
    static void deviceSelection(void *data, wl_proxy *device, wl_proxy *offer);
    static void deviceFinished(void *data, wl_proxy *device);
    static void devicePrimarySelection(void *data, wl_proxy *device, wl_proxy *offer);
    static void sourceSend(void *data, wl_proxy *source, const char *mimeType, int32_t fd);
    static void sourceCancelled(void *data, wl_proxy *source);

    // libwayland calls the function at the position of the event's number, so the members of these
    // structures must keep the protocol's event order and have matching signatures.
    struct OfferListener { void (*offer)(void *, wl_proxy *, const char *); };
    struct DeviceListener
    {
        void (*dataOffer)(void *, wl_proxy *, wl_proxy *);
        void (*selection)(void *, wl_proxy *, wl_proxy *);
        void (*finished)(void *, wl_proxy *);
        void (*primarySelection)(void *, wl_proxy *, wl_proxy *);
    };
    struct SourceListener
    {
        void (*send)(void *, wl_proxy *, const char *, int32_t);
        void (*cancelled)(void *, wl_proxy *);
    };
    static const OfferListener offerListener;
    static const DeviceListener deviceListener;
    static const SourceListener sourceListener;

    wl_display *m_display;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    wl_proxy *m_manager = nullptr;
    const DataControlProtocol *m_protocol = nullptr;
    wl_proxy *m_device = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_beforeSleep;
    // Mutable because snapshot is const and still has to create Receptions under it.
    mutable QObject m_context; // parent of the transfers under way

    // The offers announced and the formats of each; the clipboard's current one.
    QHash<wl_proxy *, QStringList> m_offers;
    wl_proxy *m_selection = nullptr;

    // What this program put on the clipboard, while the compositor has not replaced it.
    wl_proxy *m_source = nullptr;
    // The bytes by offered name, aliases included, for sourceSend to look up. m_sourceContent
    // keeps the content as it was given, which is what snapshot returns.
    QHash<QString, QByteArray> m_sourceData;
    ClipboardContent m_sourceContent;
    quint64 m_writes = 0;
};

// Static, because libwayland keeps only a pointer to a listener and the structure must outlive
// every proxy it is set on.
const WaylandClipboard::OfferListener WaylandClipboard::offerListener{&WaylandClipboard::offerMimeType};
const WaylandClipboard::DeviceListener WaylandClipboard::deviceListener{
    &WaylandClipboard::deviceDataOffer, &WaylandClipboard::deviceSelection, &WaylandClipboard::deviceFinished,
    &WaylandClipboard::devicePrimarySelection};
const WaylandClipboard::SourceListener WaylandClipboard::sourceListener{&WaylandClipboard::sourceSend,
                                                                        &WaylandClipboard::sourceCancelled};

std::unique_ptr<WaylandClipboard> WaylandClipboard::connectToCompositor()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    // The object owns the display from here on. If bind fails, the destructor closes the
    // connection and copes with the members that were not set yet.
    std::unique_ptr<WaylandClipboard> clipboard(new WaylandClipboard(display));
    if (!clipboard->bind())
        return nullptr;
    return clipboard;
}

bool WaylandClipboard::bind()
{
    static const wl_registry_listener registryListener{&registryGlobal, &registryGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // The roundtrip waits until the compositor has handled the registry request, so registryGlobal
    // has run for the globals it announced. Both a seat and a manager are needed to get a device.
    if (wl_display_roundtrip(m_display) < 0 || !m_seat || !m_manager) {
        qCDebug(lcWaylandClipboard) << "the compositor offers no data control";
        return false;
    }
    // The null argument holds the place of the new object's id, which libwayland fills in; the
    // seat follows as the request's real argument.
    m_device = wl_proxy_marshal_flags(m_manager, managerGetDevice, m_protocol->device,
                                      wl_proxy_get_version(m_manager), 0, nullptr, m_seat);
    wl_proxy_add_listener(m_device, reinterpret_cast<void (**)(void)>(const_cast<DeviceListener *>(&deviceListener)),
                          this);
    // The current selection arrives at once.
    if (wl_display_roundtrip(m_display) < 0)
        return false;

    // A reader that goes away while the program writes to it must not end the program.
    struct sigaction current{};
    // Only the default action is replaced, so a handler installed elsewhere in the process stays.
    // With the signal ignored, writing to a closed pipe returns an error instead, and
    // Transfer::writeSome ends on it.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);

    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_context, [this] { pump(); });
    // Events read while sending (a roundtrip, a flush) wait in the queue with nothing left on the socket.
    if (auto *dispatcher = QThread::currentThread()->eventDispatcher())
        m_beforeSleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_context, [this] {
            wl_display_dispatch_pending(m_display);
            flush();
        });
    qCDebug(lcWaylandClipboard) << "the clipboard goes through"
                                << (m_protocol == &standardProtocol ? "ext-data-control-v1" : "wlr-data-control");
    return true;
}

WaylandClipboard::~WaylandClipboard()
{
    // Both event sources are cut before anything is freed, since their handlers use m_display, and
    // m_context as a member would outlive the body of this destructor.
    QObject::disconnect(m_beforeSleep);
    m_notifier.reset();
    // Transfers under way close their pipes.
    qDeleteAll(m_context.children());
    // The current selection is among these offers, so it is not destroyed separately.
    for (wl_proxy *offer : m_offers.keys())
        destroyProxy(offer, offerDestroy);
    destroyProxy(m_source, sourceDestroy);
    destroyProxy(m_device, deviceDestroy);
    destroyProxy(m_manager, managerDestroy);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    // The destroy requests are only buffered until now and have to be sent before the connection
    // closes.
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

void WaylandClipboard::pump()
{
    // libwayland refuses to prepare a read while events are still queued, so these are dispatched
    // until it agrees. Each successful prepare must be followed by a read or a cancel, here the
    // read below.
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    if (wl_display_read_events(m_display) < 0 && errno != EAGAIN) {
        qCWarning(lcWaylandClipboard) << "the connection to the compositor broke:" << strerror(errno);
        // A broken socket stays readable, and the notifier would otherwise fire without end.
        m_notifier->setEnabled(false);
        return;
    }
    wl_display_dispatch_pending(m_display);
    flush();
}

void WaylandClipboard::registryGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                                      uint32_t version)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    const QByteArrayView announced(interface);
    // The first seat announced is used and further ones are ignored. Version 1 is enough, as the
    // seat only serves as an argument for getting the device.
    if (announced == wl_seat_interface.name && !self->m_seat) {
        self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        return;
    }
    const DataControlProtocol *protocol = announced == standardProtocol.manager->name  ? &standardProtocol
                                          : announced == wlrootsProtocol.manager->name ? &wlrootsProtocol
                                                                                       : nullptr;
    // The standard protocol wins over the wlroots one, whichever the compositor announces first.
    if (!protocol || (self->m_protocol == &standardProtocol))
        return;
    // A wlroots manager bound earlier gives way when the standard one is announced after it.
    if (self->m_manager)
        destroyProxy(self->m_manager, managerDestroy);
    self->m_protocol = protocol;
    // Binding a higher version than announced is a protocol error, hence the minimum.
    self->m_manager = static_cast<wl_proxy *>(
        wl_registry_bind(registry, name, protocol->manager, std::min(version, protocol->version)));
}

void WaylandClipboard::offerMimeType(void *data, wl_proxy *offer, const char *mimeType)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    // The compositor sends one such event per format, after it has introduced the offer. An offer
    // that is not in the table is ignored.
    const auto found = self->m_offers.find(offer);
    if (found != self->m_offers.end())
        found->append(QString::fromUtf8(mimeType));
}

void WaylandClipboard::deviceDataOffer(void *data, wl_proxy *, wl_proxy *offer)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    // At this point it is open what the offer is for; the selection event that follows decides.
    // The listener has to be set here, because the format events come right after.
    self->m_offers.insert(offer, {});
    wl_proxy_add_listener(offer, reinterpret_cast<void (**)(void)>(const_cast<OfferListener *>(&offerListener)),
                          self);
}

void WaylandClipboard::deviceSelection(void *data, wl_proxy *, wl_proxy *offer)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    // The offer replaced is destroyed, as nothing else will use it. A null offer means an empty
    // clipboard and clears m_selection in the same way. The comparison keeps a repeated event from
    // destroying the offer still in use.
    if (self->m_selection != offer)
        self->dropOffer(std::exchange(self->m_selection, offer));
}

void WaylandClipboard::devicePrimarySelection(void *data, wl_proxy *, wl_proxy *offer)
{
    // The primary selection is not used here, and without this its offers would pile up in
    // m_offers.
    static_cast<WaylandClipboard *>(data)->dropOffer(offer);
}

void WaylandClipboard::deviceFinished(void *data, wl_proxy *)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    qCWarning(lcWaylandClipboard) << "the compositor took the clipboard away";
    // Without a device, write still hands out tickets but offers nothing, and holds and
    // reachesEveryWindow give false.
    self->dropOffer(std::exchange(self->m_selection, nullptr));
    self->forgetSource();
    destroyProxy(std::exchange(self->m_device, nullptr), deviceDestroy);
}

void WaylandClipboard::dropOffer(wl_proxy *offer)
{
    // Removal from the table decides whether the proxy is destroyed, so a second call for the same
    // offer does nothing.
    if (offer && m_offers.remove(offer))
        destroyProxy(offer, offerDestroy);
}

void WaylandClipboard::sourceSend(void *data, wl_proxy *source, const char *mimeType, int32_t fd)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    // The descriptor belongs to the receiver of the event. It must be closed even when the request
    // is not served, or the reading program would wait for an end that does not come.
    if (source != self->m_source) {
        ::close(fd);
        return;
    }
    // An unknown format yields empty data, so the Transfer closes the pipe without writing. The
    // Transfer owns the descriptor and its own copy of the bytes, so a later write does not
    // disturb a paste under way.
    new Transfer(fd, self->m_sourceData.value(QString::fromUtf8(mimeType)), &self->m_context);
}

void WaylandClipboard::sourceCancelled(void *data, wl_proxy *source)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    // Another program has taken the clipboard: the data is released, and from now on snapshot
    // reads the other program's offer.
    if (source == self->m_source)
        self->forgetSource();
    else
        destroyProxy(source, sourceDestroy);
}

void WaylandClipboard::forgetSource()
{
    destroyProxy(std::exchange(m_source, nullptr), sourceDestroy);
    m_sourceData.clear();
    m_sourceContent = {};
}

quint64 WaylandClipboard::write(const ClipboardContent &content)
{
    // The number rises on every call, even when nothing can be offered, so tickets from earlier
    // writes lose their hold in each case.
    forgetSource();
    ++m_writes;
    if (!m_device)
        return m_writes;
    if (content.isEmpty()) {
        // A null source empties the clipboard. m_source stays null, so the ticket returned for an
        // empty content is not reported as held.
        wl_proxy_marshal_flags(m_device, deviceSetSelection, nullptr, wl_proxy_get_version(m_device), 0, nullptr);
        flush();
        return m_writes;
    }
    m_source = wl_proxy_marshal_flags(m_manager, managerCreateSource, m_protocol->source,
                                      wl_proxy_get_version(m_manager), 0, nullptr);
    wl_proxy_add_listener(m_source, reinterpret_cast<void (**)(void)>(const_cast<SourceListener *>(&sourceListener)),
                          this);
    m_sourceContent = content;
    // All formats are offered before the source becomes the selection below; the protocol forbids
    // adding any afterwards.
    for (const auto &[format, bytes] : offeredFormats(content)) {
        m_sourceData.insert(format, bytes);
        wl_proxy_marshal_flags(m_source, sourceOffer, nullptr, wl_proxy_get_version(m_source), 0,
                               format.toUtf8().constData());
    }
    wl_proxy_marshal_flags(m_device, deviceSetSelection, nullptr, wl_proxy_get_version(m_device), 0, m_source);
    // Sends the buffered requests now rather than when the event loop next goes to sleep.
    flush();
    return m_writes;
}

QFuture<ClipboardContent> WaylandClipboard::snapshot() const
{
    // Content this program wrote is answered from memory, under the names it was given and without
    // the added aliases.
    if (m_source)
        return QtFuture::makeReadyValueFuture(m_sourceContent);
    if (!m_selection)
        return QtFuture::makeReadyValueFuture(ClipboardContent{});

    // Every format is asked for at once; each arrives through a pipe of its own.
    struct Reading
    {
        QPromise<ClipboardContent> promise;
        QStringList formats;
        QHash<QString, QByteArray> received;
        qsizetype pending = 0;
        QTimer limit;
        bool done = false;

        void finish()
        {
            // Both the last reading and the time limit end up here, and a promise takes only one
            // result, so the later call returns at once.
            if (std::exchange(done, true))
                return;
            limit.stop();
            ClipboardContent content;
            // Goes through the list rather than the hash, because the owner's order of formats
            // would be lost there. A format that has not arrived in full, or came empty, is left
            // out.
            for (const QString &format : formats) {
                const QByteArray bytes = received.value(format);
                if (!bytes.isEmpty())
                    content.formats.append({format, bytes});
            }
            promise.addResult(content);
            promise.finish();
        }
    };
    auto reading = std::make_shared<Reading>();
    reading->promise.start();
    QFuture<ClipboardContent> future = reading->promise.future();
    for (const QString &format : m_offers.value(m_selection)) {
        // Skips formats with Qt's own prefix, and a name announced twice, which would otherwise be
        // read twice.
        if (format.startsWith(u"application/x-qt-") || reading->formats.contains(format))
            continue;
        int fds[2];
        // A format for which no pipe can be made is passed over and not counted. O_CLOEXEC keeps
        // child processes from inheriting the write end, which would hold the pipe open.
        if (pipe2(fds, O_CLOEXEC) != 0)
            continue;
        // libwayland duplicates the descriptor for sending, so this program's copy of the write
        // end is closed right after. If it stayed open, the read end would not see the end of the
        // data.
        wl_proxy_marshal_flags(m_selection, offerReceive, nullptr, wl_proxy_get_version(m_selection), 0,
                               format.toUtf8().constData(), fds[1]);
        ::close(fds[1]);
        reading->formats.append(format);
        ++reading->pending;
        new Reception(fds[0],
                      [reading, format](QByteArray bytes) {
                          reading->received.insert(format, std::move(bytes));
                          // The count cannot reach 0 before the loop is through, since Receptions
                          // report from the event loop only.
                          if (--reading->pending == 0)
                              reading->finish();
                      },
                      &m_context);
    }
    // The owner cannot begin to write before these requests have left the buffer.
    wl_display_flush(m_display);
    // Nothing was requested, so no Reception would ever finish the promise.
    if (reading->pending == 0) {
        reading->finish();
        return future;
    }
    reading->limit.setSingleShot(true);
    // A weak pointer, because the timer is part of the reading and a shared one would keep it
    // alive through itself. If two of three formats are complete after 1500 ms, the future gets
    // those two; the third may still arrive, but finish then ignores it.
    QObject::connect(&reading->limit, &QTimer::timeout, &reading->limit, [weak = std::weak_ptr(reading)] {
        if (auto r = weak.lock()) {
            qCWarning(lcWaylandClipboard) << "the clipboard's owner did not hand over every format in time";
            r->finish();
        }
    });
    reading->limit.start(readLimitMs);
    return future;
}

} // namespace

std::unique_ptr<Clipboard> createWaylandClipboard()
{
    // Null when there is no compositor to connect to or when it lacks a seat or both data-control
    // protocols.
    return WaylandClipboard::connectToCompositor();
}

} // namespace qelo::platform
