#include "design/Theme.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QStyleHints>
#include <QWidget>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

// Qt's FreeType library for the calling thread: exported by QtGui, though not public API.
FT_Library qt_getFreetype();

using namespace Qt::StringLiterals;

static void initDesignResources()
{
    Q_INIT_RESOURCE(design);
}

namespace qelo::design {

void ensureResources()
{
    static const bool done = [] {
        initDesignResources();
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
constexpr auto appearanceProperty = "qeloAppearance";

std::optional<Appearance> &chosenAppearance()
{
    static std::optional<Appearance> chosen;
    return chosen;
}

std::optional<Appearance> environmentAppearance()
{
    const QByteArray value = qgetenv("QELO_COLOR_SCHEME");
    if (value == "dark")
        return Appearance::dark;
    if (value == "light")
        return Appearance::light;
    return std::nullopt;
}

void repaintAll()
{
    for (QWidget *widget : QApplication::allWidgets())
        widget->update();
}

void applyProgramPalette()
{
    QApplication::setPalette(Theme::palette(Theme::programAppearance()));
}
} // namespace

QColor DynamicColor::in(const QWidget *widget) const
{
    return resolve(Theme::appearance(widget));
}

namespace Theme {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

Appearance programAppearance()
{
    if (const auto forced = environmentAppearance())
        return *forced;
    if (const auto chosen = chosenAppearance())
        return *chosen;
    if (!qGuiApp)
        return Appearance::light;
    return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark ? Appearance::dark
                                                                                  : Appearance::light;
}

Appearance appearance(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant forced = w->property(appearanceProperty);
        if (forced.isValid())
            return Appearance(forced.toInt());
    }
    return programAppearance();
}

void setProgramAppearance(std::optional<Appearance> appearance)
{
    if (chosenAppearance() == appearance)
        return;
    chosenAppearance() = appearance;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    applyProgramPalette();
    repaintAll();
}

void forceAppearance(QWidget *widget, Appearance appearance)
{
    widget->setProperty(appearanceProperty, int(appearance));
    widget->setPalette(palette(appearance));
    widget->update();
}

QPalette palette(Appearance a)
{
    QPalette colours;
    const auto set = [&colours](QPalette::ColorRole role, const QColor &colour) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setColor(group, role, colour);
    };
    set(QPalette::Window, surface.resolve(a));
    set(QPalette::WindowText, ink.resolve(a));
    set(QPalette::Base, surface.resolve(a));
    set(QPalette::AlternateBase, fill.resolve(a));
    set(QPalette::Text, ink.resolve(a));
    set(QPalette::PlaceholderText, inkTertiary.resolve(a));
    set(QPalette::Button, fillStrong.resolve(a));
    set(QPalette::ButtonText, ink.resolve(a));
    set(QPalette::BrightText, white);
    set(QPalette::ToolTipBase, raised.resolve(a));
    set(QPalette::ToolTipText, ink.resolve(a));
    set(QPalette::Highlight, accent.resolve(a));
    set(QPalette::HighlightedText, white);
    set(QPalette::Accent, accent.resolve(a));
    set(QPalette::Link, link.resolve(a));
    set(QPalette::LinkVisited, link.resolve(a));
    // The bevels Qt's styles draw edges and scroll-bar grooves with, from the window's colour outwards.
    set(QPalette::Light, a == Appearance::dark ? QColor(54, 60, 68) : white);
    set(QPalette::Midlight, a == Appearance::dark ? QColor(44, 48, 56) : fill.light);
    set(QPalette::Mid, lineStrong.resolve(a));
    set(QPalette::Dark, a == Appearance::dark ? QColor(8, 9, 11) : grey300);
    set(QPalette::Shadow, a == Appearance::dark ? QColor(0, 0, 0) : grey600);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, inkDisabled.resolve(a));
    colours.setColor(QPalette::Disabled, QPalette::Button, fillDisabled.resolve(a));
    return colours;
}

void followAppearance()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    applyProgramPalette();
    static bool following = false;
    if (following)
        return;
    following = true;
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, qGuiApp, [] {
        applyProgramPalette();
        repaintAll();
    });
}

static void drawCffFontsPlainly()
{
    // Qt turns FreeType's stem darkening on for CFF fonts and then blends their glyphs with gamma correction.
    // Noto Sans CJK is CFF and Barlow TrueType, so Chinese came out heavier than the Latin beside it, bold on
    // a dark surface. Without darkening both are drawn alike. Set before any CFF face is loaded.
    FT_Bool noDarkening = 1;
    FT_Property_Set(qt_getFreetype(), "cff", "no-stem-darkening", &noDarkening);
}

int registerBundledFonts()
{
    static int registered = [] {
        ensureResources();
        drawCffFontsPlainly();
        int count = 0;
        QDirIterator files(u":/qelo/fonts"_s, {u"*.ttf"_s}, QDir::Files);
        while (files.hasNext()) {
            if (QFontDatabase::addApplicationFont(files.next()) >= 0)
                ++count;
        }
        return count;
    }();
    return registered;
}

QFont font(Face face, double pixelSize)
{
    // Chinese falls back to Noto Sans CJK at the Latin face's weight: Regular, or Medium where that face is
    // installed. Beside SemiBold it is Medium too, never Bold: without the Medium face Qt would take the
    // nearest weight of the plain family, Bold, so the SemiBold face is picked by its style name and the
    // weight kept at Medium, which leaves Chinese at Regular.
    const auto cjk = [](const QString &face) {
        QStringList families;
        for (const QString &region : {u"HK"_s, u"TC"_s}) {
            if (!face.isEmpty())
                families << u"Noto Sans CJK %1 %2"_s.arg(region, face);
        }
        return families + QStringList{u"Noto Sans CJK HK"_s, u"Noto Sans CJK TC"_s};
    };
    QFont font;
    switch (face) {
    case Face::regular:
        font.setFamilies(QStringList{u"Barlow"_s} + cjk({}));
        font.setWeight(QFont::Normal);
        break;
    case Face::medium:
        font.setFamilies(QStringList{u"Barlow"_s} + cjk({}));
        font.setWeight(QFont::Medium);
        break;
    case Face::condensedSemiBold:
        font.setFamilies(QStringList{u"Barlow Condensed"_s} + cjk(u"Medium"_s));
        font.setStyleName(u"SemiBold"_s);
        font.setWeight(QFont::Medium);
        break;
    case Face::semiCondensedMedium:
        font.setFamilies(QStringList{u"Barlow Semi Condensed"_s} + cjk({}));
        font.setWeight(QFont::Medium);
        break;
    }
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace Theme

} // namespace qelo::design
