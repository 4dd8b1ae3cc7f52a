#pragma once

#include "platform/DisplayServer.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QMimeData;

namespace qelo::platform {

// Every format of a clipboard's content, copied out so that it can be written back later.
struct ClipboardContent
{
    QList<std::pair<QString, QByteArray>> formats;
    // The formats are the X selection targets another program offered, by their own names, rather than MIME
    // types: written back, the clipboard offers exactly these.
    bool x11Targets = false;

    bool isEmpty() const { return formats.isEmpty(); }
    friend bool operator==(const ClipboardContent &, const ClipboardContent &) = default;
};

// Marks content that clipboard managers should not keep in their history.
inline constexpr auto transientContentFormat = "x-kde-passwordManagerHint";

// The desktop's clipboard. Main thread only. Each desktop road (the X server's selection, the Wayland
// compositor's data control, the desktop portal) is one implementation; createSystemClipboard picks the one that
// reaches the session's windows.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // The content, every format copied out. Reading another program's clipboard waits for that program to answer,
    // so the result may come later; the event loop keeps running meanwhile.
    virtual QFuture<ClipboardContent> snapshot() const = 0;
    // Replaces the content; an empty content clears the clipboard. Answers the number of this write, by
    // which `holds` later tells whether the content is still ours.
    virtual quint64 write(const ClipboardContent &content) = 0;
    // True while the clipboard still holds what write number `ticket` put there: nobody, in this process or
    // another, has written since.
    virtual bool holds(quint64 ticket) const = 0;
    // The display server other programs read this clipboard from; none for a clipboard only this process sees.
    virtual DisplayServer displayServer() const = 0;
    // Whether every window of the session can paste what `write` puts here. On a Wayland session the X server's
    // clipboard reaches X windows only: the compositor shows it to Wayland windows while an X window has focus.
    virtual bool reachesEveryWindow() const = 0;
};

// The content with every format's data copied; formats without data are left out.
ClipboardContent contentOf(const QMimeData &data);
// New mime data holding the content.
std::unique_ptr<QMimeData> mimeDataOf(const ClipboardContent &content);
ClipboardContent plainText(const QString &text);

// The clipboard the session's windows read: on a Wayland session the compositor's own, through a Wayland
// connection of this program, where the compositor lets programs set it without focus; otherwise the
// application's clipboard (QGuiApplication::clipboard()).
std::unique_ptr<Clipboard> createSystemClipboard();
// The application's clipboard (QGuiApplication::clipboard()), whatever the session.
std::unique_ptr<Clipboard> createApplicationClipboard();

// A clipboard in memory: `writeFromElsewhere` stands for another program writing to it.
class FakeClipboard final : public Clipboard
{
public:
    QFuture<ClipboardContent> snapshot() const override { return QtFuture::makeReadyValueFuture(m_content); }
    quint64 write(const ClipboardContent &content) override;
    bool holds(quint64 ticket) const override { return m_ours && ticket == m_writes; }
    DisplayServer displayServer() const override { return m_server; }
    void setDisplayServer(DisplayServer server) { m_server = server; }
    bool reachesEveryWindow() const override { return m_reachesEveryWindow; }
    void setReachesEveryWindow(bool reaches) { m_reachesEveryWindow = reaches; }

    void writeFromElsewhere(const ClipboardContent &content);
    ClipboardContent content() const { return m_content; }
    quint64 writeCount() const { return m_writes; }

private:
    ClipboardContent m_content;
    quint64 m_writes = 0;
    bool m_ours = false;
    DisplayServer m_server = DisplayServer::x11;
    bool m_reachesEveryWindow = true;
};

} // namespace qelo::platform
