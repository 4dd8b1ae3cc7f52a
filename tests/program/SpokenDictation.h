#pragma once

// What a dictation of the real program should give for a spoken phrase, and the lines a running program writes,
// for the tests that dictate end to end.
#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "speech/TranscriptCleaner.h"
#include "speech/WhisperCppRecognizer.h"
#include "speech/WhisperEngine.h"
#include "text/TextProcessor.h"

#include "RandomWhisperModel.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

namespace spokendictation {

// A running program whose output the test reads line by line, keeping every line for the failure message.
class Reader
{
public:
    explicit Reader(QProcess &process, QProcess::ProcessChannel channel)
        : m_process(process)
        , m_channel(channel)
    {
    }

    void read()
    {
        m_process.setReadChannel(m_channel);
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
            m_lines.append(line);
        }
    }
    bool waitFor(const std::function<bool(const QString &)> &matches, int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            read();
            if (std::ranges::any_of(m_lines, matches))
                return true;
            QTest::qWait(20);
        } while (timer.elapsed() < milliseconds);
        return false;
    }
    QString all() const { return m_lines.join(u'\n'); }
    QStringList lines() const { return m_lines; }

private:
    QProcess &m_process;
    QProcess::ProcessChannel m_channel;
    QStringList m_lines;
};

// What the engine answers for `samples`, the way the program asks it during dictation.
inline std::optional<QString> recognise(qelo::speech::WhisperEngine &engine, const QList<float> &samples)
{
    qelo::speech::TranscriptionOptions options;
    options.language = qelo::app::SpokenLanguage::english;
    options.wordTimestamps = false;
    QFuture<qelo::speech::TranscriptionResult> future = engine.transcribe(samples, options);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 120000) || future.resultCount() == 0)
        return std::nullopt;
    const qelo::speech::TranscriptionResult result = future.result();
    if (!result)
        return std::nullopt;
    return result->text;
}

// The text the program should paste for `phrase` spoken into its microphone: the engine's answer with model
// `model` from `modelFile`, cleaned, through the dictation text pipeline with the settings in `settingsFile`.
// Also answers the cleaned recognition. Both are empty when the tiny model's answer would depend on the silence
// around the phrase, for the test could not know what to expect then.
inline std::pair<QString, QString> expectedDictation(const QString &model, const QString &modelFile,
                                                     const QString &settingsFile, const QString &phrase)
{
    using namespace qelo;
    speech::WhisperEngine engine(std::make_shared<speech::WhisperCppRecognizerFactory>(2));
    engine.loadModel(model, modelFile);
    if (!QTest::qWaitFor([&] { return engine.loadState().kind != speech::LoadState::Kind::loading; }, 60000)
        || engine.loadState().kind != speech::LoadState::Kind::ready)
        return {};
    const QList<float> spoken = spokenSamples(phrase);
    // The microphone hears the phrase with some silence around it, and for as long as the key was held.
    QList<float> padded(16000, 0.0f);
    padded += spoken;
    padded += QList<float>(24000, 0.0f);
    const auto recognised = recognise(engine, spoken);
    const auto recognisedPadded = recognise(engine, padded);
    if (!recognised || recognised != recognisedPadded) {
        qWarning("the tiny model answered \"%s\" for the phrase and \"%s\" for it with silence around",
                 qUtf8Printable(recognised.value_or(QStringLiteral("(failure)"))),
                 qUtf8Printable(recognisedPadded.value_or(QStringLiteral("(failure)"))));
        return {};
    }
    const QString cleaned = speech::cleanTranscription(*recognised);

    QSettings defaults(settingsFile, app::jsonSettingsFormat());
    const app::AppSettings settings(defaults);
    const text::TextSettings textSettings = text::TextSettings::of(settings);
    text::Translator translator;
    const text::TextProcessor processor({[textSettings] { return textSettings; },
                                         [] { return std::shared_ptr<llm::LLMProvider>(); },
                                         [] { return QStringList(); },
                                         [] { return QList<text::Replacement>(); }},
                                        translator);
    return {processor.processDictation(cleaned, QStringLiteral("en"), false).text, cleaned};
}

} // namespace spokendictation
