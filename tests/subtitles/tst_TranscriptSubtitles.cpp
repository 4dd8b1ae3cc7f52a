/*
 * Checks how subtitle data is kept in a stored transcript and how the editor works on it through a
 * record. The record wraps the transcript, the editor wraps the record, and each edit is expected
 * to show up in the transcript's text, segments, language and style at once. Undo is checked
 * through the same path. Declaring transcript, record and editor in that order also destroys them
 * in reverse, so no wrapper outlives what it wraps.
 */
#include "subtitles/SubtitleEditor.h"
#include "subtitles/TranscriptSubtitles.h"

#include <QTest>

#include <limits>

using namespace qelo;
using namespace qelo::subtitles;
using store::Transcript;
using store::TranscriptSegment;

class tst_TranscriptSubtitles : public QObject
{
    Q_OBJECT

private slots:
    void styleAndLanguageFields()
    {
        Transcript project(store::TranscriptKind::subtitle, "Clip");
        QCOMPARE(subtitleStyle(project).track, SubtitleTrack::original);
        setSubtitleStyle(project, {SubtitleTrack::bilingual});
        QCOMPARE(project.subtitleStyleData(), QByteArray(R"({"track":"bilingual"})"));
        QCOMPARE(subtitleStyle(project).track, SubtitleTrack::bilingual);
        // Style data without a track reads as the original track, the same as a transcript whose
        // style was not set.
        project.setSubtitleStyleData(QByteArray("{}"));
        QCOMPARE(subtitleStyle(project).track, SubtitleTrack::original);

        setTranslationLanguage(project, app::TranslationTarget::simplifiedChinese);
        QCOMPARE(project.translationLanguage(), "zh-Hans");
        setTranslationLanguage(project, std::nullopt);
        QCOMPARE(project.translationLanguage(), std::nullopt);

        QVERIFY(!hasSubtitleTranslation(project));
        TranscriptSegment spaced = TranscriptSegment::make(0, 1, "hi");
        // A translation of spaces alone still counts as one; the check does not trim.
        spaced.translation = "   ";
        project.setSegments({spaced});
        QVERIFY(hasSubtitleTranslation(project));
    }

    void editorWritesIntoTheStoredTranscript()
    {
        Transcript project(store::TranscriptKind::subtitle, "Clip");
        project.setDuration(30);
        project.setSubtitleStyleData(QByteArray(R"({"track":"translation"})"));
        const TranscriptSegment second = TranscriptSegment::make(4, 6, "second");
        const TranscriptSegment first = TranscriptSegment::make(1, 3, "first");
        // Stored out of time order on purpose: the editor must list the cue at 1 second first.
        project.setSegments({second, first});

        TranscriptSubtitleRecord record(project);
        SubtitleEditor editor(record);
        QCOMPARE(editor.style().track, SubtitleTrack::translation);
        QCOMPARE(editor.duration(), 30.0);
        QCOMPARE(editor.cues()[0].id, first.id);

        editor.setText(first.id, "first, edited");
        QCOMPARE(project.text(), "first, edited\nsecond");
        QCOMPARE(project.segments().size(), 2);
        QCOMPARE(project.segments()[0].text, "first, edited");
        // With no cue translated, the translated text is absent rather than a run of empty lines.
        QCOMPARE(project.translatedText(), std::nullopt);

        editor.setStyle({SubtitleTrack::original});
        editor.applyTranslations({{second.id, "第二"}}, app::TranslationTarget::traditionalChinese);
        // The first cue has no translation and leaves an empty line, so line numbers still match
        // the cues.
        QCOMPARE(project.translatedText(), "\n第二");
        QCOMPARE(project.translationLanguage(), "zh-Hant");
        // Applying translations moves the style from original to bilingual, so the new text is
        // visible.
        QCOMPARE(project.subtitleStyleData(), QByteArray(R"({"track":"bilingual"})"));

        // Two steps take back the translations and the text edit. The style change between them is
        // not a step of its own, and the language stays as it was set.
        editor.undo();
        editor.undo();
        QCOMPARE(project.text(), "first\nsecond");
        QCOMPARE(project.segments(), (QList{first, second}));
        QCOMPARE(project.translationLanguage(), "zh-Hant");
    }

    // A refused write changes nothing: the stored text stays with the stored segments.
    void refusedCuesLeaveTheProjectAsItWas()
    {
        Transcript project(store::TranscriptKind::subtitle, "Clip");
        const TranscriptSegment kept = TranscriptSegment::make(1, 2, "kept");
        project.setSegments({kept});
        project.setText("kept");
        TranscriptSubtitleRecord record(project);
        TranscriptSegment endless = TranscriptSegment::make(1, 2, "endless");
        // Set after construction, so that the refusal under test is the one in setCues.
        endless.end = std::numeric_limits<double>::infinity();
        record.setCues(CueList::fromList({endless}));
        QCOMPARE(project.segments(), QList{kept});
        QCOMPARE(project.text(), "kept");
        QCOMPARE(project.translatedText(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_TranscriptSubtitles)
#include "tst_TranscriptSubtitles.moc"
