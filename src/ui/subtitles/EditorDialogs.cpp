/*
 * Puts the editor's modal questions to the user through the desktop's file dialogs and alert
 * boxes. Both file methods fill in a request for platform::chooseFiles and reduce the list it
 * returns to a single path, with nullopt standing for an empty list. Nothing is remembered between
 * calls: the parent, folder and proposed name come in with each one.
 */
#include "ui/subtitles/EditorDialogs.h"

#include "design/AlertDialog.h"
#include "platform/FileDialogs.h"
#include "ui/transcript/DetailAlerts.h"

#include <QCoreApplication>
#include <QDir>

namespace qelo::ui::subtitles {

namespace {

// DesktopEditorDialogs is not a QObject and has no tr() of its own, so the "SubtitleEditor"
// context is named here.
QString tr(const char *text)
{
    return QCoreApplication::translate("SubtitleEditor", text);
}

} // namespace

std::optional<QString> DesktopEditorDialogs::openSubtitleFile(QWidget *parent, const std::optional<QString> &folder)
{
    const QStringList chosen = platform::chooseFiles(parent, {.mode = platform::FileDialogRequest::Mode::openOne,
                                                               .caption = tr("匯入字幕檔…"),
                                                               .filter = tr("字幕檔") + QStringLiteral(" (*.srt *.vtt)"),
                                                               .folder = folder,
                                                               .proposedName = {}});
    // This check also keeps first() from being called on an empty list.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

std::optional<QString> DesktopEditorDialogs::saveSubtitleFile(QWidget *parent, const QString &proposedName,
                                                              const std::optional<QString> &folder,
                                                              qelo::subtitles::SubtitleFormat format)
{
    // The format's raw value serves as the file extension: a raw value of "srt" would give the
    // filter "*.srt".
    const QString extension = qelo::subtitles::rawValue(format);
    const QStringList chosen = platform::chooseFiles(parent, {.mode = platform::FileDialogRequest::Mode::save,
                                                               .caption = tr("匯出"),
                                                               .filter = QStringLiteral("*.%1").arg(extension),
                                                               .folder = folder,
                                                               .proposedName = proposedName});
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

void DesktopEditorDialogs::showError(QWidget *parent, const QString &message)
{
    ErrorAlert alert(message, parent);
    alert.exec();
}

bool DesktopEditorDialogs::confirmRetranscribe(QWidget *parent)
{
    return design::confirmDestructive(parent, tr("重新轉錄"), tr("重新轉錄會取代目前所有字幕，包括你的修改。"),
                                      tr("重新轉錄"));
}

} // namespace qelo::ui::subtitles
