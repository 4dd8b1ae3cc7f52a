#pragma once

#include "platform/DisplayServer.h"

#include <QByteArray>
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

// The desktop's clipboard. Main thread only.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual ClipboardContent snapshot() const = 0;
    // Replaces the content; an empty content clears the clipboard. Answers the number of this write, by
    // which `holds` later tells whether the content is still ours.
    virtual quint64 write(const ClipboardContent &content) = 0;
    // True while the clipboard still holds what write number `ticket` put there: nobody, in this process or
    // another, has written since.
    virtual bool holds(quint64 ticket) const = 0;
    // The display server other programs read this clipboard from; none for a clipboard only this process sees.
    virtual DisplayServer displayServer() const = 0;
};

// The content with every format's data copied; formats without data are left out.
ClipboardContent contentOf(const QMimeData &data);
// New mime data holding the content.
std::unique_ptr<QMimeData> mimeDataOf(const ClipboardContent &content);
ClipboardContent plainText(const QString &text);

// The application's clipboard (QGuiApplication::clipboard()).
std::unique_ptr<Clipboard> createSystemClipboard();

// A clipboard in memory: `writeFromElsewhere` stands for another program writing to it.
class FakeClipboard final : public Clipboard
{
public:
    ClipboardContent snapshot() const override { return m_content; }
    quint64 write(const ClipboardContent &content) override;
    bool holds(quint64 ticket) const override { return m_ours && ticket == m_writes; }
    DisplayServer displayServer() const override { return m_server; }
    void setDisplayServer(DisplayServer server) { m_server = server; }

    void writeFromElsewhere(const ClipboardContent &content);
    ClipboardContent content() const { return m_content; }
    quint64 writeCount() const { return m_writes; }

private:
    ClipboardContent m_content;
    quint64 m_writes = 0;
    bool m_ours = false;
    DisplayServer m_server = DisplayServer::x11;
};

} // namespace qelo::platform
