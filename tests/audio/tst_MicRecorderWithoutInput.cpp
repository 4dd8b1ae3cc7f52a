#include "audio/AudioInputDevice.h"
#include "audio/MicRecorder.h"

#include <QMediaDevices>
#include <QTest>

using namespace qelo::audio;

// Runs against a private sound server that has speakers (a null sink, whose monitor is no microphone) and
// no input: a desktop without any microphone, the same on every machine.
class tst_MicRecorderWithoutInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The server answers: its speakers are there.
        QVERIFY(!QMediaDevices::audioOutputs().isEmpty());
    }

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

QTEST_GUILESS_MAIN(tst_MicRecorderWithoutInput)

#include "tst_MicRecorderWithoutInput.moc"
