/*
 * Words the messages about a store in trouble, asks the user a two-way question about it, and
 * restarts the program with a new store. StoreQuestionAlert gives its answer as the result of
 * exec(). restartWithFreshStore leaves a request for the next start, launches that start, and then
 * ends this process.
 */
#include "program/StoreAlerts.h"

#include "app/InterfaceLanguageChoice.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "store/StoreContext.h"

#include <QCoreApplication>
#include <QProcess>

namespace qelo::program {

namespace Theme = design::Theme;
using design::Face;

QString storeDamageText(const QString &copyPath, const QString &storePath)
{
    const QString found = QCoreApplication::translate("StoreAlerts", "QELO 的資料庫已損毀，有些紀錄無法讀取。");
    // An empty copyPath means that no copy was made; the text then names the store itself for the
    // user to back up.
    const QString copied =
        copyPath.isEmpty()
            ? QCoreApplication::translate("StoreAlerts", "資料庫無法複製，請先自行備份「%1」。").arg(storePath)
            : QCoreApplication::translate("StoreAlerts", "損毀時的資料庫已複製到「%1」。").arg(copyPath);
    return found + copied
           + QCoreApplication::translate("StoreAlerts",
                                         "你可以改用新的資料庫：QELO 會重新開啟，損毀的資料庫會改名保留在原來的資料夾。");
}

QString saveFailureText(const store::StoreError &error)
{
    return QCoreApplication::translate("StoreAlerts", "QELO 無法儲存剛才的變更。%1\n尚未儲存的變更會保留，QELO 會再試著儲存。")
        .arg(store::userMessage(error));
}

QString restoredChangesText(qsizetype count)
{
    // The count goes in as a number so that the translation can choose its plural form;
    // translate() takes an int, hence the cast.
    return QCoreApplication::translate("StoreAlerts", "上次結束 QELO 時有 %n 項變更無法儲存，現在已經存入資料庫。", nullptr,
                                       int(count));
}

StoreQuestionAlert::StoreQuestionAlert(const QString &title, const QString &text, const QString &detail,
                                       const QString &refuse, const QString &accept, QWidget *parent)
    : design::AlertDialog(title, parent)
{
    auto *question = new design::RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 14), this);
    question->setText(text);
    question->setWordWrap(true);
    // A path and a file name in the text read better on the widest lines the window has.
    question->setFixedWidth(392);
    question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addContent(question);
    // Without a detail the small label is left out, so it takes no space.
    if (!detail.isEmpty()) {
        auto *small = new design::RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 12), this);
        small->setText(detail);
        small->setWordWrap(true);
        small->setFixedWidth(392);
        small->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addContent(small);
    }
    auto *no = addButton(refuse, design::ButtonKind::secondary);
    auto *yes = addButton(accept, design::ButtonKind::primary);
    // Closing by either button ends exec(): Rejected for the first, Accepted for the second.
    connect(no, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(yes, &QAbstractButton::clicked, this, &QDialog::accept);
    yes->setFocus();
}

bool restartWithFreshStore(const QString &storePath)
{
    // The request is stored before the launch, because the new process may look for it as soon as
    // it runs. If it cannot be stored, nothing is started.
    if (const auto asked = store::StoreContext::askForFreshStore(storePath); !asked) {
        qWarning("%s", qPrintable(asked.error().description));
        return false;
    }
    // The new instance waits for this one to let go of the single-instance lock before it opens anything.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                 {QString::fromLatin1(app::relaunchArgument)})) {
        (void)store::StoreContext::askForFreshStore(storePath, false);
        return false;
    }
    // Asks the event loop to end, so the caller still gets true and runs on until control returns
    // to the loop.
    QCoreApplication::quit();
    return true;
}

} // namespace qelo::program
