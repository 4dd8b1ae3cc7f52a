#pragma once

#include <QList>
#include <QString>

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
// cannot be written.
bool writeRandomWhisperModel(const QString &path, const WhisperDimensions &dims, unsigned seed = 1);

// Speech spoken by espeak-ng, as 16 kHz mono samples; empty when espeak-ng is missing.
QList<float> spokenSamples(const QString &text);
