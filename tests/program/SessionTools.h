#pragma once

// What the tests of the real program ask the X server from outside, as a user's tools would.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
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

// The frame of the first shown window whose name matches `namePattern`, in screen coordinates; invalid when none.
inline QRect shownWindowFrame(const QString &namePattern)
{
    const QStringList ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--name"), namePattern})
                                .split(u'\n', Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return {};
    const QString shape =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), ids.constFirst()});
    QRect frame;
    for (const QString &entry : shape.split(u'\n')) {
        const QString key = entry.section(u'=', 0, 0);
        const int value = entry.section(u'=', 1).toInt();
        if (key == QStringLiteral("X"))
            frame.moveLeft(value);
        else if (key == QStringLiteral("Y"))
            frame.moveTop(value);
        else if (key == QStringLiteral("WIDTH"))
            frame.setWidth(value);
        else if (key == QStringLiteral("HEIGHT"))
            frame.setHeight(value);
    }
    return frame;
}

inline void click(const QPoint &at)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

// A home whose runtime folder is private and whose settings say onboarding is done, so that the main window is
// the one window the program shows. Answers whether everything was written.
inline bool prepareHome(const QTemporaryDir &home)
{
    const QString runtime = home.filePath(QStringLiteral("run"));
    if (!QDir().mkpath(runtime) || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    if (!QDir().mkpath(home.filePath(QStringLiteral("config/QELO"))))
        return false;
    QFile settings(home.filePath(QStringLiteral("config/QELO/QELO.json")));
    return settings.open(QIODevice::WriteOnly) && settings.write(R"({"hasCompletedOnboarding": true})") > 0;
}

// The environment of a program started by a test: the given home, its folders under it, and a model hub that
// answers nothing, so that nothing of the user's own is read or written and nothing reaches the network.
inline QProcessEnvironment isolatedEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("HF_ENDPOINT"), QStringLiteral("http://127.0.0.1:1"));
    return environment;
}

// A window manager and a one-row tray at the given place, as a desktop session has them.
struct Desktop
{
    QProcess windowManager;
    QProcess tray;

    // Answers an empty text when both run, else what is missing.
    QString start(const QString &trayGeometry)
    {
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!windowManager.waitForStarted())
            return QStringLiteral("openbox must be installed");
        tray.start(QStringLiteral("stalonetray"),
                   {QStringLiteral("--geometry"), trayGeometry, QStringLiteral("--icon-size"), QStringLiteral("22")});
        if (!tray.waitForStarted())
            return QStringLiteral("stalonetray must be installed");
        return {};
    }

    void stop()
    {
        for (QProcess *process : {&tray, &windowManager}) {
            process->kill();
            process->waitForFinished();
        }
    }
};

} // namespace sessiontools
