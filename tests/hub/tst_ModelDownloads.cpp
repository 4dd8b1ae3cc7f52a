/*
 * Checks the books ModelDownloads keeps for each model id: the running downloads with their
 * fractions, the last error, and the completed set backed by marker files. Most tests let start()
 * fetch from a LoopbackHub, while one drives begin(), report() and end() by hand with the tickets
 * that begin() gives out. A second manager over the same folders stands for the next launch of the
 * program, since it can know only what is on the disk. The model kinds are rows shared by several
 * tests, so each rule is checked for every kind.
 */
#include "hub/HubCache.h"
#include "hub/ModelDownloads.h"

#include "LoopbackHub.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qelo::hub;
using namespace Qt::StringLiterals;

namespace {

// Gives an empty array when the file cannot be opened, so comparing a marker with a non-empty id
// also proves that the marker exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What one kind of model asks the hub for: the model id its engine knows it by, the repository, the
// request's patterns and the files the repository holds.
struct Kind
{
    // The key for progress, completion and the marker. It can differ from the repository, as it
    // does for whisperModel.
    QString id;
    QString repository;
    QStringList patterns;
    QStringList files;
};

const Kind languageModel{u"unsloth/Qwen3.5-4B-GGUF"_s, u"unsloth/Qwen3.5-4B-GGUF"_s, {u"Qwen3.5-4B-Q4_K_M.gguf"_s},
                         {u"Qwen3.5-4B-Q4_K_M.gguf"_s}};
// The only kind whose one pattern matches two files, so its progress and its completion have to
// span both.
const Kind speechModel{u"ggml-org/Qwen3-ASR-0.6B-GGUF"_s, u"ggml-org/Qwen3-ASR-0.6B-GGUF"_s, {u"*Q8_0.gguf"_s},
                       {u"model-Q8_0.gguf"_s, u"mmproj-model-Q8_0.gguf"_s}};
// The id is a plain model name without an owner, so it cannot be derived from the repository or
// the other way round.
const Kind whisperModel{u"large-v3-turbo-q5_0"_s, u"ggerganov/whisper.cpp"_s, {u"ggml-large-v3-turbo-q5_0.bin"_s},
                        {u"ggml-large-v3-turbo-q5_0.bin"_s}};
const Kind speakerNetwork{u"csukuangfj/sherpa-onnx-pyannote-segmentation-3-0"_s,
                          u"csukuangfj/sherpa-onnx-pyannote-segmentation-3-0"_s, {u"model.onnx"_s}, {u"model.onnx"_s}};

} // namespace

// Lets Qt Test carry a Kind in a data column. The macro has to stand outside any namespace, so it
// comes after the anonymous one.
Q_DECLARE_METATYPE(Kind)

class tst_ModelDownloads : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoopbackHub> m_hub;
    // New for every test, so no marker or cached file from one test reaches the next.
    std::unique_ptr<QTemporaryDir> m_home;

    QString cacheRoot() const { return m_home->filePath(u"Models/huggingface"_s); }
    // Lies inside the cache root but beside the repositories, so markers and cached files can come
    // and go separately.
    QString markers() const { return cacheRoot() + u"/.qel-ready-kind"_s; }
    // Each call makes an independent manager over the same folders; calling it a second time plays
    // the next launch.
    std::unique_ptr<ModelDownloads> makeManager()
    {
        return std::make_unique<ModelDownloads>(cacheRoot(), markers());
    }
    // Takes the file name from the class itself. Only earlierMarkersStillLoad() spells marker
    // names out.
    QString markerOf(const QString &id) const { return QDir(markers()).filePath(ModelDownloads::markerName(id)); }

    void serve(const Kind &kind)
    {
        // Fills each file with one letter chosen by the length of its name. The two speech files
        // have names of 15 and 22 characters and so hold "p" and "w"; with equal content they
        // would also have equal checksums.
        for (const QString &file : kind.files)
            m_hub->addFile(kind.repository, file, {QByteArray(120'000, char('a' + file.size() % 26))});
        // A file the request does not ask for.
        m_hub->addFile(kind.repository, u"README.md"_s, {"read me"});
    }

    static HubRequest requestOf(const Kind &kind) { return {kind.repository, u"main"_s, kind.patterns}; }

private slots:
    void init()
    {
        m_hub = std::make_unique<LoopbackHub>();
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HF_ENDPOINT", m_hub->url().toString().toUtf8());
    }

    void cleanup()
    {
        m_hub.reset();
        m_home.reset();
    }

    // The one list of kinds; the _data slots of the tests that run for every kind call it.
    void kinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("language model") << languageModel;
        QTest::newRow("speech model") << speechModel;
        QTest::newRow("whisper model") << whisperModel;
        QTest::newRow("speaker network") << speakerNetwork;
    }

    void aDownloadReportsProgressAndLeavesAMarkerHoldingItsId_data() { kinds_data(); }
    void aDownloadReportsProgressAndLeavesAMarkerHoldingItsId()
    {
        QFETCH(Kind, kind);
        serve(kind);
        // Pieces of 30,000 bytes split each 120,000-byte file into four, which leaves room for
        // fractions between 0 and 1.
        m_hub->setSlow(30'000);
        auto manager = makeManager();
        QList<double> fractions;
        // Connected before start() so that the first 0 is recorded. The fallback of -1 stands for
        // a missing row, which value() would otherwise report as 0, the same as a download that
        // has just begun.
        connect(manager.get(), &ModelDownloads::downloadingChanged, this,
                [&] { fractions.append(manager->downloading().value(kind.id, -1)); });
        QList<std::expected<QString, QString>> ends;
        QVERIFY(manager->start(kind.id, requestOf(kind), [&](const auto &snapshot) { ends.append(snapshot); }));
        // Checked before the event loop runs again: the row must be there as soon as start()
        // returns.
        QCOMPARE(manager->downloading().value(kind.id, -1), 0.0);
        QVERIFY(manager->isDownloading(kind.id));
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 20000);

        QVERIFY2(ends.first().has_value(), qPrintable(ends.first() ? QString() : ends.first().error()));
        for (const QString &file : kind.files)
            QVERIFY(QFileInfo(QDir(*ends.first()).filePath(file)).isFile());
        QVERIFY(!QFileInfo::exists(QDir(*ends.first()).filePath(u"README.md"_s)));
        // 0, at least one step between, 1, then the row is gone; never backwards.
        QVERIFY2(fractions.size() >= 4, qPrintable(QString::number(fractions.size())));
        QCOMPARE(fractions.first(), 0.0);
        QCOMPARE(fractions.last(), -1.0);
        QVERIFY(fractions.contains(1.0));
        // Leaves out the last entry, the -1 of the removed row, which would break the ascending
        // order.
        QVERIFY(std::is_sorted(fractions.begin(), fractions.end() - 1));
        QVERIFY(std::ranges::any_of(fractions, [](double f) { return f > 0 && f < 1; }));
        QVERIFY(manager->downloading().isEmpty());
        QVERIFY(!manager->isDownloading(kind.id));
        QCOMPARE(manager->lastError(), std::nullopt);
        QCOMPARE(manager->completed(), QSet<QString>{kind.id});
        // The marker holds the id itself and not just the fact that a download ended, so the id
        // need not be worked out from the file name.
        QCOMPARE(readAll(markerOf(kind.id)), kind.id.toUtf8());

        // The next launch finds it; a removed marker makes it not downloaded, whatever the cache holds.
        QCOMPARE(makeManager()->completed(), QSet<QString>{kind.id});
        // Removes only the marker, not the files in the cache, and the running manager must forget
        // the model as well as the next one.
        manager->removeMarker(kind.id);
        QVERIFY(manager->completed().isEmpty());
        QVERIFY(makeManager()->completed().isEmpty());
    }

    void aSecondStartOfTheSameDownloadDoesNothing_data() { kinds_data(); }
    void aSecondStartOfTheSameDownloadDoesNothing()
    {
        QFETCH(Kind, kind);
        serve(kind);
        m_hub->setSlow(10'000);
        auto manager = makeManager();
        int first = 0;
        int second = 0;
        QVERIFY(manager->start(kind.id, requestOf(kind), [&](const auto &) { ++first; }));
        // Waits for real progress, so the second start meets a transfer under way. A missing row
        // reads as 0 and keeps the wait going.
        QTRY_VERIFY_WITH_TIMEOUT(manager->downloading().value(kind.id) > 0, 20000);
        const double progress = manager->downloading().value(kind.id);
        // The refusal is the return value alone: the second callback is dropped and must not run,
        // not even when the first download ends.
        QVERIFY(!manager->start(kind.id, requestOf(kind), [&](const auto &) { ++second; }));
        QVERIFY(manager->downloading().value(kind.id) >= progress);
        // begin() and start() share the same books, so an id that is running by one way is refused
        // by the other.
        QVERIFY(!manager->begin(kind.id));
        m_hub->setSlow(0);
        QTRY_COMPARE_WITH_TIMEOUT(first, 1, 30000);
        QCOMPARE(second, 0);
        // Each file was asked for once: the second start fetched nothing.
        QCOMPARE(m_hub->rangeHeaders.size(), kind.files.size());
    }

    void aCancelLeavesNothingCountedAsComplete_data() { kinds_data(); }
    void aCancelLeavesNothingCountedAsComplete()
    {
        QFETCH(Kind, kind);
        serve(kind);
        // Pieces of 5,000 bytes cut each file into 24, so the cancel comes long before the first
        // file is complete.
        m_hub->setSlow(5'000);
        auto manager = makeManager();
        QSignalSpy errors(manager.get(), &ModelDownloads::lastErrorChanged);
        int ends = 0;
        QVERIFY(manager->start(kind.id, requestOf(kind), [&](const auto &) { ++ends; }));
        QTRY_VERIFY_WITH_TIMEOUT(manager->downloading().value(kind.id) > 0, 20000);

        // A cancel ends the transfer at once, so a completion or error would have come by now.
        manager->cancel(kind.id);
        // Marks where the requests of the second start begin, so that the Range check at the end
        // looks only at those.
        const qsizetype requestsBefore = m_hub->rangeHeaders.size();
        QVERIFY(manager->downloading().isEmpty());
        QVERIFY(!manager->isDownloading(kind.id));
        // No event loop has run since the cancel, so this shows that cancel() itself calls nothing
        // back. The same count is checked again after the second download, when a late callback
        // would have had time to arrive.
        QCOMPARE(ends, 0);
        QCOMPARE(errors.size(), 0);
        QVERIFY(manager->completed().isEmpty());
        QVERIFY(!QFileInfo::exists(markerOf(kind.id)));
        for (const QString &file : kind.files)
            QVERIFY(!HubCache(cacheRoot()).completeFile(kind.repository, u"main"_s, file));

        // A fresh start afterwards resumes what was fetched and completes; the cancelled one stays silent.
        m_hub->setSlow(0);
        bool completed = false;
        QVERIFY(manager->start(kind.id, requestOf(kind), [&](const auto &snapshot) { completed = snapshot.has_value(); }));
        QTRY_VERIFY_WITH_TIMEOUT(completed, 20000);
        QCOMPARE(ends, 0);
        QCOMPARE(manager->completed(), QSet<QString>{kind.id});
        // One resumed file is enough: with two files in the request, the second may not have been
        // started when the cancel came.
        QVERIFY(std::ranges::any_of(m_hub->rangeHeaders.mid(requestsBefore),
                                    [](const QByteArray &range) { return range.startsWith("bytes="); }));
    }

    void failuresKeepTheirTextAndMarkNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("reason");
        // The reasons are compared word for word, so a change to the client's messages has to be
        // made here too.
        QTest::newRow("unknown repository") << u"nobody/nothing"_s << u"nobody/nothing"_s << QStringList{u"x.gguf"_s}
                                            << u"模型伺服器回應錯誤（HTTP 404）"_s;
        QTest::newRow("file not in the repository")
            << languageModel.id << languageModel.repository << QStringList{u"missing.gguf"_s}
            << u"模型儲存庫中找不到檔案：missing.gguf"_s;
        // The only row that fails for the form of the repository name; the other two depend on
        // what the hub answers.
        QTest::newRow("not an owner/name id") << u"../escape"_s << u"../escape"_s << QStringList{u"x.gguf"_s}
                                              << u"模型儲存庫名稱無效：../escape"_s;
    }
    void failuresKeepTheirTextAndMarkNothing()
    {
        QFETCH(QString, id);
        QFETCH(QString, repository);
        QFETCH(QStringList, patterns);
        QFETCH(QString, reason);
        // The hub must know the language model's repository, so that the second row fails for the
        // missing file and not for a missing repository.
        serve(languageModel);
        auto manager = makeManager();
        std::optional<std::expected<QString, QString>> end;
        // start() returns true even for an id that cannot work; the failure arrives through the
        // callback.
        QVERIFY(manager->start(id, {repository, u"main"_s, patterns}, [&](const auto &snapshot) { end = snapshot; }));
        QTRY_VERIFY_WITH_TIMEOUT(end.has_value(), 20000);
        QVERIFY(!end->has_value());
        QCOMPARE(end->error(), reason);
        // The callback gets the bare reason, while lastError() puts the words for "download
        // failed" in front of it.
        QCOMPARE(manager->lastError(), u"下載失敗：%1"_s.arg(reason));
        QVERIFY(manager->downloading().isEmpty());
        QVERIFY(manager->completed().isEmpty());
        QVERIFY(QDir(markers()).isEmpty());

        // The next download clears the failure.
        QVERIFY(manager->start(languageModel.id, requestOf(languageModel)));
        // Cleared as soon as the new download starts, without waiting for its outcome.
        QCOMPARE(manager->lastError(), std::nullopt);
    }

    void earlierMarkersStillLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("id");
        // An empty marker leaves only its name to go by, where "--" stands for the slash:
        // "owner--name" gives "owner/name".
        QTest::newRow("empty, named after a repository") << u"owner--name"_s << QByteArray() << u"owner/name"_s;
        QTest::newRow("empty, named after a plain model") << u"large-v3"_s << QByteArray() << u"large-v3"_s;
        // The name alone is ambiguous, since any of its three double hyphens could be the slash.
        // The content settles it, and the line break at its end is not part of the id.
        QTest::newRow("holding an id with double hyphens")
            << u"team--a--model--b"_s << QByteArray("team--a/model--b\n") << u"team--a/model--b"_s;
        // The content counts only when it belongs to the file's name. "other/model" does not, so
        // the name decides.
        QTest::newRow("holding an id of another name") << u"owner--name"_s << QByteArray("other/model")
                                                      << u"owner/name"_s;
        // Gives no model id at all, so the file must be passed over without adding an entry; the
        // empty id in this row stands for that.
        QTest::newRow("named like no model") << u"-bad name"_s << QByteArray() << QString();
    }
    void earlierMarkersStillLoad()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, id);
        QVERIFY(QDir().mkpath(markers()));
        QFile marker(QDir(markers()).filePath(name));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write(content);
        marker.close();

        // The markers are read while the manager is being made, so the file has to be on disk
        // before this line.
        auto manager = makeManager();
        QCOMPARE(manager->completed(), id.isEmpty() ? QSet<QString>{} : QSet<QString>{id});
        if (id.isEmpty())
            return;
        // Holding the id (rewritten so when it did not), and still found by the next launch.
        QCOMPARE(readAll(markerOf(id)).trimmed(), id.toUtf8());
        QCOMPARE(makeManager()->completed(), QSet<QString>{id});
    }

    void downloadsRunElsewhereKeepTheSameBooks()
    {
        auto manager = makeManager();
        const QString id = languageModel.id;
        // The ticket stands for this one run of the id. begin() gives none while the id is already
        // running.
        const auto ticket = manager->begin(id);
        QVERIFY(ticket);
        QVERIFY(!manager->begin(id));
        manager->report(id, *ticket, 0.5);
        QCOMPARE(manager->downloading().value(id), 0.5);

        // Cancelled, then started again: what the first run still reports changes nothing.
        manager->cancel(id);
        QVERIFY(manager->downloading().isEmpty());
        const auto again = manager->begin(id);
        // The new run needs a ticket of its own, or late reports of the cancelled run could not be
        // told from current ones.
        QVERIFY(again && *again != *ticket);
        manager->report(id, *ticket, 0.9);
        // The 0.9 came with the old ticket and is ignored; the new run still stands at 0.
        QCOMPARE(manager->downloading().value(id), 0.0);
        // The empty braces mean success. With an outdated ticket even that is turned down: end()
        // returns false and the model is not marked.
        QVERIFY(!manager->end(id, *ticket, {}));
        QVERIFY(manager->completed().isEmpty());

        QVERIFY(manager->end(id, *again, std::unexpected(u"壞了"_s)));
        QCOMPARE(manager->lastError(), u"下載失敗：壞了"_s);
        QVERIFY(manager->completed().isEmpty());

        // A stop reported as an empty failure says nothing; a success marks the model.
        const auto stopped = manager->begin(id);
        QCOMPARE(manager->lastError(), std::nullopt);
        // Ending the run still returns true, because the ticket is current; only the error text
        // stays unset.
        QVERIFY(manager->end(id, *stopped, std::unexpected(QString())));
        QCOMPARE(manager->lastError(), std::nullopt);
        const auto done = manager->begin(id);
        QVERIFY(manager->end(id, *done, {}));
        QCOMPARE(manager->completed(), QSet<QString>{id});
        QCOMPARE(readAll(markerOf(id)), id.toUtf8());
    }

    void aManagerThatWentAwayCallsNoCompletion()
    {
        serve(speechModel);
        // Slow enough, at 8,000 of 240,000 bytes in a piece, that the manager is destroyed in the
        // middle of the transfer.
        m_hub->setSlow(8'000);
        auto manager = makeManager();
        bool called = false;
        manager->start(speechModel.id, requestOf(speechModel), [&](const auto &) { called = true; });
        QTRY_VERIFY_WITH_TIMEOUT(manager->downloading().value(speechModel.id) > 0, 20000);
        manager.reset();
        // The transfer went with the manager: nothing is left to call back.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(tst_ModelDownloads)
#include "tst_ModelDownloads.moc"
