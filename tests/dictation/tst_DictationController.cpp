/*
 * Runs whole dictations through the controller with a rig whose microphone, recognizer, clipboard,
 * key input and clock are under the test's control. play feeds hotkey events and clock steps; the
 * controller then moves from recording to transcribing and on to done, failed or idle, and the
 * tests compare its phase with the sounds, clipboard, pastes and stored history. Timed rules are
 * checked by advancing the rig's clock to either side of a limit. Recognition and insertion finish
 * through the event loop, so their results are awaited with QTRY, whereas the effects of events
 * and clock steps are mostly checked at once.
 */
#include "DictationRig.h"

#include "store/Transcript.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;
using Kind = DictationController::Phase::Kind;
using Event = HotkeyManager::Event;

// The data tables below hold these enums as column values, which QTest stores by meta type.
Q_DECLARE_METATYPE(qelo::app::DictationMode)
Q_DECLARE_METATYPE(qelo::app::SoundStyle)

namespace {

// Gives the phase as text, so that it can be compared directly with the outcome column and a
// mismatch can be read in the test log.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::recording:
        return QStringLiteral("recording");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::transcribing:
        return QStringLiteral("transcribing");
    case Kind::done:
        return QStringLiteral("done");
    case Kind::preparing:
        return QStringLiteral("preparing");
    }
    return {};
}

// Plays a script of hotkey events against the controller: "P" press, "R" release, "I" another key while the
// modifier is held, "E" Escape, "C" a start from the capsule, "+0.5" half a second passing.
void play(DictationRig &rig, const QString &script)
{
    // The steps run one after another without returning to the event loop. A recognition started
    // by one step is therefore still unanswered when the next step runs, unless the test waits
    // between two scripts.
    for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
        // Time passes on the rig's clock alone, so "+10" costs no real time. QFAIL further down
        // leaves this function, not the test that called it.
        if (step.startsWith(u'+'))
            rig.clock->advance(step.mid(1).toDouble());
        else if (step == u"P")
            rig.controller->handleHotkey(Event::pressed);
        else if (step == u"R")
            rig.controller->handleHotkey(Event::released);
        else if (step == u"I")
            rig.controller->handleHotkey(Event::interrupted);
        else if (step == u"E")
            rig.controller->handleHotkey(Event::escape);
        else if (step == u"C")
            rig.controller->startRecording();
        else
            QFAIL(qPrintable(u"unknown step " + step));
    }
}

} // namespace

class tst_DictationController : public QObject
{
    Q_OBJECT

private slots:
    void modes_data()
    {
        QTest::addColumn<app::DictationMode>("mode");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("outcome"); // "recording", "idle", or "transcribed" (the text was inserted)
        QTest::addColumn<QStringList>("sounds");

        using enum app::DictationMode;
        // The start sound belongs to a recording that began, the stop sound to one that goes on to
        // recognition. A cancelled recording therefore has the first without the second.
        const QStringList started{"start"};
        const QStringList stopped{"start", "stop"};
        // In this mode the length of the press decides. A release from 0.35 s on stops, as with a
        // hold; an earlier one leaves the recording running until the next press.
        QTest::newRow("both: a hold of 0.5 s stops on release") << both << "P +0.5 R" << "transcribed" << stopped;
        QTest::newRow("both: a hold of exactly 0.35 s stops") << both << "P +0.35 R" << "transcribed" << stopped;
        // 0.2 s is under the limit of 0.35 s, so this release leaves the recording running.
        QTest::newRow("both: a short press keeps recording hands-free") << both << "P +0.2 R" << "recording" << started;
        QTest::newRow("both: the next press stops, its release does nothing")
            << both << "P +0.2 R +1 P +0.5 R" << "transcribed" << stopped;
        // Here a short press is a mistake rather than a switch: 0.1 s throws the recording away,
        // 0.2 s is already long enough to transcribe.
        QTest::newRow("holdToTalk: 0.1 s cancels silently") << holdToTalk << "P +0.1 R" << "idle" << started;
        QTest::newRow("holdToTalk: 0.2 s stops on release") << holdToTalk << "P +0.2 R" << "transcribed" << stopped;
        // The recording was started by the capsule, not by this press, so the release one second
        // later has nothing of its own to stop.
        QTest::newRow("holdToTalk: a press while recording from the capsule does nothing")
            << holdToTalk << "C +1 P +1 R" << "recording" << started;
        QTest::newRow("toggle: releases never stop") << toggle << "P +2 R" << "recording" << started;
        QTest::newRow("toggle: the second press stops") << toggle << "P +0.1 R +2 P +0.1 R" << "transcribed" << stopped;
        // Another key soon after the press means that the modifier was part of a shortcut, so the
        // recording is dropped. The next row shows the limit: at exactly one second it is kept.
        QTest::newRow("another key within the first second cancels") << both << "P +0.5 I" << "idle" << started;
        QTest::newRow("another key after the first second changes nothing")
            << holdToTalk << "P +1 I +1" << "recording" << started;
        // No release arrives between the two presses. The second one must still count as a new
        // press and stop the recording.
        QTest::newRow("both: after an interruption the next press stops")
            << both << "P +1.5 I +1 P" << "transcribed" << stopped;
        QTest::newRow("Escape cancels the recording") << toggle << "P +3 E" << "idle" << started;
        QTest::newRow("a release without a press started nothing") << both << "R" << "idle" << QStringList{};
    }

    void modes()
    {
        QFETCH(app::DictationMode, mode);
        QFETCH(QString, script);
        QFETCH(QString, outcome);
        QFETCH(QStringList, sounds);

        DictationRig rig(mode);
        play(rig, script);
        // The transcribed outcome arrives through the event loop and is awaited. The other
        // outcomes must already hold when the script ends, and nothing may have reached the
        // recognizer.
        if (outcome == u"transcribed") {
            QTRY_COMPARE(kindName(rig.kind()), QStringLiteral("done"));
            QCOMPARE(rig.transcriber.received.size(), 1);
            QCOMPARE(rig.clipboard->content(), platform::plainText(QStringLiteral("你好")));
        } else {
            QCOMPARE(kindName(rig.kind()), outcome);
            QVERIFY(rig.transcriber.received.isEmpty());
        }
        QCOMPARE(rig.sounds, sounds);
        // Escape is taken from other programs during a recording and must be given back as soon as
        // it ends, whatever the outcome.
        QCOMPARE(rig.controller->hotkeys().capturesEscape(), outcome == u"recording");
    }

    void pressWhileTranscribingChangesNothing()
    {
        DictationRig rig(app::DictationMode::both);
        // The recognizer keeps its answer back until answerNow, which holds the controller in
        // transcribing for as long as the test needs.
        rig.transcriber.holdAnswer = true;
        play(rig, "P +0.5 R");
        QTRY_VERIFY(rig.transcriber.pending);
        QCOMPARE(rig.kind(), Kind::transcribing);
        // A full press and release while the answer is pending must neither start a recording nor
        // cancel the recognition; the single request counted at the end confirms it.
        play(rig, "P +1 R");
        QCOMPARE(rig.kind(), Kind::transcribing);
        rig.transcriber.answerNow();
        QTRY_COMPARE(rig.kind(), Kind::done);
        QCOMPARE(rig.transcriber.received.size(), 1);
    }

    void chimeIsDropped_data()
    {
        QTest::addColumn<app::SoundStyle>("style");
        QTest::addColumn<int>("recorded");
        QTest::addColumn<int>("transcribed"); // 0: too short, ends idle

        using enum app::SoundStyle;
        // The start chime is picked up by the microphone, so its samples are cut from the front.
        // Glass cuts 4000, which leaves 8799 - 4000 = 4799, one short of the 4800 needed. At 16000
        // samples a second, 4800 are 0.3 s.
        QTest::newRow("glass: 8799 keep 4799, too short") << glass << 8799 << 0;
        QTest::newRow("glass: 8800 keep exactly 0.3 s") << glass << 8800 << 4800;
        // 2560 samples are 0.16 s. The cut follows the chosen sound, so a changed chime needs a
        // matching number.
        QTest::newRow("blip drops 2560") << blip << 16000 << 16000 - 2560;
        QTest::newRow("analog drops 3200") << analog << 16000 << 16000 - 3200;
        QTest::newRow("wood drops 3520") << wood << 16000 << 16000 - 3520;
        QTest::newRow("chip drops 1920") << chip << 16000 << 16000 - 1920;
        QTest::newRow("soft drops 800") << soft << 16000 << 16000 - 800;
        QTest::newRow("system drops 1920") << system << 16000 << 16000 - 1920;
        // Without a chime the recording is kept whole, and 4800 samples are just enough.
        QTest::newRow("off drops nothing") << off << 4800 << 4800;
        // 3000 - 3520 would be negative; the cut stops at the end of the recording and leaves it
        // empty.
        QTest::newRow("shorter than its chime keeps nothing") << wood << 3000 << 0;
    }

    void chimeIsDropped()
    {
        QFETCH(app::SoundStyle, style);
        QFETCH(int, recorded);
        QFETCH(int, transcribed);

        DictationRig rig(app::DictationMode::toggle);
        rig.settings.setSoundStyle(style);
        // The number of samples is set here and doesn't follow from the second that passes on the
        // clock in the script.
        rig.samplesPerRecording = recorded;
        play(rig, "P +1 P");
        // A recording that is too short ends within the stopping press itself, so idle is checked
        // without waiting.
        if (transcribed == 0) {
            QCOMPARE(rig.kind(), Kind::idle);
            QCOMPARE(rig.sounds, QStringList{"start"}); // no stop sound, no message
            QVERIFY(rig.transcriber.received.isEmpty());
            return;
        }
        QTRY_COMPARE(rig.kind(), Kind::done);
        QCOMPARE(rig.transcriber.received, QList<qsizetype>{transcribed});
        QCOMPARE(rig.history().size(), 1);
        // The stored length comes from the samples kept, not from the clock: for blip 13440 /
        // 16000 = 0.84 s although one second went by.
        QCOMPARE(rig.history().first()->duration(), transcribed / 16000.0);
    }

    void emptyCleanedTextEndsIdle()
    {
        DictationRig rig(app::DictationMode::toggle);
        // The recognizer does return text, but cleaning leaves nothing of it. The dictation then
        // ends as if nothing had been said: no history, no clipboard write and no last text.
        rig.transcriber.answer = speech::TranscriptionOutput{QStringLiteral("[Music]"), std::nullopt, {}};
        play(rig, "P +1 P");
        // Waiting for the request first makes sure that the idle phase seen next is the end of
        // this dictation.
        QTRY_COMPARE(rig.transcriber.received.size(), 1);
        QTRY_COMPARE(rig.kind(), Kind::idle);
        QVERIFY(rig.history().isEmpty());
        QCOMPARE(rig.clipboard->writeCount(), quint64(0));
        QCOMPARE(rig.controller->lastText(), std::nullopt);
    }

    void savedDictation_data()
    {
        QTest::addColumn<QString>("processed");
        QTest::addColumn<std::optional<QString>>("translation");
        QTest::addColumn<QString>("title");

        QTest::newRow("plain") << "今日天氣好好。" << std::optional<QString>() << "今日天氣好好。";
        // The translation is what gets inserted, while the title and the record's text keep the
        // words as spoken.
        QTest::newRow("translation inserted, title untranslated")
            << "今日天氣好好。" << std::optional<QString>(QStringLiteral("The weather is nice today."))
            << "今日天氣好好。";
        // These are 100 characters but 150 UTF-16 units, since the emoji takes two. The first 40
        // characters are 20 pairs, 60 units; cutting at 40 units would leave 13 pairs and one more
        // character.
        const QString hundred = QString(u"字😀").repeated(50);
        QTest::newRow("title is the first 40 characters; an emoji counts once")
            << hundred << std::optional<QString>() << QString(u"字😀").repeated(20);
    }

    void savedDictation()
    {
        QFETCH(QString, processed);
        QFETCH(std::optional<QString>, translation);
        QFETCH(QString, title);

        DictationRig rig(app::DictationMode::toggle);
        rig.processedText = processed;
        rig.translation = translation;
        play(rig, "P +1 P");
        QTRY_COMPARE(rig.kind(), Kind::done);
        // What is pasted, what stays on the clipboard and what lastText returns must be the same
        // string: the translation if there is one, otherwise the processed text.
        const QString inserted = translation.value_or(processed);
        QCOMPARE(rig.clipboard->content(), platform::plainText(inserted));
        QCOMPARE(rig.input->pasteCount(), 1);
        QCOMPARE(rig.controller->lastText(), inserted);

        const auto history = rig.history();
        QCOMPARE(history.size(), 1);
        const store::Transcript *record = history.first();
        QCOMPARE(record->kind(), store::TranscriptKind::dictation);
        QCOMPARE(record->title(), title);
        // The recognizer's own words are kept beside the processed text, so the record holds both
        // even when they differ.
        QCOMPARE(record->rawText(), QStringLiteral("你好"));
        QCOMPARE(record->text(), processed);
        QCOMPARE(record->translatedText(), translation);
        QCOMPARE(record->detectedLanguage(), QStringLiteral("yue"));
        QCOMPARE(record->appName(), QStringLiteral("kate"));
        // The rig records 16000 samples by default, and 2560 of them are cut for the chime.
        QCOMPARE(record->duration(), (16000 - 2560) / 16000.0);
    }

    // Quitting within the clipboard-restore wait: the dictation was pasted, so it is stored before the program
    // ends, and the user's clipboard comes back unless somebody wrote to it meanwhile.
    void quitDuringTheRestoreWaitKeepsTheDictation_data()
    {
        QTest::addColumn<bool>("foreignWrite");
        QTest::newRow("clipboard still ours") << false;
        QTest::newRow("written elsewhere meanwhile") << true;
    }

    void quitDuringTheRestoreWaitKeepsTheDictation()
    {
        QFETCH(bool, foreignWrite);

        DictationRig rig(app::DictationMode::toggle);
        rig.settings.setRestoreClipboard(true);
        const platform::ClipboardContent users = platform::plainText(QStringLiteral("the user's own text"));
        const platform::ClipboardContent newer = platform::plainText(QStringLiteral("copied during the wait"));
        // Written as another program would, so the controller finds content that is not its own
        // and has something to put back.
        rig.clipboard->writeFromElsewhere(users);
        play(rig, "P +1 P");
        // The paste marks the start of the wait: from here the text has been inserted but the
        // user's clipboard is not back yet.
        QTRY_COMPARE(rig.input->pasteCount(), 1);
        if (foreignWrite)
            rig.clipboard->writeFromElsewhere(newer);
        QVERIFY(rig.history().isEmpty()); // still waiting for the restore

        // Has to complete the work before it returns, because on quitting no event loop follows.
        // That is why history and clipboard are checked directly after it.
        rig.controller->finishInsertions();
        QCOMPARE(rig.history().size(), 1);
        QCOMPARE(rig.history().first()->text(), QStringLiteral("你好"));
        // Newer content from elsewhere wins: putting the old text back over it would lose what was
        // just copied.
        QCOMPARE(rig.clipboard->content(), foreignWrite ? newer : users);

        // The insertion's own ending still arrives if the loop runs on; it stores nothing twice.
        QTRY_COMPARE(rig.kind(), Kind::done);
        QCOMPARE(rig.history().size(), 1);
    }

    void historyOffStoresNothing()
    {
        DictationRig rig(app::DictationMode::toggle);
        rig.settings.setSaveHistory(false);
        play(rig, "P +1 P");
        QTRY_COMPARE(rig.kind(), Kind::done);
        QVERIFY(rig.history().isEmpty());
        // Turning history off affects the stored record alone; the text is still inserted and
        // remains available as the last one.
        QCOMPARE(rig.controller->lastText(), QStringLiteral("你好"));
        QCOMPARE(rig.controller->lastNeedsAccessibility(), false);
    }

    void doneResets_data()
    {
        QTest::addColumn<bool>("canSynthesize");
        QTest::addColumn<app::InsertionMethod>("method");
        QTest::addColumn<bool>("needsAccessibility");
        QTest::addColumn<double>("reset");

        // The reset time depends on whether the user still has to act. After a paste, or a copy
        // that was asked for, 1.8 s are enough; a copy made because pasting was impossible stays 6
        // s, time to read the hint.
        QTest::newRow("pasted: 1.8 s") << true << app::InsertionMethod::paste << false << 1.8;
        QTest::newRow("clipboard only by choice: 1.8 s") << true << app::InsertionMethod::clipboardOnly << false << 1.8;
        QTest::newRow("copied only, no input synthesis: 6 s") << false << app::InsertionMethod::paste << true << 6.0;
    }

    void doneResets()
    {
        QFETCH(bool, canSynthesize);
        QFETCH(app::InsertionMethod, method);
        QFETCH(bool, needsAccessibility);
        QFETCH(double, reset);

        DictationRig rig(app::DictationMode::toggle);
        rig.input->setAvailable(canSynthesize);
        rig.settings.setInsertionMethod(method);
        play(rig, "P +1 P");
        QTRY_COMPARE(rig.kind(), Kind::done);
        QCOMPARE(rig.controller->lastNeedsAccessibility(), needsAccessibility);
        QCOMPARE(rig.clipboard->content(), platform::plainText(QStringLiteral("你好")));
        // A paste takes both the ability and the wish: with either missing the text is on the
        // clipboard and no key is sent.
        QCOMPARE(rig.input->pasteCount(), canSynthesize && method == app::InsertionMethod::paste ? 1 : 0);
        // Just before the limit the phase must still be done, and at the limit itself idle, which
        // pins the time to within 0.01 s.
        rig.clock->advance(reset - 0.01);
        QCOMPARE(rig.kind(), Kind::done);
        rig.clock->advance(0.01);
        QCOMPARE(rig.kind(), Kind::idle);
    }

    void aCopyOnlySomeWindowsCanPasteIsToldSo()
    {
        // A Wayland session whose clipboard the program reaches only through XWayland: the capsule must not say
        // "press Ctrl+V" for a Wayland window, which would paste what was there before.
        DictationRig rig(app::DictationMode::toggle);
        // Without key input the text can only be copied, and that is when the reach of the
        // clipboard matters to the user.
        rig.input->setAvailable(false);
        rig.clipboard->setReachesEveryWindow(false);
        play(rig, "P +1 P");
        QTRY_COMPARE(rig.kind(), Kind::done);
        QVERIFY(rig.controller->lastNeedsAccessibility());
        QVERIFY(!rig.controller->lastCopyReachesEveryWindow());

        // The clipboard reaches every window again (the compositor's came back): the next copy says so.
        rig.clipboard->setReachesEveryWindow(true);
        // 6 s is the reset time of a copy that couldn't be pasted, so the second dictation starts
        // from idle. The reach must be asked again for that copy rather than remembered from the
        // first.
        rig.clock->advance(6);
        QCOMPARE(rig.kind(), Kind::idle);
        play(rig, "P +1 P");
        QTRY_COMPARE(rig.kind(), Kind::done);
        QVERIFY(rig.controller->lastCopyReachesEveryWindow());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");

        QTest::newRow("engine not ready") << "notReady" << "尚未下載語音模型。請在設定的「模型」頁下載。";
        QTest::newRow("engine still loading its model") << "loading" << "語音模型仍在載入，請稍候。";
        QTest::newRow("no microphone") << "microphone" << "找不到可用的麥克風。";
        QTest::newRow("recognition: silent") << "silent" << "沒有收到聲音，請檢查麥克風。";
        QTest::newRow("recognition: the engine's own error") << "engine" << "whisper failed";
    }

    void failures()
    {
        QFETCH(QString, cause);
        QFETCH(QString, message);

        DictationRig rig(app::DictationMode::toggle);
        // Both rows have a recognizer that is not ready; the loading flag alone chooses between
        // the message to download a model and the one to wait.
        if (cause == u"notReady" || cause == u"loading") {
            rig.transcriber.ready = false;
            rig.transcriber.loading = cause == u"loading";
        }
        else if (cause == u"microphone")
            rig.mic->failNextStart(message);
        else if (cause == u"silent")
            rig.transcriber.answer = std::unexpected(speech::TranscriptionFailure::from(speech::TranscriptionError::silent));
        else
            rig.transcriber.answer = std::unexpected(speech::TranscriptionFailure::engine(message));
        // A microphone that cannot start fails on the first press. A second press would begin
        // another attempt, since a press in the failed phase starts again.
        play(rig, cause == u"microphone" ? "P" : "P +1 P");
        QTRY_COMPARE(rig.controller->phase(), DictationController::Phase::failed(message));
        QCOMPARE(rig.sounds.last(), QStringLiteral("error"));
        // Whatever failed, the microphone and the Escape key must both have been released.
        QVERIFY(!rig.mic->isCapturing());
        QVERIFY(!rig.controller->hotkeys().capturesEscape());
        // A failure stays for 4 s, then clears by itself.
        rig.clock->advance(3.99);
        QCOMPARE(rig.kind(), Kind::failed);
        rig.clock->advance(0.01);
        QCOMPARE(rig.kind(), Kind::idle);
    }

    void aCommandWaitsForTheModelThatIsLoading_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("ends");

        // The first column is what happens during the wait, the second how loading ends. In the
        // last four rows the model does become ready, yet no recording may start, because the wait
        // was called off.
        QTest::newRow("the model becomes ready") << "" << "ready" << int(Kind::recording);
        QTest::newRow("the model fails to load") << "" << "failed" << int(Kind::failed);
        QTest::newRow("start again") << "start" << "ready" << int(Kind::recording);
        QTest::newRow("stop") << "stop" << "ready" << int(Kind::idle);
        QTest::newRow("toggle") << "toggle" << "ready" << int(Kind::idle);
        QTest::newRow("a press of the hotkey") << "press" << "ready" << int(Kind::idle);
        QTest::newRow("a click on the capsule") << "cancel" << "ready" << int(Kind::idle);
    }

    // A command (a program started by one, typically) finds the speech model still loading: the capsule says so
    // and the recording starts once the model is ready; stopping meanwhile calls it off.
    void aCommandWaitsForTheModelThatIsLoading()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, then);
        QFETCH(int, ends);

        DictationRig rig(app::DictationMode::toggle);
        rig.transcriber.ready = false;
        rig.transcriber.loading = true;
        // Unlike a press of the hotkey, which fails while the model is loading, a start command is
        // remembered until loading ends.
        rig.controller->runCommand(DictationController::Command::start);
        QCOMPARE(rig.controller->phase(), DictationController::Phase::preparing(u"載入模型中…"_s));
        // Nothing is captured and no chime is heard during the wait, as the user would otherwise
        // take the sound as a sign to speak.
        QVERIFY(!rig.mic->isCapturing());
        QVERIFY(rig.sounds.isEmpty());

        // An empty value matches none of these branches, so the wait goes on undisturbed. A second
        // start does too, and must not be taken for a toggle.
        if (meanwhile == u"start")
            rig.controller->runCommand(DictationController::Command::start);
        else if (meanwhile == u"stop")
            rig.controller->runCommand(DictationController::Command::stop);
        else if (meanwhile == u"toggle")
            rig.controller->runCommand(DictationController::Command::toggle);
        else if (meanwhile == u"press")
            play(rig, "P");
        else if (meanwhile == u"cancel")
            rig.controller->cancel();

        // The recognizer's state is changed first and the controller told afterwards, since the
        // call decides from the state it finds.
        rig.transcriber.loading = false;
        rig.transcriber.ready = then == u"ready";
        rig.controller->transcriberStateChanged();
        // The decision is made within that call, so no waiting is needed here.
        QCOMPARE(int(rig.kind()), ends);
        QCOMPARE(rig.mic->isCapturing(), ends == int(Kind::recording));
        // With loading over and no model ready, the phase changes from waiting to the ordinary
        // message for a missing model.
        if (ends == int(Kind::failed))
            QCOMPARE(rig.controller->phase().message, speech::message(speech::TranscriptionError::noModel));
    }

    void pressInDoneOrFailedRestarts_data()
    {
        QTest::addColumn<bool>("failFirst");
        QTest::newRow("done") << false;
        QTest::newRow("failed") << true;
    }

    void pressInDoneOrFailedRestarts()
    {
        QFETCH(bool, failFirst);
        DictationRig rig(app::DictationMode::toggle);
        if (failFirst)
            rig.transcriber.answer = std::unexpected(speech::TranscriptionFailure::engine(QStringLiteral("no")));
        play(rig, "P +1 P");
        QTRY_COMPARE(rig.kind(), failFirst ? Kind::failed : Kind::done);
        // The reset is due 1.8 s after done and 4 s after failed, so half a second later it is
        // still pending in both rows. Left alive, it would end the new recording, which the ten
        // seconds below would reveal.
        play(rig, "+0.5 P");
        QCOMPARE(rig.kind(), Kind::recording);
        // The pending reset was cancelled: the recording outlives it.
        rig.clock->advance(10);
        QCOMPARE(rig.kind(), Kind::recording);
    }

    void dismissEndsDoneAtOnce()
    {
        DictationRig rig(app::DictationMode::toggle);
        play(rig, "P +1 P");
        QTRY_COMPARE(rig.kind(), Kind::done);
        // Ends the done phase without its 1.8 s. The second call further down shows that it leaves
        // a recording alone, so a late dismissal can't lose speech.
        rig.controller->dismiss();
        QCOMPARE(rig.kind(), Kind::idle);
        play(rig, "P");
        rig.controller->dismiss(); // recording: nothing
        QCOMPARE(rig.kind(), Kind::recording);
    }

    void cancelledTranscriptionIsDropped()
    {
        DictationRig rig(app::DictationMode::toggle);
        rig.transcriber.holdAnswer = true;
        play(rig, "P +1 P");
        // Cancelling makes sense here only once the request has reached the recognizer, hence the
        // wait.
        QTRY_VERIFY(rig.transcriber.pending);
        QCOMPARE(rig.kind(), Kind::transcribing);
        rig.controller->cancel();
        QCOMPARE(rig.kind(), Kind::idle);
        // The cancellation is passed on to the recognizer's future, so the work can be given up
        // instead of having its result ignored.
        QVERIFY(rig.transcriber.pending->future().isCanceled());
        // A new recording is under way when the old recognition would have answered.
        play(rig, "P");
        // The old request is let go while the new recording runs. The event loop then gets a turn,
        // so anything still queued for the old one would arrive before the checks.
        rig.transcriber.pending.reset();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(rig.kind(), Kind::recording);
        QCOMPARE(rig.clipboard->writeCount(), quint64(0));
    }

    void lateLevelsOfAnEarlierRecordingAreDropped()
    {
        DictationRig rig(app::DictationMode::toggle);
        // The rig would otherwise supply sound of its own, and its levels would mix with the two
        // sent here.
        rig.autoSpeak = false;
        QSignalSpy levels(rig.controller.get(), &DictationController::levelsChanged);
        play(rig, "P");
        // The handler is taken from the first capture before it is cancelled, so it can be called
        // later as a delayed callback would.
        const auto oldLevel = rig.mic->levelHandler();
        rig.controller->cancel();
        play(rig, "P");
        oldLevel(0.9f);                // queued from the first recording's capture
        rig.mic->deliver({0.1f}, 0.4f); // the current one's
        // Levels arrive through the event loop. Waiting for 0.4, which was sent after 0.9, means
        // that the old one has had its chance to arrive too.
        QTRY_COMPARE(rig.controller->levels().last(), 0.4f);
        // The list keeps its fixed length: a new level is added at the end and the oldest one
        // drops out.
        QCOMPARE(rig.controller->levels().size(), DictationController::levelWindow);
        QVERIFY(!rig.controller->levels().contains(0.9f));
    }

    void hotkeyIsInstalledOnceInputCanBeSynthesized()
    {
        // The second argument makes key input unavailable from the start, so no hotkey can be
        // installed yet.
        DictationRig rig(app::DictationMode::both, false);
        QVERIFY(!rig.controller->hotkeys().hasTap());
        // Availability is looked at every two seconds. After ten seconds the next look is at
        // twelve, so 1.99 s more is just too early and another 0.01 s reaches it.
        rig.clock->advance(10);
        QVERIFY(!rig.controller->hotkeys().hasTap());
        QCOMPARE(rig.permissionRefreshes, 0);
        rig.input->setAvailable(true);
        rig.clock->advance(1.99);
        QVERIFY(!rig.controller->hotkeys().hasTap());
        rig.clock->advance(0.01); // the next two-second look
        QVERIFY(rig.controller->hotkeys().hasTap());
        QCOMPARE(rig.tap->startCount(), 1);
        QCOMPARE(rig.permissionRefreshes, 1);
        // Once the hotkey is in place nothing may stay on the clock, or the program would keep
        // looking for good.
        QCOMPARE(rig.clock->pendingCount(), 0); // the wait ends
    }

    void aHotkeyChosenInTheSettingsIsWatchedAtOnce()
    {
        DictationRig rig;
        rig.settings.setHotkey(app::Hotkey::combo(49, app::ModifierFlag::command));
        QCOMPARE(rig.controller->hotkeys().hotkey(), app::Hotkey::combo(49, app::ModifierFlag::command));
        // The grab matches the key and modifier chosen, and is the only one: the previous hotkey
        // leaves none behind.
        QCOMPARE(rig.tap->grabs(), (QList<platform::KeyGrab>{{49, app::ModifierFlag::command, false}}));
    }

    // A key combination another program holds is tried again less and less often, said once, and taken as
    // soon as its holder lets go.
    void aTakenHotkeyIsRetriedLessAndLessOften()
    {
        DictationRig rig;
        HotkeyManager &hotkeys = rig.controller->hotkeys();
        QSignalSpy taken(&hotkeys, &HotkeyManager::takenChanged);
        rig.tap->refuseGrabsOf(49);
        // The first warning is expected and used up here; the next line turns a further one into a
        // failure. Together they check that the many retries log a single message.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot be grabbed"_s));
        QTest::failOnWarning(QRegularExpression(u"cannot be grabbed"_s));
        rig.settings.setHotkey(app::Hotkey::combo(49, app::ModifierFlag::command));
        QVERIFY(hotkeys.isTaken());
        QVERIFY(!hotkeys.hasTap());
        QCOMPARE(taken.size(), 1);

        QList<int> tries;
        int attempts = rig.tap->grabAttempts();
        // Steps of one second show in which second a try was made. An increase in the attempt
        // counter is what marks it.
        for (int second = 1; second <= 200; ++second) {
            rig.clock->advance(1);
            if (rig.tap->grabAttempts() != attempts)
                tries << second;
            attempts = rig.tap->grabAttempts();
        }
        // The gaps are 2, 4, 8, 16 and 32 seconds, then 60 and 60: each is double the one before
        // until the limit of 60.
        QCOMPARE(tries, (QList<int>{2, 6, 14, 30, 62, 122, 182}));
        QVERIFY(hotkeys.isTaken());

        rig.tap->refuseGrabsOf(std::nullopt);
        // The last try was at 182, so the next is due at 242; going from 200 to 260 passes it.
        rig.clock->advance(60);
        QVERIFY(hotkeys.hasTap());
        QVERIFY(!hotkeys.isTaken());
        // One signal when the combination was found taken and one when it was obtained; the failed
        // tries in between emit none.
        QCOMPARE(taken.size(), 2);
        QCOMPARE(rig.clock->pendingCount(), 0);
    }

    void thePasteAvoidsAModifierHotkey()
    {
        DictationRig rig(app::DictationMode::toggle);
        // With a modifier as the hotkey, a paste that used the same key could be seen as a press
        // of it. The paste is therefore told which key to avoid, 59 for this one.
        rig.settings.setHotkey(app::Hotkey::modifier(app::ModifierKey::leftControl));
        play(rig, "P +1 P");
        QTRY_COMPARE(rig.kind(), Kind::done);
        QCOMPARE(rig.input->lastAvoidedKey(), std::optional<quint16>(59));
    }

    void recordingStartsWithTheSettings()
    {
        DictationRig rig(app::DictationMode::toggle);
        rig.settings.setMicrophoneUID(QStringLiteral("usb-mic"));
        QSignalSpy phases(rig.controller.get(), &DictationController::phaseChanged);
        play(rig, "P");
        // The microphone chosen is read when the recording starts, so a change applies from the
        // next dictation on.
        QCOMPARE(rig.mic->deviceUid(), QStringLiteral("usb-mic"));
        // The model is asked for at the start of the recording, while the user is still speaking,
        // not at its end.
        QCOMPARE(rig.preloads, 1);
        // The phase carries the clock's time at the start, from which the elapsed time can be
        // told.
        QCOMPARE(rig.controller->phase(), DictationController::Phase::recording(rig.clock->now()));
        // A new recording begins with a full window of 28 zero levels, so no values of an earlier
        // one remain and the length is right from the first moment.
        QCOMPARE(rig.controller->levels(), QList<float>(28, 0.0f));
        QVERIFY(rig.controller->hotkeys().capturesEscape());
        // During the recording the Escape grab is the only one; it is gone after Escape has
        // cancelled, so the key works in other programs again.
        QCOMPARE(rig.tap->grabs(), (QList<platform::KeyGrab>{{53, 0, true}}));
        play(rig, "E");
        QVERIFY(rig.tap->grabs().isEmpty());
    }
};

// No widgets are used, so a QCoreApplication is enough; its event loop is what the QTRY checks
// rely on.
QTEST_GUILESS_MAIN(tst_DictationController)
#include "tst_DictationController.moc"
