#pragma once

#include <QString>

// Texts of the About page.
namespace qelo::ui::settings {

// "版本 1.2（34）", an en dash for a missing value.
QString versionLine(const QString &version, const QString &build);

} // namespace qelo::ui::settings
