#pragma once

#include "jobs/TranscriptExporter.h"

#include <QString>

#include <expected>
#include <optional>

class QWidget;

namespace qelo::store {
class Transcript;
}

namespace qelo::ui {

// Asks the user where to save a file.
class SaveLocationChooser
{
public:
    virtual ~SaveLocationChooser() = default;
    // The chosen path, or none when the user cancelled.
    virtual std::optional<QString> chooseSaveLocation(QWidget *parent, const QString &proposedName,
                                                      const std::optional<QString> &startFolder,
                                                      const QString &extension) = 0;
};

// The desktop's save dialog.
class FileDialogSaveLocationChooser final : public SaveLocationChooser
{
public:
    std::optional<QString> chooseSaveLocation(QWidget *parent, const QString &proposedName,
                                              const std::optional<QString> &startFolder,
                                              const QString &extension) override;
};

// Writes the text as UTF-8, replacing the file only once the whole text is written; the error's text
// otherwise.
std::expected<void, QString> writeTextFile(const QString &path, const QString &text);

// "匯出": the transcript in the format, saved where the user chooses: the file written, or none when the user
// cancelled (no error).
std::expected<std::optional<QString>, QString> exportTranscript(const store::Transcript &transcript,
                                              jobs::Format format, int subtitleMaxChars,
                                              bool bilingualSubtitles, SaveLocationChooser &chooser,
                                              QWidget *parent = nullptr);

// "複製": replaces the clipboard's contents with the text (an empty text too).
void copyToClipboard(const QString &text);

} // namespace qelo::ui
