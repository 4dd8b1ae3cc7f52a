#include "platform/PermissionProbe.h"

#include <QTest>

using namespace qelo::platform;

// The real probe against the private X server, which offers XTest and XInput2.
class tst_SystemPermissionProbe : public QObject
{
    Q_OBJECT

private slots:
    void inputCanBeSynthesizedOnlyInAnX11Session()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        const auto probe = createSystemPermissionProbe();
        QVERIFY(probe->canSynthesizeInput());

        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        QVERIFY(!probe->canSynthesizeInput());
        // A display that does not answer, as in a session whose X server went away.
        qputenv("DISPLAY", ":4711");
        QVERIFY(!probe->canSynthesizeInput());
        qputenv("DISPLAY", display);
        QVERIFY(probe->canSynthesizeInput());
    }
};

QTEST_GUILESS_MAIN(tst_SystemPermissionProbe)
#include "tst_SystemPermissionProbe.moc"
