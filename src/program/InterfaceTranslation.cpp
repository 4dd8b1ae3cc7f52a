#include "program/InterfaceTranslation.h"

#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

namespace qelo::program {

InterfaceTranslation::InterfaceTranslation()
{
    QSettings &settings = app::standardSettings();
    app::adoptFormerInterfaceLanguageKey(settings);
    app::setRunningLocalization(app::preferredLocalization(app::interfaceLanguageOverride(settings)));
    QLocale::setDefault(app::interfaceLocale(app::runningLocalization(), QLocale::system()));
    if (app::runningLocalization() == QLatin1StringView("en")) {
        if (m_program.load(QStringLiteral(":/i18n/qelo_en.qm")))
            QCoreApplication::installTranslator(&m_program);
        return;
    }
    // Traditional Chinese, as Taiwan writes Qt's texts; Hong Kong has no translation of its own.
    if (m_qt.load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_qt);
    // Texts Qt has reworded since its catalogue was translated ("&Look in:" where it has "Look in:").
    if (m_qtAdditions.load(QStringLiteral(":/i18n/qtbase_additions_zh_TW.qm")))
        QCoreApplication::installTranslator(&m_qtAdditions);
}

InterfaceTranslation::~InterfaceTranslation()
{
    QCoreApplication::removeTranslator(&m_program);
    QCoreApplication::removeTranslator(&m_qt);
    QCoreApplication::removeTranslator(&m_qtAdditions);
}

} // namespace qelo::program
