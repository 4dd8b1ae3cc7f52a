/*
 * Exercises Transcript objects built in memory, mostly by writing a stored form through a setter
 * and reading it back through the accessor that derives from it. Stored forms are raw strings,
 * JSON bytes and bare file names, so many checks look at both the stored value and the derived
 * one. Qt Test runs a function once for each row of its "_data" partner, and every function builds
 * its own transcripts. The state they share is the temporary data home, which must be in place
 * before the audio tests ask for the recordings folder.
 */
#include "app/AppFolders.h"
#include "store/Transcript.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace qelo::store;

// The derived accessors of a transcript, on records that are not in a store.
class tst_Transcript : public QObject
{
    Q_OBJECT

private:
    // A member rather than a local, so the folder outlives all test functions; QTemporaryDir
    // removes it with its contents on destruction.
    QTemporaryDir m_dataHome;

private slots:
    void initTestCase()
    {
        // The recordings folder is process-wide: point it into the temporary folder before first use.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    }

    void newTranscriptHasTheDefaults()
    {
        const Transcript transcript(TranscriptKind::meeting, QStringLiteral("週會"));
        QCOMPARE(transcript.kindRaw(), QStringLiteral("meeting"));
        QCOMPARE(transcript.title(), QStringLiteral("週會"));
        QVERIFY(!transcript.id().isNull());
        // The clock moves on between construction and this check, so up to a minute of difference
        // is accepted in either direction.
        QVERIFY(qAbs(transcript.createdAt().msecsTo(QDateTime::currentDateTimeUtc())) < 60000);
        QCOMPARE(transcript.duration(), 0.0);
        QCOMPARE(transcript.text(), QString());
        // Optional fields start out absent, which is a different state from the present but empty
        // string that text() gives.
        QCOMPARE(transcript.sourceName(), std::nullopt);
        QCOMPARE(transcript.segmentsData(), std::nullopt);
        QCOMPARE(transcript.translationLanguage(), std::nullopt);
        QVERIFY(Transcript(TranscriptKind::file, {}).id() != transcript.id());
    }

    void displayTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // A title that is not empty wins and is shown untouched, even when it is only spaces. The
        // rows below with an empty title fall back to the text.
        QTest::newRow("title as stored") << " 標題 " << "text" << " 標題 ";
        QTest::newRow("title of spaces") << "   " << "text" << "   ";
        QTest::newRow("empty lines then spaced words") << "" << "\n\n   hello world \t\nnext" << "hello world";
        // Besides "\n", a carriage return, U+2028 and U+2029 end a line too; the empty lines they
        // produce here are skipped.
        QTest::newRow("carriage returns and line separators") << "" << "\r\n\u2028\u2029第一行\rsecond" << "第一行";
        QTest::newRow("only whitespace") << "" << "  \n \t \n" << "會議";
        // Only empty lines are skipped. The first line here is a single space, so it is the one
        // chosen, trims to nothing and gives the label of the kind; "words" is not tried.
        QTest::newRow("first line blank, later line has words") << "" << " \nwords" << "會議";
        QTest::newRow("empty text") << "" << "" << "會議";
        QTest::newRow("cut to 40 characters") << "" << QString(100, u'字') << QString(40, u'字');
        // The emoji with its skin tone is one visible character but four UTF-16 units. The text
        // has 45 characters in 48 units, and the expected title has 40 characters in 43 units.
        // Cutting at 40 units would lose three of the x's.
        QTest::newRow("characters, not code units") << "" << QString(45, u'x').replace(0, 1, "👍🏽")
                                                     << QString(40, u'x').replace(0, 1, "👍🏽");
    }

    void displayTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Transcript transcript(TranscriptKind::meeting, title);
        transcript.setText(text);
        QCOMPARE(transcript.displayTitle(), expected);
    }

    void unknownKindReadsAsDictation()
    {
        // Starts from a kind other than dictation, so the result below can only come from the
        // fallback for an unknown raw string. The raw string itself must survive reading, and the
        // fallback kind also decides the label of an untitled, empty transcript.
        Transcript transcript(TranscriptKind::memo, {});
        transcript.setKindRaw(QStringLiteral("Memo"));
        QCOMPARE(transcript.kind(), TranscriptKind::dictation);
        QCOMPARE(transcript.kindRaw(), QStringLiteral("Memo"));
        QCOMPARE(transcript.displayTitle(), QStringLiteral("聽寫"));
    }

    void speakerName_data()
    {
        QTest::addColumn<QString>("speakerId");
        QTest::addColumn<QByteArray>("storedNames");
        QTest::addColumn<QString>("expected");

        // Without a usable stored name the label is built from the numeric characters of the id,
        // or from the whole id when it has none.
        QTest::newRow("numbered label") << "S3" << QByteArray() << "說話者 3";
        QTest::newRow("stored name") << "S3" << QByteArray(R"({"S3":"陳大文"})") << "陳大文";
        QTest::newRow("empty stored name") << "S3" << QByteArray(R"({"S3":""})") << "說話者 3";
        QTest::newRow("name of another speaker") << "S3" << QByteArray(R"({"S1":"Amy"})") << "說話者 3";
        QTest::newRow("no numeric character") << "A" << QByteArray() << "說話者 A";
        // The digits are kept as text, so the leading zero stays: "07", not 7.
        QTest::newRow("letters, underscore, digits") << "spk_07" << QByteArray() << "說話者 07";
        // Numeric is meant in the Unicode sense: ½ is not a decimal digit but still counts, while
        // "S" and "x" are dropped.
        QTest::newRow("other numeric characters count") << "Sx½" << QByteArray() << "說話者 ½";
        // Names that do not parse as JSON behave as if none were stored; the lookup still gives
        // the numbered label.
        QTest::newRow("unreadable names") << "S2" << QByteArray("{oops") << "說話者 2";
    }

    void speakerName()
    {
        QFETCH(QString, speakerId);
        QFETCH(QByteArray, storedNames);
        QFETCH(QString, expected);
        Transcript transcript(TranscriptKind::meeting, {});
        // Rows with a null byte array leave the names unset, which keeps "never stored" apart from
        // stored data that holds no match.
        if (!storedNames.isNull())
            transcript.setSpeakerNamesData(storedNames);
        QCOMPARE(transcript.speakerName(speakerId), expected);
    }

    void speakerIDsInOrderOfFirstAppearance()
    {
        QList<TranscriptSegment> segments;
        for (const char *speaker : {"S2", "S1", "", "S2", "S3", ""}) {
            TranscriptSegment segment = TranscriptSegment::make(0, 1, QStringLiteral("x"));
            // The empty literals mark segments whose speaker is left as make() sets it, without
            // assigning an id.
            if (*speaker)
                segment.speaker = QString::fromLatin1(speaker);
            segments << segment;
        }
        segments[5].speaker = QString(); // an empty id counts as an id
        Transcript transcript(TranscriptKind::meeting, {});
        QVERIFY(transcript.setSegments(segments));
        // The segment at index 2 has no speaker and adds nothing; if it counted as an empty id, ""
        // would come before S3. The second S2 is not repeated. The outer parentheses keep the
        // macro from splitting the list at its commas.
        QCOMPARE(transcript.speakerIDs(), (QStringList{"S2", "S1", "S3", ""}));
    }

    void segmentsRoundTripThroughTheStoredData()
    {
        Transcript transcript(TranscriptKind::file, {});
        QCOMPARE(transcript.segments(), QList<TranscriptSegment>());

        QSignalSpy changed(&transcript, &Transcript::segmentsDataChanged);
        QVERIFY(transcript.setSegments({}));
        // Storing an empty list is a real change from having no data: it writes "[]" and signals
        // once, although both states read as an empty list.
        QCOMPARE(transcript.segmentsData(), std::optional<QByteArray>("[]"));
        QCOMPARE(transcript.segments(), QList<TranscriptSegment>());
        QCOMPARE(changed.count(), 1);

        const QList segments{TranscriptSegment::make(0.5, 2, QStringLiteral("一")),
                             TranscriptSegment::make(2, 3.25, QStringLiteral("two"))};
        QVERIFY(transcript.setSegments(segments));
        QCOMPARE(transcript.segments(), segments);
    }

    void segmentsSetAndDataSetReplaceEachOther()
    {
        Transcript transcript(TranscriptKind::file, {});
        const QList first{TranscriptSegment::make(0, 1, QStringLiteral("one"))};
        const QList second{TranscriptSegment::make(1, 2, QStringLiteral("二"))};
        QSignalSpy changed(&transcript, &Transcript::segmentsDataChanged);

        QVERIFY(transcript.setSegments(first));
        // Setting an equal list again succeeds but must not signal, so the count stays at 1.
        QVERIFY(transcript.setSegments(first));
        QCOMPARE(changed.count(), 1);
        // Decodes the stored bytes directly, which shows that the list reached the data and is not
        // merely remembered by the object.
        QCOMPARE(decodeSegments(*transcript.segmentsData()), first);

        transcript.setSegmentsData(encodeSegments(second));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(transcript.segments(), second);
        QVERIFY(transcript.setSegments(second)); // the same list as the stored data
        QCOMPARE(changed.count(), 2);

        // Two more real changes follow, the list and then the removal of the data, taking the
        // count from 2 to 4. Removal must also drop the remembered list.
        QVERIFY(transcript.setSegments(first));
        transcript.setSegmentsData(std::nullopt);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(transcript.segments(), QList<TranscriptSegment>());
        QCOMPARE(transcript.segmentsData(), std::nullopt);
    }

    // Stored segments are read once and kept: asking again hands back the same list without reading the data.
    void storedSegmentsAreReadOnce()
    {
        Transcript transcript(TranscriptKind::meeting, {});
        const QList list{TranscriptSegment::make(0, 1, QStringLiteral("one")), TranscriptSegment::make(1, 2, QStringLiteral("二"))};
        transcript.setSegmentsData(encodeSegments(list));
        const QList<TranscriptSegment> first = transcript.segments();
        const QList<TranscriptSegment> again = transcript.segments();
        QCOMPARE(first, list);
        // Compares buffer addresses, not contents. QList shares its buffer between copies, whereas
        // a second decoding would give an equal list at another address, because "first" still
        // holds its own.
        QCOMPARE(again.constData(), first.constData());
        // New data is read anew.
        transcript.setSegmentsData(encodeSegments(list.mid(1)));
        QCOMPARE(transcript.segments(), list.mid(1));
    }

    void unreadableSegmentsReadAsNoneAndStayStored()
    {
        Transcript transcript(TranscriptKind::file, {});
        transcript.setSegmentsData(QByteArray(R"([{"start":0,"end":1,"text":"no id"}])"));
        // One segment without an id makes the whole list read as empty. Reading it first matters:
        // the next setSegments({}) then equals what segments() returned, and must still write.
        QCOMPARE(transcript.segments(), QList<TranscriptSegment>());
        // Data that does not read stays unread: writing the empty list replaces it.
        QVERIFY(transcript.setSegments({}));
        QCOMPARE(transcript.segmentsData(), std::optional<QByteArray>("[]"));
        transcript.setSegmentsData(QByteArray(R"([{"start":0,"end":1,"text":"no id"}])"));
        QCOMPARE(transcript.segmentsData(), std::optional<QByteArray>(R"([{"start":0,"end":1,"text":"no id"}])"));
    }

    // JSON has no form for NaN or infinity. Each row has one such value, so the segment's own
    // times and those of its nested words are tested separately.
    void timesJsonCannotHoldAreRefusedAndTheOldListKept_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("wordEnd");

        QTest::newRow("segment start NaN") << qQNaN() << 1.0;
        QTest::newRow("segment start infinite") << std::numeric_limits<double>::infinity() << 1.0;
        QTest::newRow("word end infinite") << 0.0 << -std::numeric_limits<double>::infinity();
    }

    void timesJsonCannotHoldAreRefusedAndTheOldListKept()
    {
        QFETCH(double, start);
        QFETCH(double, wordEnd);
        Transcript transcript(TranscriptKind::file, {});
        const QList kept{TranscriptSegment::make(0, 1, QStringLiteral("kept"))};
        QVERIFY(transcript.setSegments(kept));
        const auto storedBefore = transcript.segmentsData();

        TranscriptSegment bad = TranscriptSegment::make(start, 2, QStringLiteral("bad"));
        bad.words = QList{TranscriptWord{QStringLiteral("bad"), 0, wordEnd}};
        QSignalSpy changed(&transcript, &Transcript::segmentsDataChanged);
        // A refusal must be complete: it returns false, sends no signal and leaves both the bytes
        // and the readable list as they were, so the two cannot drift apart.
        QVERIFY(!transcript.setSegments({bad}));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(transcript.segmentsData(), storedBefore);
        QCOMPARE(transcript.segments(), kept);
    }

    void durationThatIsNoNumberIsRefused()
    {
        Transcript transcript(TranscriptKind::file, {});
        transcript.setDuration(12.5);
        // The setter ignores such values silently, so the last finite duration remains.
        transcript.setDuration(qQNaN());
        transcript.setDuration(std::numeric_limits<double>::infinity());
        QCOMPARE(transcript.duration(), 12.5);
    }

    void speakerNamesRoundTrip()
    {
        Transcript transcript(TranscriptKind::meeting, {});
        QCOMPARE(transcript.speakerNames(), (QMap<QString, QString>()));
        transcript.setSpeakerNames({{"S1", "Amy"}, {"S2", "陳"}});
        QCOMPARE(transcript.speakerNames(), (QMap<QString, QString>{{"S1", "Amy"}, {"S2", "陳"}}));
        transcript.setSpeakerNames({});
        // Clearing the names stores an empty object rather than removing the data.
        QCOMPARE(transcript.speakerNamesData(), std::optional<QByteArray>("{}"));
    }

    void audioURLOnlyForPlainFileNames_data()
    {
        // The column type is the optional itself, so every row has to wrap its name explicitly for
        // the types to match.
        QTest::addColumn<std::optional<QString>>("fileName");
        QTest::addColumn<bool>("hasURL");

        QTest::newRow("no file name") << std::optional<QString>() << false;
        QTest::newRow("empty file name") << std::optional<QString>(QStringLiteral("")) << false;
        QTest::newRow("plain name") << std::optional<QString>(QStringLiteral("memo 1.wav")) << true;
        // Two dots are refused only as the whole name, not wherever they occur.
        QTest::newRow("name with dots inside") << std::optional<QString>(QStringLiteral("a..b.m4a")) << true;
        QTest::newRow("parent folder") << std::optional<QString>(QStringLiteral("..")) << false;
        QTest::newRow("the folder itself") << std::optional<QString>(QStringLiteral(".")) << false;
        QTest::newRow("climbs out") << std::optional<QString>(QStringLiteral("../victim.wav")) << false;
        // QDir::filePath() returns an absolute path unchanged, so joining it to the folder would
        // not keep it inside.
        QTest::newRow("absolute path") << std::optional<QString>(QStringLiteral("/etc/passwd")) << false;
        // This path would stay inside the recordings folder and is refused all the same: the rule
        // is a single bare name.
        QTest::newRow("subfolder") << std::optional<QString>(QStringLiteral("sub/file.wav")) << false;
    }

    void audioURLOnlyForPlainFileNames()
    {
        QFETCH(std::optional<QString>, fileName);
        QFETCH(bool, hasURL);
        Transcript transcript(TranscriptKind::memo, {});
        transcript.setAudioFileName(fileName);
        const auto url = transcript.audioURL();
        QCOMPARE(url.has_value(), hasURL);
        // Rows expecting a result all have a file name, so dereferencing it is valid only within
        // this branch.
        if (hasURL)
            QCOMPARE(*url, QDir(qelo::app::recordingsDirectory()).filePath(*fileName));
    }

    void removingTheAudioFileNeverLeavesTheRecordingsFolder()
    {
        const QString recordings = qelo::app::recordingsDirectory();
        // Ends the test before any file is created or removed if the redirected data home did not
        // take effect.
        QVERIFY(recordings.startsWith(m_dataHome.path()));
        const QString outside = QDir(recordings).filePath(QStringLiteral("../victim.wav"));
        const QString inside = QDir(recordings).filePath(QStringLiteral("memo.wav"));
        for (const QString &path : {outside, inside}) {
            // Opening for writing creates an empty file, provided the folder already exists. The
            // QFile closes at the end of each pass, before the removals below.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        Transcript escaping(TranscriptKind::memo, {});
        escaping.setAudioFileName(QStringLiteral("../victim.wav"));
        escaping.removeAudioFile();
        // What counts is that the file next to the recordings folder survives; the return value of
        // the call is left open.
        QVERIFY(QFile::exists(outside));

        Transcript owner(TranscriptKind::memo, {});
        owner.setAudioFileName(QStringLiteral("memo.wav"));
        QVERIFY(owner.removeAudioFile());
        QVERIFY(!QFile::exists(inside));
        QVERIFY(owner.removeAudioFile()); // nothing left to remove is not a failure
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_Transcript)
#include "tst_Transcript.moc"
