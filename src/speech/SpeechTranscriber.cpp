/*
 * Turns recognition errors and spoken languages into the values callers need, and decides whether
 * a recording may go to an engine. Admission checks the model state and the sample count before it
 * scans the audio, so the loudness loop runs only when the cheap checks pass. The functions keep
 * no state between calls.
 */
#include "speech/SpeechTranscriber.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qelo::speech {

QString message(TranscriptionError error)
{
    switch (error) {
    case TranscriptionError::noModel:
        return QCoreApplication::translate("TranscriptionError", "尚未下載語音模型。請在設定的「模型」頁下載。");
    case TranscriptionError::modelLoading:
        return QCoreApplication::translate("TranscriptionError", "語音模型仍在載入，請稍候。");
    case TranscriptionError::tooShort:
        return QCoreApplication::translate("TranscriptionError", "錄音太短。");
    case TranscriptionError::silent:
        return QCoreApplication::translate("TranscriptionError", "沒有收到聲音，請檢查麥克風。");
    }
    return {};
}

std::optional<QString> languageCode(SpokenLanguage language)
{
    switch (language) {
    case SpokenLanguage::autoDetect:
        return std::nullopt;
    case SpokenLanguage::cantonese:
        return QStringLiteral("yue");
    case SpokenLanguage::mandarin:
        return QStringLiteral("zh");
    case SpokenLanguage::english:
        return QStringLiteral("en");
    case SpokenLanguage::japanese:
        return QStringLiteral("ja");
    case SpokenLanguage::korean:
        return QStringLiteral("ko");
    }
    return std::nullopt;
}

bool isSilent(std::span<const float> samples, float threshold)
{
    constexpr size_t window = 1600;
    for (size_t at = 0; at < samples.size(); at += window) {
        // The last window may be shorter: 4000 samples give windows of 1600, 1600 and 800.
        // Dividing by its own count keeps its mean from being diluted.
        const size_t count = std::min(window, samples.size() - at);
        float sum = 0;
        for (size_t i = at; i < at + count; ++i)
            sum += samples[i] * samples[i];
        // One loud window settles it, so a brief word in a long quiet recording is not averaged
        // away.
        if (std::sqrt(sum / float(count)) > threshold)
            return false;
    }
    return true;
}

std::optional<TranscriptionError> admissionError(bool hasModel, bool modelLoading, std::span<const float> samples)
{
    // The loading flag counts only while there is no model.
    if (!hasModel)
        return modelLoading ? TranscriptionError::modelLoading : TranscriptionError::noModel;
    // 4800 samples are 0.3 s at 16 kHz; exactly that many pass.
    if (qsizetype(samples.size()) < shortestTranscribableSamples)
        return TranscriptionError::tooShort;
    if (isSilent(samples, silenceThreshold))
        return TranscriptionError::silent;
    return std::nullopt;
}

} // namespace qelo::speech
