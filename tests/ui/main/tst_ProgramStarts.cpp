/*
 * Starts the built program as a separate process, waits until the X server lists its main window
 * at the default size, then asks it to quit and waits for it to end.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_ProgramStarts : public QObject
{
    Q_OBJECT

private:
    // If xwininfo can't start, the result is empty, so the polling caller sees no match and tries
    // again.
    static QString windowTree()
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        xwininfo.waitForFinished(5000);
        return QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    }

private slots:
    void opensTheMainWindowOnTheDisplay()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        // Keeps the program away from the user's own data and settings. Declared before the
        // process, the directory is removed only after the process object is gone.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QELO_BINARY), {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

        // xwininfo lists each window as: 0x1234 "title": ("name" "class")  WxH+X+Y  +X+Y
        static const QRegularExpression mainWindow(QStringLiteral(R"("QELO": \(.*\)\s+1280x800\+)"));
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow.match(windowTree()).hasMatch(), 30000);
        // The window must belong to a program that is still running, not one that exited just
        // after showing it.
        QCOMPARE(program.state(), QProcess::Running);

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(tst_ProgramStarts)
#include "tst_ProgramStarts.moc"
