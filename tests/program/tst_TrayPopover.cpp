// Runs the real program with a tray and a window manager and works its tray popover with the mouse.
#include "SessionTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

using namespace sessiontools;

namespace {

// The program's icon docked in stalonetray, in screen coordinates.
QRect dockedIcon()
{
    const QString tray = run(u"xdotool"_s, {u"search"_s, u"--classname"_s, u"stalonetray"_s}).section(u'\n', 0, 0);
    if (tray.isEmpty())
        return {};
    // A child line reads: 0x1a00007 "QELO": ("qelo" "qelo")  22x22+0+0  +2+2
    static const QRegularExpression line(uR"(\("qelo" [^)]*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"_s);
    const QRegularExpressionMatch match = line.match(run(u"xwininfo"_s, {u"-id"_s, tray, u"-tree"_s}));
    if (!match.hasMatch())
        return {};
    return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                 match.captured(2).toInt());
}

// The shown popover's frame, found by its name.
QRect popover()
{
    return shownWindowFrame(u"^QELO 狀態$"_s);
}

} // namespace

class tst_TrayPopover : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    sessiontools::Desktop m_desktop;

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        QVERIFY(sessiontools::prepareHome(m_home));
        const QString missing = m_desktop.start(u"4x1+600+0"_s);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void cleanupTestCase()
    {
        m_desktop.stop();
    }

    void popoverOpensAtTheIconAndDrivesTheProgram()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"run"_s));
        environment.insert(u"HF_ENDPOINT"_s, u"http://127.0.0.1:1"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        // The program says which section its main window shows; its messages still reach this test's output.
        environment.insert(u"QT_LOGGING_RULES"_s, u"qelo.navigation.debug=true"_s);
        environment.insert(u"QT_MESSAGE_PATTERN"_s, u"%{category}: %{message}"_s);
        QProcess program;
        program.setProcessEnvironment(environment);
        QString messages;
        connect(&program, &QProcess::readyReadStandardError, this, [&program, &messages] {
            const QByteArray text = program.readAllStandardError();
            messages += QString::fromUtf8(text);
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        });
        program.start(QStringLiteral(QELO_BINARY));
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

        QRect icon;
        QTRY_VERIFY_WITH_TIMEOUT((icon = dockedIcon()).isValid(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"QELO"_s, 30000);
        // Another window comes over the main window, away from the tray.
        QProcess other;
        other.start(u"xmessage"_s, {u"-name"_s, u"cover"_s, u"-geometry"_s, u"1900x1000+0+100"_s, u"cover"_s});
        QVERIFY2(other.waitForStarted(3000), "xmessage must be installed");
        QTRY_VERIFY_WITH_TIMEOUT(activeWindowName() != u"QELO"_s, 10000);
        const auto cleanup = qScopeGuard([&] {
            other.kill();
            other.waitForFinished();
            program.kill();
            program.waitForFinished();
        });

        // A click on the icon opens the popover right under it, centred on it.
        // On a busy machine the tray can still be settling when the first click arrives: a click that opened
        // nothing is made again, a few times at most.
        QRect panel;
        for (int attempt = 0; attempt < 3 && !(panel.isValid() && panel.width() > 0); ++attempt) {
            click(icon.center());
            (void)QTest::qWaitFor([&] { return (panel = popover()).isValid() && panel.width() > 0; }, 10000);
        }
        QVERIFY(panel.isValid() && panel.width() > 0);
        QCOMPARE(panel.width(), 320);
        QVERIFY2(qAbs(panel.center().x() - icon.center().x()) <= 2, "centred under the icon");
        QVERIFY2(panel.top() > icon.bottom() && panel.top() <= icon.bottom() + 12, "right under the icon");

        // "開啟 QELO" at the left of the footer brings up the main window on the History page (it started on
        // the Record page).
        QVERIFY(!messages.contains(u"qelo.navigation: main section: history"_s));
        click(QPoint(panel.left() + 40, panel.bottom() - 16));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"QELO"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(u"qelo.navigation: main section: history"_s), 10000);

        // "結束" at the right of the footer ends the program cleanly.
        if (!popover().isValid())
            click(icon.center());
        QTRY_VERIFY_WITH_TIMEOUT((panel = popover()).isValid(), 10000);
        click(QPoint(panel.right() - 28, panel.bottom() - 16));
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_TrayPopover)
#include "tst_TrayPopover.moc"
