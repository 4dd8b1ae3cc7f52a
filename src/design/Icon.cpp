/*
 * Turns icon names into tinted pictures. An Icon value is looked up in a fixed table for its asset
 * name, the name leads to a shared SVG renderer, and the coloured result is kept as an image.
 * IconView paints through paintIcon, which ends in paintAsset; that function also takes names
 * outside the table. Renderers and images sit in function-level statics with no lock, so painting
 * belongs on one thread.
 */
#include "design/Icon.h"

#include "design/Theme.h"
#include "design/ControlAccessibility.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

using namespace Qt::StringLiterals;

namespace qelo::design {

namespace {
struct IconEntry
{
    Icon icon;
    const char *asset;
};

// assetName uses the enum value as an index here, so the rows must keep the order of the Icon
// enum: Icon::close has the value 2 and must be the third row. A new icon needs a row at its place
// and a larger array size.
constexpr std::array<IconEntry, 54> table = {{
    {Icon::plus, "ctl.plus"},
    {Icon::minus, "ctl.minus"},
    {Icon::close, "ctl.close"},
    {Icon::check, "ctl.check"},
    {Icon::trash, "ctl.trash"},
    {Icon::search, "ctl.search"},
    {Icon::more, "ctl.more"},
    {Icon::open, "ctl.open"},
    {Icon::grip, "ctl.grip"},
    {Icon::updown, "ctl.updown"},
    {Icon::chevronRight, "ctl.chevron-right"},
    {Icon::chevronLeft, "ctl.chevron-left"},
    {Icon::chevronDown, "ctl.chevron-down"},
    {Icon::chevronUp, "ctl.chevron-up"},
    {Icon::arrowRight, "ctl.arrow-right"},
    {Icon::arrowLeft, "ctl.arrow-left"},
    {Icon::alert, "ctl.alert"},
    {Icon::done, "ctl.done"},
    {Icon::info, "ctl.info"},
    {Icon::mic, "lc.mic"},
    {Icon::fileAudio, "lc.file-audio"},
    {Icon::captions, "lc.captions"},
    {Icon::users, "lc.users-round"},
    {Icon::history, "lc.history"},
    {Icon::vocabulary, "lc.book-a"},
    {Icon::settings, "lc.settings"},
    {Icon::copy, "lc.copy"},
    {Icon::refresh, "lc.refresh-cw"},
    {Icon::download, "lc.download"},
    {Icon::pencil, "lc.pencil"},
    {Icon::languages, "lc.languages"},
    {Icon::scissors, "lc.scissors"},
    {Icon::merge, "lc.merge"},
    {Icon::undo, "lc.undo-2"},
    {Icon::redo, "lc.redo-2"},
    {Icon::play, "lc.play"},
    {Icon::pause, "lc.pause"},
    {Icon::stop, "lc.square"},
    {Icon::rotate, "lc.rotate-ccw"},
    {Icon::upload, "lc.upload"},
    {Icon::fileText, "lc.file-text"},
    {Icon::folder, "lc.folder-open"},
    {Icon::external, "lc.external-link"},
    {Icon::sound, "lc.volume-2"},
    {Icon::keyboard, "lc.keyboard"},
    {Icon::monitor, "lc.monitor"},
    {Icon::globe, "lc.globe"},
    {Icon::shield, "lc.shield"},
    {Icon::waveform, "lc.audio-lines"},
    {Icon::clock, "lc.clock"},
    {Icon::list, "lc.list"},
    {Icon::zoomIn, "lc.zoom-in"},
    {Icon::zoomOut, "lc.zoom-out"},
    {Icon::power, "lc.power"},
}};

constexpr std::array<Icon, table.size()> icons = [] {
    std::array<Icon, table.size()> list{};
    for (std::size_t i = 0; i < table.size(); ++i)
        list[i] = table[i].icon;
    return list;
}();

// Renderers live as long as the application (they are its children); a missing asset is remembered as such.
QSvgRenderer *renderer(QStringView asset)
{
    static QHash<QString, QPointer<QSvgRenderer>> renderers;
    // A failed asset leaves a null entry in `renderers`, so this set is what stops it from being
    // loaded again at each paint.
    static QSet<QString> missing;
    const QString key = asset.toString();
    if (missing.contains(key))
        return nullptr;
    QPointer<QSvgRenderer> &svg = renderers[key];
    if (!svg) {
        ensureResources();
        auto *loaded = new QSvgRenderer(assetPath(asset), QCoreApplication::instance());
        if (!loaded->isValid()) {
            delete loaded;
            missing.insert(key);
            return nullptr;
        }
        svg = loaded;
    }
    return svg;
}
} // namespace

std::span<const Icon> allIcons()
{
    return icons;
}

QString assetName(Icon icon)
{
    return QString::fromLatin1(table[std::size_t(icon)].asset);
}

std::optional<Icon> iconFromAssetName(QStringView name)
{
    // Names that paintAsset takes but the table lacks, such as "ctl.go.1", give none.
    for (const auto &entry : table) {
        if (name == QLatin1StringView(entry.asset))
            return entry.icon;
    }
    return std::nullopt;
}

QString assetPath(QStringView assetName)
{
    return u":/qelo/icons/"_s + assetName + u".svg"_s;
}

void paintAsset(QPainter &painter, QStringView asset, const QRectF &rect, const QColor &color)
{
    if (rect.isEmpty())
        return;
    QSvgRenderer *svg = renderer(asset);
    if (!svg)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rendering happens in device pixels: a 16 × 16 rectangle at ratio 2 gives a 32 × 32 image.
    // The lower bound of 1 keeps a tiny rectangle from rounding to an empty image.
    const QSize pixels = (rect.size() * ratio).toSize().expandedTo(QSize(1, 1));
    // Opaque black at that size gives a key such as "ctl.plus|32x32|ff000000"; the alpha is part
    // of it.
    const QString key = asset.toString() + u'|' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height()) +
                        u'|' + QString::number(color.rgba(), 16);
    static QHash<QString, QImage> cache;
    auto it = cache.constFind(key);
    if (it == cache.cend()) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            svg->render(&p, QRectF(QPointF(0, 0), pixels));
            // SourceIn keeps the alpha the SVG has drawn and replaces its colour, so soft edges
            // stay soft in the new tint.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
        // Set after painting, because a painter opened on an image of ratio 2 scales its
        // coordinates and would draw the glyph twice too large.
        image.setDevicePixelRatio(ratio);
        // Each new size or colour adds an entry, so the cache is emptied as a whole once it holds
        // more than 2000. That invalidates `it`, which the insert below sets again.
        if (cache.size() > 2000)
            cache.clear();
        it = cache.insert(key, image);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, *it);
    painter.restore();
}

void paintIcon(QPainter &painter, Icon icon, const QRectF &rect, const QColor &color)
{
    paintAsset(painter, assetName(icon), rect, color);
}

IconView::IconView(Icon icon, double size, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
{
    installControlAccessibility();
    setFixedSize(qRound(size), qRound(size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(Icon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void IconView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize IconView::sizeHint() const
{
    return QSize(qRound(m_size), qRound(m_size));
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The widget's sides are whole pixels while the glyph keeps its exact size: at 16.5 the widget
    // is 17 wide and the glyph starts at 0.25.
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    paintIcon(painter, m_icon, square, m_color.isValid() ? m_color : Theme::ink.in(this));
}

} // namespace qelo::design
