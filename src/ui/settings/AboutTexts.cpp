/*
 * Formats the version line and looks its text up under a fixed translation context.
 */
#include "ui/settings/AboutTexts.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("qelo::ui::settings::SettingsDecisions", text);
}

} // namespace

QString versionLine(const QString &version, const QString &build)
{
    const QString dash = u"\u2013"_s;
    // One arg call fills both places, so a "%2" inside the version is not replaced by the build.
    return tr("版本 %1（%2）").arg(version.isEmpty() ? dash : version, build.isEmpty() ? dash : build);
}

} // namespace qelo::ui::settings
