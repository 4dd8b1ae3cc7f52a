#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace qelo::platform {

// What a file dialog asks the user for.
struct FileDialogRequest
{
    enum class Mode { openOne, openMany, save };
    Mode mode = Mode::openOne;
    QString caption;
    // "Name (*.a *.b)" entries separated by ";;", as QFileDialog takes them.
    QString filter;
    // Where the dialog starts; without it, the folder of the last file chosen, else the home folder.
    std::optional<QString> folder;
    // The file name a save dialog proposes.
    QString proposedName;
};

// The folder a dialog starts in: `preferred` when it exists, else the folder of the last file chosen in this
// run of the program when it still exists, else the home folder.
QString fileDialogFolder(const std::optional<QString> &preferred);
// Records the folder of `path` as the last one used.
void rememberFileDialogChoice(const QString &path);

// Asks for files: the desktop's own chooser where the desktop offers one (through its portal), Qt's dialog
// otherwise, sized so that its columns show whole. Answers the chosen paths, none when cancelled.
QStringList chooseFiles(QWidget *parent, const FileDialogRequest &request);

// Before the application object exists: has Qt use the desktop portal's file chooser where the portal is there
// (Qt falls back to its own dialog when the portal does not answer). A desktop that named its own platform theme
// keeps it.
void preferPortalFileChooser();

} // namespace qelo::platform
