/*
 * Checks that a hotkey can be recorded from the keyboard, at two levels: HotkeyRecorder fed X
 * keycodes directly, and HotkeyField fed Qt events that it passes on to the recorder. Listening
 * suspends the HotkeyManager, and the tests check both flags together, because a suspension that
 * outlived listening would leave the hotkey dead. A recorded hotkey is read back from AppSettings,
 * and the field's text and colours are compared with the state they should reflect. Tests that
 * need a recorder build their own Rig, so no hotkey or listening state passes from one to the
 * next.
 */
#include "Rendering.h"
#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "dictation/HotkeyField.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyRecorder.h"
#include "platform/FakeKeyboardTap.h"
#include "design/Theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;
using app::Hotkey;
using app::ModifierKey;
using design::Appearance;
namespace Theme = design::Theme;

// QTest::addColumn and QFETCH carry values through QVariant, so the types used in the tables have
// to be declared as metatypes, at global scope.
Q_DECLARE_METATYPE(qelo::dictation::HotkeyFieldState)
Q_DECLARE_METATYPE(qelo::design::Appearance)

namespace {

// The X keycode of Right Super in the evdev keymap.
constexpr quint32 rightSuper = 134;

// The order of the members matters: each is built from the ones above it. Destruction runs the
// other way, so the recorder goes before the manager and settings it refers to, and QSettings
// writes its file before the folder is deleted.
struct Rig
{
    QTemporaryDir folder;
    QSettings defaults{folder.filePath(QStringLiteral("settings.json")), app::jsonSettingsFormat()};
    app::AppSettings settings{defaults};
    // The fake tap takes the place of the real keyboard, and the manager starts with the hotkey
    // the settings hold at this moment.
    HotkeyManager hotkeys{std::make_unique<platform::FakeKeyboardTap>(), settings.hotkey()};
    HotkeyRecorder recorder{settings, hotkeys};
};

// The colour of the field's left border, half-way down.
QColor borderColour(HotkeyField &field)
{
    // Column 0 is the outermost one, so a border 1 wide is already found here. Half-way down keeps
    // clear of the corners.
    return render(field).pixelColor(0, field.height() / 2);
}

void sendKey(QWidget &to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 keycode)
{
    // The X keycode travels as the native scan code; the native virtual key and native modifiers
    // stay 0. sendEvent delivers at once and takes no ownership, so the event can live on the
    // stack.
    QKeyEvent event(type, key, modifiers, keycode, 0, 0);
    QApplication::sendEvent(&to, &event);
}

} // namespace

class tst_HotkeyRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Theme::registerBundledFonts();
        // Makes the listening look jump to its end, so that colours can be compared right after a
        // click. listeningLookAnimates switches motion on for itself.
        qputenv("QELO_REDUCE_MOTION", "1");
    }

    // The field's colours in each state, light and dark.
    void looks_data()
    {
        QTest::addColumn<HotkeyFieldState>("state");
        QTest::addColumn<Appearance>("appearance");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<double>("borderWidth");
        QTest::addColumn<QColor>("icon");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("halo");

        // Two appearances times five states give ten rows. The expected colours are resolved from
        // the theme, so a changed palette does not break the table, but a state using the wrong
        // colour does.
        for (const Appearance a : {Appearance::light, Appearance::dark}) {
            const char *name = a == Appearance::light ? "light" : "dark";
            QTest::addRow("%s idle", name) << HotkeyFieldState{} << a << Theme::lineStrong.resolve(a) << 1.0
                                           << Theme::inkTertiary.resolve(a) << Theme::ink.resolve(a) << false;
            QTest::addRow("%s hovered", name)
                << HotkeyFieldState{.hovered = true} << a << Theme::inkTertiary.resolve(a) << 1.0
                << Theme::inkTertiary.resolve(a) << Theme::ink.resolve(a) << false;
            // Focus alone gives the blue border and the halo, but at width 1.0; only listening
            // widens it to 2.0.
            QTest::addRow("%s focused", name)
                << HotkeyFieldState{.focused = true} << a << Theme::focus.resolve(a) << 1.0
                << Theme::inkTertiary.resolve(a) << Theme::ink.resolve(a) << true;
            // Hovered and focused are set as well, as they are after a real click: listening has
            // to win over both.
            QTest::addRow("%s listening", name)
                << HotkeyFieldState{.recording = true, .hovered = true, .focused = true} << a << Theme::focus.resolve(a)
                << 2.0 << Theme::link.resolve(a) << Theme::inkSecondary.resolve(a) << true;
            // Disabled has to win over hover and focus: the border falls back to the resting
            // colour and the halo goes.
            QTest::addRow("%s disabled", name)
                << HotkeyFieldState{.hovered = true, .focused = true, .enabled = false} << a
                << Theme::lineStrong.resolve(a) << 1.0 << Theme::inkDisabled.resolve(a)
                << Theme::inkDisabled.resolve(a) << false;
        }
    }

    void looks()
    {
        QFETCH(HotkeyFieldState, state);
        QFETCH(Appearance, appearance);
        QFETCH(QColor, border);
        QFETCH(double, borderWidth);
        QFETCH(QColor, icon);
        QFETCH(QColor, text);
        QFETCH(bool, halo);

        const HotkeyFieldLook look = HotkeyFieldLook::of(state, appearance);
        QCOMPARE(look.border, border);
        QCOMPARE(look.borderWidth, borderWidth);
        QCOMPARE(look.icon, icon);
        QCOMPARE(look.text, text);
        // Only whether there is a halo is compared, not its colour: an alpha of 0 means none.
        QCOMPARE(look.halo.alpha() > 0, halo);
        // The fill has no column because it depends on `enabled` alone; hover, focus and listening
        // leave it as it is.
        QCOMPARE(look.fill, state.enabled ? Theme::surface.resolve(appearance) : Theme::fillDisabled.resolve(appearance));
    }

    // The drawn field: at least 132 × 36, a grey border at rest, the hover border, and the blue border with
    // its halo while listening; the listening look goes once listening ends.
    void drawnStates()
    {
        Rig rig;
        QWidget window;
        auto *field = new HotkeyField(rig.recorder, &window);
        field->move(20, 20);
        window.resize(260, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Showing the window may give the field the focus, and the focus border would then hide
        // the resting one checked below.
        field->clearFocus();
        const Appearance a = Theme::appearance(field);
        QVERIFY(field->width() >= HotkeyField::minimumWidth);
        QCOMPARE(field->height(), HotkeyField::fieldHeight);
        QVERIFY(near(borderColour(*field), Theme::lineStrong.resolve(a)));
        // Three pixels below the top edge is inside the border and above the text, so this reads
        // the plain fill.
        QVERIFY(near(render(*field).pixelColor(field->width() / 2, 3), Theme::surface.resolve(a)));

        // The hover is sent by hand, so the test does not depend on where the real pointer is. The
        // three points are the local, window and global positions; the field sits at (20, 20), so
        // (5, 5) in it is (25, 25) in the window.
        QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), field->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(field, &enter);
        QVERIFY(field->state().hovered);
        QVERIFY(near(borderColour(*field), Theme::inkTertiary.resolve(a)));

        field->click();
        QVERIFY(field->state().recording);
        QCOMPARE(field->listeningProgress(), 1.0); // reduced motion: at once
        QVERIFY(field->haloLit());
        QVERIFY(near(borderColour(*field), Theme::focus.resolve(a)));
        QCOMPARE(field->text(), QStringLiteral("按下快捷鍵…"));

        // Escape ends listening without recording, so the text goes back to the name of the
        // default hotkey.
        sendKey(*field, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9);
        QVERIFY(!field->state().recording);
        QCOMPARE(field->listeningProgress(), 0.0);
        QCOMPARE(field->text(), QStringLiteral("右 Alt"));
        // Still focused (the keyboard is the field's): the focus border, 1 wide.
        QVERIFY(field->hasFocus());
        QVERIFY(near(borderColour(*field), Theme::focus.resolve(a)));
        // Column 1 tells the two blue borders apart: the listening border, 2 wide, would cover it,
        // while the focus border, 1 wide, leaves it to the fill.
        QVERIFY(!near(render(*field).pixelColor(1, field->height() / 2), Theme::focus.resolve(a), 30));
    }

    // With motion, the listening look comes in over a moment and ends fully shown.
    void listeningLookAnimates()
    {
        qputenv("QELO_REDUCE_MOTION", "0");
        Rig rig;
        HotkeyField field(rig.recorder);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.click();
        // No event loop runs between the click and this check, so the animation cannot have
        // reached its end yet.
        QVERIFY(field.listeningProgress() < 1.0);
        QTRY_COMPARE(field.listeningProgress(), 1.0);
        // The variable belongs to the whole process and initTestCase runs only once, so it is set
        // back for the tests that follow.
        qputenv("QELO_REDUCE_MOTION", "1");
    }

    // A disabled field cannot listen: disabling it while listening ends listening and lifts the suspension.
    void disablingEndsListening()
    {
        Rig rig;
        HotkeyField field(rig.recorder);
        field.show();
        field.click();
        QVERIFY(rig.hotkeys.isSuspended());
        // Nothing else ends listening here: no key is sent and there is no second click. The
        // manager has to be released by the change of the enabled state alone.
        field.setEnabled(false);
        QVERIFY(!rig.recorder.isRecording());
        QVERIFY(!rig.hotkeys.isSuspended());
        QVERIFY(!field.haloLit());
        QVERIFY(near(borderColour(field), Theme::lineStrong.resolve(Theme::appearance(&field))));
    }

    // Key events reaching the listening field record as the recorder does.
    void recordsFromKeyEvents_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("keycode");
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<bool>("listening");

        const Hotkey unchanged = Hotkey::modifier(ModifierKey::rightOption);
        // The stored key code is not the X keycode: D arrives as 40 and is expected back as 2.
        QTest::newRow("Ctrl+D") << int(Qt::Key_D) << int(Qt::ControlModifier) << quint32(40)
                                << Hotkey::combo(2, app::ModifierFlag::control) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << quint32(9) << unchanged << false;
        // Without a modifier the letter is ignored rather than refused: the hotkey stays and the
        // field goes on listening.
        QTest::newRow("a letter alone") << int(Qt::Key_D) << int(Qt::NoModifier) << quint32(40) << unchanged << true;
    }

    void recordsFromKeyEvents()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, keycode);
        QFETCH(Hotkey, hotkey);
        QFETCH(bool, listening);

        Rig rig;
        rig.settings.setHotkey(Hotkey::modifier(ModifierKey::rightOption));
        HotkeyField field(rig.recorder);
        field.show();
        field.click();
        sendKey(field, QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), keycode);
        // In the first two rows the press has already ended listening, so this release reaches a
        // field at rest and must change nothing.
        sendKey(field, QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), keycode);
        QCOMPARE(rig.settings.hotkey(), hotkey);
        QCOMPARE(rig.recorder.isRecording(), listening);
        QCOMPARE(field.text(), listening ? QStringLiteral("按下快捷鍵…") : hotkey.displayText());
    }

    void records_data()
    {
        QTest::addColumn<QString>("keys"); // X keycodes: "+108" down, "-108" up, "+45:ctrl" with Ctrl held
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<bool>("listening");

        // A default Hotkey has to equal the right Option modifier that records() stores first; the
        // rows that expect no change rely on it.
        const Hotkey unchanged;
        QTest::newRow("Right Super pressed and released") << "+134 -134" << Hotkey::modifier(ModifierKey::rightCommand) << false;
        QTest::newRow("Escape keeps the hotkey") << "+9" << unchanged << false;
        QTest::newRow("Left Super is no hotkey: listening goes on") << "+133 -133" << unchanged << true;
        // Right Alt (108) goes down, then Right Shift (62). Releasing 108 records nothing, since
        // 62 went down after it; releasing 62 records Right Shift and ends listening.
        QTest::newRow("only the modifier that went down last counts")
            << "+108 +62 -108 -62" << Hotkey::modifier(ModifierKey::rightShift) << false;
        // Ctrl going down (37) only makes it a candidate. The next key, pressed while Ctrl is
        // held, turns it into a combination at once, without waiting for a release; keycode 45 is
        // stored as 40.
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
        // Listening is started on the recorder itself, so this table covers its rules without a
        // field or Qt key events.
        rig.recorder.startListening();
        QVERIFY(rig.hotkeys.isSuspended());
        QCOMPARE(rig.recorder.displayText(), QStringLiteral("按下快捷鍵…"));
        for (QString token : keys.split(u' ')) {
            quint64 modifiers = 0;
            if (token.endsWith(u":ctrl")) {
                modifiers = app::ModifierFlag::control;
                // Cuts off the five characters of ":ctrl", so that "+45:ctrl" becomes "+45" and
                // the number after the sign parses as 45. With the suffix left on, toUInt would
                // give 0.
                token.chop(5);
            }
            rig.recorder.handleKey(token.startsWith(u'+'), token.mid(1).toUInt(), modifiers);
        }
        QCOMPARE(rig.settings.hotkey(), hotkey);
        QCOMPARE(rig.recorder.isRecording(), listening);
        // The suspension lasts exactly as long as listening: it is still on in the rows that go on
        // listening and lifted in the others.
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
        // One signal for the start and one for the end; a third would mean a state reported twice.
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
        // The release carries the Meta modifier and the press does not, because X reports the
        // modifiers as they were just before the event. The recorder must not take this release
        // for a combination.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Super_R, Qt::MetaModifier, rightSuper, 0, 0);
        // The result of sendEvent is checked too: the field has to handle both events itself while
        // it listens.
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
        // A hidden field can no longer be clicked to end listening, so hiding has to end it and
        // give the hotkey back.
        field.hide();
        QVERIFY(!rig.recorder.isRecording());
        QVERIFY(!rig.hotkeys.isSuspended());
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_HotkeyRecorder)
#include "tst_HotkeyRecorder.moc"
