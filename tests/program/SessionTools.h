#pragma once

// What the tests of the real program ask the X server from outside, as a user's tools would.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sessiontools {

inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

inline QString activeWindowName()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
}

} // namespace sessiontools
