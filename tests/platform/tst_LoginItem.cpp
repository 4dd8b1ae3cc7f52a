/*
 * Checks the autostart entry that starts the program at login, from the escaping of one argument
 * up to the file on disk. A launch prefix and the executable form a command, execLine joins its
 * escaped arguments into the Exec value, and XdgAutostart writes that value into a desktop entry
 * or removes the entry. Whether the item is on is read back from the file, so an entry changed by
 * the user or the desktop counts too. The tests that write use temporary folders.
 */
#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qelo::platform;

class tst_LoginItem : public QObject
{
    Q_OBJECT

private slots:
    void execArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain path stays bare") << u"/usr/bin/qelo"_s << u"/usr/bin/qelo"_s;
        QTest::newRow("space is quoted") << u"/opt/My Apps/qelo"_s << u"\"/opt/My Apps/qelo\""_s;
        // Two layers of escaping apply: quoting puts a backslash before the dollar or the quote,
        // and the desktop entry's string format doubles that backslash. The file therefore holds
        // two backslashes before each of them.
        QTest::newRow("dollar and quote are escaped")
            << u"/a$b\"c"_s << u"\"/a\\\\$b\\\\\"c\""_s;
        // One backslash becomes two by quoting, and the string format doubles both, which makes
        // four.
        QTest::newRow("backslash takes four") << u"/a\\b"_s << u"\"/a\\\\\\\\b\""_s;
        // A percent sign starts a field code in an Exec line, so %f left as it is would be
        // replaced by a file name. Doubling needs no quotes.
        QTest::newRow("percent is doubled") << u"/a%f"_s << u"/a%%f"_s;
        QTest::newRow("empty argument is quoted") << QString() << u"\"\""_s;
    }
    void execArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, written);
        QCOMPARE(XdgAutostart::execArgument(argument), std::optional<QString>(written));
    }

    // Started through the development root's launcher, the program is started again the same way; else the
    // executable alone.
    void launchCommand_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("exec");
        QTest::newRow("native") << QString() << QStringList{u"/usr/bin/qelo"_s} << u"/usr/bin/qelo"_s;
        // The prefix holds one argument per line, and the newline at its end adds no empty
        // argument.
        QTest::newRow("through the launcher")
            << u"/src/qelo/scripts/devroot.sh\ndesktop\n"_s
            << QStringList{u"/src/qelo/scripts/devroot.sh"_s, u"desktop"_s, u"/usr/bin/qelo"_s}
            << u"/src/qelo/scripts/devroot.sh desktop /usr/bin/qelo"_s;
        // Splitting at newlines keeps "/home/a b/root" in one piece. In the Exec line just the
        // argument with the space gets quotes.
        QTest::newRow("a root of the user's choice, in a folder with a space")
            << u"env\nQELO_DEVROOT=/home/a b/root\n/src/devroot.sh\ndesktop"_s
            << QStringList{u"env"_s, u"QELO_DEVROOT=/home/a b/root"_s, u"/src/devroot.sh"_s, u"desktop"_s,
                           u"/usr/bin/qelo"_s}
            << u"env \"QELO_DEVROOT=/home/a b/root\" /src/devroot.sh desktop /usr/bin/qelo"_s;
    }
    void launchCommand()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, command);
        QFETCH(QString, exec);
        QCOMPARE(qelo::platform::launchCommand(prefix, u"/usr/bin/qelo"_s), command);
        QCOMPARE(execLine(command), std::optional(exec));
    }

    void loginEntryStartsTheProgramAsItWasStarted()
    {
        QTemporaryDir config;
        // Both variables are set only while standard() runs. The item must keep the folder and the
        // prefix it read then, as the later setEnabled() call finds neither variable set.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("QELO_LAUNCH_PREFIX", "/src/qelo/scripts/devroot.sh\ndesktop\n");
        XdgAutostart item = XdgAutostart::standard();
        qunsetenv("QELO_LAUNCH_PREFIX");
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(item.entryPath(), config.filePath(u"autostart/qelo.desktop"_s));
        QVERIFY(item.setEnabled(true));
        QFile file(item.entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The newlines at both ends make the match cover the whole line, so extra arguments would
        // fail it. The test's own path is escaped too, as its folder may contain a space.
        const QString expected = u"\nExec=/src/qelo/scripts/devroot.sh desktop %1\n"_s
                                   .arg(*XdgAutostart::execArgument(QCoreApplication::applicationFilePath()));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(expected));
    }

    void controlCharactersCannotBeWritten()
    {
        QCOMPARE(XdgAutostart::execArgument(u"/a\nb"_s), std::nullopt);
        QTemporaryDir home;
        // A newline inside an argument would break the Exec value into two lines of the entry, so
        // the item refuses to turn on and leaves no entry that counts as enabled.
        XdgAutostart item(home.filePath(u"autostart"_s), {u"/a\nb"_s});
        QVERIFY(!item.setEnabled(true));
        QVERIFY(!item.isEnabled());
    }

    void entryEnables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("plain entry") << u"[Desktop Entry]\nExec=qelo\n"_s << true;
        QTest::newRow("hidden") << u"[Desktop Entry]\nExec=qelo\nHidden=true\n"_s << false;
        // This entry has no Exec line and still counts as on: the answer depends on the switches
        // alone.
        QTest::newRow("hidden false") << u"[Desktop Entry]\nHidden=false\n"_s << true;
        QTest::newRow("switched off by the desktop")
            << u"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"_s << false;
        // Hidden=true sits in an action's group here, so it says nothing about the entry itself.
        QTest::newRow("other group ignored") << u"[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n"_s
                                             << true;
    }
    void entryEnables()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QCOMPARE(XdgAutostart::entryEnables(text), enabled);
    }

    void onAndOff()
    {
        QTemporaryDir home;
        // Neither part of this path exists yet, so turning the item on has to create the folders
        // as well.
        const QString folder = home.filePath(u"config/autostart"_s);
        XdgAutostart item(folder, {u"/opt/My Apps/qelo"_s});
        QVERIFY(!item.isEnabled());
        QVERIFY(item.setEnabled(true));
        QVERIFY(item.isEnabled());
        QFile file(item.entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(u"\nExec=\"/opt/My Apps/qelo\"\n"_s));
        file.close();
        // Turning off deletes the entry. The second call finds no file and still succeeds, because
        // the wanted state is already there.
        QVERIFY(item.setEnabled(false));
        QVERIFY(!QFile::exists(item.entryPath()));
        QVERIFY(item.setEnabled(false));
    }

    void hiddenEntryReadsOff()
    {
        QTemporaryDir home;
        XdgAutostart item(home.path(), {u"/usr/bin/qelo"_s});
        QFile file(item.entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nExec=/usr/bin/qelo\nHidden=true\n");
        file.close();
        QVERIFY(!item.isEnabled());
        // Turning it on replaces the user's hidden entry with one that starts the program.
        QVERIFY(item.setEnabled(true));
        QVERIFY(item.isEnabled());
    }

    void readOnlyFolderRefusesAndKeepsTheRealState()
    {
        QTemporaryDir home;
        XdgAutostart item(home.path(), {u"/usr/bin/qelo"_s});
        QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::ExeOwner));
        // Some users, root above all, can write despite the permission bits, and then the refusals
        // below could not happen.
        if (QFile(home.filePath(u"probe"_s)).open(QIODevice::WriteOnly))
            QSKIP("this user can write into read-only folders");
        QVERIFY(!item.setEnabled(true));
        QVERIFY(!item.isEnabled());
        QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(item.setEnabled(true));
        // Deleting a file needs write permission on its folder, so the entry written above cannot
        // be removed now and the item must still read as on.
        QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!item.setEnabled(false));
        QVERIFY(item.isEnabled());
        // The temporary folder can only be emptied and removed at the end if it is writable again.
        QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
};

QTEST_GUILESS_MAIN(tst_LoginItem)
#include "tst_LoginItem.moc"
