#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <optional>

class QWidget;

namespace qelo::design {

// The two looks of the interface. Every colour role has one value for each.
enum class Appearance { light, dark };

// A colour that follows the appearance of the widget it is drawn in.
struct DynamicColor
{
    QColor light;
    QColor dark;

    QColor resolve(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
    // Resolved for the appearance `widget` is drawn in (see Theme::appearance).
    QColor in(const QWidget *widget) const;

    friend bool operator==(const DynamicColor &, const DynamicColor &) = default;
};

// The program's palette and typefaces. Colours are read by role, never written as literals in a view:
//
//     painter.fillRect(r, Theme::surface.in(this));
//     painter.setPen(Theme::ink.in(this));
//     painter.setFont(Theme::font(Face::regular, 14));
//
// Fixed colours are the same in both appearances; dynamic ones resolve for the widget being painted.
namespace Theme {

// Fixed colours.
inline constexpr QColor white{255, 255, 255};
inline constexpr QColor grey950{14, 15, 17};
inline constexpr QColor grey700{74, 79, 87};
inline constexpr QColor grey600{103, 108, 117};
inline constexpr QColor grey500{139, 146, 156};
inline constexpr QColor grey300{180, 186, 194};
inline constexpr QColor grey50{241, 243, 245};
inline constexpr QColor grey975{10, 11, 13};
inline constexpr QColor grey900{22, 24, 27};
inline constexpr QColor blue{25, 109, 182};
inline constexpr QColor blueDeep{18, 84, 141};
inline constexpr QColor cyan{59, 199, 237};
inline constexpr QColor red{180, 35, 24};

// Dynamic colours (light / dark).
inline const DynamicColor canvas{{242, 243, 245}, {8, 9, 11}};
inline const DynamicColor surface{{255, 255, 255}, {18, 20, 24}};
inline const DynamicColor fill{{242, 243, 245}, {26, 29, 34}};
inline const DynamicColor fillStrong{{230, 232, 235}, {38, 42, 49}};
inline const DynamicColor fillDisabled{{242, 243, 245}, {26, 29, 34}};
inline const DynamicColor ink{grey950, grey50};
inline const DynamicColor inkSecondary{grey700, grey300};
inline const DynamicColor inkTertiary{grey600, grey500};
inline const DynamicColor inkDisabled{{139, 146, 156}, {93, 99, 108}};
inline const DynamicColor line{{227, 229, 232}, {35, 39, 45}};
inline const DynamicColor lineStrong{{201, 205, 210}, {54, 60, 68}};
inline const DynamicColor rule{grey950, grey500};
inline const DynamicColor edge{{14, 15, 17, 13}, {255, 255, 255, 13}};
inline const DynamicColor hover{{14, 15, 17, 10}, {255, 255, 255, 13}};
inline const DynamicColor raised{{255, 255, 255}, {44, 48, 56}};
inline const DynamicColor raisedEdge{{14, 15, 17, 23}, {255, 255, 255, 18}};
inline const DynamicColor knob{{255, 255, 255}, {241, 243, 245}};
inline const DynamicColor accent{{25, 109, 182}, {29, 111, 184}};
inline const DynamicColor accentHover{{18, 84, 141}, {42, 128, 204}};
inline const DynamicColor accentInk{{18, 84, 141}, {163, 207, 245}};
inline const DynamicColor accentWash{{232, 241, 250}, {15, 34, 52}};
inline const DynamicColor accentWashSoft{{245, 249, 253}, {19, 32, 45}};
inline const DynamicColor accentLine{{25, 109, 182}, {59, 199, 237}};
inline const DynamicColor link{{25, 109, 182}, {90, 167, 234}};
inline const DynamicColor focus{{25, 109, 182}, {90, 167, 234}};
inline const DynamicColor focusRing{{25, 109, 182, 46}, {90, 167, 234, 64}};
inline const DynamicColor signal{{25, 109, 182}, {59, 199, 237}};
inline const DynamicColor risk{{180, 35, 24}, {255, 123, 109}};
inline const DynamicColor riskWash{{253, 236, 235}, {47, 20, 18}};
inline const DynamicColor riskWashStrong{{250, 215, 211}, {61, 25, 21}};
inline const DynamicColor done{{31, 107, 70}, {91, 212, 156}};
inline const DynamicColor doneWash{{231, 244, 236}, {13, 37, 26}};
inline const DynamicColor wait{{138, 90, 0}, {240, 180, 76}};
inline const DynamicColor waitWash{{253, 243, 220}, {42, 31, 10}};

// A copy of `color` at `opacity` (0…1), e.g. withOpacity(Theme::white, 0.95).
QColor withOpacity(QColor color, double opacity);

// The appearance the whole program follows: the one the appearance setting chose (setProgramAppearance), else
// the desktop's colour scheme; the environment variable QELO_COLOR_SCHEME=light|dark overrides both (tests use
// it).
Appearance programAppearance();
// Makes the whole program draw in `appearance`, or follow the desktop again with nullopt. Not every desktop
// takes a colour scheme from a program (a bare X server takes none), so the choice is kept here. A change
// gives the application its palette and repaints every widget.
void setProgramAppearance(std::optional<Appearance> appearance);
// The appearance `widget` is drawn in: the nearest forced appearance of it or an ancestor, else the
// program's.
Appearance appearance(const QWidget *widget);
// Draws `widget` and its children in `appearance` whatever the program follows (the capsule is always dark),
// Qt's own drawing included.
void forceAppearance(QWidget *widget, Appearance appearance);

// The colours Qt's own drawing takes for `appearance` (scroll bars, dialogs, menus, tool tips, text
// selection): the program's roles, so that nothing Qt draws stays light in the dark appearance when the
// desktop has no theme of its own.
QPalette palette(Appearance appearance);

// Gives the application the palette of the program's appearance now, and again (repainting every widget)
// whenever the appearance changes. Called at start-up once the application exists; calling it again only
// applies the palette anew, e.g. after QELO_COLOR_SCHEME changed.
void followAppearance();

} // namespace Theme

// The four faces of the bundled Barlow family.
enum class Face {
    regular,          // "Barlow-Regular": body, rows, fields, captions
    medium,           // "Barlow-Medium": titles of rows and panels, button and segment labels
    condensedSemiBold, // "BarlowCondensed-SemiBold": page titles, large numbers, the word mark
    semiCondensedMedium, // "BarlowSemiCondensed-Medium": small labels above groups
};

namespace Theme {

// Registers the bundled faces for this process. Call once before any window exists; a face that fails to
// load is skipped (text then falls back to the system's face). Returns how many files were registered.
int registerBundledFonts();

// A face at `pixelSize` logical pixels. Chinese, Japanese and Korean text falls back to Noto Sans CJK.
QFont font(Face face, double pixelSize);

} // namespace Theme

} // namespace qelo::design

namespace qelo::design {
// Makes the bundled fonts and icons reachable under ":/qelo" (idempotent; called by the functions that read
// them).
void ensureResources();
} // namespace qelo::design
