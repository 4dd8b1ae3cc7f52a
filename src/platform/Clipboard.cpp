#include "platform/Clipboard.h"

#include "platform/WaylandClipboard.h"
#include "platform/X11Selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace qelo::platform {

using namespace Qt::StringLiterals;

namespace {

// Formats Qt makes up when it reads another program's clipboard (the real formats behind them are copied), and
// the X selection protocol's own targets, which every owner answers itself and which hold no data.
bool isCopiedFormat(const QString &format)
{
    return format != u"application/x-qt-image" && !format.startsWith(u"application/x-qt-windows-mime") &&
           !isSelectionProtocolTarget(format);
}

class SystemClipboard final : public Clipboard
{
public:
    SystemClipboard()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        QObject::connect(clipboard, &QClipboard::dataChanged, &m_context, [this] { ++m_changes; });
    }

    QFuture<ClipboardContent> snapshot() const override
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Another program's X clipboard is read target by target: Qt's reading merges the text targets into its
        // own name for text, and offered back, that would add the Latin-1 ones the owner never had.
        if (QGuiApplication::platformName() == u"xcb" && !clipboard->ownsClipboard()) {
            if (auto content = readX11Clipboard())
                return QtFuture::makeReadyValueFuture(*content);
        }
        const QMimeData *data = clipboard->mimeData();
        return QtFuture::makeReadyValueFuture(data ? contentOf(*data) : ClipboardContent{});
    }

    quint64 write(const ClipboardContent &content) override
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (content.isEmpty()) {
            clipboard->clear();
            m_written = nullptr;
        } else {
            QMimeData *data = (content.x11Targets ? targetMimeDataOf(content) : mimeDataOf(content)).release();
            m_written = data;
            clipboard->setMimeData(data); // the clipboard owns it from here
        }
        m_changesAtWrite = m_changes;
        return ++m_writes;
    }

    bool holds(quint64 ticket) const override
    {
        if (ticket != m_writes || m_changes != m_changesAtWrite || !m_written)
            return false;
        const QClipboard *clipboard = QGuiApplication::clipboard();
        // Another program that takes the clipboard takes its ownership; a write of this process replaces
        // the data object.
        return clipboard->ownsClipboard() && clipboard->mimeData() == m_written;
    }

    DisplayServer displayServer() const override { return clipboardDisplayServer(); }
    bool reachesEveryWindow() const override
    {
        return !(QGuiApplication::platformName() == u"xcb" && sessionDisplayServer() == DisplayServer::wayland);
    }

private:
    QObject m_context;
    QPointer<const QMimeData> m_written;
    quint64 m_writes = 0;
    quint64 m_changes = 0;
    quint64 m_changesAtWrite = 0;
};

} // namespace

ClipboardContent contentOf(const QMimeData &data)
{
    ClipboardContent content;
    for (const QString &format : data.formats()) {
        if (!isCopiedFormat(format))
            continue;
        const QByteArray bytes = data.data(format);
        if (!bytes.isEmpty())
            content.formats.append({format, bytes});
    }
    return content;
}

std::unique_ptr<QMimeData> mimeDataOf(const ClipboardContent &content)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto &[format, bytes] : content.formats)
        data->setData(format, bytes);
    return data;
}

ClipboardContent plainText(const QString &text)
{
    return {{{QStringLiteral("text/plain"), text.toUtf8()}}};
}

std::unique_ptr<Clipboard> createSystemClipboard()
{
    if (sessionDisplayServer() == DisplayServer::wayland) {
        if (auto wayland = createWaylandClipboard())
            return wayland;
    }
    return createApplicationClipboard();
}

std::unique_ptr<Clipboard> createApplicationClipboard()
{
    return std::make_unique<SystemClipboard>();
}

quint64 FakeClipboard::write(const ClipboardContent &content)
{
    m_content = content;
    m_ours = true;
    return ++m_writes;
}

void FakeClipboard::writeFromElsewhere(const ClipboardContent &content)
{
    m_content = content;
    m_ours = false;
    ++m_writes;
}

} // namespace qelo::platform
