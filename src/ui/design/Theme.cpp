/*
 * Answers whether a widget is drawn light or dark, and supplies the interface fonts. A value
 * forced on the widget or its nearest ancestor comes first, then the environment variable, then
 * the system colour scheme. Colours are resolved when they are asked for, so a scheme change needs
 * only a repaint, which followAppearance arranges.
 */
#include "ui/design/Theme.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QStyleHints>
#include <QWidget>

using namespace Qt::StringLiterals;

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initDesignResources()
{
    Q_INIT_RESOURCE(design);
}

namespace qelo::design {

void ensureResources()
{
    // A static local is initialised once, so repeated calls cost nothing.
    static const bool done = [] {
        initDesignResources();
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
constexpr auto appearanceProperty = "qeloAppearance";

std::optional<Appearance> environmentAppearance()
{
    const QByteArray value = qgetenv("QELO_COLOR_SCHEME");
    if (value == "dark")
        return Appearance::dark;
    if (value == "light")
        return Appearance::light;
    // Unset or other values force nothing.
    return std::nullopt;
}

void repaintAll()
{
    for (QWidget *widget : QApplication::allWidgets())
        widget->update();
}
} // namespace

QColor DynamicColor::in(const QWidget *widget) const
{
    return resolve(Theme::appearance(widget));
}

namespace Theme {

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 at opacity 0.5 gives 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

Appearance programAppearance()
{
    if (const auto forced = environmentAppearance())
        return *forced;
    // Style hints need an application object; before there is one, light is assumed.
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

void forceAppearance(QWidget *widget, Appearance appearance)
{
    widget->setProperty(appearanceProperty, int(appearance));
    widget->update();
}

void followAppearance()
{
    static bool following = false;
    // Returning before the flag is set lets a call made too early be repeated once the application
    // exists.
    if (following || !qGuiApp)
        return;
    following = true;
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, qGuiApp, [] { repaintAll(); });
}

int registerBundledFonts()
{
    static int registered = [] {
        ensureResources();
        int count = 0;
        QDirIterator files(u":/qelo/fonts"_s, {u"*.ttf"_s}, QDir::Files);
        while (files.hasNext()) {
            // A negative id means the font could not be loaded, so only usable files are counted.
            if (QFontDatabase::addApplicationFont(files.next()) >= 0)
                ++count;
        }
        return count;
    }();
    return registered;
}

QFont font(Face face, double pixelSize)
{
    static const QStringList cjkFallback = {u"Noto Sans CJK HK"_s, u"Noto Sans CJK TC"_s};
    QString family;
    QFont::Weight weight = QFont::Normal;
    switch (face) {
    case Face::regular:
        family = u"Barlow"_s;
        break;
    case Face::medium:
        family = u"Barlow"_s;
        weight = QFont::Medium;
        break;
    case Face::condensedSemiBold:
        family = u"Barlow Condensed"_s;
        weight = QFont::DemiBold;
        break;
    case Face::semiCondensedMedium:
        family = u"Barlow Semi Condensed"_s;
        weight = QFont::Medium;
        break;
    }
    QFont font;
    // Qt tries the families in order, so characters missing from the first are taken from the CJK
    // fonts.
    font.setFamilies(QStringList{family} + cjkFallback);
    font.setWeight(weight);
    // Qt requires a pixel size above zero, so 0.4 becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace Theme

} // namespace qelo::design
