#include "RandomWhisperModel.h"

#include <QByteArray>
#include <QFile>
#include <QFloat16>
#include <QProcess>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <optional>
#include <random>

namespace {

class ModelWriter
{
public:
    ModelWriter(QFile &file, bool half, unsigned seed)
        : m_file(file)
        , m_half(half)
        , m_random(seed)
    {
    }

    void i32(qint32 value) { raw(&value, sizeof value); }
    void u32(quint32 value) { raw(&value, sizeof value); }
    void raw(const void *data, qint64 size) { m_ok = m_ok && m_file.write(static_cast<const char *>(data), size) == size; }
    bool ok() const { return m_ok; }

    enum class Fill { random, ones, zeros };

    // A tensor with dimensions in ggml order (fastest-moving first). `weight` tensors follow the model's
    // precision; the rest are always single precision, as whisper.cpp expects.
    using Override = std::function<std::optional<float>(qint64 index)>;

    void tensor(const QString &name, QList<int> dims, bool weight, Fill fill = Fill::random, float scale = 0.05f,
                const Override &override = {})
    {
        const bool half = weight && m_half;
        const QByteArray utf8 = name.toUtf8();
        i32(qint32(dims.size()));
        i32(qint32(utf8.size()));
        i32(half ? 1 : 0);
        qint64 count = 1;
        for (int d : dims) {
            i32(d);
            count *= d;
        }
        raw(utf8.constData(), utf8.size());
        std::uniform_real_distribution<float> uniform(-scale, scale);
        QByteArray data(count * (half ? 2 : 4), Qt::Uninitialized);
        for (qint64 i = 0; i < count; ++i) {
            float value = fill == Fill::ones ? 1.0f : fill == Fill::zeros ? 0.0f : uniform(m_random);
            if (override)
                value = override(i).value_or(value);
            if (half) {
                const qfloat16 h(value);
                std::memcpy(data.data() + i * 2, &h, 2);
            } else {
                std::memcpy(data.data() + i * 4, &value, 4);
            }
        }
        raw(data.constData(), data.size());
    }

    void layerNorm(const QString &prefix, int width)
    {
        tensor(prefix + QStringLiteral(".weight"), {width}, false, Fill::ones);
        tensor(prefix + QStringLiteral(".bias"), {width}, false, Fill::zeros);
    }

    void attention(const QString &prefix, int n)
    {
        tensor(prefix + QStringLiteral(".query.weight"), {n, n}, true);
        tensor(prefix + QStringLiteral(".query.bias"), {n}, false);
        tensor(prefix + QStringLiteral(".key.weight"), {n, n}, true);
        tensor(prefix + QStringLiteral(".value.weight"), {n, n}, true);
        tensor(prefix + QStringLiteral(".value.bias"), {n}, false);
        tensor(prefix + QStringLiteral(".out.weight"), {n, n}, true);
        tensor(prefix + QStringLiteral(".out.bias"), {n}, false);
    }

    void block(const QString &prefix, int n, bool crossAttention)
    {
        layerNorm(prefix + QStringLiteral(".mlp_ln"), n);
        tensor(prefix + QStringLiteral(".mlp.0.weight"), {n, 4 * n}, true);
        tensor(prefix + QStringLiteral(".mlp.0.bias"), {4 * n}, false);
        tensor(prefix + QStringLiteral(".mlp.2.weight"), {4 * n, n}, true);
        tensor(prefix + QStringLiteral(".mlp.2.bias"), {n}, false);
        layerNorm(prefix + QStringLiteral(".attn_ln"), n);
        attention(prefix + QStringLiteral(".attn"), n);
        if (crossAttention) {
            layerNorm(prefix + QStringLiteral(".cross_attn_ln"), n);
            attention(prefix + QStringLiteral(".cross_attn"), n);
        }
    }

    std::mt19937 &random() { return m_random; }

private:
    QFile &m_file;
    bool m_half;
    std::mt19937 m_random;
    bool m_ok = true;
};

constexpr qint64 repeatedWordToken = 1000;
constexpr qint64 endOfTextToken = 50257; // in a multilingual vocabulary

// The ordinary tokens: printable ASCII first, then made-up words that open with a space.
QByteArray tokenText(int id)
{
    if (id < 95)
        return QByteArray(1, char(32 + id));
    return " w" + QByteArray::number(id);
}

} // namespace

bool writeRandomWhisperModel(const QString &path, const WhisperDimensions &d, std::optional<int> textTokens,
                             unsigned seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ModelWriter w(file, d.halfPrecision, seed);
    w.u32(0x67676d6c); // "ggml"
    for (int value : {d.vocabulary, d.audioContext, d.audioState, d.audioHeads, d.audioLayers, d.textContext,
                      d.textState, d.textHeads, d.textLayers, d.mels, d.halfPrecision ? 1 : 0})
        w.i32(value);

    // Mel filter bank: mels × 201 frequency bins.
    constexpr int fftBins = 201;
    w.i32(d.mels);
    w.i32(fftBins);
    std::uniform_real_distribution<float> filter(0.0f, 0.02f);
    for (int i = 0; i < d.mels * fftBins; ++i) {
        const float value = filter(w.random());
        w.raw(&value, sizeof value);
    }

    constexpr int ordinaryTokens = 50257;
    w.i32(ordinaryTokens);
    for (int id = 0; id < ordinaryTokens; ++id) {
        const QByteArray text = tokenText(id);
        w.u32(quint32(text.size()));
        w.raw(text.constData(), text.size());
    }

    using Fill = ModelWriter::Fill;
    w.tensor(QStringLiteral("encoder.positional_embedding"), {d.audioState, d.audioContext}, false);
    w.tensor(QStringLiteral("encoder.conv1.weight"), {3, d.mels, d.audioState}, true);
    w.tensor(QStringLiteral("encoder.conv1.bias"), {1, d.audioState}, false);
    w.tensor(QStringLiteral("encoder.conv2.weight"), {3, d.audioState, d.audioState}, true);
    w.tensor(QStringLiteral("encoder.conv2.bias"), {1, d.audioState}, false);
    w.layerNorm(QStringLiteral("encoder.ln_post"), d.audioState);
    for (int i = 0; i < d.audioLayers; ++i)
        w.block(QStringLiteral("encoder.blocks.%1").arg(i), d.audioState, false);

    // The final layer norm ignores its input (weight 0, bias 1), so the next-token scores are fixed: one
    // word scores highest, the end of text just below it, everything else far lower. Greedy decoding then
    // repeats the word, the repetition check falls back to sampling, and sampling soon ends the text, so
    // decoding always finishes quickly while every layer still runs at full cost.
    // With a text length, the first of the decoder's dimensions tells the position instead: far below the rest
    // before the text's end and far above from it on, and the final layer norm passes that dimension alone, which
    // the end of text weighs and the word does not. The end of text then scores highest from that position on.
    const int state = d.textState;
    // The position whose scores choose the end of text: the three start tokens come first, and the token at each
    // position is chosen from the scores of the one before.
    const std::optional<qint64> endPosition = textTokens ? std::optional(qint64(*textTokens) + 2) : std::nullopt;
    const auto position = [state, endPosition](qint64 index) -> std::optional<float> {
        if (!endPosition || index % state != 0)
            return std::nullopt;
        return index / state >= *endPosition ? 50.0f : -50.0f;
    };
    w.tensor(QStringLiteral("decoder.positional_embedding"), {d.textState, d.textContext}, false, Fill::random, 0.05f,
             position);
    const bool ends = endPosition.has_value();
    const auto steer = [state, ends](qint64 index) -> std::optional<float> {
        const qint64 token = index / state;
        const bool positionDimension = index % state == 0;
        if (token == repeatedWordToken)
            return ends && positionDimension ? 0.0f : 0.2f;
        if (token == endOfTextToken)
            return !ends ? 0.198f : positionDimension ? 0.5f : 0.2f;
        return std::nullopt;
    };
    w.tensor(QStringLiteral("decoder.token_embedding.weight"), {d.textState, d.vocabulary}, true, Fill::random, 0.02f,
             steer);
    w.tensor(QStringLiteral("decoder.ln.weight"), {d.textState}, false, Fill::zeros, 0.05f,
             [ends](qint64 index) { return ends && index == 0 ? std::optional(1.0f) : std::nullopt; });
    w.tensor(QStringLiteral("decoder.ln.bias"), {d.textState}, false, Fill::ones, 0.05f,
             [ends](qint64 index) { return ends && index == 0 ? std::optional(0.0f) : std::nullopt; });
    for (int i = 0; i < d.textLayers; ++i)
        w.block(QStringLiteral("decoder.blocks.%1").arg(i), d.textState, true);
    return w.ok() && file.flush();
}

QList<float> spokenSamples(const QString &text)
{
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), QStringLiteral("-s"), QStringLiteral("150"), text});
    if (!espeak.waitForFinished(60000) || espeak.exitCode() != 0)
        return {};
    const QByteArray wav = espeak.readAllStandardOutput();
    // A canonical 16-bit mono WAV: find the "fmt " and "data" chunks.
    qsizetype at = 12;
    int rate = 0;
    QByteArray pcm;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        qint64 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        if (id == "fmt ")
            rate = int(qFromLittleEndian<quint32>(wav.constData() + at + 12));
        if (id == "data") {
            // espeak-ng writing to a pipe cannot seek back to fill in the size.
            if (size == 0 || size == 0xffffffff || at + 8 + size > wav.size())
                size = wav.size() - at - 8;
            pcm = wav.mid(at + 8, size);
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (rate <= 0 || pcm.isEmpty())
        return {};
    const qsizetype inputCount = pcm.size() / 2;
    const auto input = [&](qsizetype i) { return qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0f; };
    QList<float> samples;
    const double step = double(rate) / 16000.0;
    for (double position = 0; position < double(inputCount - 1); position += step) {
        const auto i = qsizetype(position);
        const float frac = float(position - double(i));
        samples.append(input(i) * (1 - frac) + input(i + 1) * frac);
    }
    return samples;
}
