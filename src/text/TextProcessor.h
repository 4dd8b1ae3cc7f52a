#pragma once

#include "llm/LLMProvider.h"
#include "llm/SettingsValues.h"
#include "store/TranscriptSegment.h"
#include "text/ChineseScript.h"
#include "text/Translator.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace qelo::app {
class AppSettings;
}

namespace qelo::text {

// The settings the pipeline reads, as plain values taken from the settings object on the main thread.
struct TextSettings
{
    static TextSettings of(const app::AppSettings &settings);

    llm::SpokenLanguage spokenLanguage = llm::SpokenLanguage::autoDetect;
    llm::CantoneseStyle cantoneseStyle = llm::CantoneseStyle::colloquial;
    llm::ChineseScript chineseScript = llm::ChineseScript::followSystem;
    bool polishEnabled = false;
    bool autoPunctuation = true;
    bool spokenPunctuation = true;
    bool translateEnabled = false;
    llm::TranslationTarget translationTarget = llm::TranslationTarget::english;
};

// One find-and-replace rule as the Vocabulary page stores it.
struct Replacement
{
    QString find;
    QString replace;
    bool caseSensitive = false;
    bool enabled = true;
};

struct DictationResult
{
    QString text;
    std::optional<QString> translation;

    friend bool operator==(const DictationResult &, const DictationResult &) = default;
};

// Turns recognised text into the finished text: clean-up, spoken punctuation, model polish or Cantonese
// rewrite, script conversion, replacement rules and translation. Every entry point blocks while it waits for
// the language model and is meant for a worker thread; none of them fails — a model or translator failure
// leaves the text as it was or the translation absent. Settings, terms and rules are read afresh through the
// sources at every call.
class TextProcessor
{
public:
    struct Sources
    {
        std::function<TextSettings()> settings;
        std::function<std::shared_ptr<llm::LLMProvider>()> activeProvider;
        std::function<QStringList()> vocabularyTerms;
        std::function<QList<Replacement>()> replacementRules;
    };

    TextProcessor(Sources sources, Translator &translator);

    DictationResult processDictation(const QString &text, const std::optional<QString> &language,
                                     bool modelPunctuates = false, std::stop_token stop = {}) const;

    // Finishes a file's timed segments; `progress` hears the stage texts ("改寫為書面語", "翻譯中").
    QList<store::TranscriptSegment> processSegments(QList<store::TranscriptSegment> segments,
                                                    const std::optional<QString> &language, bool translate,
                                                    const std::function<void(const QString &)> &progress = {},
                                                    std::stop_token stop = {}) const;

    // Subtitle lines into `target`: the translator first, else the model in numbered batches of 20 with
    // single-line retries. `progress` hears fractions 0…1; a stop request returns what was filled so far.
    Translations translateLines(const QStringList &lines, const std::optional<QString> &source,
                                llm::TranslationTarget target, const std::function<void(double)> &progress = {},
                                std::stop_token stop = {}) const;

    // Texts into the target of the settings: the translator first, else the model one text at a time.
    Translations translateTexts(const QStringList &texts, const std::optional<QString> &source,
                                std::stop_token stop = {}) const;

    bool isCantonese(const QString &text, const std::optional<QString> &language) const;
    QStringList vocabularyTerms() const;
    static QString polishPrompt(bool rewrite, bool polish, bool addPunctuation, const QStringList &terms);
    QString finishText(const QString &text, std::optional<ScriptKind> kind = std::nullopt) const;
    QString applyReplacementRules(const QString &text) const;

    QStringList rewriteSegmentsToWritten(const QStringList &texts, llm::LLMProvider &provider,
                                         std::stop_token stop = {}) const;
    static QString subtitleRewritePrompt(const QStringList &terms);

private:
    TextSettings settings() const;
    std::shared_ptr<llm::LLMProvider> activeProvider() const;
    QString translationInstructions(llm::TranslationTarget target) const;

    Sources m_sources;
    Translator &m_translator;
};

// Maps a numbered reply ("1. 甲", "2、乙", "3．丙") onto `count` slots; slots no line names stay empty.
QStringList parseNumberedLines(const QString &reply, int count);

// The lines numbered from 1 ("1. text"), one per line.
QString numberedPrompt(const QStringList &texts);

} // namespace qelo::text
