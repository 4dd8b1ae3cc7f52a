/*
 * Pins down the stored form of transcript segments: the JSON that encodeSegments writes and
 * decodeSegments reads, the equality the comparisons rest on, and the joined texts, kinds and
 * speaker names that go with them. Many cases start from one fixed segment, change a field or two,
 * and compare either a round trip or the exact bytes. Where a slot has a partner ending in _data,
 * Qt Test runs the partner first and then the slot once per row, with QFETCH picking the columns
 * by name. Encoding and decoding return optionals, so a test dereferences the result where it
 * expects success and checks has_value where it expects refusal.
 */
#include "store/TranscriptSegment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

using namespace qelo::store;

namespace {


// The tests search for this id as written text: upper case, no braces. QUuid::toString gives lower
// case with braces by default, so the writer cannot simply use that.
const QUuid fixedId = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// make takes no id, so the id is set by hand. Two calls then give equal segments, which comparing
// a decoded segment with a fresh one depends on.
TranscriptSegment plainSegment()
{
    TranscriptSegment segment = TranscriptSegment::make(1.25, 3.5, QStringLiteral("你好 world"));
    segment.id = fixedId;
    return segment;
}

} // namespace

class tst_TranscriptSegment : public QObject
{
    Q_OBJECT

private slots:
    void plainSegmentWritesExactlyFourKeys()
    {
        const QByteArray json = *encodeSegments({plainSegment()});
        const QJsonObject object = QJsonDocument::fromJson(json).array().first().toObject();
        // QJsonObject hands out its keys sorted, so this proves which keys exist, not the order
        // they were written in. Unset speaker, words and translation leave no key at all, not even
        // a null.
        QCOMPARE(object.keys(), (QStringList{"end", "id", "start", "text"}));
        QCOMPARE(object.value("id").toString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
        QCOMPARE(decodeSegments(json), QList{plainSegment()});
    }

    void optionalFieldsRoundTrip_data()
    {
        QTest::addColumn<TranscriptSegment>("segment");
        TranscriptSegment withEverything = plainSegment();
        withEverything.speaker = QStringLiteral("S1");
        withEverything.words = QList<TranscriptWord>{{"你好", 1.25, 2.0}, {"world", 2.0, 3.5}};
        withEverything.translation = QStringLiteral("Hello world");
        TranscriptSegment emptyWords = plainSegment();
        emptyWords.words = QList<TranscriptWord>();
        // The end, 2, lies before the start, 5: the codec neither swaps nor clamps times. The null
        // QString texts come back as empty strings, which Qt treats as equal to null ones.
        TranscriptSegment emptyTexts = TranscriptSegment::make(5, 2, QString());
        emptyTexts.speaker = QString();
        emptyTexts.translation = QString();
        QTest::newRow("every field") << withEverything;
        QTest::newRow("empty word list stays a list") << emptyWords;
        QTest::newRow("end before start and empty texts kept as they are") << emptyTexts;
    }

    void optionalFieldsRoundTrip()
    {
        QFETCH(TranscriptSegment, segment);
        const std::optional<QList<TranscriptSegment>> decoded = decodeSegments(*encodeSegments({segment}));
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), 1);
        QCOMPARE(decoded->first(), segment);
        // Tested apart from the equality above, so a mix-up of no word list and an empty one shows
        // by itself.
        QCOMPARE(decoded->first().words.has_value(), segment.words.has_value());
    }

    // The segments are written without building a JSON document, in the very bytes Qt's writer gives.
    void writesWhatQtsJsonWriterWrites_data()
    {
        QTest::addColumn<QList<TranscriptSegment>>("segments");
        TranscriptSegment everything = plainSegment();
        everything.speaker = QStringLiteral("S1");
        everything.words = QList<TranscriptWord>{{"你好", 1.25, 2.0}, {"\"world\"", 2.0, 3.5}};
        everything.translation = QStringLiteral("Hello\tworld");
        // JSON demands escapes for the quote, the backslash and control characters below 0x20. The
        // slash and 0x7f may stand as they are, so there the writer has to make the same choice as
        // Qt.
        TranscriptSegment escapes = TranscriptSegment::make(0, 0.1, QStringLiteral("a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f"));
        TranscriptSegment unicode = TranscriptSegment::make(-0.0, 1e-7, QStringLiteral("é中😀"));
        // The x keeps the two surrogate halves from pairing up into one character. Neither half
        // has a valid UTF-8 form, so the direct writer must replace them just as Qt does.
        unicode.translation = QString(QChar(0xd800)) + u'x' + QChar(0xdc00);
        TranscriptSegment numbers = TranscriptSegment::make(3600, 123456.789, QString());
        // These probe where the written form of a number changes. 9007199254740992 is 2 to the
        // power 53, up to which a double holds every whole number, and 9007199254740994 is the
        // next double after it. 0.30000000000000004 needs all 17 digits to be read back as the
        // same value.
        numbers.words = QList<TranscriptWord>{{"", 1e15, 1e21}, {"x", 0.30000000000000004, 7200.5},
                                             {"y", -5, 9007199254740992.0}, {"z", 9007199254740994.0, -0.25}};
        TranscriptSegment emptyWords = plainSegment();
        emptyWords.words = QList<TranscriptWord>();
        emptyWords.speaker = QString();
        QTest::newRow("none") << QList<TranscriptSegment>();
        QTest::newRow("plain") << QList{plainSegment()};
        QTest::newRow("every field") << QList{everything};
        QTest::newRow("escapes") << QList{escapes};
        QTest::newRow("beyond ASCII, lone surrogates") << QList{unicode};
        QTest::newRow("number forms") << QList{numbers};
        QTest::newRow("several, empty lists and texts") << QList{plainSegment(), emptyWords, numbers};
    }
    void writesWhatQtsJsonWriterWrites()
    {
        QFETCH(QList<TranscriptSegment>, segments);
        // The reference goes through toJson and Qt's own writer, so a field added to only one of
        // toJson and encodeSegments fails here.
        QJsonArray array;
        for (const TranscriptSegment &segment : segments)
            array.append(toJson(segment));
        QCOMPARE(*encodeSegments(segments), QJsonDocument(array).toJson(QJsonDocument::Compact));
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        // Left without its closing brace so that a row can append more keys before closing the
        // object.
        const QByteArray good = R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","start":1,"end":2,"text":"a")";
        QTest::newRow("lower-case id") << "[" + good + "}]" << true;
        // Null passes for the optional speaker and words, but the required text refuses it further
        // down.
        QTest::newRow("null speaker") << "[" + good + R"(,"speaker":null}])" << true;
        QTest::newRow("unknown key ignored") << "[" + good + R"(,"mood":"happy"}])" << true;
        QTest::newRow("null words") << "[" + good + R"(,"words":null}])" << true;
        QTest::newRow("empty list") << QByteArray("[]") << true;
        // One bad segment makes the whole list unreadable; the two good ones around it are not
        // salvaged.
        QTest::newRow("one of three lacks an id")
            << "[" + good + "}," + R"({"start":1,"end":2,"text":"b"},)" + good + "}]" << false;
        // QUuid::fromString accepts braces, so the decoder needs a stricter check of its own to
        // refuse this id.
        QTest::newRow("id with braces") << QByteArray(R"([{"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","start":1,"end":2,"text":"a"}])") << false;
        QTest::newRow("id not hexadecimal") << QByteArray(R"([{"id":"XF9619FF-8B86-D011-B42D-00C04FC964FF","start":1,"end":2,"text":"a"}])") << false;
        QTest::newRow("start as a string") << QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","start":"1","end":2,"text":"a"}])") << false;
        QTest::newRow("null text") << QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","start":1,"end":2,"text":null}])") << false;
        QTest::newRow("speaker a number") << "[" + good + R"(,"speaker":3}])" << false;
        QTest::newRow("word missing its end") << "[" + good + R"(,"words":[{"text":"a","start":1}]}])" << false;
        QTest::newRow("words not an array") << "[" + good + R"(,"words":{}}])" << false;
        QTest::newRow("not an array") << QByteArray("{}") << false;
        QTest::newRow("not JSON") << QByteArray("[{") << false;
    }

    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        // Only readability is compared here; the decoded values are covered by the round trips.
        QCOMPARE(decodeSegments(json).has_value(), readable);
    }

    void lowerCaseIdIsWrittenUpperCase()
    {
        const QByteArray json = R"([{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","start":1,"end":2,"text":"a"}])";
        // Reading takes either case and writing gives upper case, so loading and saving again
        // normalises the id.
        const QByteArray rewritten = *encodeSegments(*decodeSegments(json));
        QVERIFY(rewritten.contains("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    }

    // JSON has no number for NaN or infinity, so encoding fails instead of writing something that
    // is not a time.
    void nonFiniteTimesAreRefused_data()
    {
        QTest::addColumn<TranscriptSegment>("segment");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        TranscriptSegment badStart = plainSegment();
        badStart.start = nan;
        TranscriptSegment badEnd = plainSegment();
        badEnd.end = inf;
        TranscriptSegment badWord = plainSegment();
        badWord.words = QList<TranscriptWord>{{"a", 0, -inf}};
        QTest::newRow("NaN start") << badStart;
        QTest::newRow("infinite end") << badEnd;
        QTest::newRow("infinite word time") << badWord;
    }

    void nonFiniteTimesAreRefused()
    {
        QFETCH(TranscriptSegment, segment);
        // The good segment goes first to show that a bad one later in the list still fails the
        // whole call.
        QVERIFY(!encodeSegments({plainSegment(), segment}).has_value());
    }

    void equalityTakesEveryField()
    {
        TranscriptSegment a = plainSegment();
        TranscriptSegment b = a;
        QCOMPARE(a, b);
        // Equal segments must hash alike or hashed containers would miss them. Different hashes
        // are not demanded below, since collisions are allowed.
        QCOMPARE(qHash(a), qHash(b));
        b.words = QList<TranscriptWord>();
        QVERIFY(a != b); // empty list is not the same as no list
        b = a;
        b.speaker = QString();
        QVERIFY(a != b);
        b = a;
        b.id = QUuid::createUuid();
        QVERIFY(a != b);
        // Default construction already hands out a fresh id, so two blank segments are never taken
        // for the same one.
        QVERIFY(TranscriptSegment().id != TranscriptSegment().id);
    }

    // A transcript's text has a line for every segment, empty ones too; its translation a line for every
    // translated segment, and none at all when no segment is translated.
    void transcriptTexts_data()
    {
        QTest::addColumn<QList<TranscriptSegment>>("segments");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("translation");

        const auto segment = [](const QString &text, std::optional<QString> translation = std::nullopt) {
            TranscriptSegment made = TranscriptSegment::make(0, 1, text);
            made.translation = std::move(translation);
            return made;
        };
        QTest::newRow("none") << QList<TranscriptSegment>{} << QString() << std::optional<QString>();
        QTest::newRow("one") << QList{segment(QStringLiteral("你好"))} << QStringLiteral("你好")
                             << std::optional<QString>();
        // Three segments give two line breaks: an empty line, b, and an empty line make "\nb\n".
        QTest::newRow("empty lines kept")
            << QList{segment(QString()), segment(QStringLiteral("b")), segment(QString())} << QStringLiteral("\nb\n")
            << std::optional<QString>();
        // The untranslated b adds no line to the translation, so its lines do not match the text's
        // lines by position.
        QTest::newRow("some translated")
            << QList{segment(QStringLiteral("a"), QStringLiteral("A")), segment(QStringLiteral("b")),
                     segment(QStringLiteral("c"), QStringLiteral("C"))}
            << QStringLiteral("a\nb\nc") << std::optional(QStringLiteral("A\nC"));
        QTest::newRow("an empty translation is one")
            << QList{segment(QStringLiteral("a"), QString()), segment(QStringLiteral("b"))} << QStringLiteral("a\nb")
            << std::optional(QString());
    }
    void transcriptTexts()
    {
        QFETCH(QList<TranscriptSegment>, segments);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, translation);
        // Inside the class the slot of the same name hides the library function, so the call has
        // to be qualified.
        const SegmentTexts joined = qelo::store::transcriptTexts(segments);
        QCOMPARE(joined.text, text);
        QCOMPARE(joined.translation, translation);
    }

    void kinds()
    {
        QStringList raws;
        QStringList names;
        // Collecting into lists fixes the order of allTranscriptKinds as well as the strings.
        for (TranscriptKind kind : allTranscriptKinds) {
            raws << rawValue(kind);
            names << displayName(kind);
            QCOMPARE(transcriptKindFromRaw(rawValue(kind)), kind);
        }
        QCOMPARE(raws, (QStringList{"dictation", "memo", "file", "meeting", "subtitle"}));
        QCOMPARE(names, (QStringList{"聽寫", "錄音", "檔案", "會議", "字幕"}));
        // Raw values match by exact case, and an unknown or empty one gives no kind instead of a
        // default.
        QCOMPARE(transcriptKindFromRaw(u"Dictation"), std::nullopt);
        QCOMPARE(transcriptKindFromRaw(u""), std::nullopt);
    }

    void speakerNames()
    {
        const QMap<QString, QString> names{{"S1", "陳大文"}, {"S2", "Ann"}};
        QCOMPARE(decodeSpeakerNames(encodeSpeakerNames(names)), names);
        QCOMPARE(encodeSpeakerNames({}), QByteArray("{}"));
        // A single name that is not a string refuses the whole map.
        QCOMPARE(decodeSpeakerNames(R"({"S1":1})"), std::nullopt);
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included below for the
// test to link.
QTEST_MAIN(tst_TranscriptSegment)
#include "tst_TranscriptSegment.moc"
