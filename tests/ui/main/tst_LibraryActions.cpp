/*
 * Tests the functions behind the pages' delete, selection, drop and open-dialog actions against
 * real stores and real files. The recordings folder is moved into a temporary home once, before
 * the first test, and the two deletion tests share it, so each removes the files it leaves there.
 * For a deletion the store, the selection and the files on disk have to agree, whether the save
 * succeeds or is refused. The drop test passes the result of one function to the next, from the
 * dropped addresses to the new jobs.
 */
#include "ui/main/LibraryActions.h"

#include "app/AppFolders.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo;
using namespace qelo::ui;
using namespace Qt::StringLiterals;
using store::Transcript;
using store::TranscriptKind;

namespace {

// The content does not matter, since the tests look only at whether the file exists. A failed
// QVERIFY here records the failure but returns from this function alone, not from the test that
// called it.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

class tst_LibraryActions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_recordings;

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8()); // before anything asks for the program's folders
        m_recordings = app::recordingsDirectory();
        // A failure here keeps the other tests from running, which matters because they create and
        // delete files in this folder.
        QVERIFY(m_recordings.startsWith(m_home.path()));
    }

    // The rows vary the kind, whether the files exist, and whether the doomed record or the other
    // one is selected.
    void deletingRemovesTheFilesThatBelongToIt_data()
    {
        QTest::addColumn<TranscriptKind>("kind");
        QTest::addColumn<bool>("audioPresent");
        QTest::addColumn<bool>("selected");
        QTest::newRow("selected memo with its audio") << TranscriptKind::memo << true << true;
        QTest::newRow("subtitle project with its waveform cache") << TranscriptKind::subtitle << true << false;
        QTest::newRow("audio already gone") << TranscriptKind::meeting << false << true;
    }

    void deletingRemovesTheFilesThatBelongToIt()
    {
        QFETCH(TranscriptKind, kind);
        QFETCH(bool, audioPresent);
        QFETCH(bool, selected);

        auto store = std::move(*store::StoreContext::openInMemory());
        // The second record shows that only the given one goes, and it holds the selection when
        // the doomed one does not.
        auto *other = new Transcript(TranscriptKind::memo, u"other"_s);
        auto *doomed = new Transcript(kind, u"doomed"_s);
        doomed->setAudioFileName(u"doomed.m4a"_s);
        store->insert(other);
        store->insert(doomed);
        QVERIFY(store->save());
        const QString audio = QDir(m_recordings).filePath(u"doomed.m4a"_s);
        // The cache's name is the whole audio name with a suffix added: doomed.m4a.peaks.
        const QString peaks = audio + u".peaks"_s;
        if (audioPresent) {
            touch(audio);
            touch(peaks);
        }

        std::optional<store::RecordId> selection = (selected ? doomed : other)->persistentId();
        // Taken before the deletion, so the comparison below does not depend on the store's state
        // after it.
        const store::RecordId otherId = other->persistentId();
        // Changes the selection in place: it is emptied if it named the deleted record and left as
        // it was otherwise.
        deleteTranscript(*store, doomed, selection);

        QCOMPARE(selection, selected ? std::nullopt : std::optional(otherId));
        QCOMPARE(*store->transcriptCount(), 1);
        QVERIFY(!QFile::exists(audio));
        // The waveform cache goes with a subtitle project; other kinds never make one.
        QCOMPARE(QFile::exists(peaks), audioPresent && kind != TranscriptKind::subtitle);
        // In the memo row the cache is still there. It is removed so that the next row, which uses
        // the same name, starts without it.
        QFile::remove(peaks);
    }

    // The store file is opened three times in turn: to save the record, to add a trigger through
    // plain SQL, and to try the deletion. Each user is closed before the next begins.
    void aRefusedDeletionKeepsTheFiles()
    {
        QTemporaryDir folder;
        const QString storePath = folder.filePath(u"QELO.store"_s);
        std::optional<store::RecordId> selection;
        {
            auto store = std::move(*store::StoreContext::open(storePath));
            // A subtitle project is the kind that would lose both its audio and its waveform
            // cache, so one record covers both files.
            auto *doomed = new Transcript(TranscriptKind::subtitle, u"kept"_s);
            doomed->setAudioFileName(u"kept.m4a"_s);
            store->insert(doomed);
            QVERIFY(store->save());
        }
        {
            // Another connection makes the store refuse every deletion, as a full disk would refuse the save.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"refuseDelete"_s);
            db.setDatabaseName(storePath);
            QVERIFY(db.open());
            // The trigger is kept in the database file, so the store opened later meets it too.
            // ABORT makes the DELETE fail and undoes what that statement did. The query is a
            // temporary and is gone before the connection closes.
            QVERIFY(QSqlQuery(db).exec(u"CREATE TRIGGER refuseDelete BEFORE DELETE ON \"Transcript\" "
                                       "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"_s));
            db.close();
        }
        // Has to come after the block, because Qt wants no QSqlDatabase object using the
        // connection when it is removed.
        QSqlDatabase::removeDatabase(u"refuseDelete"_s);
        const QString audio = QDir(m_recordings).filePath(u"kept.m4a"_s);
        touch(audio);
        touch(audio + u".peaks"_s);

        auto store = std::move(*store::StoreContext::open(storePath));
        // The first store is gone and its pointers with it, so the record is read again from the
        // file.
        QList<Transcript *> stored = *store->transcripts(store::TranscriptQuery{});
        QCOMPARE(stored.size(), 1);
        deleteTranscript(*store, stored.first(), selection);

        // The record is still in the store and names this audio, so removing the files would leave
        // it without its sound.
        QVERIFY(QFile::exists(audio));
        QVERIFY(QFile::exists(audio + u".peaks"_s));
        QFile::remove(audio);
        QFile::remove(audio + u".peaks"_s);
    }

    void selectionShowsOnlyThePagesKind()
    {
        auto store = std::move(*store::StoreContext::openInMemory());
        auto *file = new Transcript(TranscriptKind::file, u"f"_s);
        store->insert(file);
        QVERIFY(store->save());
        const std::optional<store::RecordId> selection = file->persistentId();
        // The last argument is the raw name of the kind a page shows, and no value means any kind.
        // A record of another kind gives null, although the id is good.
        QCOMPARE(selectedTranscript(*store, selection, u"file"_s), file);
        QCOMPARE(selectedTranscript(*store, selection, std::nullopt), file);
        QCOMPARE(selectedTranscript(*store, selection, u"memo"_s), nullptr);
        QCOMPARE(selectedTranscript(*store, std::nullopt, std::nullopt), nullptr);
        std::optional<store::RecordId> kept = selection;
        store->remove(file);
        QVERIFY(store->save());
        // An id can outlive its record. Once the record is removed and saved, the lookup finds
        // nothing and gives null.
        QCOMPARE(selectedTranscript(*store, kept, std::nullopt), nullptr);
    }

    void dropsKeepMediaFilesInOrder()
    {
        QTemporaryDir folder;
        // Of everything dropped below only this folder exists on disk, so the files are judged by
        // name and need not be there.
        QVERIFY(QDir(folder.path()).mkdir(u"folder"_s));
        const auto local = [&](const QString &name) { return QUrl::fromLocalFile(folder.filePath(name)); };
        const QList<QUrl> dropped{local(u"talk.wav"_s),  local(u"clip.MP4"_s), local(u"notes.srt"_s),
                                  local(u"folder"_s),    local(u"read.txt"_s), QUrl(u"https://example.com/a.mp3"_s),
                                  local(u"voice.m4a"_s), local(u"film.mkv"_s), local(u"list.m3u"_s)};
        const QList<QUrl> kept = droppedMediaFiles(dropped);
        // Four of the nine remain, in the order they were dropped. Subtitles, folder, text, web
        // address and playlist fall out, and clip.MP4 stays because the suffix is compared without
        // regard to case.
        QCOMPARE(kept, (QList<QUrl>{local(u"talk.wav"_s), local(u"clip.MP4"_s), local(u"voice.m4a"_s),
                                    local(u"film.mkv"_s)}));

        // The two flags are speaker identification and translation, in this order, and apply to
        // every job of the drop.
        const QList<NewFileJob> jobs = fileJobs(kept, true, false);
        QCOMPARE(jobs.size(), 4);
        QCOMPARE(jobs.at(1).name, u"clip.MP4"_s);
        QVERIFY(jobs.at(0).identifySpeakers && !jobs.at(0).translate);
        // Each job needs an id of its own, also when several come from one drop.
        QVERIFY(jobs.at(0).id != jobs.at(1).id);
    }

    // Drops and open dialogs take one list: every audio and video type the decoder may read, each suffix once,
    // and no playlist; the dialog's filter matches either case.
    void oneListOfMediaExtensions()
    {
        const QStringList extensions = mediaExtensions();
        for (const QString &wanted : {u"ogg"_s, u"opus"_s, u"mkv"_s, u"webm"_s, u"m4v"_s, u"mp3"_s, u"flac"_s,
                                      u"caf"_s, u"avi"_s, u"wav"_s})
            QVERIFY2(extensions.contains(wanted), qPrintable(wanted));
        for (const QString &unwanted : {u"srt"_s, u"txt"_s, u"pdf"_s, u"png"_s, u"m3u"_s, u"pls"_s})
            QVERIFY2(!extensions.contains(unwanted), qPrintable(unwanted));
        // The list is put together so that a suffix cannot come twice.
        QCOMPARE(extensions.count(u"wav"_s), 1);
        // Each suffix is written in lower and then in upper case, in the order given: two suffixes
        // give four patterns.
        QCOMPARE(openFilter(u"Media"_s, {u"mkv"_s, u"wav"_s}), u"Media (*.mkv *.MKV *.wav *.WAV)"_s);
    }
};

// The functions under test need no widgets, so no GUI application is started.
QTEST_GUILESS_MAIN(tst_LibraryActions)
#include "tst_LibraryActions.moc"
