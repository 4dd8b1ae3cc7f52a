/*
 * Gives Qt the application's name, organisation and version, and returns two strings fixed at
 * build time.
 */
#include "app/Application.h"

#include "BuildId.h"

#include <QCoreApplication>

namespace qelo::app {

// Call this before looking up any settings or data path, since Qt builds those paths from these
// names.
void identifyApplication(QCoreApplication &application)
{
    application.setApplicationName(QString::fromLatin1(applicationName));
    application.setOrganizationName(QString::fromLatin1(applicationName));
    application.setApplicationVersion(QStringLiteral(QELO_VERSION));
}

QString buildIdentifier()
{
    return QStringLiteral(QELO_BUILD_ID);
}

QString productWebsite()
{
    return QStringLiteral(QELO_WEBSITE);
}

} // namespace qelo::app
