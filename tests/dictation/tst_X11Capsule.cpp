#include "CapsuleRig.h"
#include "DesktopHelper.h"
#include "dictation/CapsuleView.h"
#include "design/Theme.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;
using Kind = DictationController::Phase::Kind;

namespace {

// Runs xdotool and answers its output.
QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void pointer(QPoint at)
{
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(30);
}

void button(bool down)
{
    xdotool({down ? "mousedown" : "mouseup", "1"});
    QTest::qWait(30);
}

// Where the window system has the window.
QPoint windowPosition(const QString &window)
{
    const QString geometry = xdotool({"getwindowgeometry", "--shell", window});
    QPoint position;
    for (const QString &line : geometry.split(u'\n')) {
        if (line.startsWith(u"X="))
            position.setX(line.mid(2).toInt());
        else if (line.startsWith(u"Y="))
            position.setY(line.mid(2).toInt());
    }
    return position;
}

// The real desktop, except that translucency can be asked for where no compositor runs (the window then
// takes input only over the capsule through its input shape).
class TestDesktop final : public CapsuleDesktop
{
public:
    explicit TestDesktop(bool blends) : m_system(CapsuleDesktop::system()), m_blends(blends)
    {
        connect(m_system.get(), &CapsuleDesktop::screensChanged, this, &CapsuleDesktop::screensChanged);
    }
    QList<CapsuleScreen> screens() const override { return m_system->screens(); }
    qsizetype primaryScreen() const override { return m_system->primaryScreen(); }
    QPoint pointer() const override { return m_system->pointer(); }
    bool canBlend() const override { return m_blends; }

private:
    std::unique_ptr<CapsuleDesktop> m_system;
    bool m_blends;
};

} // namespace

class tst_X11Capsule : public QObject
{
    Q_OBJECT

private:
    QProcess m_windowManager;

private slots:
    void initTestCase()
    {
        design::Theme::registerBundledFonts();
        m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
        QVERIFY(m_windowManager.waitForStarted());
        // The window manager is up once it names itself on the root window.
        QTRY_VERIFY_WITH_TIMEOUT(!xdotool({"search", "--maxdepth", "1", "--name", "Openbox"}).isEmpty()
                                     || QProcess::execute(QStringLiteral("sh"),
                                                          {"-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"})
                                            == 0,
                                 10000);
    }

    void cleanupTestCase()
    {
        m_windowManager.terminate();
        m_windowManager.waitForFinished();
    }

    void focusStaysInTheFieldBeingTypedInto_data()
    {
        QTest::addColumn<bool>("blends");
        QTest::newRow("no compositor: shaped, opaque") << false;
        QTest::newRow("translucent, input shape") << true;
    }
    void focusStaysInTheFieldBeingTypedInto()
    {
        QFETCH(bool, blends);
        Helper field(QStringLiteral("field"));
        QVERIFY(field.waitFor(QStringLiteral("ready")));
        const QString fieldWindow = xdotool({"search", "--name", "desktop helper"}).section(u'\n', 0, 0);
        QVERIFY(!fieldWindow.isEmpty());
        QCOMPARE(xdotool({"getwindowfocus"}), fieldWindow);

        CapsuleRig rig;
        rig.settings.setFloatingAlwaysVisible(true);
        rig.settings.setCapsuleStyle(app::CapsuleStyle::led);
        RecordingIndicator indicator(*rig.controller, rig.settings, std::make_unique<TestDesktop>(blends),
                                     std::make_unique<platform::FakePermissionProbe>());
        QWidget *panel = indicator.panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTest::qWait(200);
        QCOMPARE(xdotool({"getwindowfocus"}), fieldWindow);
        const QString panelWindow = QString::number(panel->winId());
        QTRY_COMPARE(windowPosition(panelWindow), indicator.origin());
        QVERIFY(!QGuiApplication::focusWindow());

        // Out of the task bar and pager, on every desktop (openbox keeps stickiness as the desktop number).
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {"-id", panelWindow, "_NET_WM_STATE", "_NET_WM_DESKTOP"});
        QVERIFY(xprop.waitForFinished(10000));
        const QString properties = QString::fromUtf8(xprop.readAllStandardOutput());
        QVERIFY2(properties.contains(u"_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(properties));
        QVERIFY2(properties.contains(u"_NET_WM_STATE_SKIP_PAGER"), qPrintable(properties));
        QVERIFY2(properties.contains(u"4294967295"), qPrintable(properties));

        // A click on the transparent part of the panel reaches the window below it.
        const QRect capsule = indicator.view()->capsuleRect().translated(indicator.origin());
        const QPoint corner = indicator.origin() + QPoint(12, 12);
        xdotool({"windowmove", fieldWindow, QString::number(corner.x() - 40), QString::number(corner.y() - 20)});
        QTest::qWait(200);
        QVERIFY(QRect(indicator.origin(), panel->size()).contains(corner));
        QVERIFY(!capsule.contains(corner));
        pointer(corner);
        button(true);
        button(false);
        QVERIFY(field.waitFor(QStringLiteral("click")));

        // A click on the capsule starts dictation; the field keeps the focus.
        pointer(capsule.center());
        button(true);
        button(false);
        QTRY_COMPARE(rig.kind(), Kind::recording);
        QCOMPARE(xdotool({"getwindowfocus"}), fieldWindow);
        QVERIFY(!QGuiApplication::focusWindow());

        // A drag moves the capsule with the pointer from where the drag began (past the 3-point threshold) and
        // saves where it was left; still no focus taken.
        const QPoint before = indicator.origin();
        pointer(capsule.center());
        button(true);
        pointer(capsule.center() + QPoint(5, -5));
        pointer(capsule.center() + QPoint(-150, -300));
        button(false);
        QTRY_COMPARE(indicator.origin(), before + QPoint(-155, -295));
        QTRY_COMPARE(windowPosition(panelWindow), indicator.origin());
        QVERIFY(rig.settings.floatingPosition());
        QCOMPARE(rig.kind(), Kind::recording);
        QCOMPARE(xdotool({"getwindowfocus"}), fieldWindow);
        QVERIFY(!QGuiApplication::focusWindow());
    }
};

QTEST_MAIN(tst_X11Capsule)
#include "tst_X11Capsule.moc"
