#include "store/BuiltInSummaryTemplates.h"

#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"

#include <QCoreApplication>

namespace qelo::store {

QList<BuiltInSummaryTemplate> builtInSummaryTemplates()
{
    const auto name = [](const char *text) { return QCoreApplication::translate("SummaryTemplate", text); };
    return {
        {name(QT_TRANSLATE_NOOP("SummaryTemplate", "會議記錄")),
         QStringLiteral("根據以下會議逐字稿，撰寫會議記錄。使用 Markdown，包含以下部分：\n"
                        "## 摘要\n三至五句概括會議目的及結果。\n"
                        "## 重點\n以項目符號列出討論重點。\n"
                        "## 決議\n以項目符號列出已達成的決定；沒有則寫「沒有」。\n"
                        "## 待辦事項\n以「- [ ] 事項（負責人，期限）」格式列出；負責人或期限不明時寫「未定」。\n"
                        "只根據逐字稿內容，不要杜撰。")},
        {name(QT_TRANSLATE_NOOP("SummaryTemplate", "簡短重點")),
         QStringLiteral("用不多於五個項目符號，列出以下內容最重要的重點。每點一句。只根據內容，不要杜撰。")},
        {name(QT_TRANSLATE_NOOP("SummaryTemplate", "訪問整理")),
         QStringLiteral("以下是一段訪問的逐字稿。使用 Markdown 整理：\n"
                        "## 受訪者背景\n"
                        "## 主要觀點\n以項目符號列出，每點附一句代表性的原話（引號標示）。\n"
                        "## 值得跟進的問題\n"
                        "只根據逐字稿內容，不要杜撰。")},
    };
}

void seedSummaryTemplates(StoreContext &context)
{
    const auto builtIn = context.builtInTemplateCount();
    if (builtIn && *builtIn > 0)
        return;
    for (const BuiltInSummaryTemplate &entry : builtInSummaryTemplates())
        context.insert(new SummaryTemplate(entry.name, entry.prompt, true));
    if (auto saved = context.save(); !saved)
        qWarning("Could not save the built-in summary templates: %s", qPrintable(saved.error().description));
}

} // namespace qelo::store
