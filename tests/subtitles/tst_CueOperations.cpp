/*
 * Drives the cue edits of SubtitleEditor through EditorFixture and checks what they leave behind:
 * times, texts, translations, word timings, selection and undo depth. Each fixture has its own
 * record, editor and hand-moved clock, so no state passes between tests or rows. Edits name a cue
 * by id, while the checks read by position, so an id has to be taken before an edit that inserts,
 * removes or reorders cues. Refused edits matter as much as successful ones: they are expected to
 * leave no undo step behind.
 */
#include "EditorFixture.h"

#include "subtitles/Characters.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace qelo;
using namespace qelo::subtitles;
using namespace qelo::subtitles::testing;
using store::TranscriptSegment;

namespace {

// Compares both times exactly. QCOMPARE on plain doubles allows a small tolerance, but a list of
// these goes through this operator.
struct Times
{
    double start;
    double end;
    friend bool operator==(const Times &, const Times &) = default;
};

QList<Times> timesOf(const QList<TranscriptSegment> &cues)
{
    QList<Times> out;
    for (const TranscriptSegment &c : cues)
        out.append({c.start, c.end});
    return out;
}

QStringList textsOf(const QList<TranscriptSegment> &cues)
{
    QStringList out;
    for (const TranscriptSegment &c : cues)
        out.append(c.text);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<TranscriptSegment>)

class tst_CueOperations : public QObject
{
    Q_OBJECT

private slots:
    // The start and end columns hold the times expected afterwards, not the input. The recorded
    // column says whether the edit counts as a change, which means both an undo step and the loss
    // of the cue's word timings.
    void timing_data()
    {
        QTest::addColumn<QList<TranscriptSegment>>("cues");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("recorded");
        const QList<TranscriptSegment> three = threeCues();
        // The middle cue runs from 4 to 6, between a neighbour ending at 3 and one starting at 7.
        // Asking for a start of 2 therefore gives 3.
        QTest::newRow("start held by the previous end") << three << 9.0 << "start" << 1 << 2.0 << 3.0 << 6.0 << true;
        // A start at 5.9 would leave 0.1 s, so it is held at 6 - 0.2 = 5.8.
        QTest::newRow("start keeps 0.2 s of cue") << three << 9.0 << "start" << 1 << 5.9 << 5.8 << 6.0 << true;
        QTest::newRow("end held by the next start") << three << 9.0 << "end" << 1 << 8.0 << 4.0 << 7.0 << true;
        QTest::newRow("end keeps 0.2 s of cue") << three << 9.0 << "end" << 1 << 4.1 << 4.0 << 4.2 << true;
        // A move keeps the cue's length of 2 s. Starting at 6 it would end at 8, past the next
        // start at 7, so the start is held at 7 - 2 = 5.
        QTest::newRow("move held on the right") << three << 9.0 << "move" << 1 << 6.0 << 5.0 << 7.0 << true;
        QTest::newRow("move held on the left") << three << 9.0 << "move" << 1 << 2.0 << 3.0 << 5.0 << true;
        QTest::newRow("first cue starts at 0 at the earliest") << three << 9.0 << "start" << 0 << -1.0 << 0.0 << 3.0 << true;
        // With no next cue to hold it, the last cue is bounded by the duration of 20.
        QTest::newRow("last cue ends at the duration") << three << 20.0 << "end" << 2 << 25.0 << 7.0 << 20.0 << true;
        // The second cue starts at 2.5, before the first ends at 3. Its own start is then the
        // lower bound: 2.6 is accepted although it still overlaps, and 2.0 falls back to 2.5,
        // which is no change and records nothing.
        const QList<TranscriptSegment> overlapping{cue(1, 3, "a"), cue(2.5, 4, "b")};
        QTest::newRow("overlap: start inside the overlap") << overlapping << 0.0 << "start" << 1 << 2.6 << 2.6 << 4.0 << true;
        QTest::newRow("overlap: own start is the bound") << overlapping << 0.0 << "start" << 1 << 2.0 << 2.5 << 4.0 << false;
        // A change of 0.0004 s counts as none: the old time stays exactly as it was and the word
        // timings survive.
        QTest::newRow("tiny change ignored") << three << 9.0 << "start" << 1 << 4.0004 << 4.0 << 6.0 << false;
        QTest::newRow("tiny move ignored") << three << 9.0 << "move" << 1 << 3.9996 << 4.0 << 6.0 << false;
        QTest::newRow("NaN start ignored") << three << 9.0 << "start" << 1 << qQNaN() << 4.0 << 6.0 << false;
        QTest::newRow("infinite end ignored") << three << 9.0 << "end" << 1 << qInf() << 4.0 << 6.0 << false;
        // The middle cue is 4 s long but has only the 2 s from 1 to 3 between its neighbours. No
        // start fits, so the lower bound of 1 wins; the cue is already there, and nothing is
        // recorded.
        const QList<TranscriptSegment> tooLong{cue(0, 1, "a"), cue(1, 5, "b"), cue(3, 4, "c")};
        QTest::newRow("cue longer than its room goes to the lower bound") << tooLong << 0.0 << "move" << 1 << 2.0 << 1.0 << 5.0 << false;
    }

    void timing()
    {
        QFETCH(QList<TranscriptSegment>, cues);
        QFETCH(double, duration);
        QFETCH(QString, operation);
        QFETCH(int, position);
        QFETCH(double, time);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, recorded);
        EditorFixture f(cues, duration);
        const QUuid id = f.id(position);
        if (operation == "start")
            f.editor->setStart(id, time);
        else if (operation == "end")
            f.editor->setEnd(id, time);
        else
            f.editor->moveCue(id, time);
        // Looked up by id again instead of by the old position, so the check does not depend on
        // the order after the edit.
        const TranscriptSegment edited = f.editor->cues()[*f.editor->indexOfCue(id)];
        QCOMPARE(edited.start, start);
        QCOMPARE(edited.end, end);
        QCOMPARE(f.editor->canUndo(), recorded);
        // Every cue from the fixture helper carries one word spanning it, so missing words here
        // mean that the edit dropped them. A retimed cue must not keep timings made for its old
        // span.
        QCOMPARE(!edited.words, recorded);
    }

    void textEdits()
    {
        EditorFixture f(threeCues());
        // The same text again and an unknown id are both no change: no undo step, and the word
        // timings stay.
        f.editor->setText(f.id(0), "one");
        f.editor->setText(QUuid::createUuid(), "nobody");
        QVERIFY(!f.editor->canUndo());
        QVERIFY(f.at(0).words);
        // Spaces at the ends are stored untouched. The word timings go because they describe the
        // old text.
        f.editor->setText(f.id(0), "  new  ");
        QCOMPARE(f.at(0).text, "  new  ");
        QVERIFY(!f.at(0).words);

        f.now += 2;
        f.editor->setTranslation(f.id(1), "");
        QCOMPARE(f.editor->undoDepth(), 1); // empty text on a cue without a translation does nothing
        f.editor->setTranslation(f.id(1), " two ");
        QCOMPARE(f.at(1).translation, " two ");
        QVERIFY(f.at(1).words); // translations leave word timings alone
        // Empty text on a cue that has a translation removes it, leaving none. applyTranslations
        // differs: it stores an empty string as a translation.
        f.editor->setTranslation(f.id(1), "");
        QCOMPARE(f.at(1).translation, std::nullopt);
    }

    void translations()
    {
        EditorFixture f(threeCues());
        f.editor->setStyle({SubtitleTrack::translation});
        // The batch may name cues that are no longer there; the unknown id is skipped. The third
        // cue is not named and stays without a translation.
        f.editor->applyTranslations({{f.id(0), "一"}, {f.id(1), ""}, {QUuid::createUuid(), "gone"}}, app::TranslationTarget::japanese);
        QCOMPARE(f.at(0).translation, "一");
        QCOMPARE(f.at(1).translation, ""); // stored as an empty translation, not none
        QCOMPARE(f.at(2).translation, std::nullopt);
        QCOMPARE(f.editor->style().track, SubtitleTrack::translation);
        QCOMPARE(f.record.translationLanguage, "ja");
        // Three cues give two line breaks, the untranslated third one included, so these lines
        // match the cues by position. The store's transcriptTexts leaves untranslated segments out
        // instead.
        QCOMPARE(f.record.translatedText(), "一\n\n");

        f.editor->setStyle({SubtitleTrack::bilingual});
        // With the translations gone, the bilingual style falls back to the original track, but
        // the language last used is kept.
        f.editor->clearTranslations();
        QCOMPARE(f.editor->style().track, SubtitleTrack::original);
        QCOMPARE(f.record.translationLanguage, "ja");
        for (const TranscriptSegment &c : f.editor->cues())
            QCOMPARE(c.translation, std::nullopt);
        QCOMPARE(f.record.translatedText(), std::nullopt);
    }

    void findAndReplace_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<SubtitleTrack>("track");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("translations");
        // Matching ignores case, while the replacement goes in with its own: "Hello hell" turns
        // into "Heaven" + "o " + "Heaven". The "hell" in the translation stays, since the original
        // track is searched.
        QTest::newRow("capitals find small letters inside a word")
            << "HELL" << "Heaven" << SubtitleTrack::original
            << QStringList{"Heaveno Heaven", "no match", "Heaven"} << QStringList{"hell", "", "<none>"};
        QTest::newRow("bilingual searches the text")
            << "hell" << "X" << SubtitleTrack::bilingual
            << QStringList{"Xo X", "no match", "X"} << QStringList{"hell", "", "<none>"};
        // Replacing the whole translation with nothing leaves an empty translation, not a missing
        // one.
        QTest::newRow("translation track")
            << "HELL" << "" << SubtitleTrack::translation
            << QStringList{"Hello hell", "no match", "hell"} << QStringList{"", "", "<none>"};
        // Each of the four l's in "Hello hell" is doubled once, so the search has to go on behind
        // the text just inserted.
        QTest::newRow("a replacement holding the query does not loop")
            << "l" << "ll" << SubtitleTrack::original
            << QStringList{"Hellllo hellll", "no match", "hellll"} << QStringList{"hell", "", "<none>"};
    }

    void findAndReplace()
    {
        QFETCH(QString, query);
        QFETCH(QString, replacement);
        QFETCH(SubtitleTrack, track);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, translations);
        EditorFixture f({cue(0, 1, "Hello hell", "hell"), cue(1, 2, "no match", ""), cue(2, 3, "hell")});
        // The same track goes to both calls; otherwise ids found in one text would be replaced in
        // the other.
        const QSet<QUuid> ids = f.editor->matchingCues(query, track);
        if (!ids.isEmpty())
            f.editor->replaceAll(query, replacement, ids, track);
        QCOMPARE(textsOf(f.editor->cues().toList()), texts);
        QStringList actualTranslations;
        for (const TranscriptSegment &c : f.editor->cues())
            actualTranslations.append(c.translation.value_or("<none>"));
        QCOMPARE(actualTranslations, translations);
    }

    void replacingAfterCharactersThatGrowWhenLowered()
    {
        // "İ" lowers to two code units; the replacement must still land on the matched words.
        EditorFixture f({cue(0, 1, "İİ hell HELL"), cue(1, 2, "ǅ Hell")});
        const QSet<QUuid> ids = f.editor->matchingCues("hell", SubtitleTrack::original);
        QCOMPARE(ids.size(), 2);
        // In the first cue "hell" begins at code unit 3, but at 5 once both leading letters are
        // lowered. Positions found in a lowered copy would cut the original in the wrong place.
        // The letters around the matches must also keep their case.
        f.editor->replaceAll("hell", "heaven", ids, SubtitleTrack::original);
        QCOMPARE(textsOf(f.editor->cues().toList()), (QStringList{"İİ heaven heaven", "ǅ heaven"}));
    }

    void matchingIgnoresEmptyQueriesAndTrimsNothing()
    {
        EditorFixture f({cue(0, 1, "Hello hell"), cue(1, 2, "shell")});
        QVERIFY(f.editor->matchingCues("", SubtitleTrack::original).isEmpty());
        // The leading space is part of the query, so "Hello hell" matches and "shell" does not.
        QCOMPARE(f.editor->matchingCues(" hell", SubtitleTrack::original), (QSet<QUuid>{f.id(0)}));
        QCOMPARE(f.editor->matchingCues("HELL", SubtitleTrack::original), (QSet<QUuid>{f.id(0), f.id(1)}));
        // An empty query changes no text, yet the call still leaves an undo step. That is why
        // findAndReplace asks for matches first and skips the call when there are none.
        f.editor->replaceAll("", "x", {f.id(0)}, SubtitleTrack::original);
        QCOMPARE(f.at(0).text, "Hello hell");
        QVERIFY(f.editor->canUndo());
    }

    void shiftAndReplace()
    {
        EditorFixture f({cue(1, 2.1, "a"), cue(3, 4, "b")});
        // The first cue would land on -1 to 0.1. Its start is held at 0 and its end at 0.2, so the
        // cue keeps a minimum length. Clamping loses the old length, so shifting back by 2 would
        // not restore the cue; undo does.
        f.editor->shiftAll(-2);
        QCOMPARE(timesOf(f.editor->cues().toList()), (QList<Times>{{0, 0.2}, {1, 2}}));
        QVERIFY(!f.at(0).words && !f.at(1).words);
        // Even a shift by 0 is recorded as a step, which makes the depth 2.
        f.editor->shiftAll(0);
        QCOMPARE(f.editor->undoDepth(), 2);

        const QList<TranscriptSegment> before = f.editor->cues().toList();
        // New cues are sorted by start. The two that start at 1 keep the order they were given in,
        // although the second ends earlier.
        f.editor->replaceCues({cue(5, 6, "late"), cue(1, 2, "early"), cue(1, 1.5, "early too")});
        QCOMPARE(textsOf(f.editor->cues().toList()), (QStringList{"early", "early too", "late"}));
        f.editor->undo();
        QCOMPARE(f.editor->cues().toList(), before);
    }

    void snapSplitIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("index");
        // The index counts the characters in front of the split. The comma is character 2, so 3
        // leaves it at the end of the head. That is two away from the wanted 5, near enough, while
        // five away is too far two rows down.
        QTest::newRow("CJK reaches back to a comma") << "今天，天氣很好我們去" << 5 << 3;
        QTest::newRow("CJK with no mark near stays") << "今天天氣很好我們去玩今天天氣很好我們去玩" << 10 << 10;
        QTest::newRow("CJK mark five away is too far") << "今，天天氣很好我們去玩" << 7 << 7;
        QTest::newRow("at equal distance the earlier wins") << "ab cd ef" << 4 << 3;
        // Latin text may go much further back: from 14 to 2, right behind the only space.
        QTest::newRow("Latin goes as far as a space") << "a bcdefghijklmnop" << 14 << 2;
        QTest::newRow("no space: the wanted position") << "abcdefghij" << 4 << 4;
        // For two or more characters the result stays between 1 and the length less one, so
        // neither side is empty: six letters allow 1 to 5.
        QTest::newRow("wanted 0 becomes 1") << "abcdef" << 0 << 1;
        QTest::newRow("wanted past the end is held") << "abcdef" << 40 << 5;
        // Below two characters there is no such index and 1 comes back anyway. For empty text that
        // lies past the end, so a caller must not index with it unchecked.
        QTest::newRow("one character") << "a" << 3 << 1;
        QTest::newRow("empty") << "" << 0 << 1;
    }

    void snapSplitIndex()
    {
        QFETCH(QString, text);
        QFETCH(int, wanted);
        QFETCH(int, index);
        QCOMPARE(SubtitleEditor::snapSplitIndex(characters(text), wanted), index);
    }

    void split_data()
    {
        QTest::addColumn<TranscriptSegment>("original");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<double>("splitTime");
        QTest::addColumn<QString>("headTranslation");
        QTest::addColumn<QString>("tailTranslation");

        const TranscriptSegment english = cue(10, 14, "one two three four five six", "un deux trois");
        QTest::newRow("playhead inside: time kept, text near the middle")
            << english << 12.0 << -1 << "one two three" << "four five six" << 12.0 << "un deux" << "trois";
        // At 10.1 the playhead is too close to the start to be used, so the time follows the text.
        // The head takes 14 of 27 characters, its space included, which puts the split at 10 + 4 *
        // 14 / 27, about 12.07.
        QTest::newRow("playhead at the edge: middle of the text")
            << english << 10.1 << -1 << "one two three" << "four five six" << 10.0 + 4.0 * 14 / 27 << "un deux" << "trois";
        // One character of ten would put the split at 1.0, but the time is held further in, here
        // at 2.0, so the head is not cut too short.
        QTest::newRow("cursor at 1 with the playhead outside")
            << cue(0, 10, "abcdefghij") << 20.0 << 1 << "a" << "bcdefghij" << 2.0 << "<none>" << "<none>";
        // Text and time are chosen separately: the cursor sets the cut after eight characters
        // while the playhead keeps the time at 5.0.
        QTest::newRow("cursor wins over the playhead's text position")
            << cue(0, 10, "abcdefghij") << 5.0 << 8 << "abcdefgh" << "ij" << 5.0 << "<none>" << "<none>";
        // A cut at 0, or at 10 in the next row, would leave one side empty. The cursor is then
        // ignored and the middle of the text is used.
        QTest::newRow("cursor at 0 is no cursor")
            << cue(0, 10, "abcdefghij") << 20.0 << 0 << "abcde" << "fghij" << 5.0 << "<none>" << "<none>";
        QTest::newRow("cursor at the end is no cursor")
            << cue(0, 10, "abcdefghij") << 20.0 << 10 << "abcde" << "fghij" << 5.0 << "<none>" << "<none>";
        // The middle, 5, snaps back to 3, behind the comma. The time comes from that index, 3 of
        // 10 characters, even though the comma is then dropped from the head.
        QTest::newRow("CJK comma is dropped from the head")
            << cue(0, 10, "今天，天氣很好我們去") << 20.0 << -1 << "今天" << "天氣很好我們去" << 3.0 << "<none>" << "<none>";
        QTest::newRow("CJK question mark stays")
            << cue(0, 10, "今天？天氣很好我們去") << 20.0 << -1 << "今天？" << "天氣很好我們去" << 3.0 << "<none>" << "<none>";
        // The cut falls at 3 of 5 characters, so the time is 4 * 3 / 5 = 2.4.
        QTest::newRow("empty translation stays on the head")
            << cue(0, 4, "ab cd", "") << 20.0 << -1 << "ab" << "cd" << 2.4 << "" << "<none>";
        // The playhead stands in the exact middle but is too near both ends of so short a cue. The
        // time comes from the text instead: 0.4 * 3 / 5 = 0.24. A cue of 0.39 s is refused in
        // splitRefusals.
        QTest::newRow("a shortest splittable cue") << cue(0, 0.4, "ab cd") << 0.2 << -1 << "ab" << "cd" << 0.24 << "<none>" << "<none>";
        QTest::newRow("empty text splits in the middle") << cue(0, 2, "") << 5.0 << -1 << "" << "" << 1.0 << "<none>" << "<none>";
    }

    void split()
    {
        QFETCH(TranscriptSegment, original);
        QFETCH(double, playhead);
        QFETCH(int, cursor);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(double, splitTime);
        QFETCH(QString, headTranslation);
        QFETCH(QString, tailTranslation);
        original.speaker = "S2";
        // The extra cue in front puts the halves at positions 1 and 2, and selecting it shows that
        // a split moves the selection to the tail.
        EditorFixture f({cue(-5, -4, "before"), original});
        f.editor->setSelection(f.id(0));
        const std::optional<QUuid> tailId =
            f.editor->splitCue(original.id, playhead, cursor < 0 ? std::nullopt : std::optional<qsizetype>(cursor));
        QVERIFY(tailId);
        QCOMPARE(f.editor->cues().size(), 3);
        const TranscriptSegment &h = f.at(1);
        const TranscriptSegment &t = f.at(2);
        // The head keeps the original id, so references to the cue stay valid; the tail gets the
        // new id that splitCue returns.
        QCOMPARE(h.id, original.id);
        QCOMPARE(t.id, *tailId);
        QCOMPARE(f.editor->selection(), tailId);
        QCOMPARE(h.text, head);
        QCOMPARE(t.text, tail);
        QCOMPARE(h.start, original.start);
        QCOMPARE(h.end, splitTime);
        QCOMPARE(t.start, splitTime);
        QCOMPARE(t.end, original.end);
        QCOMPARE(h.translation.value_or("<none>"), headTranslation);
        QCOMPARE(t.translation.value_or("<none>"), tailTranslation);
        QCOMPARE(t.speaker, "S2");
        QVERIFY(!h.words && !t.words);

        // One undo takes back the whole split: the halves join again with their words and
        // translation, and the earlier selection returns.
        f.editor->undo();
        QCOMPARE(f.editor->cues().size(), 2);
        QCOMPARE(f.at(1), original);
        QCOMPARE(f.editor->selection(), f.id(0));
    }

    void splitRefusals()
    {
        constexpr double huge = std::numeric_limits<double>::max();
        // The first cue's length, huge minus -huge, overflows to infinity although both of its
        // ends are finite. The second is just under the 0.4 s that a split needs.
        EditorFixture f({cue(-huge, huge, "longer than a double holds"), cue(0, 0.39, "short text"),
                         cue(1, 3, "long enough")});
        f.editor->setSelection(f.id(2));
        QCOMPARE(f.editor->splitCue(f.id(1), 0.2), std::nullopt);
        QCOMPARE(f.editor->splitCue(f.id(0), huge / 2), std::nullopt); // its length is not finite
        QCOMPARE(f.editor->splitCue(QUuid::createUuid(), 2), std::nullopt);
        QVERIFY(!f.editor->canUndo());
        QCOMPARE(f.editor->selection(), f.id(2));
    }

    // Time arithmetic stays finite: a shift whose sums overflow is refused as a whole.
    void shiftsStayFinite()
    {
        constexpr double huge = std::numeric_limits<double>::max();
        EditorFixture f({cue(1, 2, "a"), cue(3, 4, "b")});
        // Next to the largest double, 1 to 4 vanish in rounding, so every time lands on that same
        // finite value and starts equal ends. Shifting by it once more would give infinity, so
        // that call changes nothing and the depth stays 1.
        f.editor->shiftAll(huge);
        QCOMPARE(f.editor->undoDepth(), 1);
        f.editor->shiftAll(huge);
        QCOMPARE(f.editor->undoDepth(), 1);
        for (const TranscriptSegment &c : f.editor->cues())
            QVERIFY(std::isfinite(c.start) && std::isfinite(c.end) && c.start <= c.end);
        // The first shift back brings the starts to 0, and the second is held there instead of
        // running towards negative infinity.
        f.editor->shiftAll(-huge);
        f.editor->shiftAll(-huge);
        for (const TranscriptSegment &c : f.editor->cues())
            QVERIFY(std::isfinite(c.start) && std::isfinite(c.end) && c.start <= c.end);
    }

    void timeBoundsOnlyForCues()
    {
        EditorFixture f(threeCues(), 20);
        // The first cue may reach from 0 to the next start at 4, and the last from the previous
        // end at 6 to the duration of 20.
        QCOMPARE(f.editor->timeBounds(0), (std::pair{0.0, 4.0}));
        QCOMPARE(f.editor->timeBounds(2), (std::pair{6.0, 20.0}));
        // A position without a cue gives no bounds, so callers have to test the result before
        // using it.
        QCOMPARE(f.editor->timeBounds(3), std::nullopt);
        QCOMPARE(f.editor->timeBounds(-1), std::nullopt);
        EditorFixture empty({});
        QCOMPARE(empty.editor->timeBounds(0), std::nullopt);
    }

    void merge_data()
    {
        QTest::addColumn<TranscriptSegment>("first");
        QTest::addColumn<TranscriptSegment>("second");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<double>("end");
        // Both sides are trimmed before joining: "Hello " and "  world" meet with exactly one
        // space.
        QTest::newRow("Latin words get a space") << cue(0, 1, "Hello ") << cue(1, 2, "  world") << "Hello world" << "<none>" << 2.0;
        QTest::newRow("Chinese runs together") << cue(0, 1, "你好") << cue(1, 2, "世界") << "你好世界" << "<none>" << 2.0;
        QTest::newRow("a leading comma gets no space") << cue(0, 1, "Well") << cue(1, 2, ", yes") << "Well, yes" << "<none>" << 2.0;
        // The first cue encloses the second, so taking the second's end would cut the merged cue
        // from 5 down to 2.
        QTest::newRow("the later end wins") << cue(0, 5, "a") << cue(1, 2, "b") << "a b" << "<none>" << 5.0;
        // With just one translation there is nothing to join, so it is not trimmed either.
        QTest::newRow("one translation is kept as stored") << cue(0, 1, "a") << cue(1, 2, "b", " B ") << "a b" << " B " << 2.0;
        QTest::newRow("empty translations are dropped") << cue(0, 1, "a", "") << cue(1, 2, "b", "") << "a b" << "<none>" << 2.0;
        QTest::newRow("two translations are joined") << cue(0, 1, "a", "甲") << cue(1, 2, "b", "乙") << "a b" << "甲乙" << 2.0;
    }

    void merge()
    {
        QFETCH(TranscriptSegment, first);
        QFETCH(TranscriptSegment, second);
        QFETCH(QString, text);
        QFETCH(QString, translation);
        QFETCH(double, end);
        // Different speakers show that the first cue's speaker wins, as its id does.
        first.speaker = "S1";
        second.speaker = "S2";
        EditorFixture f({first, second});
        f.editor->mergeWithNext(first.id);
        QCOMPARE(f.editor->cues().size(), 1);
        QCOMPARE(f.at(0).id, first.id);
        QCOMPARE(f.at(0).speaker, "S1");
        QCOMPARE(f.at(0).start, first.start);
        QCOMPARE(f.at(0).end, end);
        QCOMPARE(f.at(0).text, text);
        QCOMPARE(f.at(0).translation.value_or("<none>"), translation);
        QVERIFY(!f.at(0).words);
        QCOMPARE(f.editor->selection(), first.id);
    }

    void mergingTheLastCueDoesNothing()
    {
        EditorFixture f(threeCues());
        // The last cue has no next one to merge with; like an unknown id, it leaves the cues and
        // the undo history alone.
        f.editor->mergeWithNext(f.id(2));
        f.editor->mergeWithNext(QUuid::createUuid());
        QVERIFY(!f.editor->canUndo());
        QCOMPARE(f.editor->cues().size(), 3);
    }

    void deleteSelectsANeighbour_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("selected");
        QTest::newRow("only cue leaves no selection") << 1 << 0 << -1;
        QTest::newRow("last selects the one before") << 3 << 2 << 1;
        QTest::newRow("others select the one after") << 3 << 0 << 1;
        QTest::newRow("middle selects the one after") << 3 << 1 << 2;
    }

    void deleteSelectsANeighbour()
    {
        QFETCH(int, count);
        QFETCH(int, deleted);
        QFETCH(int, selected);
        EditorFixture f(threeCues().mid(0, count));
        // Taken before the deletion, because positions behind the deleted cue move down by one
        // afterwards.
        const QUuid expected = selected < 0 ? QUuid() : f.id(selected);
        // The first cue is selected whichever cue goes. Deleting the last one still moves the
        // selection to its neighbour, so the choice follows the deleted cue and not the old
        // selection.
        f.editor->setSelection(f.id(0));
        f.editor->deleteCue(f.id(deleted));
        QCOMPARE(f.editor->cues().size(), count - 1);
        QCOMPARE(f.editor->selection(), selected < 0 ? std::nullopt : std::optional(expected));
        f.editor->deleteCue(QUuid::createUuid());
        QCOMPARE(f.editor->undoDepth(), 1);
    }

    void insert_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // The cues lie at 0 to 0.5, 1 to 3, 4 to 6 and 8.5 to 9, with a duration of 10. A time of
        // 2 is covered until 3, and the new cue then fills the gap up to 4.
        QTest::newRow("inside a cue starts at its end") << 2.0 << 3.0 << 4.0;
        // Only 0.3 s is left before 4, but a new cue lasts at least 0.5 s here, so it ends at 4.2
        // and overlaps the next one.
        QTest::newRow("0.3 s before the next cue overlaps it") << 3.7 << 3.7 << 4.2;
        QTest::newRow("in a wide gap lasts 2 s") << 6.5 << 6.5 << 7.0 + 1.5;
        // The start is held at 10 - 0.2 = 9.8 while the cue still gets its 2 s, ending at 11.8.
        QTest::newRow("after the last cue runs past the duration") << 30.0 << 9.8 << 11.8;
        // The time is first raised to 0, then pushed to 0.5 because the first cue covers 0, and
        // the end stops at the next start.
        QTest::newRow("negative time starts at 0 or a covering cue's end") << -3.0 << 0.5 << 1.0;
        QTest::newRow("NaN counts as 0") << qQNaN() << 0.5 << 1.0;
    }

    void insert()
    {
        QFETCH(double, time);
        QFETCH(double, start);
        QFETCH(double, end);
        EditorFixture f({cue(0, 0.5, "zero"), cue(1, 3, "one"), cue(4, 6, "two"), cue(8.5, 9, "three")}, 10);
        const QUuid id = f.editor->insertCue(time);
        const TranscriptSegment inserted = f.editor->cues()[*f.editor->indexOfCue(id)];
        QCOMPARE(inserted.start, start);
        QCOMPARE(inserted.end, end);
        QCOMPARE(inserted.text, QString());
        QVERIFY(!inserted.speaker && !inserted.words && !inserted.translation);
        QCOMPARE(f.editor->selection(), id);
        // A cue running past the stored duration lengthens it: 11.8 in the row that inserts at 30,
        // and 10 in the others.
        QCOMPARE(f.editor->duration(), std::max(10.0, f.editor->cues().last().end));
    }
};

// These tests need no window system, so a plain QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(tst_CueOperations)
#include "tst_CueOperations.moc"
