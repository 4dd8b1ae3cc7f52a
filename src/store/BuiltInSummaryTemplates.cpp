/*
 * Supplies the built-in summary templates in the interface language and keeps stored copies in
 * step when that language changes. A stored text is recognised by comparing it with the wording in
 * every language the program carries; a match at some position is replaced by the current wording
 * at the same position. Seeding either inserts the templates or, when some exist, runs this
 * update, and saves at the end.
 */
#include "store/BuiltInSummaryTemplates.h"

#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include <functional>

namespace qelo::store {

namespace {

// Must equal the context written out in the QT_TRANSLATE_NOOP entries below, which need literals;
// otherwise lookups find no translation.
constexpr auto translationContext = "SummaryTemplate";

// The built-in templates as written, in Traditional Chinese: meeting minutes, key points, interview notes.
struct SourceTexts
{
    const char *name;
    const char *prompt;
};
// The position of an entry identifies the template across languages, and its text is the key for
// translation. Once a text here is reworded, stored copies with the old wording no longer match
// and are treated like texts the user changed.
const SourceTexts builtInTexts[] = {
    {QT_TRANSLATE_NOOP("SummaryTemplate", "會議記錄"),
     QT_TRANSLATE_NOOP("SummaryTemplate",
                       "根據以下會議逐字稿，撰寫會議記錄。使用 Markdown，包含以下部分：\n"
                       "## 摘要\n三至五句概括會議目的及結果。\n"
                       "## 重點\n以項目符號列出討論重點。\n"
                       "## 決議\n以項目符號列出已達成的決定；沒有則寫「沒有」。\n"
                       "## 待辦事項\n以「- [ ] 事項（負責人，期限）」格式列出；負責人或期限不明時寫「未定」。\n"
                       "只根據逐字稿內容，不要杜撰。")},
    {QT_TRANSLATE_NOOP("SummaryTemplate", "簡短重點"),
     QT_TRANSLATE_NOOP("SummaryTemplate",
                       "用不多於五個項目符號，列出以下內容最重要的重點。每點一句。只根據內容，不要杜撰。")},
    {QT_TRANSLATE_NOOP("SummaryTemplate", "訪問整理"),
     QT_TRANSLATE_NOOP("SummaryTemplate",
                       "以下是一段訪問的逐字稿。使用 Markdown 整理：\n"
                       "## 受訪者背景\n"
                       "## 主要觀點\n以項目符號列出，每點附一句代表性的原話（引號標示）。\n"
                       "## 值得跟進的問題\n"
                       "只根據逐字稿內容，不要杜撰。")},
};

// The built-in templates as `translate` writes them.
QList<BuiltInSummaryTemplate> builtInTemplatesIn(const std::function<QString(const char *)> &translate)
{
    QList<BuiltInSummaryTemplate> templates;
    for (const SourceTexts &texts : builtInTexts)
        templates.append({translate(texts.name), translate(texts.prompt)});
    return templates;
}

QList<QList<BuiltInSummaryTemplate>> readBuiltInTemplatesInEveryLanguage()
{
    // The source wording comes first, so templates stored without a translation are recognised
    // too.
    QList<QList<BuiltInSummaryTemplate>> languages{builtInTemplatesIn([](const char *text) { return QString::fromUtf8(text); })};
    const QDir translations(QStringLiteral(":/i18n"));
    for (const QString &file : translations.entryList({QStringLiteral("*.qm")}, QDir::Files)) {
        QTranslator translator;
        if (!translator.load(translations.filePath(file)))
            continue;
        languages << builtInTemplatesIn([&translator](const char *text) {
            const QString translated = translator.translate(translationContext, text);
            // Falls back to the source text just as QCoreApplication::translate does, so a text
            // the translation lacks still matches what was stored under that language.
            return translated.isEmpty() ? QString::fromUtf8(text) : translated;
        });
    }
    return languages;
}

// The built-in templates in every language the program has: as written, and in each of its translations.
// The translations are built into the program, so they are read once.
const QList<QList<BuiltInSummaryTemplate>> &builtInTemplatesInEveryLanguage()
{
    static const QList<QList<BuiltInSummaryTemplate>> languages = readBuiltInTemplatesInEveryLanguage();
    return languages;
}

} // namespace

QList<BuiltInSummaryTemplate> builtInSummaryTemplates()
{
    // Translated anew on each call through the installed translators, so these must be in place
    // before templates are seeded or localized.
    return builtInTemplatesIn([](const char *text) { return QCoreApplication::translate(translationContext, text); });
}

void localizeBuiltInTemplates(StoreContext &store)
{
    // If the templates cannot be read, nothing is changed. Changes made below are left for the
    // caller to save.
    const auto templates = store.summaryTemplates();
    if (!templates)
        return;
    const QList<BuiltInSummaryTemplate> current = builtInSummaryTemplates();
    const QList<QList<BuiltInSummaryTemplate>> &languages = builtInTemplatesInEveryLanguage();
    for (SummaryTemplate *summaryTemplate : *templates) {
        if (!summaryTemplate->isBuiltIn())
            continue;
        for (const QList<BuiltInSummaryTemplate> &language : languages) {
            for (qsizetype i = 0; i < language.size(); ++i) {
                // Name and prompt are matched separately: a template the user renamed but whose
                // prompt is untouched keeps its name and gets the translated prompt. A name stored
                // as 會議記錄 matches position 0 of the source wording and becomes the current name at
                // position 0.
                if (summaryTemplate->name() == language[i].name)
                    summaryTemplate->setName(current[i].name);
                if (summaryTemplate->prompt() == language[i].prompt)
                    summaryTemplate->setPrompt(current[i].prompt);
            }
        }
    }
}

QString summaryTemplateDisplayName(const QString &name)
{
    const QList<BuiltInSummaryTemplate> current = builtInSummaryTemplates();
    for (const QList<BuiltInSummaryTemplate> &language : builtInTemplatesInEveryLanguage()) {
        for (qsizetype i = 0; i < language.size(); ++i) {
            // Compares names alone, so a user's own template that bears a built-in name in some
            // language is also shown translated.
            if (name == language[i].name)
                return current[i].name;
        }
    }
    return name;
}

void seedSummaryTemplates(StoreContext &context)
{
    const auto builtIn = context.builtInTemplateCount();
    // The count is the only test: a store whose built-in templates were all deleted gets the full
    // set again, while one with a single template left gets none added.
    if (builtIn && *builtIn > 0) {
        localizeBuiltInTemplates(context);
        // Avoids a write on starts where the language is unchanged and nothing else is pending.
        if (context.hasChanges()) {
            if (auto saved = context.save(); !saved)
                qWarning("Could not save the built-in summary templates: %s", qPrintable(saved.error().description));
        }
        return;
    }
    for (const BuiltInSummaryTemplate &entry : builtInSummaryTemplates())
        context.insert(new SummaryTemplate(entry.name, entry.prompt, true));
    if (auto saved = context.save(); !saved)
        qWarning("Could not save the built-in summary templates: %s", qPrintable(saved.error().description));
}

} // namespace qelo::store
