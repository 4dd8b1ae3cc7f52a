/*
 * Synthesizes short feedback sounds from formulas and plays them, or plays a sound file of the
 * desktop theme instead. A clip goes from its style's generator through render, normalizeSamples
 * and wavData into a file in the player's temporary folder, from which a QSoundEffect loads it.
 * The effect is cached under its soundKey, so later plays of that key skip the whole path. Error
 * sounds are computed from the finished stop sound. Theme sounds bypass the cache and use a media
 * player that deletes itself.
 */
#include "audio/SoundPlayer.h"

#include <QAudioOutput>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelo::audio {

using app::SoundStyle;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// A linear rise over `attack` seconds, then an exponential decay with time constant `decay` seconds.
double envelope(double x, double attack, double decay)
{
    // The two branches meet at 1 when x equals attack, so the curve has no jump there.
    return x < attack ? x / attack : std::exp(-(x - attack) / decay);
}

// Lengths in samples at 44100 Hz: 7056 is 0.16 s, 18522 is 0.42 s and 2205 is 0.05 s.
int clipLength(SoundStyle style)
{
    switch (style) {
    case SoundStyle::blip:
        return 7056;
    case SoundStyle::analog:
        return 8820;
    case SoundStyle::wood:
        return 9702;
    case SoundStyle::glass:
        return 18522;
    case SoundStyle::chip:
        return 5292;
    case SoundStyle::soft:
        return 2205;
    case SoundStyle::system:
    case SoundStyle::off:
        return 0;
    }
    return 0;
}

// Calls `sample` once for each output sample, in order, with the time in seconds. The order
// matters: the functions passed by analog and soft carry state from one call to the next.
template<typename Sample>
std::vector<float> render(SoundStyle style, Sample sample)
{
    std::vector<float> clip(size_t(clipLength(style)));
    for (size_t i = 0; i < clip.size(); ++i)
        clip[i] = float(sample(double(i) / kFeedbackSampleRate));
    return clip;
}

// Two tones, the second entering at 0.05 s while the first still decays. The falling form swaps
// the frequencies and keeps the timing. A tone's decay constant is 0.35 of its length, so 0.0175 s
// and 0.0385 s.
std::vector<float> blip(bool rising)
{
    struct Partial
    {
        double frequency, onset, length;
    };
    const Partial low{1318.5, 0, 0.05}, high{1975.5, 0.05, 0.11};
    const Partial first = rising ? low : Partial{1975.5, 0, 0.05};
    const Partial second = rising ? high : Partial{1318.5, 0.05, 0.11};
    return render(SoundStyle::blip, [&](double t) {
        double value = 0;
        for (const Partial &p : {first, second}) {
            // Before the onset u is negative, and envelope would return a large negative factor:
            // -0.05 / 0.003, about -17, for the second tone at t = 0.
            if (t < p.onset)
                continue;
            const double u = t - p.onset;
            value += std::sin(kTwoPi * p.frequency * u) * envelope(u, 0.003, 0.35 * p.length)
                     * (1 + 0.15 * std::sin(2 * kTwoPi * p.frequency * u));
        }
        return value;
    });
}

// Sums 14 harmonics of 220 Hz, each at 1/k strength, into a near-sawtooth and runs it through a
// one-pole low-pass filter whose cutoff moves during the first 0.15 s.
std::vector<float> analog(bool opening)
{
    // The filter's memory, kept outside the lambda because each output depends on the one before
    // it.
    double y = 0;
    return render(SoundStyle::analog, [&](double t) {
        double x = 0;
        for (int k = 1; k <= 14; ++k)
            x += std::sin(kTwoPi * 220 * k * t) / k;
        const double s = std::min(t / 0.15, 1.0);
        // Opening sweeps the cutoff from 400 up to 3200 Hz, closing from 3200 down to 400 Hz; s
        // stays at 1 after 0.15 s.
        const double cutoff = opening ? 400 + 2800 * s : 3200 - 2800 * s;
        const double d = std::exp(-kTwoPi * cutoff / kFeedbackSampleRate);
        y += (1 - d) * (x - y);
        return y * envelope(t, 0.004, 0.09);
    });
}

// The overtone at 3.93 times the fundamental dies out in about a third of the time, so only the
// attack sounds hard.
std::vector<float> wood(double fundamental)
{
    const double omega = kTwoPi * fundamental;
    return render(SoundStyle::wood, [&](double t) {
        return std::sin(omega * t) * envelope(t, 0.002, 0.07)
               + 0.35 * std::sin(3.93 * omega * t) * envelope(t, 0.001, 0.022);
    });
}

// Frequency modulation: the modulator runs at 3.5 times the carrier and its depth of 2.2 fades
// with a 0.06 s time constant, so a bright onset settles into a plain sine.
std::vector<float> glass(double carrier)
{
    const double omega = kTwoPi * carrier;
    return render(SoundStyle::glass, [&](double t) {
        return std::sin(omega * t + 2.2 * std::exp(-t / 0.06) * std::sin(3.5 * omega * t))
               * envelope(t, 0.003, 0.18);
    });
}

std::vector<float> chip(bool rising)
{
    const double up[] = {1046.5, 1318.5, 1568};
    const double down[] = {1568, 1318.5, 1046.5};
    const double *notes = rising ? up : down;
    return render(SoundStyle::chip, [&](double t) {
        // Notes last 0.038 s, but the clip runs to 0.12 s, past 3 * 0.038 = 0.114. The limit of 2
        // lets the last note ring on and keeps the index inside the array.
        const int k = std::min(int(std::floor(t / 0.038)), 2);
        // Time restarts with each note, which gives each its own attack.
        const double u = t - 0.038 * k;
        return envelope(u, 0.001, 0.05) * (std::sin(kTwoPi * notes[k] * u) >= 0 ? 0.55 : -0.55);
    });
}

std::vector<float> soft(double tone)
{
    // The fixed seed makes the noise, and with it the clip, the same every time. The update relies
    // on unsigned wrap-around.
    uint32_t state = 2654435769u;
    return render(SoundStyle::soft, [&](double t) {
        state = state * 1664525u + 1013904223u;
        const double r = state / 4294967295.0 * 2 - 1;
        return std::sin(kTwoPi * tone * t) * envelope(t, 0.001, 0.008) + 0.15 * r * envelope(t, 0.0005, 0.003);
    });
}

// Only tells start from the rest: synthesize builds error sounds from the stop clip and never asks
// for them here.
std::vector<float> rawClip(SoundStyle style, bool isStart)
{
    switch (style) {
    case SoundStyle::blip:
        return blip(isStart);
    case SoundStyle::analog:
        return analog(isStart);
    case SoundStyle::wood:
        return wood(isStart ? 784 : 587);
    case SoundStyle::glass:
        return glass(isStart ? 1568 : 1046.5);
    case SoundStyle::chip:
        return chip(isStart);
    case SoundStyle::soft:
        return soft(isStart ? 2200 : 1600);
    case SoundStyle::system:
    case SoundStyle::off:
        return {};
    }
    return {};
}

// The stop sound a fourth lower and slower, after a short pause, at most 0.32 s long.
std::vector<float> errorFromStop(const std::vector<float> &stop)
{
    constexpr size_t pause = 2205;
    constexpr size_t longest = 14112;
    const size_t n = stop.size();
    if (n == 0)
        return {};
    // Reading at 0.75 speed makes the clip 4/3 as long and lowers its pitch to 3/4, a fourth. A
    // 2205-sample stop clip becomes 2940 samples, 5145 with the pause.
    const size_t stretched = n * 4 / 3;
    std::vector<float> clip(pause, 0.0f);
    clip.reserve(pause + stretched);
    for (size_t i = 0; i < stretched; ++i) {
        // Linear interpolation between neighbours: i = 5 gives p = 3.75, so j = 3 and w = 0.75, a
        // quarter of stop[3] plus three quarters of stop[4]. Where there is no right neighbour,
        // silence is written.
        const double p = 0.75 * double(i);
        const auto j = size_t(p);
        const double w = p - double(j);
        clip.push_back(j + 1 < n ? float((1 - w) * stop[j] + w * stop[j + 1]) : 0.0f);
    }
    if (clip.size() > longest)
        clip.resize(longest);
    // The limit can cut the sound in the middle, losing the stop clip's own fade, so the new end
    // needs a fade of its own.
    return normalizeSamples(std::move(clip));
}

// The desktop sound theme's event sounds standing in for the system alert sounds.
QStringList themeSoundNames(SoundKind kind)
{
    switch (kind) {
    case SoundKind::start:
        return {"audio-volume-change", "bell"};
    case SoundKind::stop:
        return {"message", "complete"};
    case SoundKind::error:
        return {"dialog-error", "dialog-warning", "suspend-error"};
    }
    return {};
}

QString themeSoundFile(SoundKind kind)
{
    const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The name is the outer loop, so a preferred name found in any data folder wins over a later
    // name in the first folder.
    for (const QString &name : themeSoundNames(kind)) {
        for (const QString &root : roots) {
            for (const char *suffix : {".oga", ".ogg", ".wav"}) {
                const QString file = root + "/sounds/freedesktop/stereo/" + name + suffix;
                if (QFile::exists(file))
                    return file;
            }
        }
    }
    return {};
}

} // namespace

std::vector<float> normalizeSamples(std::vector<float> samples)
{
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    // A silent clip is returned as it is, since scaling it would divide by zero.
    if (samples.empty() || peak == 0)
        return samples;
    const float scale = 0.28f / peak;
    for (float &sample : samples)
        sample *= scale;
    // Clips shorter than 220 samples fade over their whole length. The last sample is multiplied
    // by 0, the one before it by 1/220 in a full fade.
    const size_t fade = std::min<size_t>(samples.size(), 220);
    for (size_t j = 0; j < fade; ++j)
        samples[samples.size() - 1 - j] *= float(j) / float(fade);
    return samples;
}

std::vector<float> synthesize(SoundStyle style, SoundKind kind)
{
    // Recurses once, with stop, so the error sound starts from an already normalized clip.
    if (kind == SoundKind::error)
        return errorFromStop(synthesize(style, SoundKind::stop));
    return normalizeSamples(rawClip(style, kind == SoundKind::start));
}

QByteArray wavData(const std::vector<float> &samples)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // WAVE fields are little-endian, while QDataStream writes big-endian by default. The tags go
    // through writeRawData because << would put a length before them.
    out.setByteOrder(QDataStream::LittleEndian);
    const auto dataBytes = quint32(2 * samples.size());
    out.writeRawData("RIFF", 4);
    // This size leaves out the 8 bytes up to and including itself: 36 bytes of header follow, then
    // the data. 2205 samples make 4410 data bytes and 4446 here.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kFeedbackSampleRate)
        << quint32(2 * kFeedbackSampleRate) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (const float sample : samples)
        out << qint16(std::clamp(sample, -1.0f, 1.0f) * 32767);
    return data;
}

QString soundKey(SoundStyle style, SoundKind kind)
{
    // Indexed by the enum's value, so the order must match SoundKind.
    static const char *const kinds[] = {"start", "stop", "error"};
    return app::rawValue(style) + u'-' + QLatin1StringView(kinds[int(kind)]);
}

SoundPlayer::SoundPlayer(QObject *parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::play(SoundKind kind, SoundStyle style)
{
    if (style == SoundStyle::off)
        return;
    if (style == SoundStyle::system) {
        playThemeSound(kind);
        return;
    }
    // Without an effect, because the clip could not be made or written, the call stays silent.
    if (QSoundEffect *effect = player(style, kind)) {
        effect->stop();
        effect->play();
    }
}

void SoundPlayer::preview(SoundStyle style)
{
    play(SoundKind::start, style);
    // With `this` as context, the stop sound is dropped if the player is destroyed before the 0.45
    // s are over.
    QTimer::singleShot(450, this, [this, style] { play(SoundKind::stop, style); });
}

// Clips are written once into a private folder; the sound effect reads them from there.
QSoundEffect *SoundPlayer::player(SoundStyle style, SoundKind kind)
{
    const QString key = soundKey(style, kind);
    if (QSoundEffect *cached = m_players.value(key))
        return cached;
    const std::vector<float> clip = synthesize(style, kind);
    if (clip.empty() || !m_clipFolder.isValid())
        return nullptr;
    QFile file(m_clipFolder.filePath(key + ".wav"));
    // The flush brings out write errors that buffering would hide. A failure caches nothing, so
    // the next play tries again.
    if (!file.open(QIODevice::WriteOnly) || file.write(wavData(clip)) < 0 || !file.flush())
        return nullptr;
    file.close();
    auto *effect = new QSoundEffect(this);
    // A clip that fails to load is forgotten, so that the next play of its key tries again.
    connect(effect, &QSoundEffect::statusChanged, this, [this, key, effect] {
        // The comparison keeps an effect that is not the cached one from removing another's entry.
        // The effect is emitting this signal, so its deletion is put off.
        if (effect->status() == QSoundEffect::Error && m_players.value(key) == effect) {
            m_players.remove(key);
            effect->deleteLater();
        }
    });
    effect->setSource(QUrl::fromLocalFile(file.fileName()));
    m_players.insert(key, effect);
    return effect;
}

void SoundPlayer::playThemeSound(SoundKind kind)
{
    const QString file = themeSoundFile(kind);
    if (file.isEmpty())
        return;
    // One media player per sound, with the output as its child, so both go together when playback
    // stops or fails.
    auto *player = new QMediaPlayer(this);
    auto *output = new QAudioOutput(player);
    player->setAudioOutput(output);
    connect(player, &QMediaPlayer::playbackStateChanged, player, [player](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::StoppedState)
            player->deleteLater();
    });
    connect(player, &QMediaPlayer::errorOccurred, player, &QObject::deleteLater);
    player->setSource(QUrl::fromLocalFile(file));
    player->play();
}

} // namespace qelo::audio
