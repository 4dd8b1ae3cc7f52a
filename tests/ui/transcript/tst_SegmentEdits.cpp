/*
 * Checks the two edits a user makes to a transcript: changing a segment's text or translation, and
 * renaming a speaker. Each row starts from a fresh record, applies one edit and then reads the
 * stored fields back. The whole text and translation are compared as well as the segment, since an
 * edit has to carry through to them.
 */
#include "SegmentFixtures.h"

#include "store/Transcript.h"

#include "ui/transcript/SegmentEdits.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qelo::ui;
using namespace qelo::store;

class tst_SegmentEdits : public QObject
{
    Q_OBJECT

private slots:
    void segmentEdits_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("translation");
        QTest::addColumn<QString>("wholeText");
        QTest::addColumn<std::optional<QString>>("wholeTranslation");
        QTest::addColumn<bool>("wordsKept");
        // An absent value leaves that side alone. With no new translation the whole translation
        // stays "old", although the second segment has one of its own.
        QTest::newRow("text only") << std::optional<QString>("A!") << std::optional<QString>() << "A!\nB"
                                   << std::optional<QString>("old") << false;
        // A new translation rebuilds the whole one from both segments, a line each, in place of
        // "old". The text is unchanged, so the word timings survive.
        QTest::newRow("translation only") << std::optional<QString>() << std::optional<QString>("甲")
                                          << "A\nB" << std::optional<QString>("甲\n乙") << true;
        QTest::newRow("both") << std::optional<QString>("X") << std::optional<QString>("丙") << "X\nB"
                              << std::optional<QString>("丙\n乙") << false;
    }

    void segmentEdits()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, translation);
        QFETCH(QString, wholeText);
        QFETCH(std::optional<QString>, wholeTranslation);
        QFETCH(bool, wordsKept);
        TranscriptSegment first = segment(0, 1, "A");
        // Word timings belong to the exact text "A"; a changed text must drop them, while a
        // changed translation must not.
        first.words = QList<TranscriptWord>{{"A", 0, 1}};
        auto record = transcript("file", {first, segment(1, 2, "B", {}, QStringLiteral("乙"))});
        record->setRawText(QStringLiteral("raw"));
        record->setTranslatedText(QStringLiteral("old"));
        applySegmentEdit(*record, first.id, text, translation);
        QCOMPARE(record->text(), wholeText);
        QCOMPARE(record->translatedText(), wholeTranslation);
        QCOMPARE(record->segments()[0].words.has_value(), wordsKept);
        // The raw text is never touched by an edit.
        QCOMPARE(record->rawText(), QStringLiteral("raw"));
        // An id that names no segment changes nothing.
        applySegmentEdit(*record, QUuid::createUuid(), QStringLiteral("zzz"), std::nullopt);
        QCOMPARE(record->text(), wholeText);
    }

    void speakerRename_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("spaces and tabs around") << " \tAda \t" << "Ada" << "Ada";
        // Only spaces and tabs are trimmed from the ends; a trailing line break is kept both in
        // the store and on display.
        QTest::newRow("line breaks stay") << "Ada\n" << "Ada\n" << "Ada\n";
        QTest::newRow("blank shows the default") << "  " << "" << "說話者 1";
    }

    void speakerRename()
    {
        QFETCH(QString, draft);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        auto record = transcript("meeting", {segment(0, 1, "a", "SPEAKER_1")});
        renameSpeaker(*record, "SPEAKER_1", draft);
        // value() gives an empty string for a missing key too, so the blank row passes whether the
        // name is stored empty or not stored.
        QCOMPARE(record->speakerNames().value("SPEAKER_1"), stored);
        // The extra parentheses keep the macro from splitting the braces at their comma.
        QCOMPARE(speakerNameMap(*record), (QMap<QString, QString>{{"SPEAKER_1", shown}}));
    }
};

QTEST_GUILESS_MAIN(tst_SegmentEdits)
#include "tst_SegmentEdits.moc"
