#include "app/Application.h"

#include <QCoreApplication>

namespace qelo::app {

void identifyApplication(QCoreApplication &application)
{
    application.setApplicationName(QString::fromLatin1(applicationName));
    application.setOrganizationName(QString::fromLatin1(applicationName));
    application.setApplicationVersion(QStringLiteral(QELO_VERSION));
}

} // namespace qelo::app
