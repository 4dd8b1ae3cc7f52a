// The update checker against a feed served on this machine.
#include "app/JsonSettingsFormat.h"
#include "services/Updates.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using qelo::services::UpdateCheckResult;
using qelo::services::Updates;
using Kind = UpdateCheckResult::Kind;

// Lets the result kind be a column of the feed table.
Q_DECLARE_METATYPE(Kind)

namespace {

// Joins one release object per version, in the given order, so a test can put the newest anywhere
// in the list. Each link ends in its version, which checkAgainstFeed relies on. The versions go
// into the JSON unescaped and so must not contain quotes or backslashes.
QByteArray feedOf(const QStringList &versions)
{
    QByteArray releases;
    for (const QString &version : versions)
        releases += QByteArray(releases.isEmpty() ? "" : ",") + R"({"version":")" + version.toUtf8() +
                    R"(","notes":"Faster imports.","link":"https://example.org/qelo/)" + version.toUtf8() + R"("})";
    return "{\"releases\":[" + releases + "]}";
}

// Serves one body at /feed.json and counts the requests.
class FeedServer
{
public:
    // No route is registered, so a request reaches the missing handler whatever its path. The TCP
    // server has to be listening before it is bound. No port is given, so the system picks a free
    // one and test runs do not collide.
    FeedServer()
    {
        m_server.setMissingHandler(&m_server, [this](const QHttpServerRequest &, QHttpServerResponder &responder) {
            ++requests;
            responder.write(body, "application/json");
        });
        if (!m_tcp.listen(QHostAddress::LocalHost) || !m_server.bind(&m_tcp))
            qFatal("the feed server could not listen");
    }

    // The port is known only once the constructor has listened.
    QString address() const { return u"http://127.0.0.1:%1/feed.json"_s.arg(m_tcp.serverPort()); }

    // Read when a request comes in, so a test sets it before it starts a check.
    QByteArray body;
    // The server lives on the test's own thread: it answers, and counts, only while the test runs
    // the event loop. A count compared without a wait before it says little.
    int requests = 0;

private:
    QHttpServer m_server;
    // Declared after m_server and so destroyed first, while the HTTP server bound to it still
    // exists.
    QTcpServer m_tcp;
};

} // namespace

class tst_Updates : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // The checkers work on this object by reference. They are locals of the test functions, so
    // they are gone before init() replaces it.
    std::unique_ptr<QSettings> m_defaults;

    // The default version has three parts, while many feeds below say 1.2, so the comparison must
    // treat the two as equal.
    std::unique_ptr<Updates> updates(const QString &feed, const QString &current = u"1.2.0"_s)
    {
        return std::make_unique<Updates>(feed, current, *m_defaults);
    }

    // Turns the asynchronous check into a plain call. The event loop runs until checkFinished
    // comes, whose first argument is the result. After 20 seconds without one, a result with its
    // own error text is returned, so the caller's comparisons have something to show.
    static UpdateCheckResult checkOnce(Updates &updates)
    {
        QSignalSpy finished(&updates, &Updates::checkFinished);
        updates.checkNow();
        if (!finished.wait(20000)) {
            UpdateCheckResult none;
            none.error = u"no answer"_s;
            return none;
        }
        return finished.first().first().value<UpdateCheckResult>();
    }

private slots:
    // QTest calls this before each test function and each data row. The file path stays the same,
    // so clear() is what keeps a choice or a check time saved by one test out of the next.
    void init()
    {
        m_defaults = std::make_unique<QSettings>(m_folder.filePath(u"QELO.json"_s), qelo::app::jsonSettingsFormat());
        m_defaults->clear();
    }

    void versionsCompare_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // No value means that one of the versions cannot be read, which is different from 0 for
        // equal.
        QTest::addColumn<std::optional<int>>("order");
        // The parts are compared as numbers: 10 is above 9, whereas as text "1.10" would sort
        // before "1.9".
        QTest::newRow("newer minor") << u"1.10"_s << u"1.9"_s << std::optional(1);
        QTest::newRow("missing part is zero") << u"1.2"_s << u"1.2.0"_s << std::optional(0);
        QTest::newRow("older") << u"0.9.9"_s << u"1.0"_s << std::optional(-1);
        QTest::newRow("letters") << u"1.2b"_s << u"1.2"_s << std::optional<int>();
        QTest::newRow("empty piece") << u"1..2"_s << u"1.2"_s << std::optional<int>();
        // QString's own number parsing accepts a leading plus, so a version with a sign needs to
        // be refused separately.
        QTest::newRow("sign") << u"+1.2"_s << u"1.2"_s << std::optional<int>();
    }

    void versionsCompare()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(std::optional<int>, order);
        QCOMPARE(qelo::services::compareVersions(left, right), order);
    }

    // Each answer of the feed server, through a check the user asked for.
    void checkAgainstFeed_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("version");
        // The newest stands in the middle, so taking the first or the last entry would fail this
        // row.
        QTest::newRow("newer, newest of several") << feedOf({u"1.1"_s, u"1.3.1"_s, u"1.3"_s}) << Kind::newer << u"1.3.1"_s;
        QTest::newRow("same") << feedOf({u"1.2"_s}) << Kind::upToDate << QString();
        QTest::newRow("older") << feedOf({u"1.1.9"_s}) << Kind::upToDate << QString();
        QTest::newRow("not JSON") << "<rss>"_ba << Kind::failed << QString();
        // Valid JSON with an empty list counts as a failure, not as being up to date.
        QTest::newRow("no releases") << R"({"releases":[]})"_ba << Kind::failed << QString();
        // The 2.x entry comes first and would look newer, but only 1.4 can be compared with 1.2.0,
        // so that one is offered.
        QTest::newRow("unreadable version passed over") << R"({"releases":[{"version":"2.x","link":"https://a.b/"},)"
                                                           R"({"version":"1.4","link":"https://example.org/qelo/1.4"}]})"_ba
                                                        << Kind::newer << u"1.4"_s;
        // The version would be newer than 1.2.0; the link alone turns the result into a failure.
        QTest::newRow("link not on the web") << R"({"releases":[{"version":"9","link":"file:///bin/sh"}]})"_ba
                                             << Kind::failed << QString();
    }

    void checkAgainstFeed()
    {
        QFETCH(QByteArray, feed);
        QFETCH(Kind, kind);
        QFETCH(QString, version);
        FeedServer server;
        server.body = feed;
        auto checker = updates(server.address());
        const UpdateCheckResult result = checkOnce(*checker);
        QCOMPARE(result.kind, kind);
        QCOMPARE(result.release.version, version);
        QCOMPARE(result.currentVersion, u"1.2.0"_s);
        // An error text goes with a failure and with nothing else, so callers may test either.
        QCOMPARE(result.error.isEmpty(), kind != Kind::failed);
        if (kind == Kind::newer)
            QCOMPARE(result.release.link, QUrl(u"https://example.org/qelo/"_s + version));
        QCOMPARE(server.requests, 1);
    }

    void unreachableFeedFails()
    {
        // Listening and closing again yields a port that was free a moment ago, so the connection
        // is refused quickly instead of running into a timeout.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        auto checker = updates(u"http://127.0.0.1:%1/feed.json"_s.arg(port));
        const UpdateCheckResult result = checkOnce(*checker);
        QCOMPARE(result.kind, Kind::failed);
        QVERIFY2(result.error.contains(u"無法連線"_s), qPrintable(result.error));
        // A failed check must also end the running state, or the command would stay disabled.
        QVERIFY(checker->canCheck());
    }

    // One check at a time: the command is disabled while it runs and enabled when it ends.
    void canCheckOnlyBetweenChecks()
    {
        FeedServer server;
        server.body = feedOf({u"1.2"_s});
        auto checker = updates(server.address());
        QVERIFY(checker->canCheck());
        QSignalSpy can(checker.get(), &Updates::canCheckChanged);
        QSignalSpy finished(checker.get(), &Updates::checkFinished);
        checker->checkNow();
        QVERIFY(!checker->canCheck());
        // Asked again while the first check runs, it must do nothing, neither queue a second check
        // nor start one.
        checker->checkNow();
        QVERIFY(finished.wait(20000));
        // Leaves time for a second request or result to turn up before the counts are compared.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(server.requests, 1);
        QVERIFY(checker->canCheck());
        // One change to disabled and one back to enabled; the ignored call adds none.
        QCOMPARE(can.size(), 2);
        QCOMPARE(can.at(0).first().toBool(), false);
        QCOMPARE(can.at(1).first().toBool(), true);
    }

    void withoutFeedNothingChecks()
    {
        auto checker = updates(QString());
        QVERIFY(!checker->isAvailable());
        QVERIFY(!checker->canCheck());
        QSignalSpy can(checker.get(), &Updates::canCheckChanged);
        checker->checkNow();
        checker->setChecksAutomatically(true);
        checker->checkIfDue();
        // A check that started would first have changed canCheck. No signal therefore means that
        // neither the manual nor the automatic way began one, even with the automatic choice
        // switched on.
        QCOMPARE(can.size(), 0);
    }

    // The automatic choice is kept in the settings file, and a start checks at most once a day.
    void automaticChecksAtMostDaily()
    {
        FeedServer server;
        server.body = feedOf({u"1.2"_s, u"2.0"_s});
        // One fixed time is passed to the calls below, so the distances between them are exact and
        // no test has to wait a day.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        {
            auto checker = updates(server.address());
            QVERIFY(!checker->checksAutomatically());
            // The automatic choice is off until someone sets it, so a due check does nothing.
            checker->checkIfDue(now);
            QTest::qWait(200);
            QCOMPARE(server.requests, 0);
            // Set by a checker that ends with this block. The next one reads the choice back from
            // the settings, as a later start of the program would.
            checker->setChecksAutomatically(true);
        }
        auto checker = updates(server.address());
        QVERIFY(checker->checksAutomatically());
        QSignalSpy finished(checker.get(), &Updates::checkFinished);
        checker->checkIfDue(now);
        QVERIFY(finished.wait(20000));
        // The second argument tells who asked: false for a check started by checkIfDue.
        QCOMPARE(finished.first().at(1).toBool(), false);
        QCOMPARE(finished.first().first().value<UpdateCheckResult>().kind, Kind::newer);

        // Within the day nothing more; a day later, again.
        checker->checkIfDue(now.addSecs(Updates::automaticInterval - 60));
        QTest::qWait(200);
        QCOMPARE(server.requests, 1);
        checker->checkIfDue(now.addSecs(Updates::automaticInterval + 60));
        QVERIFY(finished.wait(20000));
        QCOMPARE(server.requests, 2);
    }

    // An automatic check that finds nothing new, or fails, tells nobody.
    void automaticCheckIsQuietUnlessNewer()
    {
        FeedServer server;
        server.body = feedOf({u"1.2"_s});
        // Written straight into the settings before the checker is built, so the choice is there
        // from its start.
        m_defaults->setValue(QLatin1StringView(Updates::checksAutomaticallyKey), true);
        auto checker = updates(server.address());
        QSignalSpy finished(checker.get(), &Updates::checkFinished);
        QSignalSpy can(checker.get(), &Updates::canCheckChanged);
        checker->checkIfDue();
        // A quiet check sends no checkFinished to wait for. The second canCheckChanged marks its
        // end instead, and the request count shows that the feed was really asked.
        QTRY_COMPARE_WITH_TIMEOUT(can.size(), 2, 20000);
        QCOMPARE(server.requests, 1);
        QCOMPARE(finished.size(), 0);
    }
};

// Supplies the application object whose event loop drives both the checker and the feed server.
QTEST_MAIN(tst_Updates)
#include "tst_Updates.moc"
