/*
 * Checks the design layer against fixed expectations: colour roles per appearance, the sources
 * that decide an appearance, animation curves and springs, bundled fonts, icon lookup and tinting,
 * and the geometry of the brand mark. A slot whose name ends in `_data` fills the table of rows
 * that the slot of the same name then fetches. The cases share process-wide state, namely two
 * environment variables, the style hints and the application palette. A case that changes any of
 * it puts it back, because Qt Test runs the slots one after another in one process.
 */
#include "design/BrandMark.h"
#include "design/Icon.h"
#include "design/Motion.h"
#include "design/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSet>
#include <QStyleHints>
#include <QTest>
#include <QTextLayout>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

// Qt's FreeType library for this thread (exported by QtGui, not public API).
FT_Library qt_getFreetype();

using namespace qelo::design;

// These types travel between a `_data` slot and its test as meta-types, through addColumn and
// QFETCH. The macro has to be used outside any namespace, so it stands before the anonymous one
// and spells the names out.
Q_DECLARE_METATYPE(qelo::design::DynamicColor)
Q_DECLARE_METATYPE(qelo::design::Animation)
Q_DECLARE_METATYPE(std::optional<qelo::design::Icon>)
Q_DECLARE_METATYPE(qelo::design::Face)
Q_DECLARE_METATYPE(qelo::design::Appearance)

namespace {

// 0 for black, 1 for white, over every pixel of `image`.
double meanLightness(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += image.pixelColor(x, y).lightnessF();
    }
    // A null image has no pixels, and without this test the division would be 0 by 0. The area is
    // computed as a double, so a large image cannot overflow an int.
    return image.isNull() ? 0 : sum / (double(image.width()) * image.height());
}

} // namespace

using namespace Qt::StringLiterals;

class tst_Theme : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots, so it sets the ground they start from: no scheme
    // override and reduced motion, whatever the calling shell had exported.
    void initTestCase()
    {
        qunsetenv("QELO_COLOR_SCHEME");
        qputenv("QELO_REDUCE_MOTION", "1");
        // The four match the rows of bundledFaces_data. Later slots ask for these families by name
        // and would be given a substitute font if registration had failed.
        QVERIFY(Theme::registerBundledFonts() == 4);
    }

    void dynamicColours_data()
    {
        QTest::addColumn<DynamicColor>("role");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("canvas") << Theme::canvas << QColor(242, 243, 245) << QColor(8, 9, 11);
        QTest::newRow("ink pairs grey950 with grey50") << Theme::ink << Theme::grey950 << Theme::grey50;
        QTest::newRow("inkSecondary") << Theme::inkSecondary << Theme::grey700 << Theme::grey300;
        QTest::newRow("inkTertiary") << Theme::inkTertiary << Theme::grey600 << Theme::grey500;
        QTest::newRow("rule") << Theme::rule << Theme::grey950 << Theme::grey500;
        // Alpha counts in steps of 1/255. 5 % is 12.75, rounded to 13, and 4 % is 10.2, rounded to
        // 10.
        QTest::newRow("edge is 5 % in both") << Theme::edge << QColor(14, 15, 17, 13) << QColor(255, 255, 255, 13);
        QTest::newRow("hover is 4 % in light") << Theme::hover << QColor(14, 15, 17, 10) << QColor(255, 255, 255, 13);
        QTest::newRow("accent") << Theme::accent << QColor(25, 109, 182) << QColor(29, 111, 184);
        QTest::newRow("accentLine pairs blue with cyan") << Theme::accentLine << Theme::blue << Theme::cyan;
        QTest::newRow("signal") << Theme::signal << Theme::blue << Theme::cyan;
        QTest::newRow("focusRing") << Theme::focusRing << QColor(25, 109, 182, 46) << QColor(90, 167, 234, 64);
        QTest::newRow("risk") << Theme::risk << QColor(180, 35, 24) << QColor(255, 123, 109);
        QTest::newRow("done") << Theme::done << QColor(31, 107, 70) << QColor(91, 212, 156);
        QTest::newRow("wait") << Theme::wait << QColor(138, 90, 0) << QColor(240, 180, 76);
        QTest::newRow("knob") << Theme::knob << QColor(255, 255, 255) << QColor(241, 243, 245);
        QTest::newRow("fill and fillDisabled share values") << Theme::fillDisabled << QColor(242, 243, 245)
                                                            << QColor(26, 29, 34);
    }

    // The appearance is passed in as an argument here, so neither a widget nor the current scheme
    // plays a part.
    void dynamicColours()
    {
        QFETCH(DynamicColor, role);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QCOMPARE(role.resolve(Appearance::light), light);
        QCOMPARE(role.resolve(Appearance::dark), dark);
    }

    // A widget follows the program's appearance unless an ancestor forces one (the capsule is always dark);
    // the environment override beats the desktop's colour scheme.
    void appearanceResolution()
    {
        QWidget capsule;
        // The child is never marked itself. It can answer dark only by way of its parent, while
        // the page stands outside that tree and keeps the program's appearance.
        QWidget child(&capsule);
        QWidget page;
        QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Light);
        QCOMPARE(Theme::ink.in(&page), Theme::grey950);
        Theme::forceAppearance(&capsule, Appearance::dark);
        QCOMPARE(Theme::appearance(&child), Appearance::dark);
        QCOMPARE(Theme::appearance(&page), Appearance::light);
        // No other Theme call comes between setting the variable and asking for a colour, so the
        // override has to be read at the time of the question.
        qputenv("QELO_COLOR_SCHEME", "dark");
        QCOMPARE(Theme::canvas.in(&page), QColor(8, 9, 11));
        qputenv("QELO_COLOR_SCHEME", "light");
        QCOMPARE(Theme::appearance(&page), Appearance::light);
        // A forced appearance also outranks the environment: with the override at light, the page
        // turns light and the child stays dark.
        QCOMPARE(Theme::appearance(&child), Appearance::dark);
        qunsetenv("QELO_COLOR_SCHEME");
        QGuiApplication::styleHints()->unsetColorScheme();
    }

    // Qt's own drawing takes the program's colours: a stock scroll bar is dark in the dark appearance and light in
    // the light one, for the whole application and under a widget that forces the other appearance; a change
    // of the desktop's colour scheme reaches the palette too.
    void qtDrawingFollowsTheAppearance_data()
    {
        QTest::addColumn<QByteArray>("scheme");
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << QByteArray("light") << Appearance::light;
        QTest::newRow("dark") << QByteArray("dark") << Appearance::dark;
    }

    void qtDrawingFollowsTheAppearance()
    {
        QFETCH(QByteArray, scheme);
        QFETCH(Appearance, appearance);
        // A failed QCOMPARE returns from the slot at once, so the cleanup sits in a guard. The
        // variable is removed first, since followAppearance() then rebuilds the palette without
        // it.
        const auto restore = qScopeGuard([] {
            qunsetenv("QELO_COLOR_SCHEME");
            Theme::followAppearance();
        });
        qputenv("QELO_COLOR_SCHEME", scheme);
        // Changing an environment variable notifies nobody, so the palette has to be brought in
        // line by an explicit call before it is read.
        Theme::followAppearance();
        QCOMPARE(QApplication::palette().color(QPalette::Window), Theme::surface.resolve(appearance));
        QCOMPARE(QApplication::palette().color(QPalette::Base), Theme::surface.resolve(appearance));
        QCOMPARE(QApplication::palette().color(QPalette::Text), Theme::ink.resolve(appearance));
        QCOMPARE(QApplication::palette().color(QPalette::Disabled, QPalette::Text),
                 Theme::inkDisabled.resolve(appearance));

        // A long list's scroll bar, as Qt's style draws it.
        QScrollArea list;
        // The scroll area takes ownership of this widget, so nothing deletes it here. At 2000
        // pixels high in a 300 pixel area it gives the vertical bar something to scroll.
        auto *rows = new QWidget;
        rows->setFixedSize(200, 2000);
        list.setWidget(rows);
        list.resize(240, 300);
        list.show();
        // The bar is shown and placed when the area is laid out, so its visibility and picture are
        // checked after the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const bool dark = appearance == Appearance::dark;
        QVERIFY(list.verticalScrollBar()->isVisible());
        // The mean covers groove and thumb together. It asks whether the bar is dark or light as a
        // whole and leaves the exact shades to the style.
        QCOMPARE(meanLightness(list.verticalScrollBar()->grab().toImage()) < 0.5, dark);

        // The capsule draws in the dark whatever the program follows, and so does Qt inside it.
        const Appearance other = dark ? Appearance::light : Appearance::dark;
        QWidget capsule;
        Theme::forceAppearance(&capsule, other);
        // The bar is made after its parent's appearance was forced and is given no palette of its
        // own, so the colours it reports are inherited.
        QScrollBar bar(Qt::Vertical, &capsule);
        bar.setRange(0, 100);
        bar.resize(14, 200);
        QCOMPARE(bar.palette().color(QPalette::Window), Theme::surface.resolve(other));
        // The expectation is turned round: in the light row the capsule is forced dark, so its bar
        // must come out below 0.5.
        QCOMPARE(meanLightness(bar.grab().toImage()) < 0.5, !dark);
    }

    // The appearance setting holds where the desktop takes no colour scheme from the program (offscreen, a bare X
    // server); the test override still wins, and "follow the desktop" gives the desktop's scheme back.
    void theChosenAppearanceHoldsWithoutADesktopTheme()
    {
        qunsetenv("QELO_COLOR_SCHEME");
        Theme::followAppearance();
        const auto restore = qScopeGuard([] {
            qunsetenv("QELO_COLOR_SCHEME");
            Theme::setProgramAppearance(std::nullopt);
        });
        QWidget page;
        // setProgramAppearance() has to update the palette by itself, as no followAppearance()
        // call follows before the palette is compared.
        Theme::setProgramAppearance(Appearance::dark);
        QCOMPARE(Theme::appearance(&page), Appearance::dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), Theme::surface.dark);
        // The chosen appearance stays dark underneath. The variable covers it for the length of
        // one check and is removed again before the next choice is made.
        qputenv("QELO_COLOR_SCHEME", "light");
        QCOMPARE(Theme::appearance(&page), Appearance::light);
        qunsetenv("QELO_COLOR_SCHEME");
        Theme::setProgramAppearance(Appearance::light);
        QCOMPARE(QApplication::palette().color(QPalette::Window), Theme::surface.light);
        Theme::setProgramAppearance(std::nullopt);
        // The desktop's scheme differs between machines, so the expected value is worked out from
        // the style hints. An unknown scheme counts as light.
        const bool desktopDark = QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
        QCOMPARE(Theme::appearance(&page), desktopDark ? Appearance::dark : Appearance::light);
    }

    void aDesktopSchemeChangeReachesThePalette()
    {
        qunsetenv("QELO_COLOR_SCHEME");
        Theme::followAppearance();
        // The guard also runs when QSKIP leaves the slot early, so a requested scheme does not
        // leak into later cases.
        const auto restore = qScopeGuard([] { QGuiApplication::styleHints()->unsetColorScheme(); });
        QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Dark);
        if (QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Dark)
            QSKIP("this platform does not take a colour scheme from the program");
        // The palette may follow in a later turn of the event loop, so the comparison is retried.
        // Going to dark and then to light shows that a change arrives in both directions,
        // whichever scheme the desktop started with.
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window), Theme::surface.dark);
        QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Light);
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window), Theme::surface.light);
    }

    void curves_data()
    {
        QTest::addColumn<Animation>("animation");
        QTest::addColumn<int>("duration");
        QTest::newRow("quick") << Theme::quick << 150;
        QTest::newRow("standard") << Theme::standard << 200;
        QTest::newRow("gentle") << Theme::gentle << 300;
        QTest::newRow("nudge") << Theme::nudge << 340;
    }

    void curves()
    {
        QFETCH(Animation, animation);
        QFETCH(int, duration);
        QCOMPARE(animation.durationMs, duration);
        // QCOMPARE's tolerance for doubles is relative, which leaves none around zero: the curve
        // has to start at exactly 0.
        QCOMPARE(animation.curve.valueAt(0), 0.0);
        QCOMPARE(animation.curve.valueAt(1), 1.0);
        // The value never runs backwards before its peak.
        double previous = 0;
        // The samples end at half the time, because nudge rises above 1 and has to fall back to it
        // later. The 1e-9 allows for rounding where a curve is nearly flat.
        for (int i = 1; i <= 50; ++i) {
            const double v = animation.curve.valueAt(i / 100.0);
            QVERIFY(v >= previous - 1e-9);
            previous = v;
        }
    }

    void easeCurveValues()
    {
        // cubic-bezier(0.2, 0.8, 0.2, 1) is well past half-way at a quarter of its time.
        QVERIFY(Theme::quick.curve.valueAt(0.25) > 0.7);
        // The fast start must not turn into an early arrival: half-way through, the value is still
        // short of its end.
        QVERIFY(Theme::quick.curve.valueAt(0.5) < 1.0);
        // With control points at one and two thirds of the diagonal, both coordinates reduce to
        // the curve parameter itself, so the curve is the identity. An input of 0.37 must give
        // 0.37, and any error in solving for the parameter shows directly.
        const Curve linear{{1.0 / 3, 1.0 / 3}, {2.0 / 3, 2.0 / 3}};
        QVERIFY(qAbs(linear.valueAt(0.37) - 0.37) < 1e-6);
    }

    void nudgeOvershoots()
    {
        double peak = 0;
        // The highest of 101 samples can lie below the true peak but not above it, so a sample
        // over 1.05 proves an overshoot of more than 5 %.
        for (int i = 0; i <= 100; ++i)
            peak = qMax(peak, Theme::nudge.curve.valueAt(i / 100.0));
        QVERIFY2(peak > 1.05, qPrintable(QString::number(peak)));
        QCOMPARE(Theme::nudge.curve.valueAt(1), 1.0);
    }

    void reduceMotionGate()
    {
        qputenv("QELO_REDUCE_MOTION", "1");
        QVERIFY(Motion::reduced());
        // "0" is a value of its own and means full motion; it is not treated as merely being set.
        qputenv("QELO_REDUCE_MOTION", "0");
        QVERIFY(!Motion::reduced());
        // The variable goes away first, so that the override alone decides the next two answers.
        qunsetenv("QELO_REDUCE_MOTION");
        Motion::setOverride(true);
        QVERIFY(Motion::reduced());
        Motion::setOverride(std::nullopt);
        QVERIFY(!Motion::reduced());
        // The slots after this one count on the reduced motion that initTestCase set up.
        qputenv("QELO_REDUCE_MOTION", "1");
    }

    // Under reduced motion an animated value jumps at once.
    void animatedValueJumpsUnderReducedMotion()
    {
        QWidget owner;
        owner.show();
        AnimatedValue value(&owner);
        value.animateTo(1, Theme::gentle);
        // No events are processed between animateTo() and these checks, so the value has to reach
        // its end inside the call.
        QCOMPARE(value.value(), 1.0);
        QVERIFY(!value.running());
    }

    void animatedValueRunsAndSettles()
    {
        // The other slots run with motion reduced, where nothing would animate, so this one
        // switches it off and restores it at the end.
        qputenv("QELO_REDUCE_MOTION", "0");
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        AnimatedValue value(&owner);
        value.animateTo(1, Theme::nudge);
        QVERIFY(value.running());
        // Retrying runs the event loop, which the animation needs to advance. Its 340 ms fit well
        // within the default timeout.
        QTRY_VERIFY(!value.running());
        // Nudge passes 1 on its way, so the value must be brought back to 1 and not left at the
        // last overshooting frame.
        QCOMPARE(value.value(), 1.0);
        qputenv("QELO_REDUCE_MOTION", "1");
    }

    void springSettles()
    {
        QCOMPARE(springValue(0, 0.3), 0.0);
        QVERIFY(springValue(0.15, 0.3) > 0.5);
        QCOMPARE(springValue(1, 0.3), 1.0);
        // A lightly damped spring passes its end a little and comes back before it settles.
        double highest = 0;
        // Steps of 0.001 are fine enough to catch an overshoot that must stay under 1 %. By 0.5
        // the value has to be within 0.001 of its end.
        for (double t = 0; t < 0.45; t += 0.001)
            highest = std::max(highest, springValue(t, 0.34, 0.86));
        QVERIFY(highest > 1.0);
        QVERIFY(highest < 1.01);
        QVERIFY(qAbs(springValue(0.5, 0.34, 0.86) - 1.0) < 1e-3);
    }

    // The condensed widths are families of their own, not styles of Barlow, so each row names both
    // family and style.
    void bundledFaces_data()
    {
        QTest::addColumn<Face>("face");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("style");
        QTest::newRow("Barlow-Regular") << Face::regular << "Barlow" << "Regular";
        QTest::newRow("Barlow-Medium") << Face::medium << "Barlow" << "Medium";
        QTest::newRow("BarlowCondensed-SemiBold") << Face::condensedSemiBold << "Barlow Condensed" << "SemiBold";
        QTest::newRow("BarlowSemiCondensed-Medium") << Face::semiCondensedMedium << "Barlow Semi Condensed"
                                                    << "Medium";
    }

    void bundledFaces()
    {
        QFETCH(Face, face);
        QFETCH(QString, family);
        QFETCH(QString, style);
        const QFont font = Theme::font(face, 13);
        QCOMPARE(font.pixelSize(), 13);
        // A QFont holds what was asked for, while QFontInfo reports the font that was matched.
        // Comparing the latter exposes a silent substitute.
        const QFontInfo info(font);
        QCOMPARE(info.family(), family);
        QCOMPARE(info.styleName(), style);
    }

    void cjkFallsBackToNoto()
    {
        // This reads the requested family list and so passes without the font installed.
        // cjkIsNoHeavierThanLatin is the case that needs real Noto glyphs.
        QVERIFY(Theme::font(Face::regular, 14).families().contains(QStringLiteral("Noto Sans CJK TC")));
    }

    // Noto Sans CJK is a CFF font: drawn with FreeType's stem darkening (which Qt turns on for CFF) it comes
    // out heavier than the TrueType Latin beside it, bold on a dark surface.
    void cffFontsAreDrawnWithoutStemDarkening()
    {
        Theme::registerBundledFonts();
        // Starts at the value that would fail, so the test passes only if FreeType writes a 1. The
        // property belongs to the library object of this thread, so registration and query must
        // run on the same one.
        FT_Bool noDarkening = 0;
        QCOMPARE(FT_Property_Get(qt_getFreetype(), "cff", "no-stem-darkening", &noDarkening), FT_Err_Ok);
        QCOMPARE(noDarkening, FT_Bool(1));
    }

    // Chinese beside Latin in one line is drawn in a Noto face no heavier than the Latin face, at every size.
    void cjkIsNoHeavierThanLatin_data()
    {
        QTest::addColumn<Face>("face");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("latinStyle");
        // Four sizes by four faces give 16 rows, with the size in the row name to keep the names
        // apart.
        for (const int size : {11, 13, 15, 22}) {
            QTest::addRow("regular %d", size) << Face::regular << size << "Regular";
            QTest::addRow("medium %d", size) << Face::medium << size << "Medium";
            QTest::addRow("condensed semibold %d", size) << Face::condensedSemiBold << size << "SemiBold";
            QTest::addRow("semicondensed medium %d", size) << Face::semiCondensedMedium << size << "Medium";
        }
    }

    void cjkIsNoHeavierThanLatin()
    {
        QFETCH(Face, face);
        QFETCH(int, size);
        QFETCH(QString, latinStyle);
        // Latin on both sides of the Chinese makes the layout split the text by font, with the
        // same fallback that painted text goes through.
        QTextLayout layout(QStringLiteral("Ab 會議 Cd"), Theme::font(face, size));
        // glyphRuns() returns nothing until a line has been laid out, so a single line is created
        // for the whole text.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Weights by style name, lightest first: the legacy Noto families name one weight each.
        static const QStringList weights = {u"Thin"_s,   u"Light"_s,    u"DemiLight"_s, u"Regular"_s,
                                            u"Medium"_s, u"SemiBold"_s, u"Bold"_s,      u"Black"_s};
        std::optional<qsizetype> latin;
        std::optional<qsizetype> cjk;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            if (raw.familyName().startsWith(u"Barlow")) {
                // The Latin run must be in the requested style first. Otherwise the Chinese would
                // be measured against the weight of some other face.
                QCOMPARE(raw.styleName(), latinStyle);
                latin = weights.indexOf(raw.styleName());
            } else if (raw.familyName().startsWith(u"Noto Sans CJK")) {
                cjk = weights.indexOf(raw.styleName());
            }
        }
        // Without a run in each font there would be nothing to compare, so both must have been
        // found. indexOf() gives -1 for a style not in the list, which would otherwise pass as
        // lighter than Thin.
        QVERIFY(latin && cjk && *cjk >= 0);
        // Beside Medium, at index 4, Chinese in Regular at 3 or Medium at 4 passes, while Bold at
        // 6 fails.
        QVERIFY2(*cjk <= *latin, qPrintable(u"CJK %1 beside Latin %2"_s.arg(weights.value(*cjk), latinStyle)));
    }

    void iconNames()
    {
        QSet<QString> names;
        for (Icon icon : allIcons()) {
            const QString name = assetName(icon);
            // Two icons sharing a name could not both survive the way back from name to icon,
            // which is checked next.
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            QCOMPARE(iconFromAssetName(name), std::optional(icon));
            QVERIFY2(QFile::exists(assetPath(name)), qPrintable(name));
        }
        // The count is fixed, so adding or removing an icon means changing this number too.
        QCOMPARE(names.size(), 54);
        QVERIFY(QFile::exists(assetPath(u"ctl.go.1")));
        QVERIFY(QFile::exists(assetPath(u"ctl.go.2")));
    }

    void iconLookup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<Icon>>("icon");
        QTest::newRow("exact") << "lc.users-round" << std::optional(Icon::users);
        QTest::newRow("chevron") << "ctl.chevron-right" << std::optional(Icon::chevronRight);
        QTest::newRow("without prefix") << "users-round" << std::optional<Icon>();
        QTest::newRow("other prefix") << "ctl.users-round" << std::optional<Icon>();
        QTest::newRow("capitals") << "LC.USERS-ROUND" << std::optional<Icon>();
        // Lookup goes by the asset's name and not the enumerator's: Icon::users is found as
        // "lc.users-round", so "lc.users" gives an empty result.
        QTest::newRow("case name is not an asset") << "lc.users" << std::optional<Icon>();
    }

    void iconLookup()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<Icon>, icon);
        QCOMPARE(iconFromAssetName(name), icon);
    }

    // An icon takes the colour it is given: the same glyph white on a primary button, ink elsewhere.
    void iconIsTinted()
    {
        for (const QColor &color : {QColor(Qt::white), Theme::grey950, Theme::cyan}) {
            QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised memory, so it is cleared before the corner pixel
            // can be expected to be transparent.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paintIcon(painter, Icon::plus, QRectF(0, 0, 32, 32), color);
            painter.end();
            // The middle of the plus sign is fully drawn in the colour.
            QCOMPARE(image.pixelColor(16, 16).rgb(), color.rgb());
            // An untouched corner shows that the colour went into the glyph and not over the whole
            // rectangle.
            QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
        }
    }

    void iconViewSize()
    {
        IconView view(Icon::mic, 16);
        QCOMPARE(view.size(), QSize(16, 16));
        // The view reports itself as invisible to assistive technology, so a screen reader passes
        // over the icon. Qt owns the interface returned here.
        QVERIFY(QAccessible::queryAccessibleInterface(&view)->state().invisible);
        QCOMPARE(view.sizeHint(), QSize(16, 16));
    }

    void markGeometry()
    {
        // At this size the scale is 1: seven columns at a pitch of 39 with cells of 29 give 6 × 39
        // + 29 = 263, and four rows give 3 × 39 + 29 = 146.
        const auto cells = QelMarkGeometry::markCells(QRectF(0, 0, 263, 146));
        QCOMPARE(cells.size(), 28);
        QCOMPARE(std::count_if(cells.begin(), cells.end(), [](const auto &c) { return c.lit; }), 19);
        QCOMPARE(std::count_if(cells.begin(), cells.end(), [](const auto &c) { return c.accent; }), 1);
        for (int i = 0; i < 7; ++i) {
            for (int k = 0; k < 4; ++k) {
                // Cells are stored column by column, four to a column. Index 3 * 4 + 1 = 13 is
                // therefore the middle column, second row from the top.
                const QRectF r = cells[i * 4 + k].rect;
                QVERIFY(qAbs(r.x() - 39 * i) < 1e-9 && qAbs(r.y() - 39 * k) < 1e-9);
                QVERIFY(qAbs(r.width() - 29) < 1e-9 && qAbs(r.height() - 29) < 1e-9);
            }
        }
        QCOMPARE(cells[0].rect, QRectF(0, 0, 29, 29));
        QVERIFY(cells[0].lit);
        QVERIFY(!cells[3 * 4 + 1].lit);
        QVERIFY(cells[3 * 4 + 3].accent && cells[3 * 4 + 3].lit);
        QCOMPARE(cells[3 * 4 + 3].rect, QRectF(117, 117, 29, 29));
        // Height is ignored; the origin moves every cell.
        QCOMPARE(QelMarkGeometry::markCells(QRectF(0, 0, 263, 10)), cells);
        const auto moved = QelMarkGeometry::markCells(QRectF(10, 20, 263, 146));
        for (int i = 0; i < 28; ++i)
            QCOMPARE(moved[i].rect, cells[i].rect.translated(10, 20));
    }

    void logoSizes()
    {
        QelLogo large(100);
        QCOMPARE(large.sizeHint(), QSize(100, 56)); // 100 × 146/263 = 55.51
        QelLockup lockup(26, 22);
        QCOMPARE(lockup.spacing(), 7.8);
        // Unlit cells appear from 28 pixels on.
        const auto unlitPixel = [](double size) {
            QImage image(QSize(64, 40), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paintMark(painter, QRectF(0, 0, size, size * 146 / 263), Appearance::light);
            painter.end();
            // Centre of the top cell of the middle column, which is never lit.
            const double pitch = size * 39 / 263;
            return image.pixelColor(int(3 * pitch + size * 14.5 / 263), int(size * 14.5 / 263));
        };
        // The two sizes sit on either side of the limit: 27.9 leaves the pixel transparent, and 28
        // itself already paints it.
        QCOMPARE(unlitPixel(27.9).alpha(), 0);
        QCOMPARE(unlitPixel(28).rgb(), markUnlitColor(Appearance::light).rgb());
    }

    void markTemplate()
    {
        // The factor 4 scales a mark of 22 × 13 to 88 × 52 pixels.
        const QImage image = markTemplateImage(4);
        QCOMPARE(image.size(), QSize(88, 52));
        int opaqueBlack = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 0)
                    continue;
                // Softened edges may have any alpha but must still be black, so the shape is
                // carried by alpha alone.
                QCOMPARE(c.red() + c.green() + c.blue(), 0);
                if (c.alpha() == 255)
                    ++opaqueBlack;
            }
        }
        QVERIFY(opaqueBlack > 0);
        // 19 separate squares: count the lit cells' centres.
        int lit = 0;
        for (const auto &cell : QelMarkGeometry::markCells(QRectF(0, 0, 22, 13))) {
            // The cells are computed in the unscaled 22 × 13 and multiplied by 4 to reach image
            // pixels. The first one has its centre at 1.21, so 4.85, which rounds to pixel 5 of a
            // cell 9.7 pixels wide.
            const QPointF centre = cell.rect.center() * 4;
            const bool filled = image.pixelColor(centre.toPoint()).alpha() == 255;
            QCOMPARE(filled, cell.lit);
            lit += filled;
        }
        QCOMPARE(lit, 19);
    }
};

// Creates a QApplication, which the widgets and palettes above need, and runs the slots. The moc
// output is included below because the Q_OBJECT class lives in this source file.
QTEST_MAIN(tst_Theme)
#include "tst_Theme.moc"
