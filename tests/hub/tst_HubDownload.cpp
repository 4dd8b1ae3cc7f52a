/*
 * Runs HubDownload against a LoopbackHub over real HTTP and checks what it reports, what it leaves
 * in the HubCache folders and what it asked the server for. init() gives every test row a new hub
 * and an empty home folder, and points HF_ENDPOINT at that hub. A test then fills the hub with
 * files or listing entries, may install an interceptor that answers in place of the hub's own
 * routes, and starts a download through start() or runToEnd(). The hub's rangeHeaders list serves
 * as a log of the file requests, so a test can tell a file that was not kept from one that was not
 * requested.
 */
#include "hub/HubCache.h"
#include "hub/HubDownload.h"

#include "LoopbackHub.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QHttpHeaders>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

using namespace qelo::hub;
using namespace Qt::StringLiterals;

namespace {

// The repository that start() puts into each request; a file added under another id would not be
// part of these downloads.
const QString repo = u"owner/model"_s;

// Makes bytes that depend only on their position, so that a part written at the wrong offset or
// twice shows up in a comparison. Bytes 0, 1 and 7 are 0, 31 and 218 (7 * 31 + 1). The i / 7 term
// stretches the repeat from 256 bytes to 896.
QByteArray pattern(qsizetype size)
{
    // Leaving the buffer uninitialized is fine only because the loop below writes every byte of
    // it.
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 31 + i / 7) & 0xff);
    return data;
}

// A file that cannot be opened reads as empty, the same as an empty file. Comparing with non-empty
// content therefore fails when the file is missing, but a comparison with empty content would
// prove nothing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `folder`, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Hidden and System make dot files and dangling links show up too, so a leftover of that sort
    // cannot slip past the tests that expect an empty folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order; sorting makes the list the same on each run.
    files.sort();
    return files;
}

// A download together with the fractions it reported. It lives on the heap because the progress
// lambda in start() keeps its address, which must stay the same when the unique_ptr is handed to
// the caller.
struct Run
{
    std::unique_ptr<HubDownload> download;
    QList<double> progress;
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the slot without that ending, and init() and cleanup() run around every row.
class tst_HubDownload : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoopbackHub> m_hub;
    // Wider than the cache root on purpose of the checks: a file that climbs out of cacheRoot()
    // but stays below this folder can still be found.
    std::unique_ptr<QTemporaryDir> m_home;

    // Only a path: nothing here creates the folder. A test that plants files in the cache has to
    // make the folders itself, as aRefusedRangeStartsTheFileOver() does.
    QString cacheRoot() const { return m_home->filePath(u"Models/huggingface"_s); }

    // Returns while the transfer is still running. The caller must keep the Run, since it owns the
    // download. Without limits the download keeps its own defaults.
    std::unique_ptr<Run> start(QStringList patterns = {}, std::optional<HubDownload::Limits> limits = {})
    {
        auto run = std::make_unique<Run>();
        run->download = std::make_unique<HubDownload>(cacheRoot(), HubRequest{repo, u"main"_s, patterns});
        if (limits)
            run->download->setLimits(*limits);
        // Connected before start(), so that a fraction reported during that call is recorded too.
        connect(run->download.get(), &HubDownload::progressChanged, this,
                [r = run.get()](double f) { r->progress.append(f); });
        run->download->start();
        return run;
    }

    // Starts a download and runs the event loop until it ends, for at most 10 seconds. It does not
    // judge the outcome: success, failure and cancel all count as the end, and the caller looks at
    // result().
    std::unique_ptr<Run> runToEnd(QStringList patterns = {}, std::optional<HubDownload::Limits> limits = {})
    {
        auto run = start(patterns, limits);
        QSignalSpy finished(run->download.get(), &HubDownload::finished);
        // The spy exists only after start(), so it would miss an end that came during that call;
        // isFinished() covers that case. QVERIFY returns without a value when it fails, which only
        // a void function allows, hence the lambda. After a timeout the failure is recorded but
        // the run is still returned.
        if (!run->download->isFinished())
            [&] { QVERIFY(finished.wait(10000)); }();
        return run;
    }

private slots:
    void init()
    {
        m_hub = std::make_unique<LoopbackHub>();
        m_home = std::make_unique<QTemporaryDir>();
        // Carries one slash more than url(), which endpointComesFromTheEnvironment() expects
        // hubEndpoint() to drop. It is set again for every row because some tests unset or replace
        // it.
        qputenv("HF_ENDPOINT", m_hub->url().toString().toUtf8() + '/');
    }

    void cleanup()
    {
        // The test's own variables are gone by now, and the downloads with them, so nothing is
        // still talking to the hub or writing to the folder.
        m_hub.reset();
        m_home.reset();
    }

    void endpointComesFromTheEnvironment()
    {
        QCOMPARE(hubEndpoint(), m_hub->url());
        // Without the variable the public hub is the default. Only the address is compared; no
        // request goes out. The next init() sets the variable again.
        qunsetenv("HF_ENDPOINT");
        QCOMPARE(hubEndpoint(), QUrl(u"https://huggingface.co"_s));
    }

    void downloadsIntoTheHubCacheLayout()
    {
        const QByteArray weights = pattern(300'000);
        m_hub->addFile(repo, u"weights.bin"_s, {weights});
        // The last value clears largeFile, so this run takes one file of each sort through the
        // cache, and one of them in a subfolder.
        m_hub->addFile(repo, u"sub/config.json"_s, {"{\"a\":1}", {}, {}, false});

        const auto run = runToEnd();
        QVERIFY(run->download->result().has_value());
        const QString snapshot = run->download->result().value();
        QCOMPARE(snapshot, HubCache(cacheRoot()).snapshotFolder(repo, QString::fromLatin1(LoopbackHub::commit)));

        const HubCache cache(cacheRoot());
        // The request named the branch "main"; the cache must remember which commit it stood for,
        // because the snapshot folder is found by commit.
        QCOMPARE(cache.commitFor(repo, u"main"_s), QString::fromLatin1(LoopbackHub::commit));
        QCOMPARE(readAll(*cache.completeFile(repo, u"main"_s, u"weights.bin"_s)), weights);
        QCOMPARE(readAll(*cache.completeFile(repo, u"main"_s, u"sub/config.json"_s)), QByteArray("{\"a\":1}"));
        const QFileInfo link(snapshot + u"/weights.bin"_s);
        // The snapshot entry is only a link. The bytes lie in a blob whose name is their SHA-256
        // in hex.
        QVERIFY(link.isSymLink());
        QCOMPARE(QFileInfo(link.symLinkTarget()).fileName(),
                 QString::fromLatin1(QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex()));
        for (const QString &file : filesUnder(cacheRoot()))
            QVERIFY2(!file.endsWith(u".incomplete"_s), qPrintable(file));

        QVERIFY(!run->progress.isEmpty());
        QCOMPARE(run->progress.last(), 1.0);
        // Equal neighbours pass; a fraction lower than the one before it fails.
        QVERIFY(std::is_sorted(run->progress.cbegin(), run->progress.cend()));
    }

    void onlyMatchingFilesAreFetched()
    {
        m_hub->addFile(repo, u"model.gguf"_s, {pattern(1000)});
        m_hub->addFile(repo, u"other.gguf"_s, {pattern(2000)});
        m_hub->addFile(repo, u"config.json"_s, {"{}"});
        // One plain name and one wildcard, so both forms of pattern have to select their file.
        const auto run = runToEnd({u"model.gguf"_s, u"*.json"_s});
        QVERIFY(run->download->result().has_value());
        const HubCache cache(cacheRoot());
        QVERIFY(cache.completeFile(repo, u"main"_s, u"model.gguf"_s));
        QVERIFY(cache.completeFile(repo, u"main"_s, u"config.json"_s));
        QVERIFY(!cache.completeFile(repo, u"main"_s, u"other.gguf"_s));
        // One entry per file request: two show that other.gguf was never requested, not merely
        // left out of the cache.
        QCOMPARE(m_hub->rangeHeaders.size(), 2);
    }

    void aNamedFileMissingFromTheListingFails()
    {
        m_hub->addFile(repo, u"model.gguf"_s, {pattern(10)});
        const auto run = runToEnd({u"absent.gguf"_s});
        QVERIFY(!run->download->result().has_value());
        // The listing arrived intact, yet the kind is listing, because the file the request names
        // is not in it.
        QCOMPARE(run->download->result().error().kind, HubError::Kind::listing);
        QVERIFY(run->download->result().error().message.contains(u"absent.gguf"_s));
    }

    void completeFilesAreNotFetchedAgain()
    {
        m_hub->addFile(repo, u"weights.bin"_s, {pattern(5000)});
        QVERIFY(runToEnd()->download->result().has_value());
        QCOMPARE(m_hub->rangeHeaders.size(), 1);
        // A second HubDownload shares no memory with the first, so it can know of the finished
        // file only from the disk. The request count staying at 1 shows that it looked there.
        const auto again = runToEnd();
        QVERIFY(again->download->result().has_value());
        QCOMPARE(m_hub->rangeHeaders.size(), 1);
    }

    void badFilesNeverCountAsInstalled_data()
    {
        QTest::addColumn<LoopbackHub::File>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("keepsPartialFile");
        const QByteArray data = pattern(100'000);
        // The one row whose partial file stays: 60,000 of the listed 100,000 bytes came, and they
        // may be a true start of the file that a later run can continue. In the other rows the
        // bytes cannot become the listed file, so nothing is kept.
        QTest::newRow("truncated: served shorter than listed")
            << LoopbackHub::File{data.left(60'000), data.size(), QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()}
            << int(HubError::Kind::integrity) << true;
        // 100,000 bytes served against 50,000 listed. The empty third value leaves the listed
        // checksum at its default, so the length alone is false.
        QTest::newRow("served longer than listed")
            << LoopbackHub::File{data, 50'000, {}} << int(HubError::Kind::integrity) << false;
        QTest::newRow("wrong sha256")
            << LoopbackHub::File{data, {}, QByteArray(64, 'a')} << int(HubError::Kind::integrity) << false;
        // With largeFile false the listed git id is what the content has to match, and no content
        // of this test has an id of forty times "b".
        QTest::newRow("small file with a wrong git id")
            << LoopbackHub::File{data, {}, {}, false, QByteArray(40, 'b')} << int(HubError::Kind::integrity) << false;
    }

    void badFilesNeverCountAsInstalled()
    {
        QFETCH(LoopbackHub::File, file);
        QFETCH(int, kind);
        QFETCH(bool, keepsPartialFile);
        m_hub->addFile(repo, u"weights.bin"_s, file);
        const auto run = runToEnd();
        QVERIFY(!run->download->result().has_value());
        QCOMPARE(int(run->download->result().error().kind), kind);
        QVERIFY(!run->download->result().error().message.isEmpty());
        const HubCache cache(cacheRoot());
        QVERIFY(!cache.completeFile(repo, u"main"_s, u"weights.bin"_s));
        // Looks at the whole repository folder and not just the blobs, so anything else written
        // there before the file passed its checks fails the test as well.
        const QStringList files = filesUnder(cache.repositoryFolder(repo));
        for (const QString &f : files)
            QVERIFY2(f.endsWith(u".incomplete"_s), qPrintable(f)); // no blob, no snapshot entry
        QCOMPARE(files.size(), keepsPartialFile ? 1 : 0);
    }

    void unsafeListingPathsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent") << u"../x"_s;
        // Goes down one level and up three, so it ends two levels above its start. A check of the
        // first component alone would let it through.
        QTest::newRow("deep parent") << u"a/../../../x"_s;
        QTest::newRow("absolute") << u"/tmp/x"_s;
        // A separator on Windows but an ordinary character in a Unix file name, so splitting at
        // "/" alone sees no parent step here.
        QTest::newRow("backslash") << u"..\\x"_s;
        QTest::newRow("empty component") << u"a//x"_s;
    }

    void unsafeListingPathsAreRefused()
    {
        QFETCH(QString, path);
        // A harmless file beside the bad entry: the whole listing must be refused, so not even
        // this one may be fetched.
        m_hub->addFile(repo, u"good.bin"_s, {pattern(10)});
        m_hub->addListingEntry(repo, QJsonObject{{u"type"_s, u"file"_s}, {u"path"_s, path}, {u"size"_s, 3}});
        const auto run = runToEnd();
        QVERIFY(!run->download->result().has_value());
        QCOMPARE(run->download->result().error().kind, HubError::Kind::unsafePath);
        // Searches the home folder rather than the cache root, to catch a file that was written
        // beside the cache.
        QCOMPARE(filesUnder(m_home->path()), QStringList());
        QVERIFY(m_hub->rangeHeaders.isEmpty());
    }

    void cancelKeepsThePartialFileAndAResumeFinishesIt_data()
    {
        QTest::addColumn<bool>("serverIgnoresRange");
        QTest::newRow("resumed with a range") << false;
        QTest::newRow("server sends the whole file again") << true;
    }

    void cancelKeepsThePartialFileAndAResumeFinishesIt()
    {
        QFETCH(bool, serverIgnoresRange);
        const QByteArray weights = pattern(2'000'000);
        m_hub->addFile(repo, u"weights.bin"_s, {weights});
        // Pieces of 65,536 bytes make about 31 steps of the 2,000,000. Three pieces are 0.098 of
        // the file and the fourth brings it to 0.13, so the cancel below comes early, with most of
        // the file still to fetch.
        m_hub->setSlow(64 * 1024);

        auto run = start();
        QSignalSpy finished(run->download.get(), &HubDownload::finished);
        // Cancels from inside the download's own signal, and perhaps more than once if further
        // progress arrives; finished must still come exactly once. With the download as context
        // object the connection ends with it.
        connect(run->download.get(), &HubDownload::progressChanged, run->download.get(), [d = run->download.get()](double f) {
            if (f > 0.1)
                d->cancel();
        });
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        // A cancel ends as an error without a message, and isCancelled() tells it from a real
        // failure.
        QVERIFY(run->download->result().error().isCancelled());
        QVERIFY(run->download->result().error().message.isEmpty());

        const HubCache cache(cacheRoot());
        QVERIFY(!cache.completeFile(repo, u"main"_s, u"weights.bin"_s));
        const QStringList partial = filesUnder(cache.blobsFolder(repo));
        QCOMPARE(partial.size(), 1);
        QVERIFY(partial.first().endsWith(u".incomplete"_s));
        // Measured now, since the resumed run turns this file into the blob. Its size is the
        // offset the next request must ask for.
        const qint64 kept = QFileInfo(cache.blobsFolder(repo) + u'/' + partial.first()).size();
        QVERIFY(kept > 0 && kept < weights.size());

        m_hub->setSlow(0);
        m_hub->setIgnoresRange(serverIgnoresRange);
        const auto resumed = runToEnd();
        QVERIFY(resumed->download->result().has_value());
        // Offsets count from 0, so with 262,144 bytes kept the next one wanted is "bytes=262144-".
        // The header is the same in both rows. When the server ignores it and sends everything,
        // the client must not append that to the kept part, or the comparison below fails.
        QCOMPARE(m_hub->rangeHeaders.last(), "bytes=" + QByteArray::number(kept) + '-');
        QCOMPARE(readAll(*cache.completeFile(repo, u"main"_s, u"weights.bin"_s)), weights);
        // The first fraction already counts the kept bytes, so the progress does not start again
        // at 0. The tiny allowance is for rounding.
        QVERIFY(resumed->progress.first() >= double(kept) / double(weights.size()) - 1e-9);
    }

    // Servers that misbehave end the download with an error instead of holding it (and its memory) for ever.
    void misbehavingServersFail_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<int>("kind");
        // The kind follows the step that failed: trouble with the listing is a listing error,
        // trouble while a file is fetched is a network error.
        QTest::newRow("listing body that never ends") << u"endless listing"_s << int(HubError::Kind::listing);
        QTest::newRow("file that stalls") << u"stall"_s << int(HubError::Kind::network);
        QTest::newRow("file that trickles") << u"trickle"_s << int(HubError::Kind::network);
        QTest::newRow("redirect loop") << u"redirect loop"_s << int(HubError::Kind::network);
        QTest::newRow("server error") << u"503"_s << int(HubError::Kind::network);
    }

    void misbehavingServersFail()
    {
        QFETCH(QString, behaviour);
        QFETCH(int, kind);
        m_hub->addFile(repo, u"weights.bin"_s, {pattern(100'000)});
        // Holds the open responses; gone at the end of the test, before the hub, so they close while it lives.
        QObject holder;
        m_hub->interceptor = [&holder, behaviour](const QHttpServerRequest &request, QHttpServerResponder &responder) {
            const QString path = request.url().path();
            const bool listing = path.contains(u"/tree/"_s);
            const bool file = path.contains(u"/resolve/"_s);
            // Returning false leaves the request to the hub's own routes, so every step before the
            // one under test works normally.
            if ((behaviour == u"endless listing"_s && !listing) || (behaviour != u"endless listing"_s && !file))
                return false;
            if (behaviour == u"redirect loop"_s) {
                QHttpHeaders headers;
                // Points back at the address just requested, so each redirect the client follows
                // ends up here again.
                headers.append(QHttpHeaders::WellKnownHeader::Location, request.url().toEncoded());
                responder.write(headers, QHttpServerResponder::StatusCode::Found);
                return true;
            }
            if (behaviour == u"503"_s) {
                responder.write(QHttpServerResponder::StatusCode::ServiceUnavailable);
                return true;
            }
            // The responder passed in belongs to the handler's caller. Moving it into shared
            // ownership keeps the response open after this function returns.
            auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
            shared->writeBeginChunked(QHttpHeaders(), QHttpServerResponder::StatusCode::Ok);
            if (behaviour == u"stall"_s) {
                QObject::connect(&holder, &QObject::destroyed, [shared] {}); // held open until the test ends
                return true;
            }
            auto *timer = new QTimer(&holder);
            // An opening bracket starts a JSON array, so the endless listing is at no point
            // plainly invalid and cannot be turned down for its first bytes.
            const QByteArray piece = behaviour == u"trickle"_s ? QByteArray("x") : QByteArray(64 * 1024, '[');
            QObject::connect(timer, &QTimer::timeout, [shared, piece] { shared->writeChunk(piece); });
            timer->start(behaviour == u"trickle"_s ? 50 : 1);
            return true;
        };
        // Small limits keep the test short. The trickle sends a byte every 50 ms, about 8 in the
        // 400 ms window, far below the 1024 asked for. The endless listing passes 1 MiB after
        // sixteen of its 64 KiB pieces.
        const auto run = runToEnd({}, HubDownload::Limits{1024 * 1024, std::chrono::milliseconds(400), 1024});
        QVERIFY(!run->download->result().has_value());
        QCOMPARE(int(run->download->result().error().kind), kind);
        QVERIFY(!run->download->result().error().message.isEmpty());
        QVERIFY(!HubCache(cacheRoot()).completeFile(repo, u"main"_s, u"weights.bin"_s));
    }

    // A connection that drops in the middle of a model file ends the download with an error, never with
    // success. What arrived stays as a partial file that holds only the start of the file and never counts as
    // installed, and the next download resumes from it.
    void aConnectionDroppedMidFileFailsAndResumes_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("drop");
        QTest::newRow("closed before the promised length") << false << u"close"_s;
        QTest::newRow("reset before the promised length") << false << u"reset"_s;
        QTest::newRow("closed inside a chunked body") << true << u"close"_s;
        QTest::newRow("reset inside a chunked body") << true << u"reset"_s;
        // Qt does not always end the reply when the server shuts its side down this way; the transfer-rate
        // watch ends the download then (a window of 5 s here, in which any byte keeps the transfer alive).
        QTest::newRow("shut down gracefully inside a chunked body") << true << u"graceful"_s;
    }

    void aConnectionDroppedMidFileFailsAndResumes()
    {
        QFETCH(bool, chunked);
        QFETCH(QString, drop);
        const QByteArray weights = pattern(400'000);
        const qsizetype half = weights.size() / 2;
        m_hub->addFile(repo, u"weights.bin"_s, {weights});

        // The first file request gets the first half of the file; the connection then drops once the client
        // has written that half to its partial file.
        QPointer<QTcpSocket> connection;
        // Keeps the response open until the test drops the connection itself.
        std::shared_ptr<QHttpServerResponder> held;
        bool served = false;
        m_hub->interceptor = [&](const QHttpServerRequest &request, QHttpServerResponder &responder) {
            // Only the first file request is taken over. `served` stays true, so the resumed
            // download at the end gets the hub's normal answer.
            if (served || !request.url().path().contains(u"/resolve/"_s))
                return false;
            served = true;
            connection = m_hub->connectionOf(request);
            held = std::make_shared<QHttpServerResponder>(std::move(responder));
            if (chunked) {
                held->writeBeginChunked(QHttpHeaders(), QHttpServerResponder::StatusCode::Ok);
                held->writeChunk(weights.left(half));
            } else if (connection) {
                // Written straight to the socket because the header promises 400,000 bytes while
                // only 200,000 follow, a mismatch that a responder writing a complete body would
                // not produce.
                connection->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                  + QByteArray::number(weights.size()) + "\r\n\r\n" + weights.left(half));
            }
            return true;
        };
        std::optional<HubDownload::Limits> limits;
        if (drop == u"graceful"_s)
            limits = HubDownload::Limits{1024 * 1024, std::chrono::seconds(5), 1};
        auto run = start({}, limits);
        QSignalSpy finished(run->download.get(), &HubDownload::finished);
        connect(run->download.get(), &HubDownload::progressChanged, this, [&](double fraction) {
            // Waits for a fraction of 0.5, the half that was sent. The connection is a QPointer
            // and turns null once the socket is deleted, so later progress does nothing.
            if (!connection || fraction < double(half) / double(weights.size()))
                return;
            if (drop == u"graceful"_s) {
                // Closes in the normal way, after the data still waiting has been written, whereas
                // abort() below closes at once.
                connection->disconnectFromHost();
                return;
            }
            if (drop == u"reset"_s) {
                // Linger switched on with a time of 0 makes the close send a reset instead of the
                // normal end of the stream. It must be set before abort(), which closes the
                // socket.
                const linger abortive{1, 0};
                setsockopt(int(connection->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            }
            connection->abort();
        });
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(served);
        held.reset();

        // Qt may take the end of the connection for a network error or for the end of a short body.
        const auto &result = run->download->result();
        QVERIFY(!result.has_value());
        QVERIFY2(result.error().kind == HubError::Kind::network || result.error().kind == HubError::Kind::integrity,
                 qPrintable(result.error().message));
        QVERIFY(!result.error().message.isEmpty());
        QVERIFY(run->progress.last() < 1.0);
        const HubCache cache(cacheRoot());
        QVERIFY(!cache.completeFile(repo, u"main"_s, u"weights.bin"_s));
        const QStringList kept = filesUnder(cache.repositoryFolder(repo));
        // Either nothing or one partial file may remain; how much reached the disk before the drop
        // is left open.
        QVERIFY(kept.size() <= 1);
        qint64 keptBytes = 0;
        if (!kept.isEmpty()) {
            QVERIFY2(kept.first().endsWith(u".incomplete"_s), qPrintable(kept.first()));
            const QByteArray partial = readAll(cache.repositoryFolder(repo) + u'/' + kept.first());
            QVERIFY(partial.size() <= half);
            // The partial must be an exact start of the file. Bytes of chunk framing or of an
            // error page in it would spoil the resumed file.
            QVERIFY(weights.startsWith(partial));
            keptBytes = partial.size();
        }

        const auto resumed = runToEnd();
        QVERIFY2(resumed->download->result().has_value(),
                 qPrintable(resumed->download->result() ? QString() : resumed->download->result().error().message));
        // With 200,000 bytes kept this is "bytes=200000-"; with nothing kept no Range may be sent.
        // The hub's own routes keep this list, and they did not see the request the interceptor
        // answered.
        QCOMPARE(m_hub->rangeHeaders.last(), keptBytes > 0 ? "bytes=" + QByteArray::number(keptBytes) + '-' : QByteArray());
        QCOMPARE(readAll(*cache.completeFile(repo, u"main"_s, u"weights.bin"_s)), weights);
    }

    void listingsThatMakeNoSenseAreRefused_data()
    {
        QTest::addColumn<QList<QJsonObject>>("entries");
        const QJsonObject entry{{u"type"_s, u"file"_s}, {u"path"_s, u"a.bin"_s}, {u"size"_s, 3}};
        QJsonObject other = entry;
        other.insert(u"path"_s, u"b.bin"_s);
        QJsonObject huge = entry;
        // 2^62 still fits a qint64, but two of them add up to 2^63, one more than it can hold.
        huge.insert(u"size"_s, qint64(1) << 62);
        QJsonObject hugeToo = huge;
        hugeToo.insert(u"path"_s, u"b.bin"_s);
        QTest::newRow("a path listed twice") << QList<QJsonObject>{entry, entry};
        QTest::newRow("sizes whose sum overflows") << QList<QJsonObject>{huge, hugeToo};
        // 3 + 2^62 does not overflow, so a check of the sum alone would accept this listing; the
        // size itself has to be found impossible.
        QTest::newRow("a size no disk holds") << QList<QJsonObject>{other, huge};
    }

    void listingsThatMakeNoSenseAreRefused()
    {
        QFETCH(QList<QJsonObject>, entries);
        for (const QJsonObject &entry : entries)
            m_hub->addListingEntry(repo, entry);
        const auto run = runToEnd();
        QVERIFY(!run->download->result().has_value());
        QCOMPARE(run->download->result().error().kind, HubError::Kind::listing);
        // The refusal comes from the listing alone, before any file is requested.
        QVERIFY(m_hub->rangeHeaders.isEmpty());
    }

    // A partial file that no longer fits the server's file (416 to its range) is started over once.
    void aRefusedRangeStartsTheFileOver()
    {
        const QByteArray weights = pattern(200'000);
        m_hub->addFile(repo, u"weights.bin"_s, {weights});
        const HubCache cache(cacheRoot());
        QVERIFY(QDir().mkpath(cache.blobsFolder(repo)));
        // Plants a partial file under the name the client looks for: the SHA-256 of the whole
        // file, followed by ".incomplete".
        QFile partial(cache.blobsFolder(repo) + u'/'
                      + QString::fromLatin1(QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex())
                      + u".incomplete"_s);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(weights.left(50'000));
        partial.close();
        bool refused = false;
        m_hub->interceptor = [&refused](const QHttpServerRequest &request, QHttpServerResponder &responder) {
            // Refuses one request only, so the second attempt reaches the hub's own routes.
            if (refused || !request.url().path().contains(u"/resolve/"_s))
                return false;
            refused = true;
            responder.write(QHttpServerResponder::StatusCode::RequestRangeNotSatisfiable);
            return true;
        };
        const auto run = runToEnd();
        const auto &result = run->download->result();
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().message));
        QVERIFY(refused);
        // A single entry, and an empty one: the refused request never got to the hub's routes, and
        // the retry asked for the whole file instead of the rest after 50,000 bytes.
        QCOMPARE(m_hub->rangeHeaders, QList<QByteArray>{""});
        QCOMPARE(readAll(*cache.completeFile(repo, u"main"_s, u"weights.bin"_s)), weights);
    }

    void cancelAfterTheEndChangesNothing()
    {
        m_hub->addFile(repo, u"weights.bin"_s, {pattern(100)});
        const auto run = runToEnd();
        // The result is already fixed, so a late cancel must not turn success into a cancelled
        // error.
        run->download->cancel();
        QVERIFY(run->download->result().has_value());
    }

    void anUnreachableHubFails()
    {
        // Listening lets the system pick a free port. Once the server is closed nobody answers
        // there, so the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        qputenv("HF_ENDPOINT", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        const auto run = runToEnd();
        QVERIFY(!run->download->result().has_value());
        QCOMPARE(run->download->result().error().kind, HubError::Kind::network);
    }

    void anUnknownRepositoryFails()
    {
        // Nothing was added to the hub, so it does not know the repository, and the message has to
        // carry the HTTP status.
        const auto run = runToEnd();
        QVERIFY(!run->download->result().has_value());
        QVERIFY(run->download->result().error().message.contains(u"404"_s));
    }

    void cachePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << u"model.bin"_s << true;
        QTest::newRow("nested") << u"a/b/c.json"_s << true;
        QTest::newRow("dot file") << u".gitattributes"_s << true;
        QTest::newRow("parent") << u".."_s << false;
        // A "." component leads nowhere else, yet it is refused, as is the empty component that a
        // trailing slash leaves behind.
        QTest::newRow("dot") << u"a/./b"_s << false;
        QTest::newRow("trailing slash") << u"a/"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("control character") << u"a\nb"_s << false;
    }

    void cachePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(isSafeRelativePath(path), safe);
    }

    void repositoryFolderName()
    {
        // The slash turns into a double hyphen after a "models" prefix, while the single hyphens
        // within the names stay as they are.
        QCOMPARE(HubCache::repositoryFolderName(u"ggml-org/Qwen3-ASR-0.6B-GGUF"_s), u"models--ggml-org--Qwen3-ASR-0.6B-GGUF"_s);
        QVERIFY(isValidRepositoryId(u"ggerganov/whisper.cpp"_s));
        // Has the owner/name form with its one slash, but ".." is no owner; it would lead out of
        // the cache if used as a folder.
        QVERIFY(!isValidRepositoryId(u"../x"_s));
        QVERIFY(!isValidRepositoryId(u"a/b/c"_s));
    }
};

// Sets up a QCoreApplication, which gives the sockets and timers an event loop without needing a
// display.
QTEST_GUILESS_MAIN(tst_HubDownload)
#include "tst_HubDownload.moc"
