/*
 * Exercises the state object behind a transcript's detail screen without widgets, against an
 * in-memory store and a media backend that records the calls made to it. Each test starts from one
 * saved meeting with two segments and a player that already has media loaded. A test changes the
 * record through the state or directly, then looks at the record, the store's unsaved-changes flag
 * and the recorded calls.
 */
#include "FakeMediaBackend.h"
#include "SegmentFixtures.h"

#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "ui/transcript/TranscriptDetailState.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qelo;

class TestTranscriptDetailState : public QObject
{
    Q_OBJECT

    std::unique_ptr<store::StoreContext> m_context;
    store::Transcript *m_transcript = nullptr;
    // Does not own the backend, which is moved into the player that m_state receives, so the
    // pointer is good only from init to cleanup.
    FakeMediaBackend *m_backend = nullptr;
    std::unique_ptr<ui::TranscriptDetailState> m_state;
    QTemporaryDir m_folder;

private slots:
    void init()
    {
        auto opened = store::StoreContext::openInMemory();
        QVERIFY(opened);
        m_context = std::move(*opened);
        m_transcript = new store::Transcript(store::TranscriptKind::meeting, QStringLiteral("Weekly"));
        // The second segment starts at 2 s, which is where the expected "seek 2" comes from.
        m_transcript->setSegments({segment(0, 2, "one", "S1"), segment(2, 5, "two", "S2")});
        m_transcript->setSpeakerNames({{"S1", "Ada"}});
        m_context->insert(m_transcript);
        // Leaves nothing pending, so a later hasChanges() can only come from the test's own edit.
        QVERIFY(m_context->save());
        auto backend = std::make_unique<FakeMediaBackend>();
        m_backend = backend.get();
        m_state = std::make_unique<ui::TranscriptDetailState>(
            *m_transcript, *m_context, std::make_unique<ui::TranscriptPlayer>(std::move(backend)));
        const QString media = m_folder.filePath(QStringLiteral("m.wav"));
        QFile file(media);
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_state->player().loadMedia(media, 5);
        // Drops what loading recorded, so the tests compare only the calls they cause.
        m_backend->calls.clear();
    }
    void cleanup()
    {
        // The state is built on the store and one of its records, so it goes first.
        m_state.reset();
        m_context.reset();
    }

    void timeStampSeeksAndPlays()
    {
        m_state->seekToSegment(m_transcript->segments()[1].id);
        QCOMPARE(m_backend->calls, (QStringList{"seek 2", "play 1"}));
        QCOMPARE(m_state->playingSegmentID(), m_transcript->segments()[1].id);
        // A fresh id matches no segment, and the count staying at 2 shows that nothing reached the
        // backend.
        m_state->seekToSegment(QUuid::createUuid());
        QCOMPARE(m_backend->calls.size(), 2);
    }

    void renameDialog()
    {
        m_state->beginRenameSpeaker(QStringLiteral("S1"));
        QCOMPARE(m_state->renamingSpeaker(), std::optional<QString>("S1"));
        QCOMPARE(m_state->speakerNameDraft(), QStringLiteral("Ada"));
        // A speaker without a name of its own opens with the default one, which saved unchanged stays default.
        m_state->beginRenameSpeaker(QStringLiteral("S2"));
        QCOMPARE(m_state->speakerNameDraft(), m_transcript->speakerName(QStringLiteral("S2")));
        m_state->saveSpeakerName();
        QVERIFY(!m_transcript->speakerNames().contains(QStringLiteral("S2")));
        m_state->beginRenameSpeaker(QStringLiteral("S2"));
        m_state->setSpeakerNameDraft(QStringLiteral("  Grace\t"));
        m_state->saveSpeakerName();
        QCOMPARE(m_state->renamingSpeaker(), std::nullopt);
        QCOMPARE(m_transcript->speakerName(QStringLiteral("S2")), QStringLiteral("Grace"));
        QVERIFY(!m_context->hasChanges());
    }

    void editsAreSavedWhenEditingEnds()
    {
        // The edit reaches the record and its joined text at once, but stays unsaved until
        // commit().
        m_state->editSegment(m_transcript->segments()[0].id, QStringLiteral("uno"), std::nullopt);
        QCOMPARE(m_transcript->text(), QStringLiteral("uno\ntwo"));
        QVERIFY(m_context->hasChanges());
        m_state->commit();
        QVERIFY(!m_context->hasChanges());
    }

    void editsAreSavedOnQuit()
    {
        m_transcript->setTitle(QStringLiteral("Renamed"));
        QVERIFY(m_context->hasChanges());
        // Raises the signal without quitting; the direct call returns after the handlers have run,
        // so the store can be checked on the next line.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(!m_context->hasChanges());
    }

    void editsAreSavedWhenTheViewGoes()
    {
        m_transcript->setTitle(QStringLiteral("Gone"));
        // Playback is started first so that disappear() has something to stop.
        m_state->player().togglePlayback();
        m_state->disappear();
        QVERIFY(!m_state->player().isPlaying());
        QVERIFY(!m_context->hasChanges());
    }

    void aDeletedTranscriptIsLeftAlone()
    {
        // Taken before the removal, because the record is not to be read afterwards.
        const QUuid first = m_transcript->segments()[0].id;
        m_context->remove(m_transcript);
        QVERIFY(m_context->save());
        QCOMPARE(m_state->transcript(), nullptr);
        m_state->seekToSegment(first);
        m_state->editSegment(first, QStringLiteral("x"), std::nullopt);
        m_state->beginRenameSpeaker(QStringLiteral("S1"));
        QCOMPARE(m_state->renamingSpeaker(), std::nullopt);
        QCOMPARE(m_state->playingSegmentID(), std::nullopt);
        QCOMPARE(m_backend->calls, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestTranscriptDetailState)
#include "tst_TranscriptDetailState.moc"
