#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "dictation/HotkeyField.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyRecorder.h"
#include "platform/FakeKeyboardTap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using app::Hotkey;
using app::ModifierKey;

namespace {

// The X keycode of Right Super in the evdev keymap.
constexpr quint32 rightSuper = 134;

struct Rig
{
    QTemporaryDir folder;
    QSettings defaults{folder.filePath(QStringLiteral("settings.json")), app::jsonSettingsFormat()};
    app::AppSettings settings{defaults};
    HotkeyManager hotkeys{std::make_unique<platform::FakeKeyboardTap>(), settings.hotkey()};
    HotkeyRecorder recorder{settings, hotkeys};
};

} // namespace

class tst_HotkeyRecorder : public QObject
{
    Q_OBJECT

private slots:
    void records_data()
    {
        QTest::addColumn<QString>("keys"); // X keycodes: "+108" down, "-108" up, "+45:ctrl" with Ctrl held
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<bool>("listening");

        const Hotkey unchanged;
        QTest::newRow("Right Super pressed and released") << "+134 -134" << Hotkey::modifier(ModifierKey::rightCommand) << false;
        QTest::newRow("Escape keeps the hotkey") << "+9" << unchanged << false;
        QTest::newRow("Left Super is no hotkey: listening goes on") << "+133 -133" << unchanged << true;
        QTest::newRow("only the modifier that went down last counts")
            << "+108 +62 -108 -62" << Hotkey::modifier(ModifierKey::rightShift) << false;
        QTest::newRow("a key with Ctrl records the combination")
            << "+37 +45:ctrl" << Hotkey::combo(40, app::ModifierFlag::control) << false;
        QTest::newRow("a key alone is ignored") << "+53 -53" << unchanged << true;
    }

    void records()
    {
        QFETCH(QString, keys);
        QFETCH(Hotkey, hotkey);
        QFETCH(bool, listening);

        Rig rig;
        rig.settings.setHotkey(Hotkey::modifier(ModifierKey::rightOption));
        rig.recorder.startListening();
        QVERIFY(rig.hotkeys.isSuspended());
        QCOMPARE(rig.recorder.displayText(), QStringLiteral("按下快捷鍵…"));
        for (QString token : keys.split(u' ')) {
            quint64 modifiers = 0;
            if (token.endsWith(u":ctrl")) {
                modifiers = app::ModifierFlag::control;
                token.chop(5);
            }
            rig.recorder.handleKey(token.startsWith(u'+'), token.mid(1).toUInt(), modifiers);
        }
        QCOMPARE(rig.settings.hotkey(), hotkey);
        QCOMPARE(rig.recorder.isRecording(), listening);
        QCOMPARE(rig.hotkeys.isSuspended(), listening);
        if (!listening)
            QCOMPARE(rig.recorder.displayText(), hotkey.displayText());
    }

    void aSecondClickEndsListening()
    {
        Rig rig;
        HotkeyField field(rig.recorder);
        QSignalSpy recording(&rig.recorder, &HotkeyRecorder::recordingChanged);
        field.click();
        QCOMPARE(field.text(), QStringLiteral("按下快捷鍵…"));
        field.click();
        QCOMPARE(field.text(), QStringLiteral("右 Alt"));
        QCOMPARE(recording.size(), 2);
        QVERIFY(!rig.hotkeys.isSuspended());
    }

    void theFieldTakesTheKeysWhileListening()
    {
        Rig rig;
        HotkeyField field(rig.recorder);
        field.show();
        field.click();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Super_R, Qt::NoModifier, rightSuper, 0, 0);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Super_R, Qt::MetaModifier, rightSuper, 0, 0);
        QVERIFY(QApplication::sendEvent(&field, &down));
        QVERIFY(QApplication::sendEvent(&field, &up));
        QCOMPARE(rig.settings.hotkey(), Hotkey::modifier(ModifierKey::rightCommand));
        QCOMPARE(field.text(), QStringLiteral("右 Super"));
        QVERIFY(!rig.hotkeys.isSuspended());
    }

    void hidingTheFieldLiftsTheSuspension()
    {
        Rig rig;
        HotkeyField field(rig.recorder);
        field.show();
        field.click();
        QVERIFY(rig.hotkeys.isSuspended());
        field.hide();
        QVERIFY(!rig.recorder.isRecording());
        QVERIFY(!rig.hotkeys.isSuspended());
    }
};

QTEST_MAIN(tst_HotkeyRecorder)
#include "tst_HotkeyRecorder.moc"
