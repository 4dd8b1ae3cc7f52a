#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace qelo::program {

// Where the program's menu entry and icon live under a user's data folder (~/.local/share).
struct MenuEntryFiles
{
    QString entry; // applications/qelo.desktop
    QString icon;  // icons/hicolor/256x256/apps/qelo.png

    explicit MenuEntryFiles(const QString &dataHome);
};

// The application-menu entry that starts `command`, or none when the command cannot be written in an Exec line.
std::optional<QString> menuEntryText(const QStringList &command);

// The brand mark on a white rounded square, `size` pixels wide: the program's icon in menus and docks.
QImage applicationIcon(int size);

// Writes the menu entry and icon under `dataHome`. Answers what failed, or none.
std::optional<QString> installMenuEntry(const QString &dataHome, const QStringList &command);

// Installs the menu entry for `command` in the user's data folder unless an applications folder already has one:
// the desktop portal accepts the program's application id only with a menu entry of that name. Needs no
// application object. Answers what failed, or none.
std::optional<QString> ensureMenuEntry(const QStringList &command);

} // namespace qelo::program
