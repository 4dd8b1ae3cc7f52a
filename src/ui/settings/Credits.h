#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The components the program is built with, as the About page credits them.
namespace qelo::ui::settings {

struct Credit
{
    // "component — maker（licence）", as About shows it.
    QString line;
    // The shared libraries through which the program links the component, by their names without ".so…"
    // ("libavformat"; "libQt6*" for every name that starts so); none for what it does not link (model weights,
    // the font, the icons).
    QStringList libraries;
};

// Every component, in the order About lists them. FFmpeg's licence is the one the loaded library reports: a
// distribution builds it under the GPL or the LGPL.
QList<Credit> credits();

// The program's own licence, as About names it; the full text is the LICENSE file beside the sources.
QString programLicence();

// The build's revision as About shows it: the identifier, or a note that the build was made without version control.
QString buildText(const QString &identifier);

} // namespace qelo::ui::settings
