#include "audio/AudioInputDevice.h"
#include "audio/MicRecorder.h"

#include <QCoreApplication>
#include <QTest>

using namespace qelo::audio;

// Runs with no sound server to talk to: a machine without any microphone.
class tst_MicRecorderWithoutInput : public QObject
{
    Q_OBJECT

private slots:
    void startingFailsWithNoInput_data()
    {
        QTest::addColumn<std::optional<QString>>("uid");
        QTest::newRow("default input") << std::optional<QString>();
        QTest::newRow("a stored uid") << std::optional<QString>("usb-headset");
    }

    void startingFailsWithNoInput()
    {
        QFETCH(std::optional<QString>, uid);
        QVERIFY(AudioInputDevice::allInputDevices().isEmpty());
        MicRecorder recorder;
        const auto started = recorder.startCapture(uid);
        QVERIFY(!started);
        QCOMPARE(started.error(), RecorderError::noInput());
        QCOMPARE(started.error().message(), QStringLiteral("找不到可用的麥克風。"));
        QVERIFY(!recorder.isCapturing());
        recorder.stopCapture();
    }
};

int main(int argc, char **argv)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/qelo-no-server");
    qputenv("PIPEWIRE_REMOTE", "qelo-no-server");
    QCoreApplication app(argc, argv);
    tst_MicRecorderWithoutInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MicRecorderWithoutInput.moc"
