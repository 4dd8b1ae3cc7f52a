#include "platform/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QTimer>
#include <QTreeView>

namespace qelo::platform {

namespace {

QString &lastChosenFolder()
{
    static QString folder;
    return folder;
}

// Wide enough for the detail view's name, size, kind and date columns.
constexpr QSize qtDialogSize(900, 560);

} // namespace

QString fileDialogFolder(const std::optional<QString> &preferred)
{
    for (const QString &candidate : {preferred.value_or(QString()), lastChosenFolder()}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    }
    return QDir::homePath();
}

void rememberFileDialogChoice(const QString &path)
{
    if (!path.isEmpty())
        lastChosenFolder() = QFileInfo(path).absolutePath();
}

QStringList chooseFiles(QWidget *parent, const FileDialogRequest &request)
{
    const QString folder = fileDialogFolder(request.folder);
    QFileDialog dialog(parent, request.caption, folder, request.filter);
    switch (request.mode) {
    case FileDialogRequest::Mode::openOne: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case FileDialogRequest::Mode::openMany: dialog.setFileMode(QFileDialog::ExistingFiles); break;
    case FileDialogRequest::Mode::save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.proposedName.isEmpty())
            dialog.selectFile(QDir(folder).filePath(request.proposedName));
        break;
    }
    // An open dialog's filter holds every suffix in both cases: its name says enough.
    dialog.setOption(QFileDialog::HideNameFilterDetails, request.mode != FileDialogRequest::Mode::save);
    // A native (portal) chooser sizes itself; this only reaches Qt's own dialog, whose columns are then fitted
    // to what they show (the date column is otherwise too narrow for a date written in full).
    dialog.resize(dialog.sizeHint().expandedTo(qtDialogSize));
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (auto *view = dialog.findChild<QTreeView *>()) {
            QHeaderView *header = view->header();
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
        }
    });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        rememberFileDialogChoice(chosen.first());
    return chosen;
}

void preferPortalFileChooser()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"))
        return;
    // The portal answers on the session bus; without one there is nothing to ask.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") && (runtime.isEmpty() || !QFileInfo::exists(runtime + u"/bus")))
        return;
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platformthemes/libqxdgdesktopportal.so";
    if (QFileInfo::exists(plugin))
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

} // namespace qelo::platform
