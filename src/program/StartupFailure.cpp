#include "program/StartupFailure.h"

#include "design/Theme.h"
#include "ui/transcript/DetailAlerts.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace qelo::program {

namespace {

// Platforms that draw nowhere a person could see: a window there would wait for ever.
bool hasScreen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

} // namespace

int reportStartupFailure(const QString &errorStreamText, const QString &windowText)
{
    std::fprintf(stderr, "%s\n", qPrintable(errorStreamText));
    if (hasScreen()) {
        design::Theme::registerBundledFonts();
        design::Theme::followAppearance();
        ui::ErrorAlert alert(windowText);
        alert.setWindowModality(Qt::ApplicationModal);
        alert.exec();
    }
    return EXIT_FAILURE;
}

QString storeFailureText(const QString &description)
{
    return QCoreApplication::translate("StartupFailure", "無法開啟 QELO 的資料庫，QELO 無法啟動。\n\n%1").arg(description);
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
