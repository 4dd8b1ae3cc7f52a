#pragma once

#include "design/Motion.h"
#include "ui/main/LibraryServices.h"
#include "ui/main/RecorderPanelState.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace qelo::design {
class BusyDots;
class FieldChrome;
class LevelBars;
class ProgressBar;
class QelCheckbox;
class UnderlineField;
} // namespace qelo::design

namespace qelo::ui {

class PageText;

// The square start and stop button: a dot to start, a square to stop, busy dots while the recording is
// being finished.
class RecordButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit RecordButton(QWidget *parent = nullptr);

    RecorderPanelState::Glyph glyph() const { return m_glyph; }
    void setGlyph(RecorderPanelState::Glyph glyph);
    QSize sizeHint() const override { return {68, 68}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    RecorderPanelState::Glyph m_glyph = RecorderPanelState::Glyph::dot;
    bool m_hovering = false;
    design::AnimatedValue m_stop;
    design::BusyDots *m_busy;
};

// The recorder's controls at the top of the Recordings and Meetings pages: the record button and clock, the
// live levels, the options of the next recording and the recorder's messages. It follows the recorder and the
// speech engine's readiness; readiness gates starting only, so a running recording can always be stopped.
class RecorderPanel : public QWidget
{
    Q_OBJECT

public:
    RecorderPanel(const LibraryServices &services, jobs::MeetingRecorder &recorder, QWidget *parent = nullptr);

    RecorderPanelState state() const { return m_state; }
    RecordButton *recordButton() const { return m_button; }
    QString elapsed() const;
    // Whether the computer's sound can be recorded, once the sound server has answered.
    void setSystemAudioAvailable(bool available);

    // The button's click: stops a running recording, starts one otherwise.
    void toggleRecording();

protected:
    // The level strip's colour follows the appearance.
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void tick();

    LibraryServices m_services;
    jobs::MeetingRecorder &m_recorder;
    bool m_systemAudioAvailable = true;
    RecorderPanelState m_state;
    design::UnderlineField *m_title;
    RecordButton *m_button;
    PageText *m_clock;
    PageText *m_subtitle;
    design::LevelBars *m_levels;
    QWidget *m_systemRow;
    design::ProgressBar *m_systemLevel;
    QWidget *m_options;
    design::QelCheckbox *m_systemAudio;
    design::QelCheckbox *m_identifySpeakers;
    design::QelCheckbox *m_translate;
    PageText *m_systemHint;
    QWidget *m_notice;
    PageText *m_noticeText;
    QWidget *m_failure;
    PageText *m_failureText;
    PageText *m_modelHint;
    QTimer m_clockTimer;
    QColor m_levelColor;
};

} // namespace qelo::ui
