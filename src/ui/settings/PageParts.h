#pragma once

#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Toggles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

// Small builders the settings pages, the onboarding window and the tray popover share.
namespace qelo::ui::settings::parts {

// A vertical column with no margins and the given spacing.
QVBoxLayout *column(QWidget *owner, int spacing = 0);
// Puts a page's heading at the top of `page`, with room below it before the first row.
void addPageHeader(QVBoxLayout *page, QWidget *header);
// Widgets side by side, vertically centred.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 10);
// A switch that shows `value` and calls `write` when the user flips it.
design::QelSwitch *settingSwitch(bool value, std::function<void(bool)> write);
// Text in the page styles.
design::RoleLabel *titleText(const QString &text);
design::RoleLabel *detailText(const QString &text);
design::RoleLabel *errorText(const QString &text);
design::RoleLabel *bodyText(const QString &text);
// Upper-case small labels above groups of the popover and the About page.
design::RoleLabel *sectionLabel(const QString &text);
// A keycap showing a hotkey.
design::RoleLabel *keycap(const QString &text, double fontSize, int height);
// Takes every widget out of `layout` at once and deletes it once the event that led here is over.
void clearLayout(QLayout *layout);
// The rounded card of information boxes and the onboarding model card.
void paintCard(QWidget *widget, const QColor &fill, const QColor &border, double radius = 12);
// Sets a switch without telling its listeners.
void setSilently(QAbstractButton *button, bool checked);

} // namespace qelo::ui::settings::parts
