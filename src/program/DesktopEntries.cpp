/*
 * Writes a menu entry and its PNG icon under a data folder, so that desktops can list and start
 * the program. ensureMenuEntry looks for an existing entry and, finding none, passes the user's
 * data folder to installMenuEntry, which builds the text, saves the icon and writes the entry, in
 * that order. There nullopt means success and a string tells what failed; in menuEntryText nullopt
 * is the failure.
 */
#include "program/DesktopEntries.h"

#include "design/BrandMark.h"
#include "platform/LoginItem.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace qelo::program {

MenuEntryFiles::MenuEntryFiles(const QString &dataHome)
    : entry(dataHome + u"/applications/qelo.desktop"_s)
    , icon(dataHome + u"/icons/hicolor/256x256/apps/qelo.png"_s)
{
}

std::optional<QString> menuEntryText(const QStringList &command)
{
    const std::optional<QString> exec = platform::execLine(command);
    if (!exec)
        return std::nullopt;
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=QELO\n"
           "GenericName=Dictation\n"
           "Comment=Dictate into any application, record memos and meetings, transcribe files\n"
           "Exec="_s
           + *exec
           + u"\n"
             "Icon=qelo\n"
             "Terminal=false\n"
             "Categories=AudioVideo;Audio;\n"_s;
}

QImage applicationIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 256 pixels the margin is 16, the tile 224 wide with corners of radius 51.2, and the mark
    // 161.28 wide; its height follows from the design's proportions.
    const double margin = size / 16.0;
    const QRectF tile(margin, margin, size - 2 * margin, size - 2 * margin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(tile, size / 5.0, size / 5.0);
    const double markWidth = tile.width() * 0.72;
    const double markHeight = markWidth * design::QelMarkGeometry::designHeight / design::QelMarkGeometry::designWidth;
    design::paintMark(painter, QRectF(tile.center().x() - markWidth / 2, tile.center().y() - markHeight / 2,
                                      markWidth, markHeight),
                      design::Appearance::light);
    return image;
}

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier file
    // whole.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

std::optional<QString> installMenuEntry(const QString &dataHome, const QStringList &command)
{
    const MenuEntryFiles files(dataHome);
    // Built before anything touches the disk, so a command that cannot be written leaves no files
    // behind.
    const std::optional<QString> text = menuEntryText(command);
    if (!text)
        return u"the command line cannot be written in a menu entry: %1"_s.arg(command.join(u' '));
    if (!QDir().mkpath(QFileInfo(files.icon).path()) || !applicationIcon(256).save(files.icon, "PNG"))
        return u"could not write %1"_s.arg(files.icon);
    if (!writeFile(files.entry, text->toUtf8()))
        return u"could not write %1"_s.arg(files.entry);
    return std::nullopt;
}

std::optional<QString> ensureMenuEntry(const QStringList &command)
{
    // Searches the system's application folders as well as the user's; an entry found there stays
    // as it is, even if it starts another command.
    if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, u"qelo.desktop"_s).isEmpty())
        return std::nullopt;
    return installMenuEntry(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), command);
}

} // namespace qelo::program
