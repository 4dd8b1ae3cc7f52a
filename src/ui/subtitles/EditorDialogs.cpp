#include "ui/subtitles/EditorDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qelo::ui::subtitles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SubtitleEditor", text);
}

} // namespace

std::optional<QString> DesktopEditorDialogs::openSubtitleFile(QWidget *parent, const std::optional<QString> &folder)
{
    const QString path = QFileDialog::getOpenFileName(parent, tr("匯入字幕檔…"), folder.value_or(QString()),
                                                      tr("字幕檔") + QStringLiteral(" (*.srt *.vtt)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> DesktopEditorDialogs::saveSubtitleFile(QWidget *parent, const QString &proposedName,
                                                              const std::optional<QString> &folder,
                                                              qelo::subtitles::SubtitleFormat format)
{
    const QString extension = qelo::subtitles::rawValue(format);
    const QString start = folder ? QDir(*folder).filePath(proposedName) : proposedName;
    const QString path = QFileDialog::getSaveFileName(parent, tr("匯出"), start,
                                                      QStringLiteral("*.%1").arg(extension));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void DesktopEditorDialogs::showError(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, tr("出現問題"), message, QMessageBox::NoButton, parent);
    box.addButton(tr("好"), QMessageBox::AcceptRole);
    box.exec();
}

bool DesktopEditorDialogs::confirmRetranscribe(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, tr("重新轉錄"), tr("重新轉錄會取代目前所有字幕，包括你的修改。"),
                    QMessageBox::NoButton, parent);
    QPushButton *confirm = box.addButton(tr("重新轉錄"), QMessageBox::DestructiveRole);
    box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace qelo::ui::subtitles
