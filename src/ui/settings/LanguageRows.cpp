/*
 * Picks the texts and the enabled state of rows that depend on whether a language model is
 * present.
 */
#include "ui/settings/LanguageRows.h"

#include <QCoreApplication>

namespace qelo::ui::settings {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("qelo::ui::settings::SettingsDecisions", text);
}

} // namespace

PolishRow polishRow(bool hasLanguageModel)
{
    if (hasLanguageModel)
        return {tr("刪去口頭禪，修正錯字。"), true};
    return {tr("需要先下載語言模型。"), false};
}

std::optional<QString> cantoneseWarning(bool hasLanguageModel, app::CantoneseStyle style)
{
    // Without a model only the written style warns; nullopt means there is nothing to show.
    if (!hasLanguageModel && style == app::CantoneseStyle::written)
        return tr("書面語需要先下載語言模型。");
    return std::nullopt;
}

} // namespace qelo::ui::settings
