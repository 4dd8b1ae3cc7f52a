// The program's clipboard and the X server's keystrokes on different display servers: Qt on its offscreen
// platform keeps the clipboard inside the process, while DISPLAY names a real X server with XTest.
#include "DictationRig.h"

#include "store/Transcript.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;

namespace {

// The real X11 synthesizer, counting the pastes it is asked to type.
class CountingInput final : public platform::InputSynthesizer
{
public:
    bool canSynthesizeInput() const override { return m_real->canSynthesizeInput(); }
    platform::DisplayServer keystrokeServer() const override { return m_real->keystrokeServer(); }
    void postPaste(std::optional<quint16> keyToAvoid) override
    {
        ++pastes;
        m_real->postPaste(keyToAvoid);
    }
    std::optional<QString> activeApplicationName() const override { return m_real->activeApplicationName(); }

    int pastes = 0;

private:
    std::unique_ptr<platform::InputSynthesizer> m_real = platform::createX11InputSynthesizer();
};

} // namespace

class tst_DisplayMismatch : public QObject
{
    Q_OBJECT

private slots:
    void aClipboardOfAnotherDisplayIsNeverPasted()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        CountingInput *input = nullptr;
        DictationRig rig(app::DictationMode::holdToTalk, true, nullptr, [&input](DictationDevices &devices) {
            auto counting = std::make_unique<CountingInput>();
            input = counting.get();
            devices.input = std::move(counting);
            devices.clipboard = platform::createSystemClipboard();
        });
        QVERIFY(input->canSynthesizeInput());

        rig.controller->handleHotkey(HotkeyManager::Event::pressed);
        rig.clock->advance(0.5);
        rig.controller->handleHotkey(HotkeyManager::Event::released);
        QTRY_COMPARE(rig.kind(), DictationController::Phase::Kind::done);

        // Nothing typed; the text waits on the clipboard and the capsule says it was only copied.
        QCOMPARE(input->pastes, 0);
        QVERIFY(rig.controller->lastNeedsAccessibility());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("你好"));
        QCOMPARE(rig.history().size(), 1);
        QCOMPARE(rig.controller->typingRoad(), platform::TypingRoad::copyOnly);
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    tst_DisplayMismatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DisplayMismatch.moc"
