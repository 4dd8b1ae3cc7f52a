/*
 * Builds the recorder's controls once, then shows, hides and fills them as the recorder changes.
 * Phase, notice and readiness signals lead to refresh(), which collects the current values, has
 * recorderPanelState() derive the display and applies it to the widgets. User input goes the other
 * way, straight to the recorder, while the title and the levels have direct connections that
 * bypass refresh(). Each refresh() ends in tick(), which sets the clock and rearms its timer while
 * recording. The panel holds the recorder by reference, so the recorder must outlive it.
 */
#include "ui/main/RecorderPanel.h"

#include "app/AppSettings.h"
#include "jobs/MeetingRecorder.h"
#include "design/Fields.h"
#include "design/Icon.h"
#include "design/Indicators.h"
#include "design/Painting.h"
#include "design/Toggles.h"
#include "ui/main/LibraryJobs.h"
#include "ui/main/PageText.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qelo::ui {

using design::Face;
using Glyph = RecorderPanelState::Glyph;
namespace Theme = design::Theme;

RecordButton::RecordButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_stop(this)
    , m_busy(new design::BusyDots(7, {Theme::white, QColor(157, 227, 246), Theme::cyan}, this))
{
    setFixedSize(68, 68);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab only, so clicking the button does not take the keyboard focus from
    // another field.
    setFocusPolicy(Qt::TabFocus);
    m_busy->hide();
    // setGlyph() returns early for the initial dot, so the texts for that state have to be set
    // here.
    setToolTip(tr("開始錄音"));
    setAccessibleName(tr("開始錄音"));
}

void RecordButton::setGlyph(Glyph glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    const QString tip = glyph == Glyph::stop ? tr("完成錄音") : tr("開始錄音");
    setToolTip(tip);
    setAccessibleName(tip);
    // The target is 1 for the stop square and 0 for both the dot and the busy state; paintEvent()
    // reads the value in between.
    m_stop.animateTo(glyph == Glyph::stop ? 1 : 0, Theme::gentle);
    m_busy->setVisible(glyph == Glyph::busy);
    const QSize dots = m_busy->sizeHint();
    // Centres the dots in the button by their own size hint: a hint of 30 by 10 would be placed at
    // 18, 28, as the centre of the 68 by 68 rectangle is 33, 33 in integers.
    m_busy->setGeometry(QRect(rect().center() - QPoint(dots.width() / 2, dots.height() / 2), dots));
    update();
}

void RecordButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(rect());
    // The disabled fill is the default and hovering counts only while enabled, so a pointer
    // resting on a disabled button does not highlight it.
    QColor fill = Theme::fillDisabled.in(this);
    if (isEnabled())
        fill = m_hovering ? Theme::accentHover.in(this) : Theme::accent.in(this);
    design::fillRounded(painter, square, 12, fill);
    // The busy dots are a child widget that draws itself, so only the background is painted here.
    if (m_glyph == Glyph::busy)
        return;
    // The dot turns into the stop square as the recording starts.
    const double t = m_stop.value();
    // Side and radius are interpolated together: at t = 0 they are 22 and 11, a full circle; at
    // 0.5 they are 21 and 7.5; at 1 they are 20 and 4, a rounded square.
    const double side = 22 + (20 - 22) * t;
    const double radius = 11 + (4 - 11) * t;
    const QRectF glyph(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    design::fillRounded(painter, glyph, radius, isEnabled() ? Theme::white : Theme::inkDisabled.in(this));
}

void RecordButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RecordButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool RecordButton::hitButton(const QPoint &pos) const
{
    // The whole square takes clicks, including the corners that the rounded fill leaves bare.
    return rect().contains(pos);
}

namespace {

// An alert icon and a message in the notice or failure colour.
QWidget *messageLabel(const design::DynamicColor &color, PageText *&text)
{
    // Created without a parent; the layout the caller adds the row to supplies one. The text
    // widget is handed back through `text`, so its message can change later while the row is shown
    // or hidden as a whole.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new design::IconView(design::Icon::alert, 16);
    icon->setColor(color.resolve(Theme::programAppearance()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    text = new PageText({}, Face::medium, 13, color, 4);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

RecorderPanel::RecorderPanel(const LibraryServices &services, jobs::MeetingRecorder &recorder, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_recorder(recorder)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_title = new design::UnderlineField(tr("會議名稱（可選）"));
    // The recorder holds the title: the field starts from it, sends edits to it and follows its
    // changes.
    m_title->setText(recorder.title());
    connect(m_title, &design::UnderlineField::textEdited, &recorder, &jobs::MeetingRecorder::setTitle);
    connect(&recorder, &jobs::MeetingRecorder::titleChanged, m_title, &design::UnderlineField::setText);
    layout->addWidget(m_title);

    auto *header = new QHBoxLayout;
    header->setSpacing(18);
    m_button = new RecordButton;
    connect(m_button, &QAbstractButton::clicked, this, &RecorderPanel::toggleRecording);
    header->addWidget(m_button);
    auto *status = new QVBoxLayout;
    status->setSpacing(2);
    m_clock = new PageText(QStringLiteral("0:00"), Face::condensedSemiBold, 40, Theme::inkTertiary);
    m_subtitle = new PageText({}, Face::regular, 13, Theme::inkTertiary);
    // The line under the clock keeps its room while empty: the row, and the button in it, stay where they are
    // when a recording starts.
    QSizePolicy subtitleRoom = m_subtitle->sizePolicy();
    subtitleRoom.setRetainSizeWhenHidden(true);
    m_subtitle->setSizePolicy(subtitleRoom);
    // Equal stretches above and below keep the clock and subtitle centred beside the button.
    status->addStretch(1);
    status->addWidget(m_clock);
    status->addWidget(m_subtitle);
    status->addStretch(1);
    header->addLayout(status, 1);
    layout->addLayout(header);

    m_levels = new design::LevelBars(2.5, 2.5);
    m_levels->setFixedHeight(28);
    // The signal reports later changes only, so the current levels are fetched once here.
    m_levels->setLevels(recorder.micLevels());
    connect(&recorder, &jobs::MeetingRecorder::micLevelsChanged, m_levels,
            [this] { m_levels->setLevels(m_recorder.micLevels()); });
    layout->addWidget(m_levels);

    m_systemRow = new QWidget;
    auto *systemRow = new QHBoxLayout(m_systemRow);
    systemRow->setContentsMargins(0, 0, 0, 0);
    systemRow->setSpacing(8);
    auto *caption = new PageText(tr("系統聲音").toUpper(), Face::semiCondensedMedium, 11, Theme::inkTertiary);
    // A fixed width keeps the caption whole and leaves the rest of the row to the level bar.
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    systemRow->addWidget(caption);
    m_systemLevel = new design::ProgressBar;
    systemRow->addWidget(m_systemLevel, 1);
    connect(&recorder, &jobs::MeetingRecorder::systemLevelChanged, m_systemLevel, &design::ProgressBar::setFraction);
    layout->addWidget(m_systemRow);

    m_options = new QWidget;
    auto *options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(6);
    m_systemAudio = new design::QelCheckbox(tr("同時錄製電腦聲音（線上會議）"));
    // The box gets its checked state from refresh() at the end of the constructor, not here.
    connect(m_systemAudio, &QAbstractButton::toggled, &recorder, &jobs::MeetingRecorder::setIncludeSystemAudio);
    m_identifySpeakers = new design::QelCheckbox(tr("分辨說話者"));
    // Set before toggled is connected, so showing the stored choice does not write it back to the
    // recorder.
    m_identifySpeakers->setChecked(recorder.identifySpeakers());
    connect(m_identifySpeakers, &QAbstractButton::toggled, &recorder, &jobs::MeetingRecorder::setIdentifySpeakers);
    // The two connections form a loop that ends by itself: setChecked() emits toggled only when
    // the state really changes.
    connect(&recorder, &jobs::MeetingRecorder::identifySpeakersChanged, m_identifySpeakers,
            &QAbstractButton::setChecked);
    const auto targetName = [this] {
        // Reads the member copy of the services, as the lambda is called again after the
        // constructor's parameter is gone. Without settings the label names English.
        return app::displayName(m_services.settings ? m_services.settings->translationTarget()
                                                    : app::TranslationTarget::english);
    };
    m_translate = new design::QelCheckbox(translateOptionLabel(targetName()));
    m_translate->setChecked(recorder.translate());
    connect(m_translate, &QAbstractButton::toggled, &recorder, &jobs::MeetingRecorder::setTranslate);
    connect(&recorder, &jobs::MeetingRecorder::translateChanged, m_translate, &QAbstractButton::setChecked);
    if (services.settings) {
        connect(services.settings, &app::AppSettings::translationTargetChanged, m_translate,
                [this, targetName] { m_translate->setText(translateOptionLabel(targetName())); });
    }
    options->addWidget(m_systemAudio);
    options->addWidget(m_identifySpeakers);
    options->addWidget(m_translate);
    m_systemHint = new PageText(systemAudioHintText(), Face::regular, 13, Theme::inkTertiary, 3);
    m_systemHint->setLineSpacing(4.16);
    options->addSpacing(4);
    options->addWidget(m_systemHint);
    layout->addWidget(m_options);

    // messageLabel() also fills m_noticeText, and refresh() needs both: the row for visibility,
    // the text for the message.
    m_notice = messageLabel(Theme::wait, m_noticeText);
    layout->addWidget(m_notice);
    m_failure = messageLabel(Theme::risk, m_failureText);
    layout->addWidget(m_failure);
    m_modelHint = new PageText(modelHintText(), Face::regular, 13, Theme::inkTertiary, 2);
    m_modelHint->setLineSpacing(4.16);
    layout->addWidget(m_modelHint);

    // Single shot, because the wait differs from tick to tick; tick() starts it again with the
    // time left to the next whole second.
    m_clockTimer.setSingleShot(true);
    connect(&m_clockTimer, &QTimer::timeout, this, &RecorderPanel::tick);
    connect(&recorder, &jobs::MeetingRecorder::phaseChanged, this, &RecorderPanel::refresh);
    connect(&recorder, &jobs::MeetingRecorder::noticeChanged, this, &RecorderPanel::refresh);
    connect(&recorder, &jobs::MeetingRecorder::includeSystemAudioChanged, this, &RecorderPanel::refresh);
    if (services.speech)
        connect(services.speech, &SpeechStatus::changed, this, &RecorderPanel::refresh);
    // Has to come last: it touches the widgets created above and hides the ones that do not apply
    // to the current phase.
    refresh();
}

void RecorderPanel::setSystemAudioAvailable(bool available)
{
    // The source counts as available until reported otherwise, so a first report of true changes
    // nothing.
    if (available == m_systemAudioAvailable)
        return;
    m_systemAudioAvailable = available;
    refresh();
}

QString RecorderPanel::elapsed() const
{
    // Answers what the clock shows, as of the last tick(), rather than computing the time anew.
    return m_clock->text();
}

void RecorderPanel::toggleRecording()
{
    // Decided from the recorder's phase at this moment, not from m_state. Readiness and the
    // finishing phase are not checked here; they act through the button's enabled state.
    if (recordAction(recorderPhase(m_recorder.phase())) == RecordAction::stop)
        m_recorder.stopRecording();
    else
        m_recorder.startRecording();
}

void RecorderPanel::refresh()
{
    RecorderPanelInputs inputs;
    inputs.phase = recorderPhase(m_recorder.phase());
    inputs.meeting = m_recorder.kind() == store::TranscriptKind::meeting;
    // Without a speech service the panel counts as not ready, which blocks starting and shows the
    // model hint.
    inputs.ready = m_services.speech && m_services.speech->isReady();
    inputs.includeSystemAudio = m_recorder.includeSystemAudio();
    inputs.notice = m_recorder.notice();
    inputs.systemAudioAvailable = m_systemAudioAvailable;
    m_state = recorderPanelState(inputs);

    // A meeting's title field keeps its room while recording, so the button stays under the pointer.
    QSizePolicy titleRoom = m_title->sizePolicy();
    // A memo recorder never shows the field, so there it gives up its space altogether.
    titleRoom.setRetainSizeWhenHidden(inputs.meeting);
    m_title->setSizePolicy(titleRoom);
    m_title->setVisible(m_state.titleField);
    m_button->setGlyph(m_state.glyph);
    m_button->setEnabled(m_state.buttonEnabled);
    m_subtitle->setText(m_state.statusSubtitle.value_or(QString()));
    m_subtitle->setVisible(m_state.statusSubtitle.has_value());
    // Schedules paintEvent(), which picks the level strip's colour from the new state.
    update();
    m_systemRow->setVisible(m_state.systemAudioRow);
    m_options->setVisible(m_state.options);
    m_systemAudio->setVisible(m_state.systemAudioOption);
    m_systemAudio->setEnabled(m_state.systemAudioOptionEnabled);
    {
        // Shown, not chosen: the recorder keeps its choice while the box shows the source missing.
        const QSignalBlocker quiet(m_systemAudio);
        // With a stored choice of true and no source, this unticks the box. Unblocked, toggled
        // would carry that false to setIncludeSystemAudio() and overwrite the choice.
        m_systemAudio->setChecked(m_state.systemAudioChecked);
    }
    m_systemHint->setVisible(m_state.systemAudioHint);
    m_noticeText->setText(m_state.notice.value_or(QString()));
    m_notice->setVisible(m_state.notice.has_value());
    m_failureText->setText(m_state.failure.value_or(QString()));
    m_failure->setVisible(m_state.failure.has_value());
    m_modelHint->setVisible(m_state.modelHint);
    // Brings clock and timer in line with the new phase: entering a recording starts the ticking,
    // leaving it resets the text and stops the timer.
    tick();
}

void RecorderPanel::paintEvent(QPaintEvent *)
{
    const QColor levels = (m_state.levelsAccent ? Theme::signal : Theme::line).in(this);
    // The strip is touched only when the resolved colour differs, so ordinary repaints do not keep
    // setting it and cannot set off further ones.
    if (levels != m_levelColor) {
        m_levelColor = levels;
        m_levels->setColor(levels);
    }
}

void RecorderPanel::tick()
{
    const RecorderPhase phase = recorderPhase(m_recorder.phase());
    // One reading of the time serves both the text and the wait, so the next tick is measured from
    // the moment shown.
    const QDateTime now = QDateTime::currentDateTime();
    m_clock->setText(elapsedText(phase, now));
    m_clock->setColor(phase.kind == RecorderPhase::Kind::recording ? Theme::ink : Theme::inkTertiary);
    if (const auto wait = untilNextTick(phase, now))
        m_clockTimer.start(*wait);
    else
        m_clockTimer.stop();
}

} // namespace qelo::ui
