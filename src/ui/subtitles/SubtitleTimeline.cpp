/*
 * Paints the cues, waveform and playhead of a subtitle project along a scrollable time axis and
 * turns pointer input into requests or view changes. Scale, start and width live in the timeline
 * model; painting and hit testing both take them through viewport(), so they agree on where a time
 * lies. Edits come back as editor signals: single cue signals collect rows, and the closing
 * cuesChanged repaints just the places those cues left and took. That relies on the block
 * rectangles the last paint remembered. Editor, player and model are guarded pointers that can
 * become null, so the handlers check them before use.
 */
#include "ui/subtitles/SubtitleTimeline.h"

#include "subtitles/SubtitleEditor.h"
#include "subtitles/TimelineModel.h"
#include "design/Painting.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "ui/subtitles/EditorPlayer.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>

namespace qelo::ui::subtitles {

namespace {

namespace Theme = design::Theme;

// The rounded group behind the two zoom buttons, with the divider between them.
class ZoomGroup : public QWidget
{
public:
    explicit ZoomGroup(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        design::fillRounded(painter, r, 6, Theme::surface.in(this));
        design::strokeInside(painter, r, 6, 1, Theme::line.in(this));
        // With two 26 pixel buttons and 1 pixel between them the group is 53 wide, its centre is
        // 26.5, and the divider fills 26 to 27, exactly the gap.
        painter.fillRect(QRectF(r.center().x() - 0.5, r.center().y() - 6, 1, 12), Theme::line.in(this));
    }
};

} // namespace

SubtitleTimeline::SubtitleTimeline(qelo::subtitles::SubtitleEditor *editor, EditorPlayer *player,
                                   qelo::subtitles::TimelineModel *model, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_player(player), m_model(model)
{
    // Qt no longer clears the background with this set, so paintEvent must cover the whole widget;
    // it fills the full rectangle before its first early return.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is down, and the resize cursor
    // could not appear on hover.
    setMouseTracking(true);
    setMinimumHeight(80);

    m_zoomGroup = new ZoomGroup(this);
    m_zoomGroup->setObjectName(QStringLiteral("zoom"));
    auto *row = new QHBoxLayout(m_zoomGroup);
    row->setContentsMargins(0, 0, 0, 0);
    // The divider between the buttons is painted by the group, in the 1 pixel between them.
    row->setSpacing(1);
    auto zoomButton = [](design::Icon icon, const QString &help) {
        auto *button = new design::PlainButton(icon, 12);
        button->setHelp(help);
        button->setColors(Theme::inkSecondary, Theme::ink);
        button->setPressedFill(Theme::hover);
        button->setFixedSize(26, 20);
        return button;
    };
    auto *out = zoomButton(design::Icon::minus, tr("縮小"));
    auto *in = zoomButton(design::Icon::plus, tr("放大"));
    row->addWidget(out);
    row->addWidget(in);
    connect(out, &QAbstractButton::clicked, this, &SubtitleTimeline::zoomOut);
    connect(in, &QAbstractButton::clicked, this, &SubtitleTimeline::zoomIn);

    auto repaint = [this] { update(); };
    using qelo::subtitles::SubtitleEditor;
    // The one full scan of the cues; from here on noteEditedCue keeps the bound up.
    m_longestCue = longestCueLength(editor->cues());
    m_selected = editor->selection();
    // A cue's block stands at its times whatever its place in the list: a cue that moves in the list is told
    // as changed too, and the others stay where they are.
    connect(editor, &SubtitleEditor::cueChanged, this, &SubtitleTimeline::noteEditedCue);
    connect(editor, &SubtitleEditor::cueInserted, this, &SubtitleTimeline::noteEditedCue);
    // The cue is already out of the list, so its place can only be found by id among the blocks
    // painted last.
    connect(editor, &SubtitleEditor::cueRemoved, this, [this](qsizetype, const QUuid &id) { repaintBlock(id); });
    connect(editor, &SubtitleEditor::cuesChanged, this, &SubtitleTimeline::followEdit);
    connect(editor, &SubtitleEditor::selectionChanged, this, [this] {
        // Swaps in the new selection and repaints the old block in one step; the next line
        // repaints the new one.
        repaintBlock(std::exchange(m_selected, m_editor->selection()));
        repaintBlock(m_selected);
    });
    connect(model, &qelo::subtitles::TimelineModel::scaleChanged, this, repaint);
    connect(model, &qelo::subtitles::TimelineModel::startChanged, this, repaint);
    connect(player, &EditorPlayer::durationChanged, this, repaint);
    connect(player, &EditorPlayer::currentTimeChanged, this, [this] {
        // The model follows first, since that can move the view's start, and the repaint must show
        // the playhead in the moved view.
        if (m_model && m_player)
            m_model->followPlayhead(m_player->currentTime(), duration());
        update();
    });
}

void SubtitleTimeline::setPeaks(const QByteArray &peaks)
{
    m_peaks = peaks;
    update();
}

void SubtitleTimeline::followEdit()
{
    // Takes the collected rows and leaves the list empty for the next edit. With more than 64 rows
    // a single full repaint replaces the many small ones.
    const QList<qsizetype> changed = std::exchange(m_changedCues, {});
    if (!m_model || changed.size() > 64) {
        update();
        return;
    }
    const TimelineViewport view = viewport();
    for (qsizetype row : changed) {
        const store::TranscriptSegment &cue = m_editor->cues().at(row);
        // First the place the cue takes now, worked out from its new times, then the place it had
        // at the last paint. A newly inserted cue has no earlier place, and the second call does
        // nothing.
        repaintArea(cueBlockRect(cue, view, height(), m_bands));
        repaintBlock(cue.id);
    }
}

void SubtitleTimeline::repaintBlock(const std::optional<QUuid> &id)
{
    if (!id)
        return;
    if (const auto painted = m_paintedBlocks.constFind(*id); painted != m_paintedBlocks.cend())
        repaintArea(*painted);
}

void SubtitleTimeline::repaintArea(const QRectF &area)
{
    // The margin of 2 and the outward rounding take in antialiased edges: a block from x 10.4 to
    // 30.2 gives 8 to 33. A block outside the widget leaves an empty rectangle and asks for no
    // repaint.
    const QRect dirty = area.adjusted(-2, -2, 2, 2).toAlignedRect().intersected(rect());
    if (!dirty.isEmpty())
        update(dirty);
}

// Inserted and changed cues are told at their final places.
void SubtitleTimeline::noteEditedCue(qsizetype index)
{
    m_changedCues.append(index);
    const store::TranscriptSegment &cue = m_editor->cues().at(index);
    // Shortening the longest cue does not lower the bound: after 8 s is cut to 3 s it stays at 8.
    // Painting then looks at a few more cues than needed but misses none.
    m_longestCue = std::max(m_longestCue, cue.end - cue.start);
}

double SubtitleTimeline::duration() const
{
    // A side that is gone counts as 0, so the other one decides alone.
    return std::max(m_editor ? m_editor->duration() : 0.0, m_player ? m_player->duration() : 0.0);
}

void SubtitleTimeline::zoomOut()
{
    // 0.625 is the inverse of the 1.6 used for zooming in, so the factors of one step each way
    // multiply to 1.
    if (m_model && m_player)
        m_model->zoomTimeline(0.625, m_player->currentTime(), duration());
}

void SubtitleTimeline::zoomIn()
{
    if (m_model && m_player)
        m_model->zoomTimeline(1.6, m_player->currentTime(), duration());
}

TimelineViewport SubtitleTimeline::viewport() const
{
    // Dereferences the model unchecked: callers test m_model first, and scene() needs m_editor as
    // well.
    return {m_model->scale(), m_model->start(), m_model->width()};
}

TimelineScene SubtitleTimeline::scene() const
{
    return {m_editor->cues(), m_editor->selection(), viewport(), m_bands, duration(), m_longestCue};
}

void SubtitleTimeline::send(const QList<TimelineRequest> &requests)
{
    for (const TimelineRequest &request : requests) {
        // A request may close the project; stop when the pieces are gone.
        if (!m_editor || !m_model)
            return;
        emit requested(request);
    }
}

void SubtitleTimeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double w = width();
    const double h = height();
    painter.fillRect(rect(), Theme::fill.in(this));
    if (!m_editor || !m_model || !m_player)
        return;
    const TimelineViewport view = viewport();

    painter.fillRect(QRectF(0, m_bands.ruler - 1, w, 1), Theme::line.in(this));
    const QColor muted = Theme::inkTertiary.in(this);
    QFont tickFont = Theme::font(design::Face::condensedSemiBold, 11);
    // Tabular figures give the digits one width, so the labels keep an even look as the times
    // change.
    tickFont.setFeature("tnum", 1);
    painter.setFont(tickFont);
    const double ascent = QFontMetricsF(tickFont).ascent();
    const QList<TimelineTick> ticks = timelineTicks(view);
    for (const TimelineTick &tick : ticks)
        painter.fillRect(QRectF(tick.x, m_bands.ruler - 6, 1, 5), Theme::withOpacity(muted, 0.6));

    const QList<QRectF> bars = waveformBars(m_peaks, view, w, m_bands);
    if (!bars.isEmpty()) {
        // The bars never overlap, so filling them together in one call equals filling one path of them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(muted, 0.4));
        painter.drawRects(bars.constData(), int(bars.size()));
        painter.setBrush(Qt::NoBrush);
    }

    // Switched on only now: the ruler line, ticks and waveform bars above are plain rectangles
    // drawn without smoothing, while the blocks and the knob have round corners.
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont textFont = Theme::font(design::Face::regular, 12);
    const QFont translationFont = Theme::font(design::Face::regular, 11);
    const double textAscent = QFontMetricsF(textFont).ascent();
    const double translationAscent = QFontMetricsF(translationFont).ascent();
    const qelo::subtitles::CueList &cues = m_editor->cues();
    const QColor selectedFill = Theme::accent.in(this);
    const QColor blockFill = Theme::surface.in(this);
    const QColor blockEdge = Theme::lineStrong.in(this);
    const QColor blockText = Theme::ink.in(this);
    const QColor blockTranslation = Theme::inkSecondary.in(this);
    // Rebuilt in full even when only a small area is dirty, because the loop below ignores the
    // event's region. Filling it from the dirty area alone would lose the places later edits need
    // to repaint.
    m_paintedBlocks.clear();
    for (const CueBlock &block : cueBlocks(cues, m_editor->selection(), view, h, m_bands, m_longestCue)) {
        const store::TranscriptSegment &cue = cues.at(block.index);
        m_paintedBlocks.insert(cue.id, block.rect);
        const QColor fill = block.selected ? selectedFill : blockFill;
        const QColor edge = block.selected ? selectedFill : blockEdge;
        if (block.rect.width() < 12) {
            // Too narrow for its corners to show: a plain block, cheap when thousands are in view.
            painter.fillRect(block.rect, edge);
            // Laid over the edge colour, leaving 1 pixel of it all round: a block 10 wide keeps 8
            // of fill.
            painter.fillRect(block.rect.adjusted(1, 1, -1, -1), fill);
        } else {
            design::fillRounded(painter, block.rect, 6, fill);
            design::strokeInside(painter, block.rect, 6, 1, edge);
        }
        if (block.showsText) {
            // Save and restore confine the clip to this block; without them it would also cut the
            // handles and the blocks that follow. Text too long for the block simply ends at the
            // clip.
            painter.save();
            painter.setClipRect(block.rect.adjusted(5, 0, -5, 0));
            painter.setFont(textFont);
            painter.setPen(block.selected ? Theme::white : blockText);
            QString text = cue.text;
            // Drawing at a point gives a single line, so the breaks of a cue with several lines
            // become spaces.
            text.replace(u'\n', u' ');
            painter.drawText(QPointF(block.rect.x() + 6, block.rect.y() + 6 + textAscent), text);
            if (block.showsTranslation) {
                painter.setFont(translationFont);
                painter.setPen(block.selected ? Theme::withOpacity(Theme::white, 0.8) : blockTranslation);
                // The translation is dereferenced unchecked, so showsTranslation may be set only
                // for a cue that has one.
                painter.drawText(QPointF(block.rect.x() + 6, block.rect.y() + 22 + translationAscent), *cue.translation);
            }
            painter.restore();
        }
        if (block.selected) {
            const auto [left, right] = cueHandles(block.rect);
            design::fillRounded(painter, left, 1, Theme::white);
            design::fillRounded(painter, right, 1, Theme::white);
        }
    }

    if (const std::optional<double> x = playheadX(m_player->currentTime(), view, w)) {
        const QColor accent = Theme::accentLine.in(this);
        painter.fillRect(QRectF(*x - 0.75, 0, 1.5, h), accent);
        design::fillRounded(painter, QRectF(*x - 5, 0, 10, 10), 3, accent);
    }
    // The ruler's times over the playhead, so that its knob never hides one; clear of the knob (5 points
    // either side of its line) when it stands on a tick. A time that would run under the zoom buttons is left
    // out rather than shown cut.
    painter.setFont(tickFont);
    painter.setPen(muted);
    const QFontMetricsF tickMetrics(tickFont);
    // In a widget 800 wide with a 53 wide group, the group starts at 735 and labels must end by
    // 731. A label 30 wide is drawn for a tick at 690 (ends at 728) and left out at 700 (738).
    const double labelsEnd = m_zoomGroup->geometry().left() - 4;
    for (const TimelineTick &tick : ticks) {
        if (tick.x + 8 + tickMetrics.horizontalAdvance(tick.label) <= labelsEnd)
            painter.drawText(QPointF(tick.x + 8, 3 + ascent), tick.label);
    }
}

void SubtitleTimeline::placeZoomGroup()
{
    const QSize hint = m_zoomGroup->sizeHint();
    m_zoomGroup->setGeometry(width() - 12 - hint.width(), 1, hint.width(), std::min(hint.height(), int(m_bands.ruler) + 8));
}

void SubtitleTimeline::resizeEvent(QResizeEvent *)
{
    if (m_model)
        m_model->setWidth(width());
    placeZoomGroup();
}

void SubtitleTimeline::showEvent(QShowEvent *)
{
    // Repeats the work of a resize, so that the model holds this view's width whenever the view
    // appears.
    if (m_model)
        m_model->setWidth(width());
    placeZoomGroup();
}

void SubtitleTimeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_editor || !m_model)
        return;
    m_pressed = true;
    // Stays fixed for the whole drag: the gesture gets the current point and this origin with each
    // move, not the step since the last one.
    m_pressedAt = event->position();
    send(m_gesture.changed(scene(), event->position(), m_pressedAt));
}

void SubtitleTimeline::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_editor || !m_model)
        return;
    if (m_pressed) {
        send(m_gesture.changed(scene(), event->position(), m_pressedAt));
        return;
    }
    setCursor(showsResizeCursor(scene(), event->position()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void SubtitleTimeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed || !m_editor || !m_model)
        return;
    // Cleared before the requests go out, so the press is already over for whatever their
    // receivers do.
    m_pressed = false;
    send(m_gesture.ended(scene()));
}

void SubtitleTimeline::enterEvent(QEnterEvent *)
{
    m_viewState.hovering = true;
}

void SubtitleTimeline::leaveEvent(QEvent *)
{
    m_viewState.hovering = false;
    unsetCursor();
}

void SubtitleTimeline::wheelEvent(QWheelEvent *event)
{
    if (!m_model)
        return;
    WheelInput wheel;
    // Touchpads and similar devices report pixels; a plain wheel reports eighths of a degree, 120
    // to a usual notch. An angle delta of -240 therefore becomes -2 notches.
    wheel.precise = !event->pixelDelta().isNull();
    wheel.delta = wheel.precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    wheel.zoomModifier = event->modifiers().testFlag(Qt::ControlModifier);
    // The wheel reaches this view only while the pointer is over it.
    const TimelineScroll scroll = wheelAction(viewport(), m_viewState.hovering, wheel);
    if (std::holds_alternative<std::monostate>(scroll)) {
        // An ignored wheel event goes on to the parent widget, which may scroll instead.
        event->ignore();
        return;
    }
    applyScroll(scroll);
    event->accept();
}

bool SubtitleTimeline::event(QEvent *event)
{
    // QWidget has no handler of its own for native gestures, so the pinch is caught here; other
    // events take the normal path through the base class.
    if (event->type() == QEvent::NativeGesture && m_model) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            applyScroll(pinchAction(viewport(), m_viewState.hovering, gesture->value()));
            return true;
        }
    }
    return QWidget::event(event);
}

void SubtitleTimeline::applyScroll(const TimelineScroll &scroll)
{
    // Both callers have checked m_model. The zoom anchor is a time, like the playhead time the
    // buttons pass.
    if (const auto *zoom = std::get_if<TimelineZoom>(&scroll)) {
        m_model->zoomTimeline(zoom->factor, zoom->anchor, duration());
    } else if (const auto *pan = std::get_if<TimelinePan>(&scroll)) {
        m_model->setStart(m_model->start() + pan->seconds);
        // The pan is added first and clamped afterwards, so a large step stops at the limit. Only
        // a pan is noted as a manual scroll; a zoom is not.
        m_model->clampStart(duration());
        m_model->noteManualScroll();
    }
}

} // namespace qelo::ui::subtitles
