/*
 * Runs StoreContext against real SQLite files in a temporary folder, plus in-memory stores, and
 * checks what it keeps, returns and announces. A test usually acts through one context and then
 * looks from outside: through a second context on the same path, a raw SQL connection or a hash of
 * the file. Failures are provoked from outside too, by renaming tables, adding triggers,
 * overwriting pages, making the disk fail or running other processes. The store is expected to
 * answer with error values and signals while keeping unsaved changes. Work that ends later, such
 * as autosaves, retries and background writes, is awaited with the QTRY macros, which run the
 * event loop.
 */
#include "store/ReplacementRule.h"
#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"

#include "FailingDisk.h"
#include "RawConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace qelo::store;
using namespace Qt::StringLiterals;

namespace {

// Hashes a whole file so that a test can show it stayed the same byte for byte. A file that cannot
// be read ends the run: were it to give some fixed value instead, two failed reads would compare
// equal and pass for an untouched file.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Compares the properties that the class of `expected` declares itself, read through the
// meta-object, so a property added to a record later is covered without a change here. A failing
// check returns from this helper only: the test is marked as failed, but its caller goes on.
void compareProperties(const QObject &actual, const QObject &expected)
{
    const QMetaObject *meta = expected.metaObject();
    // Starting at propertyOffset() leaves out what the base classes declare, such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // The property's name is the failure message, since the line alone would not tell which
        // field differs.
        QVERIFY2(property.read(&actual) == property.read(&expected), property.name());
    }
}

// Makes a transcript whose title repeats its time, so 1000 gives "t1000" and a list of titles
// shows both which records came back and in what order. The tests hand the object to a store and
// do not delete it themselves.
Transcript *transcriptCreatedAt(qint64 msecs, TranscriptKind kind = TranscriptKind::dictation)
{
    auto *transcript = new Transcript(kind, QStringLiteral("t%1").arg(msecs));
    transcript->setCreatedAt(QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::UTC));
    return transcript;
}

// `count` cues of a subtitle track, each numbered.
QList<TranscriptSegment> numberedCues(int count)
{
    QList<TranscriptSegment> cues;
    cues.reserve(count);
    // Cue 3 runs from 3 to 3.5 and holds the number 3 in its text, so cues do not overlap and no
    // two are equal; a lost or swapped cue shows in a comparison.
    for (int i = 0; i < count; ++i)
        cues << TranscriptSegment::make(i, i + 0.5, QStringLiteral("第 %1 句字幕").arg(i));
    return cues;
}

// Overwrites one page of a store file, as a failing disk or a stray write would.
void overwritePage(const QString &path, qint64 page, qint64 pageSize)
{
    // ReadWrite keeps the rest of the file; WriteOnly alone would truncate it and leave nothing
    // but the damaged page. The checks here return from this helper only, not from the test that
    // calls it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // SQLite counts pages from 1, so with pages of 4096 bytes page 3 starts at byte 8192.
    QVERIFY(file.seek((page - 1) * pageSize));
    QVERIFY(file.write(QByteArray(pageSize, '\x5a')) == pageSize);
}

} // namespace

// QtTest runs each private slot as a test, and one with a matching _data slot once for each row
// added there. init() comes before each of these runs, so no row sees the files of another.
class tst_StoreContext : public QObject
{
    Q_OBJECT

private:
    // What the user reads of `error` says `chinese`, and `english` in English, never SQLite's words.
    static void verifyTold(const StoreError &error, const QString &chinese, const QString &english)
    {
        // With no translator installed the message comes out in Chinese, the language of the
        // source strings, so this must be read before the English one is loaded below.
        const QString inChinese = userMessage(error);
        QVERIFY2(inChinese.contains(chinese), qPrintable(inChinese));
        // This also demands a description: every string contains the empty one, so an error
        // without a description fails here.
        QVERIFY(!inChinese.contains(error.description));

        QTranslator translator;
        QVERIFY(translator.load(u":/i18n/qelo_en.qm"_s));
        QCoreApplication::installTranslator(&translator);
        // The English text is built while the translator is installed but checked after it is
        // removed, so an early return from the check happens with Chinese already back in force.
        const QString inEnglish = userMessage(error);
        QCoreApplication::removeTranslator(&translator);
        QVERIFY2(inEnglish.contains(english), qPrintable(inEnglish));
    }

    // The folder of the running test. Destroying it deletes whatever lies in it, including the
    // files a store makes beside its own: the log, the unsaved changes and the copies of a damaged
    // file.
    std::unique_ptr<QTemporaryDir> m_folder;

    // The path stays the same within a test, so opening twice gives two contexts on one file, and
    // the companion files are found by adding a suffix such as "-wal" or ".unsaved".
    QString storePath() const { return m_folder->filePath(QStringLiteral("QELO.store")); }

    // Opens the test's store and gives null when that fails, after printing the reason. Tests that
    // expect a refusal call StoreContext::open() themselves, because they need the error.
    std::unique_ptr<StoreContext> openStore() const
    {
        auto opened = StoreContext::open(storePath());
        if (!opened)
            qWarning("%s", qPrintable(opened.error().description));
        // The store is moved out of the result because a unique_ptr cannot be copied.
        return opened ? std::move(*opened) : nullptr;
    }

private slots:
    // Assigning a new folder destroys the one of the test or row before, and its files with it.
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }

    void newStoreUsesWriteAheadLogAndRecordsItsSchemaVersion()
    {
        auto store = openStore();
        QVERIFY(store);
        QVERIFY(!store->isInMemory());
        // Write-ahead logging is recorded in the database file itself, so a separate connection
        // can see the mode that the store has set.
        const RawConnection raw(storePath());
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(raw.value(QStringLiteral("SELECT value FROM Metadata WHERE key = 'schemaVersion'")).toString(),
                 QStringLiteral("1.0.0"));
    }

    // Fills records with values that would show a loss, writes them with one context and reads
    // them with another. Two transcripts are used: one with its fields set, and one left bare to
    // show that absent values stay absent.
    void everyFieldSurvivesAReopen()
    {
        auto *transcript = new Transcript(TranscriptKind::subtitle, QStringLiteral("字幕 project"));
        // The 123 ms at the end would be lost if times were stored in whole seconds.
        transcript->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::UTC));
        transcript->setSourceName(QStringLiteral("clip.mp4"));
        transcript->setSourcePath(QStringLiteral("/home/me/clip.mp4"));
        transcript->setAudioFileName(QString(QStringLiteral(""))); // empty but present is not absent
        transcript->setDuration(61.25);
        transcript->setDetectedLanguage(QStringLiteral("yue"));
        transcript->setRawText(QStringLiteral("raw\ntext"));
        transcript->setText(QStringLiteral("finished 文字"));
        transcript->setTranslatedText(QStringLiteral("translated"));
        transcript->setSummary(QStringLiteral("## 摘要"));
        transcript->setSummaryTemplateName(QStringLiteral("會議記錄"));
        transcript->setAppName(QStringLiteral("Kate"));
        QVERIFY(transcript->setSegments({TranscriptSegment::make(0, 1.5, QStringLiteral("一"))}));
        transcript->setSpeakerNames({{"S1", "Amy"}});
        // The length is given because the first byte is zero and would end a C string at once: two
        // bytes and the five letters of "style" make 7.
        transcript->setSubtitleStyleData(QByteArray("\x00\x01style", 7));
        transcript->setTranslationLanguage(QStringLiteral("en"));
        // Gets no field beyond its kind and a null title, so what is absent here must not come
        // back as empty text.
        auto *bare = new Transcript(TranscriptKind::memo, {});
        auto *term = new VocabularyTerm(QStringLiteral("QELO"));
        auto *rule = new ReplacementRule(QStringLiteral("find"), QStringLiteral("replace"));
        // This and the next value are the opposite of what the constructor gives, so a field that
        // was not stored would come back as its default and be noticed.
        rule->setCaseSensitive(true);
        rule->setEnabled(false);
        auto *summaryTemplate = new SummaryTemplate(QStringLiteral("name"), QStringLiteral("prompt"), true);

        {
            // Both contexts live until the end of this block, so the inserted objects can still be
            // read when they are compared with the loaded ones.
            auto store = openStore();
            QVERIFY(store);
            for (Record *record : std::initializer_list<Record *>{transcript, bare, term, rule, summaryTemplate})
                store->insert(record);
            QVERIFY(store->save());

            // A second context builds its own objects from the file, so the comparison tests what
            // was written and not what the first context still holds in memory.
            auto reopened = openStore();
            QVERIFY(reopened);
            // Oldest first puts the transcript with the fixed time in 2023 at index 0 and the bare
            // one, whose time is not set here, at index 1.
            const auto transcripts = reopened->transcripts({.newestFirst = false});
            QVERIFY(transcripts);
            QCOMPARE(transcripts->size(), 2);
            compareProperties(*transcripts->at(0), *transcript);
            compareProperties(*transcripts->at(1), *bare);
            // Absent and empty are told apart in both directions: this name was never set, and the
            // audio file name checked next was set to empty text.
            QCOMPARE(transcripts->at(1)->sourceName(), std::nullopt);
            QCOMPARE(transcripts->at(0)->audioFileName(), std::optional<QString>(QStringLiteral("")));
            compareProperties(*reopened->vocabularyTerms()->first(), *term);
            compareProperties(*reopened->replacementRules()->first(), *rule);
            compareProperties(*reopened->summaryTemplates()->first(), *summaryTemplate);
        }
    }

    // Records need no store to exist; these are plain locals, so only their constructors are being
    // tested.
    void recordConstructorsGiveTheDefaults()
    {
        const ReplacementRule rule(QStringLiteral("a"), QStringLiteral("b"));
        QCOMPARE(rule.caseSensitive(), false);
        QCOMPARE(rule.enabled(), true);
        const SummaryTemplate userTemplate(QStringLiteral("n"), QStringLiteral("p"), false);
        QCOMPARE(userTemplate.isBuiltIn(), false);
        QCOMPARE(VocabularyTerm(QStringLiteral("x")).term(), QStringLiteral("x"));
    }

    // Within one context a record has one object, whichever way it is asked for, so an edit made
    // through one pointer is seen through the others. Across contexts the objects differ and only
    // the identity is shared.
    void oneObjectPerRecord()
    {
        auto store = openStore();
        auto *transcript = transcriptCreatedAt(1000);
        store->insert(transcript);
        // The identity is taken before any save() and must already be valid, since callers may
        // keep it from the moment of insertion.
        const RecordId id = transcript->persistentId();
        QVERIFY(id.isValid());
        QCOMPARE(store->transcript(id), transcript);
        QCOMPARE(store->transcripts()->first(), transcript);
        QCOMPARE(store->transcriptWithId(transcript->id()), transcript);

        // There is no save() before this, so the row has to reach the file through the insertion
        // and the queries above for the second context to find it.
        auto other = openStore();
        Transcript *fetched = other->transcript(id);
        QVERIFY(fetched && fetched != transcript);
        QCOMPARE(other->transcripts()->first(), fetched);
        QCOMPARE(other->record(id), fetched);
        // A row number means something only together with its entity: the same number under
        // another entity must find nothing, not a transcript cast to the wrong type.
        QCOMPARE(other->transcript(RecordId{Entity::summaryTemplate, id.row}), nullptr);
        // Only one transcript was inserted, so the next row number names no record.
        QCOMPARE(other->record(RecordId{Entity::transcript, id.row + 1}), nullptr);
    }

    // Follows an edit from the setter to the file: it marks the store as changed, is announced by
    // the property's own signal at once, and by the store's signal when the save has written it.
    void editsAreTrackedSavedAndAnnounced()
    {
        auto store = openStore();
        store->insert(transcriptCreatedAt(1000));
        QVERIFY(store->save());
        QVERIFY(!store->hasChanges());

        Transcript *transcript = store->transcripts()->first();
        QSignalSpy titleChanged(transcript, &Transcript::titleChanged);
        QSignalSpy storeChanged(store.get(), &StoreContext::changed);
        // Setting the value a field already has is no edit. Were it one, merely showing a title in
        // an editor that writes it back would cause a save and an announcement.
        transcript->setTitle(transcript->title());
        QVERIFY(!store->hasChanges());
        QCOMPARE(titleChanged.count(), 0);

        transcript->setTitle(QStringLiteral("renamed"));
        transcript->setText(QStringLiteral("body"));
        QCOMPARE(titleChanged.count(), 1);
        QVERIFY(store->hasChanges());
        store->insert(new VocabularyTerm(QStringLiteral("term")));
        QVERIFY(store->save());
        // Two edited fields and a new record in another table make one announcement for the whole
        // save, with each kind of record named once.
        QCOMPARE(storeChanged.count(), 1);
        QCOMPARE(storeChanged.first().first().value<QList<Entity>>(),
                 (QList<Entity>{Entity::transcript, Entity::vocabularyTerm}));
        QVERIFY(store->save()); // nothing pending: no write, no announcement
        QCOMPARE(storeChanged.count(), 1);

        auto reopened = openStore();
        QCOMPARE(reopened->transcripts()->first()->title(), QStringLiteral("renamed"));
        QCOMPARE(reopened->transcripts()->first()->text(), QStringLiteral("body"));
    }

    // The segment list is held as set and written as JSON only by the save, so each edit of a long list is
    // cheap; the save must still write the latest list, and a list set back to what is stored is no edit.
    void segmentEditsReachTheFileAtTheNextSave()
    {
        // The record is saved first, so that what follows edits a stored list rather than fills in
        // a new record.
        auto store = openStore();
        auto *transcript = transcriptCreatedAt(1000, TranscriptKind::subtitle);
        QVERIFY(transcript->setSegments({TranscriptSegment::make(0, 1, QStringLiteral("first"))}));
        store->insert(transcript);
        QVERIFY(store->save());

        const QList edited{TranscriptSegment::make(0, 1, QStringLiteral("first")),
                           TranscriptSegment::make(1, 2.5, QStringLiteral("第二"))};
        QVERIFY(transcript->setSegments(edited));
        // The second call gives the list already held and must succeed without dropping the
        // pending change made by the first.
        QVERIFY(transcript->setSegments(edited));
        QVERIFY(store->hasChanges());
        QVERIFY(store->save());

        auto reopened = openStore();
        Transcript *stored = reopened->transcripts()->first();
        QCOMPARE(stored->segments(), edited);
        // This object comes from the file, so the list set next is compared with the stored one:
        // equal contents must cause neither a signal nor a pending change.
        QSignalSpy changed(stored, &Transcript::segmentsDataChanged);
        QVERIFY(stored->setSegments(edited));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!reopened->hasChanges());
    }

    // No save() is called here. QTRY_VERIFY runs the event loop while it waits, which is what
    // gives the store's own delayed save a chance to happen.
    void changesAreSavedOnTheirOwn()
    {
        auto store = openStore();
        store->insert(new VocabularyTerm(QStringLiteral("autosaved")));
        QTRY_VERIFY(!store->hasChanges());
        auto reopened = openStore();
        QCOMPARE(reopened->vocabularyTerms()->size(), 1);
    }

    void deletingRemovesTheRowAndTheObject()
    {
        auto store = openStore();
        auto *kept = new VocabularyTerm(QStringLiteral("kept"));
        auto *gone = new VocabularyTerm(QStringLiteral("gone"));
        store->insert(kept);
        store->insert(gone);
        QVERIFY(store->save());
        // Identity and guard are taken before the removal, because the object must not be used
        // after it.
        const RecordId goneId = gone->persistentId();
        QPointer<VocabularyTerm> watched(gone);

        store->remove(gone);
        // The record cannot be looked up from the moment it is removed, even though its row is
        // still in the file until the save.
        QCOMPARE(store->record(goneId), nullptr);
        QVERIFY(store->save());
        QCOMPARE(*store->vocabularyTerms(), QList<VocabularyTerm *>{kept});
        // The object may be destroyed a little after the save, so the check runs the event loop
        // until the guard turns null.
        QTRY_VERIFY(watched.isNull());

        auto reopened = openStore();
        QCOMPARE(reopened->vocabularyTerms()->size(), 1);
        QCOMPARE(reopened->record(goneId), nullptr);
    }

    // The files given with a deletion stay while it is unsaved and go once it is written, whenever that is.
    void aDeletedRecordsFilesGoOnceTheDeletionIsWritten_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("never saved") << QStringLiteral("never saved");
        QTest::newRow("by the save") << QStringLiteral("now");
        QTest::newRow("by a later save") << QStringLiteral("later");
        QTest::newRow("as the store next opens") << QStringLiteral("next open");
    }
    // Follows two files from removal to deletion for each moment at which the deletion can be
    // written. A third file that is not given to remove() must survive in each case.
    void aDeletedRecordsFilesGoOnceTheDeletionIsWritten()
    {
        QFETCH(QString, when);
        const QStringList files{m_folder->filePath(QStringLiteral("media.mp4")),
                                m_folder->filePath(QStringLiteral("media.mp4.peaks"))};
        const QString other = m_folder->filePath(QStringLiteral("other.mp4"));
        for (const QString &file : files + QStringList{other}) {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        // True while either file is left, so its negation means that both are gone.
        const auto exist = [&] { return QFileInfo::exists(files.first()) || QFileInfo::exists(files.last()); };
        auto store = openStore();
        // Another program makes the store refuse every deletion, as a full disk refuses a save.
        const RawConnection raw(storePath());
        // The trigger is part of the database, so it applies to the store's connection as well,
        // and RAISE(ABORT) makes its DELETE fail. Dropping the trigger lets the same deletion
        // through.
        const auto refuse = [&](bool refused) {
            return raw.exec(refused ? QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON \"Transcript\" "
                                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                    : QStringLiteral("DROP TRIGGER refuse"));
        };
        auto *doomed = new Transcript(TranscriptKind::subtitle, QStringLiteral("doomed"));
        store->insert(doomed);
        // A record that was never saved has no row to delete, so there is nothing to wait for and
        // its files go within remove() itself.
        if (when == QStringLiteral("never saved")) {
            store->remove(doomed, files);
            QVERIFY(!exist());
            QVERIFY(QFileInfo::exists(other));
            return;
        }
        QVERIFY(store->save());
        if (when != QStringLiteral("now"))
            QVERIFY(refuse(true));
        store->remove(doomed, files);
        // Only the "now" row has no trigger in the way. In the others the save must fail, and the
        // files must still be there, since the record they belong to is still stored.
        QCOMPARE(bool(store->save()), when == QStringLiteral("now"));
        QCOMPARE(exist(), when != QStringLiteral("now"));
        if (when == QStringLiteral("later")) {
            QVERIFY(refuse(false));
            QVERIFY(store->save());
        } else if (when == QStringLiteral("next open")) {
            // Closes the store with the deletion still refused. The files must outlast it, and the
            // deletion together with its file list must be carried over to the next opening.
            store.reset();
            QVERIFY(exist());
            // The trigger has to go before the store is opened, because opening is what applies
            // the deletion kept from last time.
            QVERIFY(refuse(false));
            store = openStore();
            // The one restored change is the deletion; the files are not counted.
            QCOMPARE(store->restoredChangeCount(), 1);
        }
        QVERIFY(!exist());
        QCOMPARE(*store->transcriptCount(), 0);
        QVERIFY(QFileInfo::exists(other));
    }

    // A record that was inserted and removed again before a save leaves nothing to write. It is
    // destroyed at once, without a turn of the event loop, unlike a removed record that has a row.
    void removingAnUnsavedRecordForgetsIt()
    {
        auto store = openStore();
        QPointer<VocabularyTerm> term = new VocabularyTerm(QStringLiteral("draft"));
        store->insert(term);
        store->remove(term);
        QVERIFY(term.isNull());
        QVERIFY(!store->hasChanges());
        QCOMPARE(store->vocabularyTerms()->size(), 0);
    }

    void transcriptQueries()
    {
        // The records go in with their times out of order, so a list that simply followed the
        // order of insertion would fail the checks below.
        auto store = openStore();
        store->insert(transcriptCreatedAt(3000, TranscriptKind::meeting));
        store->insert(transcriptCreatedAt(1000, TranscriptKind::subtitle));
        store->insert(transcriptCreatedAt(4000, TranscriptKind::subtitle));
        store->insert(transcriptCreatedAt(2000, TranscriptKind::dictation));
        const auto titles = [&](const TranscriptQuery &query) {
            QStringList result;
            for (const Transcript *transcript : *store->transcripts(query))
                result << transcript->title();
            return result;
        };
        QCOMPARE(titles({}), (QStringList{"t4000", "t3000", "t2000", "t1000"}));
        QCOMPARE(titles({.newestFirst = false}), (QStringList{"t1000", "t2000", "t3000", "t4000"}));
        QCOMPARE(titles({.kindRaw = QStringLiteral("subtitle")}), (QStringList{"t4000", "t1000"}));
        // Newest first the titles are t4000, t3000, t2000, t1000: the offset skips t4000 and the
        // limit takes the next two.
        QCOMPARE(titles({.limit = 2, .offset = 1}), (QStringList{"t3000", "t2000"}));
        // The raw kind is compared exactly, so a capital letter makes it another kind, one with no
        // records.
        QCOMPARE(titles({.kindRaw = QStringLiteral("Subtitle")}), QStringList());
        QCOMPARE(*store->transcriptCount(), 4);
        QCOMPARE(*store->transcriptCount(QStringLiteral("meeting")), 1);
    }

    // The recording files the store owns, whatever the transcript's kind, and only the saved ones' once saved.
    void audioFileNamesOfTheStoredTranscripts()
    {
        auto store = openStore();
        const auto withAudio = [](TranscriptKind kind, const QString &fileName) {
            auto *transcript = new Transcript(kind, fileName);
            transcript->setAudioFileName(fileName);
            return transcript;
        };
        store->insert(withAudio(TranscriptKind::memo, u"memo-20250101-090000.wav"_s));
        store->insert(withAudio(TranscriptKind::meeting, u"meeting-20250102-090000.wav"_s));
        store->insert(withAudio(TranscriptKind::file, u"job.mp4"_s));
        // A transcript without an audio file must add no entry to the set, not an empty name.
        store->insert(new Transcript(TranscriptKind::dictation, u"no audio"_s));
        QCOMPARE(*store->audioFileNames(),
                 (QSet<QString>{u"memo-20250101-090000.wav"_s, u"meeting-20250102-090000.wav"_s, u"job.mp4"_s}));
        // The removal is not followed by save(), and the name must still be missing from the very
        // next answer.
        store->remove(store->transcripts({.kindRaw = u"file"_s})->first());
        QCOMPARE(*store->audioFileNames(),
                 (QSet<QString>{u"memo-20250101-090000.wav"_s, u"meeting-20250102-090000.wav"_s}));
    }

    // Identities only, with the lists' reading of kinds and a search that ignores case.
    void transcriptIdQueries_data()
    {
        // The one-letter titles expected in these rows are those of the four transcripts made in
        // the test body, which get later times from a to d.
        QTest::addColumn<TranscriptQuery>("query");
        QTest::addColumn<QString>("containing");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("all, newest first") << TranscriptQuery{} << QString() << QStringList{"d", "c", "b", "a"};
        // Record a has the raw kind "voicemail", which matches no known kind, so asking for
        // dictations by `kind` gives it along with d.
        QTest::newRow("unknown kinds list as dictations") << TranscriptQuery{.kind = TranscriptKind::dictation}
                                                          << QString() << QStringList{"d", "a"};
        QTest::newRow("a kind") << TranscriptQuery{.kind = TranscriptKind::meeting} << QString() << QStringList{"b"};
        QTest::newRow("ASCII case ignored") << TranscriptQuery{} << u"ABC"_s << QStringList{"a"};
        // ASCII folding alone would not match this: the text has a lowercase é and the search an
        // uppercase one.
        QTest::newRow("other letters' case ignored") << TranscriptQuery{} << u"ÉCOLE"_s << QStringList{"c"};
        // The word is only in the translated text of b, not in its own text.
        QTest::newRow("found in the translation") << TranscriptQuery{} << u"bonjour"_s << QStringList{"b"};
        QTest::newRow("wildcards are plain characters") << TranscriptQuery{} << u"5%_"_s << QStringList{"d"};
        QTest::newRow("a backslash is a plain character") << TranscriptQuery{} << u"\\"_s << QStringList{"c"};
        // Only a contains the word and a is no memo, so both conditions together leave nothing.
        QTest::newRow("search and kind together") << TranscriptQuery{.kind = TranscriptKind::memo} << u"abc"_s
                                                  << QStringList{};
        QTest::newRow("Chinese") << TranscriptQuery{} << u"會議"_s << QStringList{"b"};
    }

    void transcriptIdQueries()
    {
        QFETCH(TranscriptQuery, query);
        QFETCH(QString, containing);
        QFETCH(QStringList, titles);

        auto store = openStore();
        // The constructor's kind is replaced by the raw text, which is the way to store a kind
        // that the enumeration does not have.
        const auto add = [&](const QString &title, const QString &kindRaw, const QString &text, qint64 at) {
            auto *t = new Transcript(TranscriptKind::dictation, title);
            t->setKindRaw(kindRaw);
            t->setText(text);
            t->setCreatedAt(QDateTime::fromMSecsSinceEpoch(at, QTimeZone::UTC));
            store->insert(t);
            return t;
        };
        add(u"a"_s, u"voicemail"_s, u"xx abc xx"_s, 1000);
        add(u"b"_s, u"meeting"_s, u"週會會議"_s, 2000)->setTranslatedText(u"Bonjour"_s);
        add(u"c"_s, u"memo"_s, u"une école \\ ici"_s, 3000);
        add(u"d"_s, u"dictation"_s, u"rate 5%_ and 50%"_s, 4000);

        QStringList found;
        for (const RecordId &id : *store->transcriptIds(query, containing))
            found << store->transcript(id)->title();
        QCOMPARE(found, titles);
    }

    void filesThatAreNoStoreAreLeftUntouched_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Rows that give SQL statements build a database with them; the others write `contents` as
        // the whole file.
        QTest::addColumn<QStringList>("setup");

        QTest::newRow("not a database") << QByteArray("this is a text file, not a database\n") << QStringList();
        QTest::newRow("empty file") << QByteArray("") << QStringList();
        // Setting this value makes SQLite write a valid database that has no tables, which is
        // different from an empty file.
        QTest::newRow("database without tables") << QByteArray() << QStringList{"PRAGMA user_version = 7"};
        QTest::newRow("another program's database")
            << QByteArray() << QStringList{"CREATE TABLE notes (body TEXT)", "INSERT INTO notes VALUES ('mine')"};
        // The table and key are those of a real store, so the refusal has to come from the
        // version: 2.0.0 is newer than the 1.0.0 that a new store records.
        QTest::newRow("newer schema version") << QByteArray()
                                              << QStringList{"CREATE TABLE Metadata (key TEXT, value TEXT)",
                                                             "INSERT INTO Metadata VALUES ('schemaVersion', '2.0.0')"};
    }

    void filesThatAreNoStoreAreLeftUntouched()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, setup);
        if (!setup.isEmpty()) {
            // The connection ends with this block, so SQLite is done with the file before it is
            // hashed.
            const RawConnection raw(storePath());
            for (const QString &statement : setup)
                QVERIFY(raw.exec(statement));
        } else {
            QFile file(storePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        const QByteArray before = fileHash(storePath());

        const auto opened = StoreContext::open(storePath());
        QVERIFY(!opened);
        QVERIFY(!opened.error().description.isEmpty());
        QCOMPARE(fileHash(storePath()), before);
        // A leftover log would show that the file had been switched to write-ahead logging before
        // it was recognised as foreign.
        QVERIFY(!QFile::exists(storePath() + QStringLiteral("-wal")));
    }

    void twoContextsOnOneFileBothSave()
    {
        // Both contexts stay open and hold unsaved records at the same time, so neither may assume
        // that it is the only one giving out identities or writing.
        auto first = openStore();
        auto second = openStore();
        QVERIFY(first && second);
        for (int round = 0; round < 3; ++round) {
            first->insert(new VocabularyTerm(QStringLiteral("first %1").arg(round)));
            second->insert(new VocabularyTerm(QStringLiteral("second %1").arg(round)));
            auto *transcript = transcriptCreatedAt(round);
            first->insert(transcript);
            const RecordId id = transcript->persistentId();
            QVERIFY(first->save());
            QVERIFY(second->save());
            QCOMPARE(transcript->persistentId(), id); // the identity holds across the save
        }
        const RawConnection raw(storePath());
        // Three rounds with one term from each context make 6; the transcripts come from the first
        // context only, which makes 3.
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM VocabularyTerm")).toInt(), 6);
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM Transcript")).toInt(), 3);
        // One context closes while the other is still open, and the data must be complete for a
        // third that opens after it.
        first.reset();
        auto reopened = openStore();
        QCOMPARE(reopened->vocabularyTerms()->size(), 6);
    }

    void processesWritingOneStoreAllSucceed_data()
    {
        QTest::addColumn<bool>("storeExists");
        QTest::addColumn<int>("processes");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("seed");
        // Each seed gives one row for creating and one for saving. The creating rows use more
        // processes and few saves, since the contest there is over the opening; 4 processes with 2
        // saves each must leave 8 transcripts, and 3 with 40 must leave 120.
        for (int seed = 1; seed <= 8; ++seed) {
            QTest::addRow("creating the store together, seed %d", seed) << false << 4 << 2 << seed;
            QTest::addRow("saving together, seed %d", seed) << true << 3 << 40 << seed;
        }
    }

    // Programs opening and saving one store at the same moment wait for each other, however they interleave.
    void processesWritingOneStoreAllSucceed()
    {
        QFETCH(bool, storeExists);
        QFETCH(int, processes);
        QFETCH(int, saves);
        QFETCH(int, seed);
        if (storeExists)
            QVERIFY(openStore());
        std::vector<std::unique_ptr<QProcess>> writers;
        // The writers are started without waiting for one another, so that they run at the same
        // time. Each gets its own number: with seed 3 they are 300, 301 and so on.
        for (int i = 0; i < processes; ++i) {
            writers.push_back(std::make_unique<QProcess>());
            // Errors and normal output are read together, so a warning printed by a writer makes
            // its output differ from "done" and appears in the failure message.
            writers.back()->setProcessChannelMode(QProcess::MergedChannels);
            writers.back()->start(QStringLiteral(QELO_STORE_WRITER),
                                  {storePath(), QString::number(saves), QString::number(seed * 100 + i)});
        }
        for (auto &writer : writers) {
            QVERIFY(writer->waitForFinished(120000));
            const QByteArray said = writer->readAll().trimmed();
            QVERIFY2(writer->exitCode() == 0 && said == "done", said.constData());
        }
        const RawConnection raw(storePath());
        // Counting rows catches a save that was reported as done but lost to another process.
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM Transcript")).toInt(), processes * saves);
    }

    void aDamagedStoreIsFoundAndCopiedAside_data()
    {
        QTest::addColumn<QString>("damaged");
        // Whether all leaf pages of the named table or index are overwritten, or only the middle
        // one.
        QTest::addColumn<bool>("everyPage");
        QTest::addColumn<QString>("containing");
        QTest::addColumn<bool>("othersListed");
        QTest::addRow("a page of transcripts") << QStringLiteral("Transcript") << false << QString() << true;
        // The transcripts themselves are whole in this row, but the list is read by way of this
        // index, so the read fails as a whole instead of leaving out single records.
        QTest::addRow("a page of the list's index") << QStringLiteral("TranscriptByCreatedAt") << false << QString()
                                                    << false;
        // Overwriting all its leaves means that a search meets damage whichever of them it reads.
        QTest::addRow("the search index") << QStringLiteral("TranscriptSearch_data") << true
                                          << QStringLiteral("meeting") << false;
    }

    // A read that meets a damaged page fails, or, for a list whose records are damaged, lists the others; never a
    // shorter list without a word: the store tells of the damage once, with a copy of the file as it was before
    // anything more was written.
    void aDamagedStoreIsFoundAndCopiedAside()
    {
        QFETCH(QString, damaged);
        QFETCH(bool, everyPage);
        QFETCH(QString, containing);
        QFETCH(bool, othersListed);
        {
            // Enough text to spread the table and its index over many pages. The store is closed
            // at the end of the block, which lets SQLite move the log into the main file, where
            // the pages are then overwritten.
            auto store = openStore();
            for (int i = 0; i < 2000; ++i) {
                auto *transcript = transcriptCreatedAt(i);
                transcript->setText(QStringLiteral("meeting notes %1 ").arg(i).repeated(20));
                store->insert(transcript);
            }
            QVERIFY(store->save());
        }
        QStringList leaves;
        qint64 pageSize = 0;
        {
            const RawConnection raw(storePath());
            pageSize = raw.value(QStringLiteral("PRAGMA page_size")).toLongLong();
            // SQLite's dbstat table tells which pages belong to a table or index. Leaf pages are
            // the ones that hold the rows or index entries.
            leaves = raw.rows(
                QStringLiteral("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = 'leaf' ORDER BY pageno")
                    .arg(damaged));
            QVERIFY2(leaves.size() > 2, qPrintable(leaves.join(u',')));
        }
        // With more than two leaves the middle one is neither the first nor the last, so there are
        // whole pages on both sides of it.
        if (!everyPage)
            leaves = {leaves.at(leaves.size() / 2)};
        for (const QString &page : leaves)
            overwritePage(storePath(), page.toLongLong(), pageSize);
        // Taken before the store opens the file, to be compared with the copy: the copy must hold
        // the damaged file as it was found, not after something more was written.
        const QByteArray damagedFile = fileHash(storePath());

        auto store = openStore();
        QVERIFY(store);
        QSignalSpy found(store.get(), &StoreContext::damageFound);
        // Opening does not read these pages, so the damage is still unknown; it is the read below
        // that finds it.
        QVERIFY(!store->isDamaged());
        if (!containing.isEmpty()) {
            QVERIFY(!store->transcriptIds({}, containing));
        } else if (othersListed) {
            const auto listed = store->transcripts();
            QVERIFY(listed);
            // One lost page takes some records with it but fewer than a hundred, so the list must
            // be shorter than 2000 and still longer than 1900.
            QVERIFY2(listed->size() > 1900 && listed->size() < 2000, qPrintable(QString::number(listed->size())));
        } else {
            const auto listed = store->transcripts();
            QVERIFY2(!listed, "a damaged page fails the read");
            // The error itself must say that it is damage, because callers tell the failures apart
            // by that.
            QVERIFY(listed.error().isDamage());
        }
        QCOMPARE(found.size(), 1);
        QVERIFY(store->isDamaged());
        // The signal carries the path of the copy, which must be the one the store gives when
        // asked later.
        const QString copy = found.at(0).at(0).toString();
        QCOMPARE(copy, store->damageCopyPath());
        QVERIFY2(copy.startsWith(storePath() + u".damaged-"), qPrintable(copy));
        QCOMPARE(fileHash(copy), damagedFile);

        (void)store->transcripts();
        (void)store->transcriptIds({}, QStringLiteral("notes"));
        QCOMPARE(found.size(), 1); // told once
    }

    // Damage in the first pages of the file (its header, the list of its tables, the table naming its schema)
    // is damage, as SQLite says, and not a file of another kind: the store does not open, tells it so, and leaves
    // the file as it is for the program to offer moving it aside.
    void damageInTheFirstPagesIsDamage_data()
    {
        // Where the overwriting starts, counted in bytes from the start of the file; a negative
        // value means that the page is looked up by table name.
        QTest::addColumn<qint64>("from");
        QTest::addColumn<QString>("table"); // the first page of this table, when `from` is negative
        QTest::addRow("the file's header") << qint64(0) << QString();
        // SQLite's file header takes the first 100 bytes of page 1 and the list of tables follows
        // in the same page, so this row keeps the header valid.
        QTest::addRow("the list of tables") << qint64(100) << QString();
        QTest::addRow("the schema's table") << qint64(-1) << QStringLiteral("Metadata");
        QTest::addRow("a table's first page") << qint64(-1) << QStringLiteral("VocabularyTerm");
    }

    void damageInTheFirstPagesIsDamage()
    {
        QFETCH(qint64, from);
        QFETCH(QString, table);
        {
            auto store = openStore();
            // One saved record gives the table contents to lose, and closing the store puts them
            // into the main file.
            store->insert(new VocabularyTerm(QStringLiteral("kept")));
            QVERIFY(store->save());
        }
        qint64 pageSize = 0;
        qint64 page = 0;
        {
            // The root page is looked up while the file is still whole, since the damaged file may
            // not answer the query.
            const RawConnection raw(storePath());
            pageSize = raw.value(QStringLiteral("PRAGMA page_size")).toLongLong();
            if (!table.isEmpty())
                page = raw.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table))
                           .toLongLong();
        }
        {
            QFile file(storePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 start = from >= 0 ? from : (page - 1) * pageSize;
            QVERIFY(file.seek(start));
            // The write stops at the end of the page it starts in: with pages of 4096 bytes,
            // starting at 100 it covers 3996 bytes and leaves page 2 alone.
            QVERIFY(file.write(QByteArray(from >= 0 ? pageSize - from : pageSize, '\x5a')) > 0);
        }
        const QByteArray before = fileHash(storePath());

        const auto opened = StoreContext::open(storePath());
        if (table == u"VocabularyTerm") {
            // A table the opening does not read: its damage is met, and told, where it is read.
            QVERIFY(opened);
            QSignalSpy found(opened->get(), &StoreContext::damageFound);
            const auto terms = (*opened)->vocabularyTerms();
            // Either a failed read or a list without the lost record is accepted. What counts is
            // the next check: the loss has to be announced.
            QVERIFY(!terms || terms->isEmpty());
            QCOMPARE(found.size(), 1);
            return;
        }
        QVERIFY(!opened);
        QVERIFY2(opened.error().isDamage(), qPrintable(opened.error().description));
        // A refused opening must not have written to the file, or there would be less left to
        // recover.
        QCOMPARE(fileHash(storePath()), before);
    }

    // Damage inside one subtitle project's cues leaves that project out of the list, not the others; a later start
    // meets the damage again, tells it again, and keeps the one copy made before rather than another.
    void damageInOneRecordIsConfinedToIt()
    {
        {
            auto store = openStore();
            for (int i = 0; i < 5; ++i) {
                auto *project = transcriptCreatedAt(1000 * i, TranscriptKind::subtitle);
                QList<TranscriptSegment> cues;
                // Project 2 gets 2000 cues and the others 3, so its data alone is too long for a
                // table page and continues in overflow pages.
                for (int cue = 0; cue < (i == 2 ? 2000 : 3); ++cue)
                    cues << TranscriptSegment::make(cue, cue + 0.5, QStringLiteral("cue %1 of project %2").arg(cue).arg(i));
                project->setSegments(cues);
                store->insert(project);
            }
            QVERIFY(store->save());
        }
        qint64 pageSize = 0;
        QStringList overflow;
        {
            const RawConnection raw(storePath());
            pageSize = raw.value(QStringLiteral("PRAGMA page_size")).toLongLong();
            // Only the long project's cues spill out of the table's pages.
            overflow = raw.rows(QStringLiteral(
                "SELECT pageno FROM dbstat WHERE name = 'Transcript' AND pagetype = 'overflow' ORDER BY pageno"));
            QVERIFY2(overflow.size() > 4, qPrintable(overflow.join(u',')));
        }
        // A page from the middle of the overflow lies within the long project's data, so the rows
        // of the other four stay readable.
        overwritePage(storePath(), overflow.at(overflow.size() / 2).toLongLong(), pageSize);

        QString firstCopy;
        // The second round is a fresh start on the file that is still damaged: it must announce
        // the damage again but name the copy made in the first round.
        for (int start = 0; start < 2; ++start) {
            auto store = openStore();
            QVERIFY(store);
            QSignalSpy found(store.get(), &StoreContext::damageFound);
            // Oldest first gives a fixed order, in which only the title t2000 may be missing.
            const auto projects = store->transcripts({.kind = TranscriptKind::subtitle, .newestFirst = false});
            QVERIFY(projects);
            QStringList titles;
            for (const Transcript *project : *projects)
                titles << project->title();
            QCOMPARE(titles, (QStringList{"t0", "t1000", "t3000", "t4000"}));
            QCOMPARE(found.size(), 1);
            const QString copy = found.at(0).at(0).toString();
            QVERIFY(!copy.isEmpty());
            if (start == 0)
                firstCopy = copy;
            QCOMPARE(copy, firstCopy);
        }
        // Looks at the folder itself, because a second copy could have been made without being
        // named in the signal.
        QCOMPARE(QDir(m_folder->path()).entryList({u"QELO.store.damaged-*"_s}, QDir::Files),
                 QStringList{QFileInfo(firstCopy).fileName()});
    }

    // A quick check that cannot run (here the file is gone for a moment, as on a drive unplugged and plugged in
    // again) finds no damage; the next failure checks again.
    void aQuickCheckThatCannotRunFindsNoDamage()
    {
        auto store = openStore();
        // Enough text for the table to take several pages, so that one of them can be damaged
        // below while others stay whole.
        for (int i = 0; i < 500; ++i) {
            auto *transcript = transcriptCreatedAt(i);
            transcript->setText(QStringLiteral("words %1 ").arg(i).repeated(30));
            store->insert(transcript);
        }
        QVERIFY(store->save());
        QSignalSpy found(store.get(), &StoreContext::damageFound);
        // The same error is passed in twice. It does not itself speak of damage, so what differs
        // between the two calls is only what the store finds in the file.
        const StoreError ioError{QStringLiteral("disk I/O error"), StoreError::Cause::unreachable};

        const QString away = storePath() + QStringLiteral(".away");
        // With the file gone from its path the check has nothing to read there, and that must not
        // be taken for damage.
        QVERIFY(QFile::rename(storePath(), away));
        store->noteFailedRead(ioError);
        QVERIFY(QFile::rename(away, storePath()));
        QCOMPARE(found.size(), 0);
        QVERIFY(!store->isDamaged());

        qint64 pageSize = 0;
        QStringList leaves;
        {
            const RawConnection raw(storePath());
            // The store is still open, so its records may be in the log only. This moves them into
            // the main file and empties the log; otherwise SQLite could read a good copy of the
            // page from the log and miss the damage.
            QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
            pageSize = raw.value(QStringLiteral("PRAGMA page_size")).toLongLong();
            leaves = raw.rows(QStringLiteral(
                "SELECT pageno FROM dbstat WHERE name = 'Transcript' AND pagetype = 'leaf' ORDER BY pageno"));
        }
        overwritePage(storePath(), leaves.at(leaves.size() / 2).toLongLong(), pageSize);
        // The failed check above must not count as a verdict: the same call now has to look again
        // and find the overwritten page.
        store->noteFailedRead(ioError);
        QCOMPARE(found.size(), 1);
        QVERIFY(store->isDamaged());
    }

    // What the user reads of a store that fails, by its cause, in the interface language: never SQLite's words.
    void storeErrorsAreToldInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<StoreError::Cause>("cause");
        // A piece of the message expected in each language; the rest of the wording is free to
        // change.
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::addRow("damaged header") << u"damaged"_s << StoreError::Cause::damaged << u"已損毀"_s << u"damaged"_s;
        QTest::addRow("another program's database") << u"their database"_s << StoreError::Cause::notAStore
                                                    << u"不是"_s << u"not a QELO database"_s;
        QTest::addRow("newer version") << u"newer schema"_s << StoreError::Cause::newerSchema << u"較新版本"_s
                                       << u"newer version"_s;
        QTest::addRow("locked by another program") << u"locked"_s << StoreError::Cause::busy << u"另一個程式"_s
                                                   << u"Another program"_s;
        QTest::addRow("a folder in its place") << u"folder"_s << StoreError::Cause::notAStore << u"不是"_s
                                               << u"not a QELO database"_s;
    }

    void storeErrorsAreToldInTheInterfaceLanguage()
    {
        QFETCH(QString, situation);
        QFETCH(StoreError::Cause, cause);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        QString path = storePath();
        // Declared out here so that the connection, and the lock it holds, lasts until the store
        // has tried to open.
        std::unique_ptr<RawConnection> holder;
        if (situation == u"damaged") {
            { QVERIFY(openStore()); }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Replaces just the first 100 bytes, which is the whole of SQLite's file header, and
            // leaves the rest of the file in place.
            file.write(QByteArray(100, '\x5a'));
        } else if (situation == u"their database") {
            const RawConnection raw(path);
            QVERIFY(raw.exec(u"CREATE TABLE notes (body TEXT)"_s));
        } else if (situation == u"newer schema") {
            const RawConnection raw(path);
            QVERIFY(raw.exec(u"CREATE TABLE Metadata (key TEXT, value TEXT)"_s));
            QVERIFY(raw.exec(u"INSERT INTO Metadata VALUES ('schemaVersion', '2.0.0')"_s));
        } else if (situation == u"locked") {
            { QVERIFY(openStore()); }
            // Another program that keeps the file to itself.
            holder = std::make_unique<RawConnection>(path);
            // In this mode SQLite keeps its locks after a transaction ends. The write that follows
            // makes it take them, so the file stays locked after the COMMIT.
            QVERIFY(holder->exec(u"PRAGMA locking_mode = EXCLUSIVE"_s));
            QVERIFY(holder->exec(u"BEGIN EXCLUSIVE"_s));
            QVERIFY(holder->exec(u"INSERT INTO VocabularyTerm (term, createdAt) VALUES ('theirs', 0)"_s));
            QVERIFY(holder->exec(u"COMMIT"_s));
        } else if (situation == u"folder") {
            // Here the path itself is changed, so the store is asked to open an existing folder.
            path = m_folder->path();
        }
        const auto opened = StoreContext::open(path);
        QVERIFY(!opened);
        QCOMPARE(opened.error().cause, cause);
        verifyTold(opened.error(), chinese, english);
    }

    // A disk that fails under a save is told by what the system says of it (SQLite's own words are "database or
    // disk is full" and "disk I/O error"), and the changes wait for the disk to write again.
    void aDiskThatFailsIsToldByItsCause_data()
    {
        // The errno value that the disk reports for the failing calls; SQLite's own result codes
        // would not tell some of these cases apart.
        QTest::addColumn<int>("systemError");
        QTest::addColumn<StoreError::Cause>("cause");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::addRow("full") << ENOSPC << StoreError::Cause::full << u"磁碟已滿"_s << u"disk is full"_s;
        // Running out of quota is the same to the user as a full disk, so two system errors share
        // one cause and one message.
        QTest::addRow("over the user's quota") << EDQUOT << StoreError::Cause::full << u"磁碟已滿"_s
                                               << u"disk is full"_s;
        QTest::addRow("turned read-only") << EROFS << StoreError::Cause::readOnly << u"無法寫入"_s
                                          << u"cannot be written"_s;
        QTest::addRow("failing") << EIO << StoreError::Cause::unreachable << u"磁碟發生錯誤"_s
                                 << u"disk failed"_s;
    }

    void aDiskThatFailsIsToldByItsCause()
    {
        QFETCH(int, systemError);
        QFETCH(StoreError::Cause, cause);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        auto store = openStore();
        QSignalSpy told(store.get(), &StoreContext::saveFailed);
        {
            // The disk fails as long as this object lives. The save after the block is made with
            // it gone and must succeed.
            const FailingDisk disk(systemError);
            store->insert(new VocabularyTerm(u"written later"_s));
            const auto saved = store->save();
            QVERIFY(!saved);
            QCOMPARE(saved.error().cause, cause);
            QCOMPARE(told.size(), 1);
            // A write that failed says nothing about what is already stored, so it must not raise
            // the alarm about damage.
            QVERIFY(!store->isDamaged());
            verifyTold(saved.error(), chinese, english);
            // A failed check inside verifyTold() returns from that helper only, so the test has to
            // stop itself here.
            if (QTest::currentTestFailed())
                return;
            QVERIFY(store->hasChanges());
        }
        // The record was inserted while the disk failed and is not inserted again, so its being
        // written shows that it was kept.
        QVERIFY(store->save());
        const RawConnection raw(storePath());
        QCOMPARE(raw.value(u"SELECT term FROM VocabularyTerm"_s).toString(), u"written later"_s);
    }

    // A failure that is no damage (here a table another program renamed) is checked once and not taken for it.
    void aFailureOfAWholeStoreIsNoDamage()
    {
        auto store = openStore();
        QSignalSpy found(store.get(), &StoreContext::damageFound);
        const RawConnection raw(storePath());
        // Renaming the table makes the query fail with an SQL error while the file stays perfectly
        // readable.
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE VocabularyTerm RENAME TO Hidden")));
        QVERIFY(!store->vocabularyTerms());
        QVERIFY(!store->isDamaged());
        QCOMPARE(found.size(), 0);
    }

    // The administrator may write any file, so as root the open is tried by a child process that has given
    // up root for the "nobody" account.
    void aReadOnlyStoreDoesNotOpen()
    {
        {
            // Creates the store and closes it again, so that there is a complete file to take the
            // write permission from.
            auto store = openStore();
            QVERIFY(store);
        }
        QVERIFY(QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (geteuid() != 0) {
            const auto opened = StoreContext::open(storePath());
            QVERIFY(!opened);
            QVERIFY(!opened.error().description.isEmpty());
            return;
        }
        // The folder stays writable, so SQLite can make its log files beside the read-only store.
        QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        const QByteArray before = fileHash(storePath());
        // The open happens in a child because giving up root cannot be undone, and the tests that
        // follow still need the parent's rights. The exit code carries the result: 0 for refused,
        // 1 for opened, 3 when root could not be given up.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group has to change first: once the user is no longer root, the process may not
            // change its group.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            const auto opened = StoreContext::open(storePath());
            // _exit() ends the child without running the exit handlers it shares with the test
            // program, so it neither continues the tests nor writes their report twice.
            _exit(opened ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // A child that crashed has no exit code, so a crash cannot pass for a refusal.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // refused, where it used to open and fail every save
        QCOMPARE(fileHash(storePath()), before);
    }

    // Asks only for a refusal with a description; the cause and the wording for a folder are
    // checked in storeErrorsAreToldInTheInterfaceLanguage().
    void aFolderIsNoStore()
    {
        const auto opened = StoreContext::open(m_folder->path());
        QVERIFY(!opened);
        QVERIFY(!opened.error().description.isEmpty());
    }

    void aFailedSaveIsReportedAndKeepsThePendingChanges()
    {
        auto store = openStore();
        const RawConnection raw(storePath());
        // Takes the table away while the store is open, so that its INSERT fails. Another
        // connection does it, as another program would.
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE VocabularyTerm RENAME TO Hidden")));

        store->insert(new VocabularyTerm(QStringLiteral("pending")));
        const auto saved = store->save();
        QVERIFY(!saved);
        // The technical description names the table concerned, which is for the log; the user's
        // message is a separate text.
        QVERIFY2(saved.error().description.contains(QStringLiteral("VocabularyTerm")), qPrintable(saved.error().description));
        QVERIFY(store->hasChanges());
        QCOMPARE(store->summaryTemplates()->size(), 0); // other queries still answer

        // The same pending record must go through once the table is back, without being inserted
        // again.
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE Hidden RENAME TO VocabularyTerm")));
        QVERIFY(store->save());
        QCOMPARE(raw.value(QStringLiteral("SELECT term FROM VocabularyTerm")).toString(), QStringLiteral("pending"));
    }

    // A save that fails (here another program has taken the table away) is told once, tried again on its own,
    // and what is still unsaved when the store closes is kept and written when it next opens.
    void aFailedSaveIsToldRetriedAndKeptAtClose()
    {
        {
            auto store = openStore();
            QSignalSpy told(store.get(), &StoreContext::saveFailed);
            const RawConnection raw(storePath());
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE VocabularyTerm RENAME TO Hidden")));
            store->insert(new VocabularyTerm(QStringLiteral("retried")));
            QVERIFY(!store->save());
            // The second failure comes from the same trouble and must not be announced again, or
            // each retry would bother the user.
            QVERIFY(!store->save());
            QCOMPARE(told.size(), 1);
            QVERIFY(!told.at(0).at(0).value<StoreError>().description.isEmpty());

            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE Hidden RENAME TO VocabularyTerm")));
            // No save() is called: the store has to try again by itself. The limit is longer than
            // the usual one to leave room for the wait between tries.
            QTRY_VERIFY_WITH_TIMEOUT(!store->hasChanges(), 20000);
            QCOMPARE(raw.value(QStringLiteral("SELECT term FROM VocabularyTerm")).toString(), QStringLiteral("retried"));

            VocabularyTerm *saved = store->vocabularyTerms()->first();
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE VocabularyTerm RENAME TO Hidden")));
            store->insert(new VocabularyTerm(QStringLiteral("kept at close")));
            // Together with the new term above this makes two pending changes of different sorts,
            // an insertion and an update, and both must survive the closing.
            saved->setTerm(QStringLiteral("edited at close"));
            QVERIFY(!store->save());
            QCOMPARE(told.size(), 2); // told again after the save that succeeded
            // The program quits while the store cannot be written.
        }
        QVERIFY(QFile::exists(storePath() + QStringLiteral(".unsaved")));
        {
            // The table has to be back before the store opens, because the kept changes are
            // written then.
            const RawConnection raw(storePath());
            QVERIFY(raw.exec(QStringLiteral("ALTER TABLE Hidden RENAME TO VocabularyTerm")));
        }
        auto store = openStore();
        QCOMPARE(store->restoredChangeCount(), 2);
        QStringList terms;
        for (const VocabularyTerm *term : *store->vocabularyTerms())
            terms << term->term();
        // The edited term keeps its old row and comes before the new one. A change restored as a
        // fresh insertion would show up as an extra entry.
        QCOMPARE(terms, (QStringList{"edited at close", "kept at close"}));
        // Once its changes are in the store the side file must be gone, or the next opening would
        // apply them a second time.
        QVERIFY(!QFile::exists(storePath() + QStringLiteral(".unsaved")));
    }

    // A large new record is written on a worker. While another program's transaction holds the store, a save
    // answers at once and keeps its change pending, and a query lists what is saved; once the record is written
    // it joins the store, is found by a search, and the pending change follows it.
    void aLargeRecordIsWrittenInTheBackground()
    {
        auto store = openStore();
        const QList<TranscriptSegment> cues = numberedCues(2000);
        auto *project = transcriptCreatedAt(1000, TranscriptKind::subtitle);
        QVERIFY(project->setSegments(cues));
        project->setText(u"the whole track"_s);
        // Empty until the callback is called, so the test can tell "not finished yet" from both
        // success and failure.
        std::optional<std::expected<void, StoreError>> told;
        QSignalSpy changed(store.get(), &StoreContext::changed);
        // Keys taken ahead, as after any earlier insert: the window's thread does not wait for them below.
        auto *ahead = transcriptCreatedAt(1);
        store->insert(ahead);
        store->remove(ahead);
        {
            const RawConnection other(storePath());
            // Takes the write lock without changing anything, so the worker has to wait until the
            // COMMIT below.
            QVERIFY(other.exec(u"BEGIN IMMEDIATE"_s));
            store->insertInBackground(project, [&told](const auto &written) { told = written; });
            QVERIFY(store->isInsertingInBackground());
            store->insert(new VocabularyTerm(u"kept pending"_s));
            // Success here does not mean written: the save answers without waiting for the lock,
            // and hasChanges() tells that the term is still to come.
            QVERIFY(store->save());
            QVERIFY(store->hasChanges());
            QCOMPARE(store->transcripts()->size(), 0);
            QVERIFY(other.exec(u"COMMIT"_s));
        }
        // The write can go on once the other transaction has ended; the wait runs the event loop
        // so that the result can reach this thread.
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 60000);
        QVERIFY2(*told, qPrintable(told->error().description));
        QVERIFY(!store->isInsertingInBackground());
        // The term held back during the write must be saved by now, without another call from
        // here.
        QVERIFY(!store->hasChanges());
        QVERIFY(changed.count() >= 1);
        // The object handed in becomes the stored record's object, so pointers to it taken before
        // the write stay good.
        QCOMPARE(store->transcript(project->persistentId()), project);
        QCOMPARE(store->transcripts()->size(), 1);
        QCOMPARE(*store->transcriptIds({}, u"whole track"_s), QList{project->persistentId()});
        const RawConnection raw(storePath());
        QCOMPARE(raw.value(u"SELECT term FROM VocabularyTerm"_s).toString(), u"kept pending"_s);
        QCOMPARE(openStore()->transcripts()->first()->segments(), cues);
        // An edit of the record now is an edit of a stored record.
        project->setTitle(u"renamed"_s);
        QVERIFY(store->save());
        // The title must have changed in the one row the worker wrote, which shows that the save
        // updated it.
        QCOMPARE(raw.value(u"SELECT title FROM Transcript"_s).toString(), u"renamed"_s);
    }

    // A large record that cannot be written is told so by its cause and leaves nothing behind; a store closed
    // while one is written stops the write, leaves nothing of it either, tells nobody, and saves what was kept
    // pending meanwhile.
    void aLargeRecordNotWrittenLeavesNothing()
    {
        auto store = openStore();
        std::optional<std::expected<void, StoreError>> told;
        {
            // The disk stays full until the callback has come, so the worker cannot slip through
            // after the failure ends.
            const FailingDisk full(ENOSPC);
            auto *project = transcriptCreatedAt(1000, TranscriptKind::subtitle);
            QVERIFY(project->setSegments(numberedCues(2000)));
            store->insertInBackground(project, [&told](const auto &written) { told = written; });
            QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 60000);
        }
        QVERIFY(!*told);
        QCOMPARE(told->error().cause, StoreError::Cause::full);
        QCOMPARE(store->transcripts()->size(), 0);

        // Emptied so that the check after closing can show that the second callback was not
        // called.
        told.reset();
        auto *project = transcriptCreatedAt(2000, TranscriptKind::subtitle);
        // Fifty times as many cues as before, so that the write is still going on when the store
        // is closed a few lines below.
        QVERIFY(project->setSegments(numberedCues(100000)));
        store->insertInBackground(project, [&told](const auto &written) { told = written; });
        store->insert(new VocabularyTerm(u"saved at close"_s));
        // Succeeds at once while the worker is busy; the term is then left for the closing to
        // write.
        QVERIFY(store->save());
        store.reset();
        QVERIFY(!told);
        const RawConnection raw(storePath());
        QCOMPARE(raw.value(u"SELECT count(*) FROM Transcript"_s).toInt(), 0);
        QCOMPARE(raw.value(u"SELECT term FROM VocabularyTerm"_s).toString(), u"saved at close"_s);
    }

    // A program killed while it writes a large record (another process, killed once the write has put pages in
    // the log) leaves a store that opens whole, with the record whole or not there at all.
    void aProgramKilledWhileItWritesALargeRecordLeavesTheStoreWhole()
    {
        QVERIFY(openStore());
        constexpr int cues = 300000;
        QProcess writer;
        writer.start(QStringLiteral(QELO_STORE_WRITER), {storePath(), u"large"_s, QString::number(cues)});
        QVERIFY(writer.waitForReadyRead(60000));
        // The writer prints this word before the write, so the log watched below grows because of
        // the large record.
        QCOMPARE(writer.readLine().trimmed(), QByteArray("writing"));
        const QString log = storePath() + u"-wal"_s;
        // Waits for more than 4194304 bytes in the log, enough to know that pages of the record
        // are there while it may not be committed yet.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > 4 * 1024 * 1024 || writer.state() == QProcess::NotRunning,
                                 60000);
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));
        auto store = openStore();
        QVERIFY(store);
        // SQLite's own full check of the file, since a store could open and list well with a fault
        // in a part that was not read.
        QCOMPARE(RawConnection(storePath()).value(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        const auto listed = store->transcripts();
        QVERIFY(listed);
        QVERIFY(listed->isEmpty() || listed->first()->segments().size() == cues);
        // Both outcomes are valid and depend on timing, so the one that occurred is noted for the
        // reader of the test output.
        qInfo("The writer was killed %s.", listed->isEmpty() ? "during its write" : "after it");
    }

    // A save in the background writes what save() would and announces it after the write. Every later save,
    // query and the closing of the store wait for it: none reads the old row, and no newer value saved after it
    // is overwritten by its older one.
    void aBackgroundSaveComesBeforeEverythingAfterIt()
    {
        auto store = openStore();
        auto *transcript = transcriptCreatedAt(1000, TranscriptKind::subtitle);
        store->insert(transcript);
        QVERIFY(store->save());
        const RawConnection raw(storePath());
        // Reads through another connection, so it sees only what has been committed to the file
        // and not the value in the object.
        const auto storedTitle = [&raw] { return raw.value(u"SELECT title FROM Transcript"_s).toString(); };
        QSignalSpy changed(store.get(), &StoreContext::changed);

        // The segments are encoded on the worker, into the same bytes a save on this thread writes.
        const QList cues{TranscriptSegment::make(0, 1, u"第一"_s), TranscriptSegment::make(1, 2.5, u"second"_s)};
        QVERIFY(transcript->setSegments(cues));
        transcript->setTitle(u"first"_s);
        store->saveInBackground();
        // The changes count as handed over from the moment the background save starts, even if the
        // worker has not written them yet.
        QVERIFY(!store->hasChanges());
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<QList<Entity>>(), QList<Entity>{Entity::transcript});
        QCOMPARE(storedTitle(), u"first"_s);
        QCOMPARE(raw.value(u"SELECT segmentsData FROM Transcript"_s).toByteArray(), *encodeSegments(cues));
        QCOMPARE(openStore()->transcripts()->first()->segments(), cues);

        transcript->setTitle(u"second"_s);
        // "second" is given to the worker and "third" is saved right after it on this thread. If
        // the save did not wait, the worker could finish last and put the older title back.
        store->saveInBackground();
        transcript->setTitle(u"third"_s);
        QVERIFY(store->save());
        QCOMPARE(storedTitle(), u"third"_s);

        transcript->setTitle(u"fourth"_s);
        store->saveInBackground();
        // Asked without any wait, the search must still find the new title, so it has to hold
        // until the worker has updated the row and its index.
        const auto found = store->transcriptIds({}, u"fourth"_s);
        QVERIFY(found);
        QCOMPARE(found->size(), 1);

        transcript->setTitle(u"on closing"_s);
        store->saveInBackground();
        // Closing right after the background save must wait for it; otherwise the last edit before
        // quitting would be lost.
        store.reset();
        QCOMPARE(storedTitle(), u"on closing"_s);
    }

    // A background write that fails leaves its record pending, as a failed save does, and announces nothing.
    void aFailedBackgroundSaveKeepsThePendingChanges()
    {
        auto store = openStore();
        auto *transcript = transcriptCreatedAt(1000, TranscriptKind::subtitle);
        store->insert(transcript);
        QVERIFY(store->save());
        const RawConnection raw(storePath());
        // The trigger rejects updates only, and the row exists already, so the worker's write is
        // what fails.
        QVERIFY(raw.exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON Transcript BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
        QSignalSpy changed(store.get(), &StoreContext::changed);

        // Expects the worker's warning and keeps it out of the output; the test fails if no such
        // message comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused"_s));
        transcript->setTitle(u"kept"_s);
        store->saveInBackground();
        // The store counts as unchanged while the worker writes, so the change turning pending
        // again is the sign that the failure has been handed back.
        QTRY_VERIFY(store->hasChanges());
        QCOMPARE(changed.count(), 0);

        QVERIFY(raw.exec(u"DROP TRIGGER refuse"_s));
        QVERIFY(store->save());
        QCOMPARE(raw.value(u"SELECT title FROM Transcript"_s).toString(), u"kept"_s);
    }

    // A store deleted while it is open gets no new, empty file from a write in the background (nor from a
    // build of its search index): the next start would refuse that file as no store.
    void aBackgroundSaveMakesNoFile()
    {
        auto store = openStore();
        auto *transcript = transcriptCreatedAt(1000, TranscriptKind::subtitle);
        store->insert(transcript);
        QVERIFY(store->save());
        // The empty suffix stands for the store file; the other two are the log and the shared
        // index that SQLite keeps beside it. The store still has them open, which does not prevent
        // deleting them on Unix.
        for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s})
            QFile::remove(storePath() + suffix);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Could not save"_s));
        transcript->setTitle(u"after deletion"_s);
        store->saveInBackground();
        // The write must fail and return the change. Only then does the check below mean
        // something, since the worker has had its chance to create a file.
        QTRY_VERIFY(store->hasChanges());
        QVERIFY(!QFileInfo::exists(storePath()));
    }

    // The worker's connection finds the file whatever its folder is called.
    void aBackgroundSaveReachesAnyPath()
    {
        // In a URI, # and ? end the path and % starts an escape, so a name put into one without
        // encoding would point to another file. The space and the Chinese letter cover the
        // remaining encoding.
        QVERIFY(QDir(m_folder->path()).mkpath(u"a b#c%d?e 字"_s));
        const QString path = m_folder->filePath(u"a b#c%d?e 字/QELO.store"_s);
        auto store = StoreContext::open(path);
        QVERIFY(store);
        auto *transcript = transcriptCreatedAt(1000);
        (*store)->insert(transcript);
        QVERIFY((*store)->save());
        QSignalSpy changed(store->get(), &StoreContext::changed);
        transcript->setTitle(u"saved"_s);
        (*store)->saveInBackground();
        QTRY_COMPARE(changed.count(), 1); // written by the worker, not by a save on closing
        store->reset();
        auto reopened = StoreContext::open(path);
        QVERIFY(reopened);
        QCOMPARE((*reopened)->transcripts()->first()->title(), u"saved"_s);
    }

    // A page of a list read at once: live objects kept, the others loaded, gone and foreign identities left out.
    void transcriptsReadTogether()
    {
        // Kept outside the block, since identities stay valid after the store that gave them is
        // closed, unlike the objects.
        QList<RecordId> ids;
        {
            auto store = openStore();
            for (int i = 0; i < 4; ++i) {
                auto *transcript = transcriptCreatedAt(i);
                store->insert(transcript);
                ids << transcript->persistentId();
            }
            QVERIFY(store->save());
        }
        auto store = openStore();
        // Loads t2 beforehand, so that the page read below meets one object that is already live.
        Transcript *live = store->transcript(ids.at(2));
        QVERIFY(live);
        // Removed but not saved: the row of t1 is still in the file, and the page must leave it
        // out all the same.
        store->remove(store->transcript(ids.at(1)));
        // Six identities of which three can be found: t3, t2 and t0. The removed t1, a term's
        // identity with a transcript's row number and the unused row 999 are dropped without
        // failing the read, and the rest keep the order asked for, not that of their times.
        const QList<RecordId> asked{ids.at(3), ids.at(2), ids.at(1), RecordId{Entity::vocabularyTerm, ids.at(0).row},
                                    RecordId{Entity::transcript, 999}, ids.at(0)};
        const auto found = store->transcripts(asked);
        QVERIFY(found);
        QCOMPARE(found->size(), 3);
        QCOMPARE(found->at(0)->title(), u"t3"_s);
        // The same pointer as before, so unsaved edits in an object that is in use are not
        // replaced by a second copy from the file.
        QCOMPARE(found->at(1), live);
        QCOMPARE(found->at(2)->title(), u"t0"_s);
        QCOMPARE(store->transcript(ids.at(3)), found->at(0)); // one object per record
    }

    void aRecordAwaitingDeletionIsNotFetchedAgain()
    {
        auto store = openStore();
        auto *rule = new ReplacementRule(QStringLiteral("a"), QStringLiteral("b"));
        store->insert(rule);
        store->insert(new VocabularyTerm(QStringLiteral("term")));
        QVERIFY(store->save());

        const RawConnection raw(storePath());
        // With this table gone a save fails as a whole, so the deletion of the rule cannot be
        // written and its row stays in the file.
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE VocabularyTerm RENAME TO Hidden")));
        store->remove(rule);
        store->insert(new VocabularyTerm(QStringLiteral("blocks the save")));
        // The query finds the rule's row still stored, and must neither list it nor build a new
        // object for a record that is to be deleted.
        QCOMPARE(*store->replacementRules(), QList<ReplacementRule *>());
        QVERIFY(store->hasChanges());
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE Hidden RENAME TO VocabularyTerm")));
        QVERIFY(store->save());
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM ReplacementRule")).toInt(), 0);
    }

    void inMemoryStoresAreSeparateAndTouchNoFile()
    {
        // Each call gives a database of its own, so a term put into the first must not appear in
        // the second.
        auto first = StoreContext::openInMemory();
        auto second = StoreContext::openInMemory();
        QVERIFY(first && second);
        QVERIFY((*first)->isInMemory());
        (*first)->insert(new VocabularyTerm(QStringLiteral("only here")));
        QVERIFY((*first)->save());
        QCOMPARE((*first)->vocabularyTerms()->size(), 1);
        QCOMPARE((*second)->vocabularyTerms()->size(), 0);
    }
};

// Gives a main() with a QCoreApplication, which has the event loop the waiting checks need but no
// display. The generated moc code is included after it because the test class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_StoreContext)
#include "tst_StoreContext.moc"
