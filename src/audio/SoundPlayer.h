#pragma once

#include "app/SettingsEnums.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTemporaryDir>

#include <vector>

class QSoundEffect;

namespace qelo::audio {

enum class SoundKind { start, stop, error };

// Clips are 44.1 kHz mono, normalized to 0.28 of full scale and faded to silence at the end.
inline constexpr int kFeedbackSampleRate = 44100;

// The clip of a synthesized style; empty for `system` and `off`.
std::vector<float> synthesize(app::SoundStyle style, SoundKind kind);
// Scales the clip's peak to 0.28 and fades out its last 220 samples.
std::vector<float> normalizeSamples(std::vector<float> samples);
// A 16-bit mono 44.1 kHz WAVE file holding the samples.
QByteArray wavData(const std::vector<float> &samples);
// "blip-start", "glass-error", …: the key a style and kind are cached under.
QString soundKey(app::SoundStyle style, SoundKind kind);

// Plays dictation feedback. Players are made on the first use of each style and kind and then kept, so a
// repeated sound only rewinds. Lives on the main thread.
class SoundPlayer : public QObject
{
    Q_OBJECT

public:
    explicit SoundPlayer(QObject *parent = nullptr);
    ~SoundPlayer() override;

    // Starts the sound and returns at once; a sound still playing starts over. Never fails.
    void play(SoundKind kind, app::SoundStyle style);
    // The style's start sound, then its stop sound 0.45 s later.
    void preview(app::SoundStyle style);

    int cachedPlayerCount() const { return int(m_players.size()); }

private:
    QSoundEffect *player(app::SoundStyle style, SoundKind kind);
    void playThemeSound(SoundKind kind);

    QTemporaryDir m_clipFolder;
    QHash<QString, QSoundEffect *> m_players;
};

} // namespace qelo::audio
