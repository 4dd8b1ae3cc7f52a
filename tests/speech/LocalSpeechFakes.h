#pragma once

#include "speech/SpeechRecognizer.h"

#include <QList>
#include <QSemaphore>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

// Speech-like audio: bursts of a tone, `burst` seconds long, separated by `pause` seconds of silence, `seconds`
// long in all.
inline QList<float> burstyAudio(double seconds, double burst = 4, double pause = 0.8)
{
    QList<float> samples(qsizetype(seconds * 16000));
    const double period = burst + pause;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 16000;
        const bool voiced = std::fmod(t, period) < burst;
        samples[i] = voiced ? float(0.2 * std::sin(2 * std::numbers::pi * 220 * t)) : 0.0f;
    }
    return samples;
}

// A recognizer that answers from a script, one output per call (the last one repeated), and remembers what it
// was asked. Can be held inside a call until released.
class ScriptedRecognizer : public qelo::speech::SpeechRecognizer
{
public:
    struct Call
    {
        qsizetype samples = 0;
        qelo::speech::DecodeParameters parameters;
    };

    explicit ScriptedRecognizer(QList<qelo::speech::RecognizerOutput> script = {{"text", {}, std::nullopt}})
        : m_script(std::move(script))
    {
    }

    std::expected<qelo::speech::RecognizerOutput, QString> decode(std::span<const float> audio,
                                                                  const qelo::speech::DecodeParameters &parameters,
                                                                  std::stop_token stop) override
    {
        qsizetype index = 0;
        {
            const std::lock_guard lock(m_mutex);
            index = m_calls.size();
            m_calls.append({qsizetype(audio.size()), parameters});
        }
        ++running;
        if (holdCalls) {
            while (!m_release.tryAcquire(1, 10)) {
                if (stop.stop_requested() && stopEndsHold)
                    break;
            }
        }
        --running;
        ++finished;
        if (failure)
            return std::unexpected(*failure);
        return m_script.value(index, m_script.last());
    }

    QList<Call> calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void release(int count = 1) { m_release.release(count); }

    std::atomic<bool> holdCalls = false;
    std::atomic<bool> stopEndsHold = true;
    std::atomic<int> running = 0;
    std::atomic<int> finished = 0;
    std::optional<QString> failure;

private:
    QList<qelo::speech::RecognizerOutput> m_script;
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
    QSemaphore m_release;
};
