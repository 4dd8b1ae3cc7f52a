/*
 * Runs strings of scripted key events through HotkeyManager on a fake keyboard tap and compares
 * the names of the events it emits. A table drives most cases: each row's tokens are parsed into
 * events and delivered one by one, and the collected names must match in order and number. The
 * remaining tests check what the manager does to its tap: which grabs it holds after starting,
 * suspending or changing the hotkey, and how it copes with a refused grab or no tap. The manager
 * has to be started before keys are delivered.
 */
#include "dictation/HotkeyManager.h"
#include "platform/FakeKeyboardTap.h"

#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using app::Hotkey;
using app::ModifierKey;
using platform::KeyEvent;
using platform::KeyGrab;

namespace {

constexpr quint64 command = app::ModifierFlag::command;
constexpr quint64 shift = app::ModifierFlag::shift;

// "L+61" the key with code 61 goes down (listened), "L-61" up; "G+49:cmd" a grabbed press with Super held,
// "G+49r" an auto-repeat; "Lm+56" a modifier key (Left Shift); "Lx+0" another key (A).
KeyEvent parse(const QString &token)
{
    KeyEvent event;
    event.source = token.startsWith(u'G') ? KeyEvent::Source::grabbed : KeyEvent::Source::listened;
    // The first sign splits prefix from key code, so a token must contain one: without it the
    // index is -1 and the at() below is out of range.
    const qsizetype sign = token.indexOf(QRegularExpression(QStringLiteral("[+-]")));
    event.isModifierKey = token.left(sign).contains(u'm');
    event.down = token.at(sign) == u'+';
    QString rest = token.mid(sign + 1);
    // Suffixes come off from the right, the modifiers before the repeat mark: "49r:cmd" becomes
    // "49r", then "49". A token written "49:cmdr" would match neither modifier suffix.
    if (rest.endsWith(u":cmd")) {
        event.modifiers = command;
        rest.chop(4);
    } else if (rest.endsWith(u":cmdshift")) {
        event.modifiers = command | shift;
        rest.chop(9);
    }
    if (rest.endsWith(u'r')) {
        event.autoRepeat = true;
        rest.chop(1);
    }
    // toUInt() gives 0 for text that is not a number, so a mistyped code turns into key 0 instead
    // of failing. Codes 54 to 63 become modifier keys without an "m"; 50 needs it, as in "Lm+50".
    event.keyCode = quint16(rest.toUInt());
    // The two Alt keys, Super and Shift are modifier keys; the test names the others.
    event.isModifierKey = event.isModifierKey || (*event.keyCode >= 54 && *event.keyCode <= 63);
    return event;
}

QString name(HotkeyManager::Event event)
{
    switch (event) {
    case HotkeyManager::Event::pressed:
        return QStringLiteral("pressed");
    case HotkeyManager::Event::released:
        return QStringLiteral("released");
    case HotkeyManager::Event::interrupted:
        return QStringLiteral("interrupted");
    case HotkeyManager::Event::escape:
        return QStringLiteral("escape");
    }
    return {};
}

// The manager owns the tap, and the raw pointer is only for delivering keys and reading grabs
// while the manager lives. The connected lambda holds this object's address, so a Manager must
// stay where it was built.
struct Manager
{
    explicit Manager(const Hotkey &hotkey)
    {
        auto owned = std::make_unique<platform::FakeKeyboardTap>();
        // Taken before the move below, which leaves the unique_ptr null.
        tap = owned.get();
        manager = std::make_unique<HotkeyManager>(std::move(owned), hotkey);
        QObject::connect(manager.get(), &HotkeyManager::hotkeyEvent,
                         [this](HotkeyManager::Event event) { reports.append(name(event)); });
    }

    platform::FakeKeyboardTap *tap = nullptr;
    std::unique_ptr<HotkeyManager> manager;
    QStringList reports;
};

} // namespace

class tst_HotkeyManager : public QObject
{
    Q_OBJECT

private slots:
    void reports_data()
    {
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<bool>("capturesEscape");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("reports");

        const Hotkey rightAlt = Hotkey::modifier(ModifierKey::rightOption);
        const Hotkey superSpace = Hotkey::combo(49, command);
        QTest::newRow("Right Alt pressed and released") << rightAlt << false << "L+61 L-61"
                                                        << QStringList{"pressed", "released"};
        QTest::newRow("Left Alt is not Right Alt") << rightAlt << false << "L+58 L-58" << QStringList{};
        QTest::newRow("a key typed while held interrupts once; no release follows")
            << rightAlt << false << "L+61 Lx+0 Lx-0 Lx+1 L-61" << QStringList{"pressed", "interrupted"};
        // Key 58 is still down when 61 goes up, so the release has to be told by key code; asking
        // whether some Alt is held would miss it.
        QTest::newRow("released while its twin stays held is a release")
            << rightAlt << false << "L+58 L+61 L-61 L-58" << QStringList{"pressed", "released"};
        QTest::newRow("pressed, twin pressed and released, then released")
            << rightAlt << false << "L+61 L+58 L-58 L-61" << QStringList{"pressed", "released"};
        QTest::newRow("another modifier while held does not interrupt")
            << rightAlt << false << "L+61 Lm+50 Lm-50 L-61" << QStringList{"pressed", "released"};
        QTest::newRow("Escape while captured is reported once, through its grab")
            << rightAlt << true << "L+61 G+53 L+53 L-53 G-53" << QStringList{"pressed", "escape"};
        QTest::newRow("Escape while not captured is any other key")
            << rightAlt << false << "L+61 L+53" << QStringList{"pressed", "interrupted"};
        // The two repeats add nothing, and the final "G-49" carries no modifiers: the release must
        // count even when Super is no longer held.
        QTest::newRow("Super+Space pressed, repeated and released")
            << superSpace << false << "G+49:cmd G+49r:cmd G+49r:cmd G-49" << QStringList{"pressed", "released"};
        QTest::newRow("a combination is not heard through listening")
            << superSpace << false << "L+49 L-49" << QStringList{};
        // Four events give two reports: the listened press is ignored, the grabbed one reports
        // pressed, the listened release reports released, and the grabbed release then finds
        // nothing held.
        QTest::newRow("a combination's release heard after its grab let go, once")
            << superSpace << false << "L+49 G+49:cmd L-49 G-49" << QStringList{"pressed", "released"};
        // Modifiers must match exactly; containing Super is not enough.
        QTest::newRow("Super+Shift+Space is another combination")
            << superSpace << false << "G+49:cmdshift G-49" << QStringList{};
        QTest::newRow("Escape captured with a combination hotkey")
            << superSpace << true << "G+53 G-53" << QStringList{"escape"};
    }

    void reports()
    {
        QFETCH(Hotkey, hotkey);
        QFETCH(bool, capturesEscape);
        QFETCH(QString, keys);
        QFETCH(QStringList, reports);

        Manager rig(hotkey);
        QVERIFY(rig.manager->start());
        rig.manager->setCapturesEscape(capturesEscape);
        // split() keeps empty parts, so tokens need exactly one space between them.
        for (const QString &token : keys.split(u' '))
            rig.tap->deliver(parse(token));
        QCOMPARE(rig.reports, reports);
    }

    void suspendedReportsNothingAndGrabsNothing()
    {
        Manager rig(Hotkey::combo(49, command));
        QVERIFY(rig.manager->start());
        rig.manager->setCapturesEscape(true);
        // The list comparison depends on order: the hotkey's grab first, then Escape's.
        QCOMPARE(rig.tap->grabs(), (QList<KeyGrab>{{49, command, false}, {53, 0, true}}));
        rig.manager->setSuspended(true);
        QVERIFY(rig.tap->grabs().isEmpty());
        // Suspending empties the grabs but still counts as having a tap, unlike a refused grab.
        QVERIFY(rig.manager->hasTap());
        rig.tap->deliver(parse("G+49:cmd"));
        rig.tap->deliver(parse("G+53"));
        QVERIFY(rig.reports.isEmpty());
        rig.manager->setSuspended(false);
        // Both grabs return, so the Escape capture set before suspending is remembered.
        QCOMPARE(rig.tap->grabs().size(), 2);
    }

    void startTwiceMakesOneTap()
    {
        Manager rig(Hotkey{});
        QVERIFY(rig.manager->start());
        QVERIFY(rig.manager->start());
        QCOMPARE(rig.tap->startCount(), 1);
        QVERIFY(rig.tap->grabs().isEmpty()); // a modifier alone is only listened to
    }

    void refusedCombinationFailsStartUntilFree()
    {
        Manager rig(Hotkey::combo(49, command));
        rig.tap->refuseGrabsOf(49);
        QVERIFY(!rig.manager->start());
        QVERIFY(!rig.manager->hasTap());
        QVERIFY(rig.manager->lastError());
        // Lifting the refusal lets the same manager start after its failed attempt.
        rig.tap->refuseGrabsOf(std::nullopt);
        QVERIFY(rig.manager->start());
        QVERIFY(rig.manager->hasTap());
    }

    void changingTheHotkeyMovesTheGrabAndLetsGo()
    {
        Manager rig(Hotkey{});
        QVERIFY(rig.manager->start());
        rig.tap->deliver(parse("L+61"));
        QVERIFY(rig.manager->isDown());
        // Created after start(), so that only changes caused by the new hotkey are counted.
        QSignalSpy tapChanges(rig.manager.get(), &HotkeyManager::hasTapChanged);
        rig.tap->refuseGrabsOf(36);
        rig.manager->setHotkey(Hotkey::combo(36, shift));
        // Key 61 was never released; the held state must go with the old hotkey, or it would carry
        // over to one that key 61 does not belong to.
        QVERIFY(!rig.manager->isDown());
        QVERIFY(!rig.manager->hasTap());
        QCOMPARE(tapChanges.size(), 1);
        // Key 36 is still refused, but 49 is free: setHotkey() alone regains the tap, with no
        // second start(), and the list below shows no grab left over.
        rig.manager->setHotkey(Hotkey::combo(49, command));
        QCOMPARE(rig.tap->grabs(), (QList<KeyGrab>{{49, command, false}}));
        QVERIFY(rig.manager->hasTap());
    }

    void withoutTapNothingStarts()
    {
        // A null tap is accepted at construction and shows up only as start() returning false.
        HotkeyManager manager(std::unique_ptr<qelo::platform::KeyboardTap>(), Hotkey{});
        QVERIFY(!manager.start());
        QVERIFY(!manager.hasTap());
    }
};

// Creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(tst_HotkeyManager)
#include "tst_HotkeyManager.moc"
