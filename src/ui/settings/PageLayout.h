#pragma once

#include <QColor>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <initializer_list>

// How the settings pages, the onboarding window and the tray popover lay out and paint their pieces.
namespace qelo::ui::settings::parts {

// A vertical column with no margins and the given spacing.
QVBoxLayout *column(QWidget *owner, int spacing = 0);
// Puts a page's heading at the top of `page`, with room below it before the first row.
void addPageHeader(QVBoxLayout *page, QWidget *header);
// Widgets side by side, vertically centred.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 10);
// Takes every widget out of `layout` at once and deletes it once the event that led here is over.
void clearLayout(QLayout *layout);
// The rounded card of information boxes and the onboarding model card.
void paintCard(QWidget *widget, const QColor &fill, const QColor &border, double radius = 12);

} // namespace qelo::ui::settings::parts
