/*
 * Fetches the clipboard from the X client that owns it and wraps such content for Qt to offer
 * again. `readX11Clipboard` opens a connection and gives it to a `Reader`, which asks for the list
 * of targets first and then converts the useful ones one by one. The conversions share one window
 * and one property, so each must be finished or given up before the next starts. `TargetMimeData`
 * works apart from the connection, on a copy of the content.
 */
#include "platform/X11Selection.h"

#include <QDeadlineTimer>
#include <QMimeData>

#include <climits>
#include <functional>
#include <optional>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qelo::platform {

using namespace Qt::StringLiterals;

namespace {

// How long an owner may take to answer one conversion, or to send the next piece of a long one.
constexpr int answerTimeoutMs = 1000;

const QString utf8Target = u"UTF8_STRING"_s;

// One conversion after another on a connection and window of its own, each waited for up to a deadline.
class Reader
{
public:
    // Takes over the connection, which must not be null: the destructor closes it.
    explicit Reader(Display *display) : m_display(display)
    {
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_incremental = XInternAtom(display, "INCR", False);
        m_property = XInternAtom(display, "QELO_SELECTION", False);
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        // The pieces of a long answer are announced only by property events; without this mask
        // `convert` would time out on them.
        XSelectInput(display, m_window, PropertyChangeMask);
    }
    ~Reader()
    {
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    ClipboardContent read()
    {
        ClipboardContent content;
        content.x11Targets = true;
        // No owner means an empty clipboard, so the result is empty content and not none, which
        // stands for a missing display.
        if (XGetSelectionOwner(m_display, m_clipboard) == None)
            return content;
        const auto list = convert(XInternAtom(m_display, "TARGETS", False));
        if (!list)
            return content;
        QList<Atom> targets;
        // `takeProperty` has packed the atoms at four bytes each, so they are read as `quint32`
        // and not as the wider `Atom`: 20 bytes give 5 atoms. Leftover bytes that fill no whole
        // item are ignored.
        const auto *atoms = reinterpret_cast<const quint32 *>(list->constData());
        for (qsizetype i = 0; i < list->size() / qsizetype(sizeof(quint32)); ++i) {
            const Atom atom = atoms[i];
            if (atom != None && !targets.contains(atom) && !isSelectionProtocolTarget(atomName(atom)))
                targets.append(atom);
        }
        for (const Atom target : std::as_const(targets)) {
            // Each target has its own timeout, so the waits add up: three targets that are never
            // answered cost about three seconds.
            const auto bytes = convert(target);
            if (bytes && !bytes->isEmpty())
                content.formats.append({atomName(target), *bytes});
        }
        return content;
    }

private:
    // The owner's answer for one target; none when it refuses or does not answer in time.
    std::optional<QByteArray> convert(Atom target)
    {
        // Clears what an earlier conversion may have left, so that it is not read as this answer.
        // The target is compared below for the same reason: a late reply to a request already
        // given up is dropped.
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, target, m_property, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        if (!waitFor(&event, [&](const XEvent &e) {
                return e.type == SelectionNotify && e.xselection.requestor == m_window && e.xselection.target == target;
            }))
            return std::nullopt;
        if (event.xselection.property == None)
            return std::nullopt;
        Atom type = None;
        QByteArray bytes = takeProperty(&type);
        if (type != m_incremental)
            return bytes;
        // A long answer comes in pieces, each asked for by deleting the last (done by taking it).
        QByteArray whole;
        // Each piece gets a fresh deadline, so three pieces 0.8 seconds apart still arrive whole,
        // while one missing piece discards everything gathered. Only new values count: our own
        // deletions also raise property events, and reading after one of those would look like the
        // empty piece that ends the transfer.
        for (;;) {
            if (!waitFor(&event, [&](const XEvent &e) {
                    return e.type == PropertyNotify && e.xproperty.window == m_window && e.xproperty.atom == m_property
                           && e.xproperty.state == PropertyNewValue;
                }))
                return std::nullopt;
            const QByteArray piece = takeProperty(nullptr);
            if (piece.isEmpty())
                return whole;
            whole += piece;
        }
    }

    // Waits for the next event that matches, up to the answer timeout; other events are dropped.
    bool waitFor(XEvent *event, const std::function<bool(const XEvent &)> &matches)
    {
        QDeadlineTimer deadline(answerTimeoutMs);
        for (;;) {
            // Xlib may already have moved events from the socket into its own queue, where `poll`
            // cannot see them, so the queue is emptied before waiting.
            while (XPending(m_display) > 0) {
                XNextEvent(m_display, event);
                if (matches(*event))
                    return true;
            }
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return false;
            // The result is not needed: after a wakeup or a timeout the loop looks at the queue
            // and the clock again. An unrelated event after 300 ms leaves about 700 ms for the
            // next wait.
            pollfd wait{ConnectionNumber(m_display), POLLIN, 0};
            poll(&wait, 1, int(left));
        }
    }

    // Reads and deletes the property, as bytes on the wire: 16- and 32-bit items packed at their own size.
    QByteArray takeProperty(Atom *typeOut)
    {
        QByteArray bytes;
        long offset = 0;
        for (;;) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            // Offset and length count 32-bit units whatever the item format. The property is not
            // deleted here, as a further pass may still need the rest of it.
            if (XGetWindowProperty(m_display, m_window, m_property, offset, LONG_MAX / 4, False, AnyPropertyType,
                                   &type, &format, &count, &after, &data)
                != Success)
                break;
            if (typeOut)
                *typeOut = type;
            if (format == 8) {
                bytes.append(reinterpret_cast<const char *>(data), qsizetype(count));
            } else if (format == 16) {
                for (unsigned long i = 0; i < count; ++i) {
                    const auto item = quint16(reinterpret_cast<const short *>(data)[i]);
                    bytes.append(reinterpret_cast<const char *>(&item), sizeof item);
                }
            } else if (format == 32) {
                // Xlib hands 32-bit items over as longs.
                for (unsigned long i = 0; i < count; ++i) {
                    // A long has 8 bytes on 64-bit Linux, so each item is narrowed first: three
                    // items become 12 bytes, not 24.
                    const auto item = quint32(reinterpret_cast<const long *>(data)[i]);
                    bytes.append(reinterpret_cast<const char *>(&item), sizeof item);
                }
            }
            // Turns items into the units of the offset: 4096 items of 8 bits advance it by 1024. A
            // pass that advances by nothing ends the loop, which could otherwise repeat forever.
            const long read = format == 0 ? 0 : long(count) * format / 32;
            if (data)
                XFree(data);
            if (after == 0 || read == 0)
                break;
            offset += read;
        }
        XDeleteProperty(m_display, m_window, m_property);
        XFlush(m_display);
        return bytes;
    }

    QString atomName(Atom atom)
    {
        char *name = XGetAtomName(m_display, atom);
        const QString text = name ? QString::fromLatin1(name) : QString();
        if (name)
            XFree(name);
        return text;
    }

    Display *m_display;
    Window m_window = None;
    Atom m_clipboard = None, m_incremental = None, m_property = None;
};

// The text found under the owner's text targets, as UTF-8.
std::optional<QByteArray> textOf(const ClipboardContent &content)
{
    const QStringList utf8 = {utf8Target, u"text/plain;charset=utf-8"_s};
    // The names are the outer loop, so UTF8_STRING wins even when the owner lists the other one
    // first.
    for (const QString &name : utf8) {
        for (const auto &[format, bytes] : content.formats) {
            if (format == name)
                return bytes;
        }
    }
    // Reached only without a UTF-8 target. Here the owner's order decides, and the bytes are taken
    // as Latin-1: E9 becomes C3 A9.
    for (const auto &[format, bytes] : content.formats) {
        if (format == u"STRING" || format == u"TEXT")
            return QString::fromLatin1(bytes).toUtf8();
    }
    return std::nullopt;
}

class TargetMimeData final : public QMimeData
{
public:
    explicit TargetMimeData(ClipboardContent content) : m_content(std::move(content)), m_text(textOf(m_content)) {}

    QStringList formats() const override
    {
        QStringList names;
        for (const auto &[format, bytes] : m_content.formats)
            names.append(format);
        return names;
    }

    bool hasFormat(const QString &format) const override
    {
        return (format == u"text/plain" && m_text) || formats().contains(format);
    }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        // The owner's own bytes come first, so a real "text/plain" target is returned unchanged
        // and the derived text only fills in for a missing one.
        for (const auto &[name, bytes] : m_content.formats) {
            if (name == format)
                return bytes;
        }
        // Qt asks for its own name of the text when it answers a request for one of the text targets.
        if (format == u"text/plain" && m_text)
            return *m_text;
        return {};
    }

private:
    // Must stay declared before `m_text`, which is computed from it during construction.
    ClipboardContent m_content;
    std::optional<QByteArray> m_text;
};

} // namespace

bool isSelectionProtocolTarget(const QString &target)
{
    // Some of these are commands rather than formats: converting DELETE asks the owner to delete
    // the selected data, so `read` must skip them.
    static const QStringList protocolTargets = {u"TARGETS"_s,          u"TIMESTAMP"_s, u"MULTIPLE"_s,
                                                u"SAVE_TARGETS"_s,     u"DELETE"_s,    u"INSERT_SELECTION"_s,
                                                u"INSERT_PROPERTY"_s};
    return protocolTargets.contains(target);
}

std::optional<ClipboardContent> readX11Clipboard()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    // The temporary reader closes the connection as soon as the content is returned.
    return Reader(display).read();
}

std::unique_ptr<QMimeData> targetMimeDataOf(const ClipboardContent &content)
{
    return std::make_unique<TargetMimeData>(content);
}

} // namespace qelo::platform
