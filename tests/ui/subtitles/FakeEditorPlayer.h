/*
 * Stands in for the editor's player by keeping its state in plain members and emitting the change
 * signals itself. The player calls an editor makes go through the same setters that a test uses,
 * so both ways send the same signals. Toggling and seeking do nothing until a load has made a
 * player available, and counters record the calls that got through.
 */
#pragma once

#include "ui/subtitles/EditorPlayer.h"

#include <QVideoSink>

// A player without media machinery: time, length and play state are plain values the test sets.
class FakeEditorPlayer : public qelo::ui::subtitles::EditorPlayer
{
public:
    FakeEditorPlayer() : m_sink(new QVideoSink(this)) {}

    double currentTime() const override { return m_time; }
    double duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool hasMedia() const override { return m_hasMedia; }
    bool hasPlayer() const override { return m_hasPlayer; }
    std::optional<QSizeF> videoSize() const override { return m_videoSize; }
    QVideoSink *videoSink() const override { return m_sink; }

    void loadMedia(const std::optional<QString> &path, double knownDuration) override
    {
        ++loads;
        // With pretendMedia set, a load without a path still counts as media. The player flag is
        // only ever switched on: once a load has found media, it survives unloadMedia() and later
        // loads.
        m_hasMedia = path.has_value() || pretendMedia;
        m_hasPlayer = m_hasPlayer || m_hasMedia;
        setDuration(knownDuration);
    }
    void unloadMedia() override
    {
        m_hasMedia = false;
        setPlaying(false);
    }
    void togglePlayback() override
    {
        if (!m_hasPlayer)
            return;
        ++toggles;
        setPlaying(!m_playing);
    }
    void seek(double seconds, bool play) override
    {
        if (!m_hasPlayer)
            return;
        ++seeks;
        setTime(seconds);
        // Play can start playback but never pauses it. From a paused state, seek(5, true) adds one
        // to both seeks and toggles.
        if (play && !m_playing)
            togglePlayback();
    }
    double rate() const override { return 1; }
    void setRate(double) override {}

    void setTime(double seconds)
    {
        // An unchanged value sends no signal, which also ends a loop in which a listener sets the
        // same time again.
        if (m_time == seconds)
            return;
        m_time = seconds;
        emit currentTimeChanged();
    }
    void setDuration(double seconds)
    {
        if (m_duration == seconds)
            return;
        m_duration = seconds;
        emit durationChanged();
    }
    void setPlaying(bool playing)
    {
        if (m_playing == playing)
            return;
        m_playing = playing;
        emit playingChanged();
    }
    void setVideoSize(std::optional<QSizeF> size)
    {
        m_videoSize = size;
        // Unlike the setters above, this one emits even when the size is the same.
        emit videoSizeChanged();
    }

    bool pretendMedia = true;
    int loads = 0;
    int toggles = 0;
    int seeks = 0;

private:
    QVideoSink *m_sink;
    double m_time = 0;
    double m_duration = 0;
    bool m_playing = false;
    bool m_hasMedia = false;
    bool m_hasPlayer = false;
    std::optional<QSizeF> m_videoSize;
};
