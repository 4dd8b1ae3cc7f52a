/*
 * Checks the functions that turn a recorder phase and a few flags into what the recorder panel
 * shows, and those that give the elapsed time, the wait until it next changes, and the action of a
 * click. The tables are filled by the slots ending in _data, and Qt Test then runs the slot of the
 * same base name once per row. Recording phases share one fixed start and each "now" is an offset
 * from it, so no result depends on the real clock.
 */
#include "ui/main/RecorderPanelState.h"

#include <QTest>

using namespace qelo::ui;
using namespace Qt::StringLiterals;
using Glyph = RecorderPanelState::Glyph;

namespace {

// The 400 ms matter: seconds counted from the start change at .400, so a tick aligned to whole
// clock seconds would fail ticksFollowTheStart.
const QDateTime start(QDate(2026, 3, 4), QTime(10, 0, 0, 400));

} // namespace

class tst_RecorderPanelState : public QObject
{
    Q_OBJECT

private slots:
    // The panel's table: one row per phase, for the meeting recorder with a notice waiting.
    void meetingPanel_data()
    {
        // Columns are looked up by name at run time, and each row must stream its values in this
        // order and with these types. Plain literals are stored as QString.
        QTest::addColumn<RecorderPhase>("phase");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("titleField");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("accent");
        QTest::addColumn<bool>("systemRow");
        QTest::addColumn<bool>("options");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<Glyph>("glyph");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("idle") << RecorderPhase::idle() << true << true << "" << false << false << true << true << ""
                              << Glyph::dot << true;
        QTest::newRow("recording") << RecorderPhase::recording(start) << true << false << "再按一下完成" << true << true
                                   << false << false << "" << Glyph::stop << true;
        // Being ready does not enable the button here: while finishing it stays disabled and shows
        // the busy glyph.
        QTest::newRow("finishing, even when ready") << RecorderPhase::finishing() << true << true << "處理錄音中" << false
                                                    << false << true << true << "" << Glyph::busy << false;
        QTest::newRow("failed") << RecorderPhase::failed("麥克風無法使用") << true << true << "" << false << false << true
                                << true << "麥克風無法使用" << Glyph::dot << true;
        // Without a model the phase looks the same as idle; only the button changes, from enabled
        // to disabled.
        QTest::newRow("idle without a model cannot start") << RecorderPhase::idle() << false << true << "" << false
                                                           << false << true << true << "" << Glyph::dot << false;
        // Readiness limits starting, not stopping. If it disabled the button here too, a running
        // recording could not be ended from the panel.
        QTest::newRow("recording without a model can still stop")
            << RecorderPhase::recording(start) << false << false << "再按一下完成" << true << true << false << false << ""
            << Glyph::stop << true;
    }

    void meetingPanel()
    {
        QFETCH(RecorderPhase, phase);
        QFETCH(bool, ready);
        // The notice is passed in all rows, so the notice column shows which phases hide it:
        // recording does. The availability of system audio is left at its default.
        const RecorderPanelState state = recorderPanelState(
            {.phase = phase, .meeting = true, .ready = ready, .includeSystemAudio = true, .notice = u"沒有收到電腦聲音"_s});

        QTEST(state.titleField, "titleField");
        // An absent subtitle and an empty one both compare equal to "" here; the failure text
        // below is folded in the same way.
        QTEST(state.statusSubtitle.value_or(QString()), "subtitle");
        QTEST(state.levelsAccent, "accent");
        QTEST(state.systemAudioRow, "systemRow");
        QTEST(state.options, "options");
        QTEST(state.notice.has_value(), "notice");
        QTEST(state.failure.value_or(QString()), "failure");
        QTEST(state.glyph, "glyph");
        QTEST(state.buttonEnabled, "enabled");
        // These three follow from the inputs or from another field, so they have no column. The
        // hint depends on readiness in each phase, and the tooltip offers to start even while
        // finishing.
        QCOMPARE(state.modelHint, !ready);
        QCOMPARE(state.systemAudioOption, state.options);
        QCOMPARE(state.buttonTooltip, phase.kind == RecorderPhase::Kind::recording ? u"完成錄音"_s : u"開始錄音"_s);
    }

    void memoPanelHasNoMeetingParts()
    {
        for (const RecorderPhase &phase : {RecorderPhase::idle(), RecorderPhase::recording(start),
                                           RecorderPhase::finishing(), RecorderPhase::failed(u"x"_s)}) {
            // System audio is wanted but has no source, which in a meeting brings up the hint. For
            // a memo, meeting = false must win over both flags.
            const RecorderPanelState state =
                recorderPanelState({.phase = phase, .meeting = false, .ready = true, .includeSystemAudio = true,
                                    .systemAudioAvailable = false});
            QVERIFY(!state.titleField);
            QVERIFY(!state.systemAudioOption);
            QVERIFY(!state.systemAudioRow);
            QVERIFY(!state.systemAudioHint);
        }
    }

    void systemAudioNeedsAMonitorSource()
    {
        // Without a source the box shows unticked whatever the recorder keeps for when the source is back.
        const RecorderPanelState without = recorderPanelState({.phase = RecorderPhase::idle(), .meeting = true,
                                                               .ready = true, .includeSystemAudio = true,
                                                               .systemAudioAvailable = false});
        // A missing source leaves the option in view but disabled, with the hint beside it.
        QVERIFY(without.systemAudioOption);
        QVERIFY(!without.systemAudioOptionEnabled);
        QVERIFY(!without.systemAudioChecked);
        QVERIFY(without.systemAudioHint);
        const RecorderPanelState with = recorderPanelState(
            {.phase = RecorderPhase::idle(), .meeting = true, .ready = true, .includeSystemAudio = true});
        QVERIFY(with.systemAudioOptionEnabled);
        QVERIFY(with.systemAudioChecked);
        QVERIFY(!with.systemAudioHint);
        // With the wish left at its default the box is unticked, although a source is available.
        const RecorderPanelState unticked =
            recorderPanelState({.phase = RecorderPhase::idle(), .meeting = true, .ready = true});
        QVERIFY(!unticked.systemAudioChecked);
    }

    void elapsed_data()
    {
        QTest::addColumn<RecorderPhase>("phase");
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("nextTickMs"); // -1: no clock

        QTest::newRow("idle") << RecorderPhase::idle() << qint64(0) << "0:00" << qint64(-1);
        // Five seconds pass, yet the text stays 0:00: only a recording phase carries a start to
        // count from.
        QTest::newRow("finishing") << RecorderPhase::finishing() << qint64(5000) << "0:00" << qint64(-1);
        QTest::newRow("at the start") << RecorderPhase::recording(start) << qint64(0) << "0:00" << qint64(1000);
        // 999 ms are still second 0, and 1000 - 999 leaves 1 ms to wait.
        QTest::newRow("just before a second") << RecorderPhase::recording(start) << qint64(999) << "0:00" << qint64(1);
        QTest::newRow("on the second") << RecorderPhase::recording(start) << qint64(1000) << "0:01" << qint64(1000);
        // 59,300 ms truncate to 59 s, and the next change is at 60,000 ms, 700 ms away.
        QTest::newRow("59 s") << RecorderPhase::recording(start) << qint64(59'300) << "0:59" << qint64(700);
        QTest::newRow("1 h 2 min 5 s") << RecorderPhase::recording(start) << qint64(3'725'000) << "1:02:05"
                                        << qint64(1000);
        // At 300 ms before the start the text is held at 0:00 and the wait runs to the start
        // itself, not to the first full second.
        QTest::newRow("clock behind the start is never negative") << RecorderPhase::recording(start) << qint64(-300)
                                                                   << "0:00" << qint64(300);
    }

    void elapsed()
    {
        QFETCH(RecorderPhase, phase);
        QFETCH(qint64, afterMs);
        QFETCH(qint64, nextTickMs);
        const QDateTime now = start.addMSecs(afterMs);
        QTEST(elapsedText(phase, now), "text");
        // An empty optional means no timer is needed; it is mapped to the table's -1.
        const auto next = untilNextTick(phase, now);
        QCOMPARE(next ? next->count() : -1, nextTickMs);
    }

    // Following the ticks from the start, the text changes exactly at 10:00:01.4, 10:00:02.4 and so on.
    void ticksFollowTheStart()
    {
        const RecorderPhase phase = RecorderPhase::recording(start);
        // Beginning 120 ms in, the first wait is 880 ms and the later ones 1000 ms, so a late
        // first look does not shift the ticks.
        QDateTime now = start.addMSecs(120);
        QStringList texts;
        QList<QTime> changes;
        for (int i = 0; i < 3; ++i) {
            // The optional can be read unchecked because a recording phase has a next tick. Time
            // moves before the text is read, as when a timer fires.
            now = now.addMSecs(untilNextTick(phase, now)->count());
            changes << now.time();
            texts << elapsedText(phase, now);
        }
        QCOMPARE(changes, (QList<QTime>{QTime(10, 0, 1, 400), QTime(10, 0, 2, 400), QTime(10, 0, 3, 400)}));
        QCOMPARE(texts, (QStringList{"0:01", "0:02", "0:03"}));
    }

    void clickStartsOrStops()
    {
        QCOMPARE(recordAction(RecorderPhase::recording(start)), RecordAction::stop);
        QCOMPARE(recordAction(RecorderPhase::idle()), RecordAction::start);
        QCOMPARE(recordAction(RecorderPhase::failed(u"x"_s)), RecordAction::start);
        // Finishing maps to start as well, but the button is disabled in that phase, as the
        // meetingPanel table requires.
        QCOMPARE(recordAction(RecorderPhase::finishing()), RecordAction::start);
        QCOMPARE(translateOptionLabel(u"英文"_s), u"同時翻譯成英文"_s);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_RecorderPanelState)
#include "tst_RecorderPanelState.moc"
