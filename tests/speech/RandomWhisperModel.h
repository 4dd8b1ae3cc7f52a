#pragma once

#include <QList>
#include <QString>

#include <optional>

// The dimensions of a Whisper model; the defaults make a tiny multilingual one that loads in a blink.
struct WhisperDimensions
{
    int vocabulary = 51865;
    int audioContext = 1500;
    int audioState = 64;
    int audioHeads = 2;
    int audioLayers = 1;
    int textContext = 448;
    int textState = 64;
    int textHeads = 2;
    int textLayers = 1;
    int mels = 80;
    bool halfPrecision = false;

    static WhisperDimensions base()
    {
        return {51865, 1500, 512, 8, 6, 448, 512, 8, 6, 80, true};
    }
    static WhisperDimensions tiny()
    {
        return {51865, 1500, 384, 6, 4, 448, 384, 6, 4, 80, true};
    }
};

// Writes a Whisper model with random weights in whisper.cpp's ggml file format. Returns false when the file
// cannot be written. Its decoder says one made-up word over and over. Without `textTokens` greedy decoding repeats
// it up to whisper.cpp's limit of tokens for a window (about 220), which fails the repetition check, and sampling at
// the raised temperature then ends the text. With `textTokens`, it ends the text after that many tokens (the first
// timestamp and the words) as a real model ends after the words of a short dictation, in a window that opens with
// the start, language and task tokens and no prompt; the text passes every check at the first temperature.
bool writeRandomWhisperModel(const QString &path, const WhisperDimensions &dims,
                             std::optional<int> textTokens = std::nullopt, unsigned seed = 1);

// Speech spoken by espeak-ng, as 16 kHz mono samples; empty when espeak-ng is missing.
QList<float> spokenSamples(const QString &text);
