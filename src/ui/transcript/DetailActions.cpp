/*
 * Carries out the copy and export actions. An export builds the text, asks a chooser for the path
 * and writes the file, in that order. The chooser is an interface passed in by the caller, so the
 * export itself does not depend on a real dialog.
 */
#include "ui/transcript/DetailActions.h"

#include "platform/FileDialogs.h"
#include "store/Transcript.h"
#include "ui/transcript/ActionBarChoices.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QSaveFile>

namespace qelo::ui {

namespace Exporter = jobs;

std::optional<QString> FileDialogSaveLocationChooser::chooseSaveLocation(QWidget *parent, const QString &proposedName,
                                                                         const std::optional<QString> &startFolder,
                                                                         const QString &extension)
{
    const QStringList chosen = platform::chooseFiles(parent, {.mode = platform::FileDialogRequest::Mode::save,
                                                               .caption = {},
                                                               .filter = QStringLiteral("*.") + extension,
                                                               .folder = startFolder,
                                                               .proposedName = proposedName});
    if (chosen.isEmpty())
        return std::nullopt;
    // Save mode needs one path, so just the first entry is used.
    return chosen.first();
}

std::expected<void, QString> writeTextFile(const QString &path, const QString &text)
{
    // QSaveFile writes to a temporary file and puts it in place on commit. Leaving early discards
    // it, and an existing file keeps its contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    const QByteArray bytes = text.toUtf8();
    // The count is compared in UTF-8 bytes, which differs from the QString length for non-ASCII
    // text. A short write skips the commit.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(file.errorString());
    return {};
}

std::expected<std::optional<QString>, QString> exportTranscript(const store::Transcript &transcript, Exporter::Format format,
                                              int subtitleMaxChars, bool bilingualSubtitles,
                                              SaveLocationChooser &chooser, QWidget *parent)
{
    // Built before the chooser is asked, so the file holds the transcript as it was when the
    // export began.
    const QString text = Exporter::exportText(transcript, format, subtitleMaxChars,
                                              exportsBilingual(transcript, bilingualSubtitles), 6.0);
    const auto path = chooser.chooseSaveLocation(parent, exportFileName(transcript, format),
                                                 exportStartFolder(transcript), Exporter::fileExtension(format));
    // Cancelling is a success holding an empty path, which callers must tell apart from the error
    // case.
    if (!path)
        return std::nullopt;
    if (auto written = writeTextFile(*path, text); !written)
        return std::unexpected(written.error());
    return *path;
}

void copyToClipboard(const QString &text)
{
    QApplication::clipboard()->setText(text);
}

} // namespace qelo::ui
