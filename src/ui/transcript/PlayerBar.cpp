/*
 * Builds the transport row and keeps it in step with one player. Clicks, drags and the space key
 * go to the player, and its change signals come back through the refresh functions, which set the
 * icon, clocks, scrubber and speed from the player's state. The scrubber knows nothing of the
 * player: it is given a position and a length, and asks for a time through onSeek.
 */
#include "ui/transcript/PlayerBar.h"

#include "jobs/TranscriptExporter.h"
#include "design/LayoutPieces.h"
#include "design/Painting.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "ui/transcript/PlaybackSpaceKey.h"
#include "ui/transcript/PlaybackControls.h"
#include "ui/transcript/TranscriptPlayer.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace qelo::ui {

using design::Face;
using design::Theme::font;
namespace Theme = design::Theme;

namespace {

QFont clockFont()
{
    QFont face = font(Face::condensedSemiBold, 15);
    // Tabular figures give the digits one common width, so the clocks do not jitter as the seconds
    // change.
    face.setFeature(QFont::Tag("tnum"), 1);
    return face;
}

} // namespace

Scrubber::Scrubber(QWidget *parent)
    : QWidget(parent)
    , m_hover(this)
{
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void Scrubber::setPosition(double value, double total)
{
    // Position and length signals both end up here, so an unchanged pair is dropped before it
    // costs a repaint.
    if (value == m_value && total == m_total)
        return;
    m_value = value;
    m_total = total;
    update();
}

QRectF Scrubber::knobRect() const
{
    // Uses the animated hover value, so the rectangle changes from frame to frame while the knob
    // grows or shrinks.
    return scrubberKnob(scrubberFraction(m_value, m_total), width(), height(), m_hover.value());
}

void Scrubber::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With 30 of 120 seconds played on a bar 200 px wide, the fraction is 0.25: the played part is
    // 50 px long and the resting knob spans 45 to 55.
    const double fraction = scrubberFraction(m_value, m_total);
    const QRectF track(0, (height() - 3) / 2.0, width(), 3);
    design::fillRounded(painter, track, 1.5, Theme::fillStrong.in(this));
    if (fraction > 0)
        design::fillRounded(painter, QRectF(track.left(), track.top(), fraction * width(), track.height()), 1.5,
                            Theme::accentLine.in(this));
    const QRectF knob = knobRect();
    design::fillRounded(painter, knob, 3, Theme::accentLine.in(this));
    // Drawn last, so that the ring in the surface colour sets the knob apart from the track
    // beneath it.
    design::strokeInside(painter, knob, 3, 2, Theme::surface.in(this));
}

void Scrubber::seekTo(double x)
{
    // Leaves m_value alone: the knob moves only when the new position arrives through setPosition.
    if (const auto seconds = scrubberSeekTime(x, width(), m_total); seconds && onSeek)
        onSeek(*seconds);
}

void Scrubber::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        seekTo(event->position().x());
}

void Scrubber::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking delivers moves with no button held as well. In a move event button() is
    // always NoButton, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton)
        seekTo(event->position().x());
}

void Scrubber::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_hover.animateTo(1, Theme::quick);
    QWidget::enterEvent(event);
}

void Scrubber::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_hover.animateTo(0, Theme::quick);
    QWidget::leaveEvent(event);
}

// The player is kept by reference and must outlive the bar.
PlayerBar::PlayerBar(TranscriptPlayer &player, bool spaceShortcut, QWidget *shortcutScope, QWidget *parent)
    : QWidget(parent)
    , m_player(player)
    , m_play(new design::IconButton(design::Icon::play, tr("播放／暫停（空白鍵）"), design::ButtonKind::primary,
                                    design::QelSize::sm, {}, this))
    , m_position(new design::RoleLabel(Theme::inkSecondary, clockFont(), this))
    , m_scrubber(new Scrubber(this))
    , m_length(new design::RoleLabel(Theme::inkTertiary, clockFont(), this))
    , m_speed(new design::QelButton(QString(), design::ButtonKind::quiet, design::QelSize::sm, this))
    , m_speedMenu(new QMenu(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Fixed widths keep the scrubber from being resized as the clock texts change, and the
    // alignments hold both clocks against its ends.
    m_position->setFixedWidth(44);
    m_position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_length->setFixedWidth(44);
    m_length->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_speed->setToolTip(tr("播放速度"));
    m_speed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_play, 0, Qt::AlignVCenter);
    row->addWidget(m_position, 0, Qt::AlignVCenter);
    row->addWidget(m_scrubber, 1, Qt::AlignVCenter);
    row->addWidget(m_length, 0, Qt::AlignVCenter);
    row->addWidget(m_speed, 0, Qt::AlignVCenter);

    // An action group is exclusive by default, so checking one speed unchecks the one before.
    auto *speeds = new QActionGroup(m_speedMenu);
    for (const float speed : playbackSpeeds) {
        QAction *choice = m_speedMenu->addAction(speedLabel(speed));
        choice->setCheckable(true);
        // refreshRate compares this number with the player's rate, so it need not parse the label.
        choice->setData(speed);
        speeds->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, speed] { m_player.setRate(speed); });
    }
    connect(m_speed, &QAbstractButton::clicked, this,
            [this] { m_speedMenu->popup(m_speed->mapToGlobal(QPoint(0, m_speed->height() + 2))); });

    connect(m_play, &QAbstractButton::clicked, &m_player, &TranscriptPlayer::togglePlayback);
    m_scrubber->onSeek = [this](double seconds) { m_player.seek(seconds, false); };
    if (spaceShortcut)
        m_spaceKey = new PlaybackSpaceKey(shortcutScope ? shortcutScope : this, [this] {
            // The shortcut bypasses the button, so the disabled state that refreshPlayback sets
            // without media has to be checked here.
            if (m_play->isEnabled())
                m_player.togglePlayback();
        });

    connect(&m_player, &TranscriptPlayer::isPlayingChanged, this, &PlayerBar::refreshPlayback);
    connect(&m_player, &TranscriptPlayer::hasMediaChanged, this, &PlayerBar::refreshPlayback);
    connect(&m_player, &TranscriptPlayer::currentTimeChanged, this, &PlayerBar::refreshTimes);
    connect(&m_player, &TranscriptPlayer::durationChanged, this, &PlayerBar::refreshTimes);
    connect(&m_player, &TranscriptPlayer::rateChanged, this, &PlayerBar::refreshRate);
    // The signals tell only of later changes, so the player's present state is read once here.
    refreshPlayback();
    refreshTimes();
    refreshRate();
}

QString PlayerBar::positionText() const
{
    return m_position->text();
}

QString PlayerBar::lengthText() const
{
    return m_length->text();
}

void PlayerBar::refreshPlayback()
{
    m_play->setLeadingIcon(m_player.isPlaying() ? design::Icon::pause : design::Icon::play);
    m_play->setEnabled(m_player.hasMedia());
}

void PlayerBar::refreshTimes()
{
    m_position->setText(jobs::clockText(m_player.currentTime()));
    m_length->setText(jobs::clockText(m_player.duration()));
    // The fraction depends on both numbers, so a change of either one refreshes position and
    // length together.
    m_scrubber->setPosition(m_player.currentTime(), m_player.duration());
}

void PlayerBar::refreshRate()
{
    m_speed->setText(speedLabel(m_player.rate()));
    // setChecked emits toggled but not triggered, so marking the current speed does not call
    // setRate again. A rate outside the list leaves no speed checked.
    for (QAction *choice : m_speedMenu->actions())
        choice->setChecked(qFuzzyCompare(choice->data().toFloat(), m_player.rate()));
}

} // namespace qelo::ui
