/*
 * Checks how a hotkey is stored as JSON, read back, compared, shown to the user and translated to
 * X keycodes. A hotkey is either a single modifier key or a key code with a set of modifier bits,
 * and both shapes are covered. The table-driven tests come in pairs: Qt Test calls the function
 * ending in _data to fill the table, then the function of the same name once per row, where QFETCH
 * picks the columns by name. The tests share no state, so their order does not matter.
 */
#include "app/Hotkey.h"

#include <QTest>

using namespace qelo::app;

class tst_Hotkey : public QObject
{
    Q_OBJECT

private slots:
    void encodesInTheStoredForm_data()
    {
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<QByteArray>("json");

        // A default-constructed hotkey is the right Option key, so this row also fixes what
        // Hotkey() means in storage.
        QTest::newRow("default") << Hotkey() << QByteArray(R"({"modifier":{"_0":"rightOption"}})");
        QTest::newRow("fn") << Hotkey::modifier(ModifierKey::fn) << QByteArray(R"({"modifier":{"_0":"fn"}})");
        QTest::newRow("command space") << Hotkey::combo(49, 0x100000)
                                       << QByteArray(R"({"combo":{"keyCode":49,"modifiers":1048576}})");
        // 65535 is the largest 16-bit key code, and ~quint64(0) sets all 64 modifier bits. The
        // number has to come out as an exact unsigned integer: passing through a double would
        // round it up to 2^64.
        QTest::newRow("largest modifier set") << Hotkey::combo(65535, ~quint64(0))
                                              << QByteArray(R"({"combo":{"keyCode":65535,"modifiers":18446744073709551615}})");
    }

    void encodesInTheStoredForm()
    {
        QFETCH(Hotkey, hotkey);
        QFETCH(QByteArray, json);
        QCOMPARE(encodeHotkey(hotkey), json);
        // Modifiers above the signed 64-bit maximum are checked in the writing direction alone.
        // The all-bits row therefore ends at the comparison above, while a value such as 1048576
        // is decoded again too.
        if (hotkey.modifiers() <= quint64(std::numeric_limits<qint64>::max()))
            QCOMPARE(decodeHotkey(json), hotkey);
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<Hotkey>>("expected");

        QTest::newRow("extra member beside modifier")
            << QByteArray(R"({"extra":1,"modifier":{"_0":"leftControl"}})")
            << std::optional(Hotkey::modifier(ModifierKey::leftControl));
        QTest::newRow("combo members in any order") << QByteArray(R"({"combo":{"modifiers":131072,"keyCode":36}})")
                                                    << std::optional(Hotkey::combo(36, 0x20000));
        QTest::newRow("both cases") << QByteArray(R"({"modifier":{"_0":"fn"},"combo":{"keyCode":1,"modifiers":0}})")
                                    << std::optional<Hotkey>();
        QTest::newRow("neither case") << QByteArray(R"({"other":{}})") << std::optional<Hotkey>();
        // The object has the same shape as the accepted fn form; it is the name that is refused.
        QTest::newRow("unknown modifier key") << QByteArray(R"({"modifier":{"_0":"leftCommand"}})")
                                              << std::optional<Hotkey>();
        // 70000 is above 65535 and has to be refused, not wrapped to 70000 - 65536 = 4464.
        QTest::newRow("key code out of 16-bit range") << QByteArray(R"({"combo":{"keyCode":70000,"modifiers":0}})")
                                                      << std::optional<Hotkey>();
        QTest::newRow("fractional key code") << QByteArray(R"({"combo":{"keyCode":4.5,"modifiers":0}})")
                                             << std::optional<Hotkey>();
        QTest::newRow("negative modifiers") << QByteArray(R"({"combo":{"keyCode":4,"modifiers":-1}})")
                                            << std::optional<Hotkey>();
        QTest::newRow("missing modifiers") << QByteArray(R"({"combo":{"keyCode":4}})") << std::optional<Hotkey>();
        QTest::newRow("key code as text") << QByteArray(R"({"combo":{"keyCode":"4","modifiers":0}})")
                                          << std::optional<Hotkey>();
        QTest::newRow("not JSON") << QByteArray("rightOption") << std::optional<Hotkey>();
        QTest::newRow("array") << QByteArray("[]") << std::optional<Hotkey>();
    }

    void decodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<Hotkey>, expected);
        const auto decoded = decodeHotkey(json);
        // Presence is compared first, and a failing QCOMPARE leaves the function, so the
        // dereference below runs on a decoded value.
        QCOMPARE(decoded.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*decoded, *expected);
    }

    void wrongNumberOfCasesHasItsOwnMessage()
    {
        // Two cases and no case at all are the same error and share one message: a stored hotkey
        // names exactly one.
        for (const char *json : {R"({"modifier":{"_0":"fn"},"combo":{"keyCode":1,"modifiers":0}})", "{}"}) {
            const auto decoded = decodeHotkey(json);
            QVERIFY(!decoded);
            QCOMPARE(decoded.error(), QStringLiteral("Invalid number of keys found, expected one."));
        }
    }

    void displayText_data()
    {
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<QString>("text");

        // 0x140000 is 0x100000 (command, shown as Super) plus 0x40000 (control); key 49 is Space.
        QTest::newRow("control command space") << Hotkey::combo(49, 0x140000) << QStringLiteral("Ctrl+Super+Space");
        QTest::newRow("shift return") << Hotkey::combo(36, 0x20000) << QStringLiteral("Shift+Enter");
        QTest::newRow("all four in fixed order") << Hotkey::combo(48, 0x1E0000) << QStringLiteral("Ctrl+Alt+Shift+Super+Tab");
        // 0x800000 is the fn flag. It and 0x100 are left out of the text, which keeps 0x100000 as
        // Super and key 53 as Esc.
        QTest::newRow("other bits not shown") << Hotkey::combo(53, 0x100000 | 0x800000 | 0x100)
                                              << QStringLiteral("Super+Esc");
        QTest::newRow("delete") << Hotkey::combo(51, 0) << QStringLiteral("Backspace");
        QTest::newRow("letter key") << Hotkey::combo(0, 0x80000) << QStringLiteral("Alt+A");
        QTest::newRow("fn") << Hotkey::modifier(ModifierKey::fn) << QStringLiteral("fn");
        QTest::newRow("right option") << Hotkey() << QStringLiteral("右 Alt");
        QTest::newRow("right shift") << Hotkey::modifier(ModifierKey::rightShift) << QStringLiteral("右 Shift");
    }

    void displayText()
    {
        QFETCH(Hotkey, hotkey);
        QFETCH(QString, text);
        QCOMPARE(hotkey.displayText(), text);
    }

    void equalityTakesCaseAndPayload()
    {
        QCOMPARE(Hotkey::combo(49, 0x100000), Hotkey::combo(49, 0x100000));
        // The two differ in bit 0x100 alone, a bit displayText() leaves out, and still count as
        // different hotkeys.
        QVERIFY(Hotkey::combo(49, 0x100000) != Hotkey::combo(49, 0x100100));
        QVERIFY(Hotkey::modifier(ModifierKey::rightOption) != Hotkey::modifier(ModifierKey::leftOption));
        QCOMPARE(Hotkey(), Hotkey::modifier(ModifierKey::rightOption));
    }

    void modifierKeysKnowTheirCodesAndFlags()
    {
        QCOMPARE(virtualKeyCode(ModifierKey::rightOption), quint16(61));
        QCOMPARE(modifierFlag(ModifierKey::leftOption), ModifierFlag::option);
        QCOMPARE(modifierFlag(ModifierKey::fn), quint64(0x800000));
        QCOMPARE(modifierKeyFromStoredText(u"rightShift"), ModifierKey::rightShift);
        // Stored names are matched with their exact case, so a capital R is enough to find
        // nothing.
        QCOMPARE(modifierKeyFromStoredText(u"RightShift"), std::nullopt);
    }

    // The X server numbers keys by their Linux input code plus 8.
    void translatesToXKeycodes_data()
    {
        QTest::addColumn<quint16>("keyCode");
        QTest::addColumn<int>("xKeycode");

        // A has Linux input code 30, and 30 + 8 = 38. Return is 36 in both numberings by
        // coincidence: its input code is 28.
        QTest::newRow("A") << quint16(0) << 38;
        QTest::newRow("Space") << quint16(49) << 65;
        QTest::newRow("Return") << quint16(36) << 36;
        QTest::newRow("Escape") << quint16(53) << 9;
        QTest::newRow("Right Option is Alt_R") << virtualKeyCode(ModifierKey::rightOption) << 108;
        QTest::newRow("Right Command is Super_R") << virtualKeyCode(ModifierKey::rightCommand) << 134;
        QTest::newRow("Left Control") << virtualKeyCode(ModifierKey::leftControl) << 37;
        QTest::newRow("F1") << quint16(122) << 67;
    }

    void translatesToXKeycodes()
    {
        QFETCH(quint16, keyCode);
        QFETCH(int, xKeycode);
        // Both directions are checked on the same pair, so a key added to one translation but not
        // the other shows up here.
        QCOMPARE(xKeycodeForKeyCode(keyCode), std::optional<quint8>(quint8(xKeycode)));
        QCOMPARE(keyCodeForXKeycode(quint8(xKeycode)), std::optional<quint16>(keyCode));
    }

    void keysWithoutAnXKeycode()
    {
        QCOMPARE(xKeycodeForKeyCode(virtualKeyCode(ModifierKey::fn)), std::nullopt);
        QCOMPARE(xKeycodeForKeyCode(1000), std::nullopt);
        // Shift is X's mask 1 and Super is Mod4, 64; the function flag adds no bit, which leaves
        // 65.
        QCOMPARE(xModifierMask(ModifierFlag::shift | ModifierFlag::command | ModifierFlag::function), 1u | 64u);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include must
// follow the class, since a Q_OBJECT class declared in a .cpp has its meta-object code compiled in
// from there.
QTEST_GUILESS_MAIN(tst_Hotkey)
#include "tst_Hotkey.moc"
