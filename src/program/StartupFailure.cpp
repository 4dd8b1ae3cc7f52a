/*
 * Reports a failed start on the error stream and, where a screen exists, in a modal window, and
 * can set an unreadable store aside so that a new one takes its place. offerFreshStore comes first
 * for a store failure; when it answers false, reportStartupFailure is the step that ends the
 * start. The two share a flag: a user who has refused the offer gets no second window about the
 * same failure. The remaining functions build the translated texts for those windows.
 */
#include "program/StartupFailure.h"

#include "design/Theme.h"
#include "program/StoreAlerts.h"
#include "store/StoreContext.h"
#include "ui/transcript/DetailAlerts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace qelo::program {

namespace {

// Platforms that draw nowhere a person could see: a window there would wait for ever.
bool hasScreen()
{
    // The platform name is known once the QGuiApplication exists, so callers need one before they
    // ask.
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

// The user was asked about the store and chose to quit: the failure that follows is not shown again.
bool answeredAboutTheStore = false;

// Has to run before an alert is built, so that its labels are measured and painted with the
// bundled fonts and the current appearance.
void showTheProgramLook()
{
    design::Theme::registerBundledFonts();
    design::Theme::followAppearance();
}

} // namespace

int reportStartupFailure(const QString &errorStreamText, const QString &windowText)
{
    // Written before the window opens, because exec() blocks until the user closes it.
    std::fprintf(stderr, "%s\n", qPrintable(errorStreamText));
    if (hasScreen() && !answeredAboutTheStore) {
        showTheProgramLook();
        ui::ErrorAlert alert(windowText);
        alert.setWindowModality(Qt::ApplicationModal);
        alert.exec();
    }
    return EXIT_FAILURE;
}

QString storeFailureText(const store::StoreError &error)
{
    return QCoreApplication::translate("StartupFailure", "無法開啟 QELO 的資料庫，QELO 無法啟動。\n\n%1")
        .arg(store::userMessage(error));
}

std::optional<FreshStoreOffer> freshStoreOffer(const store::StoreError &error, const QString &storePath)
{
    QString question;
    QString why;
    switch (error.cause) {
    case store::StoreError::Cause::damaged:
        why = QStringLiteral("damaged");
        question = QCoreApplication::translate("StartupFailure",
                                               "QELO 的資料庫已損毀，無法開啟。要把它改名為「%1」保留在「%2」，"
                                               "改用新的空白資料庫嗎？損毀的資料庫不會被刪除。");
        break;
    case store::StoreError::Cause::notAStore:
        why = QStringLiteral("unreadable");
        question = QCoreApplication::translate("StartupFailure",
                                               "QELO 的資料庫位置上的檔案不是 QELO 能讀取的資料庫。要把它改名為「%1」"
                                               "保留在「%2」，改用新的空白資料庫嗎？這個檔案不會被刪除。");
        break;
    default: return std::nullopt;
    }
    // The name is worked out once and carried in the offer, so the path in the question is the one
    // offerFreshStore later moves the store to.
    const QString aside = store::StoreContext::asidePath(storePath, why);
    // Both values go into one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    return FreshStoreOffer{question.arg(QFileInfo(aside).fileName(), QDir::toNativeSeparators(QFileInfo(aside).path())),
                           error.description, aside};
}

bool offerFreshStore(const store::StoreError &error, const QString &storePath)
{
    const std::optional<FreshStoreOffer> offer = freshStoreOffer(error, storePath);
    if (!offer || !hasScreen())
        return false;
    showTheProgramLook();
    StoreQuestionAlert alert(QCoreApplication::translate("StartupFailure", "QELO 的資料庫無法讀取"), offer->question,
                             offer->detail, QCoreApplication::translate("StartupFailure", "結束"),
                             QCoreApplication::translate("StartupFailure", "改用新的資料庫"));
    alert.setWindowModality(Qt::ApplicationModal);
    if (alert.exec() != QDialog::Accepted) {
        answeredAboutTheStore = true;
        return false;
    }
    // A failed move leaves answeredAboutTheStore false, so reportStartupFailure still shows its
    // window.
    if (const auto moved = store::StoreContext::moveAside(storePath, offer->asidePath); !moved) {
        std::fprintf(stderr, "%s\n", qPrintable(moved.error().description));
        return false;
    }
    std::fprintf(stderr, "The QELO database could not be read and was moved to %s\n", qPrintable(offer->asidePath));
    return true;
}

QString instanceUnreachableText()
{
    return QCoreApplication::translate("StartupFailure",
                                       "QELO 已經在執行，但沒有回應。請先結束正在執行的 QELO，再重新開啟。");
}

QString instanceFailureText(const QString &reason)
{
    return QCoreApplication::translate("StartupFailure", "QELO 無法啟動：%1").arg(reason);
}

} // namespace qelo::program
