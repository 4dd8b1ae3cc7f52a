/*
 * Checks when the desktop shortcut row shows, what its detail text mentions and whether it offers
 * a change, for combinations of hotkey road and display server. Each table row is passed to the
 * function under test, and the three fields of the result are compared one by one.
 */
#include "ui/settings/HotkeyRows.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;

Q_DECLARE_METATYPE(qelo::platform::HotkeyRoad)
Q_DECLARE_METATYPE(qelo::platform::DisplayServer)

class tst_HotkeyRows : public QObject
{
    Q_OBJECT

private slots:
    void desktopShortcutRow_data()
    {
        QTest::addColumn<platform::HotkeyRoad>("road");
        QTest::addColumn<platform::DisplayServer>("session");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("canChange");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("mentions");
        QTest::addColumn<bool>("offersChange");
        using platform::DisplayServer;
        using platform::HotkeyRoad;
        QTest::newRow("X11: no row") << HotkeyRoad::x11 << DisplayServer::x11 << "" << false << false << "" << false;
        QTest::newRow("portal with its dialog") << HotkeyRoad::portal << DisplayServer::wayland << "Ctrl+Alt+D" << true
                                                << true << "Ctrl+Alt+D" << true;
        QTest::newRow("portal without a key yet") << HotkeyRoad::portal << DisplayServer::wayland << "" << false
                                                  << true << "尚未" << false;
        // The road alone does not decide: commandOnly shows a row with the command to bind on
        // Wayland, but the same road on X11 in the next case shows none.
        QTest::newRow("Wayland, command only") << HotkeyRoad::commandOnly << DisplayServer::wayland << "" << false
                                               << true << services::Permissions::dictationCommand(u"toggle"_s) << false;
        QTest::newRow("X11 hotkey not installed: the permissions say why")
            << HotkeyRoad::commandOnly << DisplayServer::x11 << "" << false << false << "" << false;
    }

    void desktopShortcutRow()
    {
        QFETCH(platform::HotkeyRoad, road);
        QFETCH(platform::DisplayServer, session);
        QFETCH(QString, trigger);
        QFETCH(bool, canChange);
        QFETCH(bool, visible);
        QFETCH(QString, mentions);
        QFETCH(bool, offersChange);
        // The qualified name is needed because this slot has the same name and would hide the free
        // function inside the class.
        const DesktopShortcutRow row = ui::settings::desktopShortcutRow(road, session, trigger, canChange);
        QCOMPARE(row.visible, visible);
        // The detail is searched for a fragment, not compared whole, so the wording around it may
        // change; on failure the full text is printed.
        QVERIFY2(row.detail.contains(mentions), qPrintable(row.detail));
        QCOMPARE(row.offersChange, offersChange);
    }
};

QTEST_GUILESS_MAIN(tst_HotkeyRows)
#include "tst_HotkeyRows.moc"
