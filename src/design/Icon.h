#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <span>

class QPainter;

namespace qelo::design {

// Every glyph of the program's controls and pages. Its asset name ("ctl.plus", "lc.mic") names a
// single-colour SVG in the bundled resources (:/qelo/icons/<asset name>.svg); the glyph is drawn in whatever
// colour the surrounding control asks for.
enum class Icon {
    plus, minus, close, check, trash, search, more, open, grip, updown,
    chevronRight, chevronLeft, chevronDown, chevronUp, arrowRight, arrowLeft, alert, done, info,
    mic, fileAudio, captions, users, history, vocabulary, settings, copy, refresh, download, pencil,
    languages, scissors, merge, undo, redo, play, pause, stop, rotate, upload, fileText, folder,
    external, sound, keyboard, monitor, globe, shield, waveform, clock, list, zoomIn, zoomOut, power,
};

// All icons in declaration order.
std::span<const Icon> allIcons();
QString assetName(Icon icon);
// The icon whose asset name is exactly `name` (case-sensitive), or none.
std::optional<Icon> iconFromAssetName(QStringView name);
// The resource path of an asset (also for the two layers of the arrow mark, "ctl.go.1" and "ctl.go.2").
QString assetPath(QStringView assetName);

// Paints an asset tinted `color`, stretched to fill `rect`. Rendered images are cached per size and colour.
// A missing asset paints nothing.
void paintAsset(QPainter &painter, QStringView assetName, const QRectF &rect, const QColor &color);
void paintIcon(QPainter &painter, Icon icon, const QRectF &rect, const QColor &color);

// A decorative icon of `size` × `size` logical pixels, drawn in `color` (the ink colour of its appearance
// unless set). Hidden from screen readers: the control around it carries the spoken label.
class IconView : public QWidget
{
    Q_OBJECT
public:
    explicit IconView(Icon icon, double size = 16, QWidget *parent = nullptr);

    Icon icon() const { return m_icon; }
    void setIcon(Icon icon);
    // An explicit colour; an invalid colour returns to the default (Theme::ink).
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    double m_size;
    QColor m_color;
};

} // namespace qelo::design
