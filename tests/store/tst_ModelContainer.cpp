/*
 * Checks what a first start writes to the store and what later starts keep, seed again, translate,
 * replace or move in. A start is played by calling start(), and the program's end by dropping the
 * store it returned, usually at the end of a block. What one start leaves for the next passes
 * through the files under the temporary home. The Chinese names expected here are the texts in
 * force while no translator is installed.
 */
#include "app/AppFolders.h"
#include "store/BuiltInSummaryTemplates.h"
#include "store/ModelContainer.h"
#include "store/SummaryTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace qelo::store;

namespace {

// Keeps the store's own order, so comparing the result with a list checks the order as well.
QStringList templateNames(StoreContext &store)
{
    QStringList names;
    for (const SummaryTemplate *summaryTemplate : *store.summaryTemplates())
        names << summaryTemplate->name();
    return names;
}

} // namespace

// Opening the program's store and seeding the built-in summary templates, over real store files.
class tst_ModelContainer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<qelo::app::AppFolders> m_folders;

    // Turns a failed open into null, which tests check with QVERIFY. The caller owns the store and
    // must let go of it before the next start, or both would have the file open.
    std::unique_ptr<StoreContext> start() const
    {
        auto opened = makeModelContainer(*m_folders);
        return opened ? std::move(*opened) : nullptr;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_folders = std::make_unique<qelo::app::AppFolders>(m_home->path());
    }

    void newStoreReceivesTheBuiltInTemplatesInOrder()
    {
        auto store = start();
        QVERIFY(store);
        QVERIFY(QFileInfo::exists(m_folders->storePath()));
        const auto templates = *store->summaryTemplates();
        QCOMPARE(templateNames(*store), (QStringList{"會議記錄", "簡短重點", "訪問整理"}));
        for (int i = 0; i < templates.size(); ++i) {
            QVERIFY(templates[i]->isBuiltIn());
            QCOMPARE(templates[i]->prompt(), builtInSummaryTemplates().at(i).prompt);
        }
        // The comparison above would also pass if the built-in list itself went wrong, so the
        // literal beginning and end pin the text.
        QVERIFY(templates[0]->prompt().startsWith(u"根據以下會議逐字稿，撰寫會議記錄。使用 Markdown，包含以下部分：\n## 摘要\n"));
        QVERIFY(templates[2]->prompt().endsWith(u"\n## 值得跟進的問題\n只根據逐字稿內容，不要杜撰。"));
    }

    // Of three templates, deleting two leaves 3 - 2 = 1, which is kept as it is. Deleting all
    // three leaves none, and the next start seeds three again.
    void laterStartsSeedOnlyWhenNoBuiltInTemplateRemains_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("expectedAfterRestart");

        QTest::newRow("none deleted") << 0 << 3;
        QTest::newRow("two of three deleted") << 2 << 1;
        QTest::newRow("all three deleted") << 3 << 3;
    }

    void laterStartsSeedOnlyWhenNoBuiltInTemplateRemains()
    {
        QFETCH(int, deleted);
        QFETCH(int, expectedAfterRestart);
        {
            auto store = start();
            const auto templates = *store->summaryTemplates();
            for (int i = 0; i < deleted; ++i)
                store->remove(templates[i]);
            // The user's own template must not count as built-in; otherwise the row that deletes
            // all three would find one left and seed nothing.
            store->insert(new SummaryTemplate(QStringLiteral("mine"), QStringLiteral("p"), false));
            QVERIFY(store->save());
        }
        auto store = start();
        QCOMPARE(*store->builtInTemplateCount(), expectedAfterRestart);
        // The one added is the user's template: with two deleted, one built-in and "mine" make 2.
        QCOMPARE(store->summaryTemplates()->size(), expectedAfterRestart + 1);
    }

    void editedBuiltInTemplateStaysEdited()
    {
        {
            auto store = start();
            // There is no save() here: the edit has to be in the file by the time the store is
            // closed at the end of the block.
            store->summaryTemplates()->at(1)->setPrompt(QStringLiteral("edited"));
        }
        auto store = start();
        QCOMPARE(store->summaryTemplates()->size(), 3);
        QCOMPARE(store->summaryTemplates()->at(1)->prompt(), QStringLiteral("edited"));
    }

    // A new store asked for (the user gave up a damaged one) is made at the next start; the old store is moved
    // aside whole, with its log, under a name that says when and why, and nothing of it is deleted.
    void aNewStoreAskedForReplacesTheOldAtTheNextStart()
    {
        {
            auto store = start();
            QVERIFY(store);
            // The new name tells the old store from a fresh one, so the seeded names found after
            // the restart prove the store was replaced.
            store->summaryTemplates()->first()->setName(QStringLiteral("mine"));
            QVERIFY(store->save());
            // This only leaves a request for the store at that path. The store stays open and
            // unchanged until the next start carries the request out.
            QVERIFY(StoreContext::askForFreshStore(m_folders->storePath()));
        }
        QFile old(m_folders->storePath());
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Read after the old store is closed and before the next start, so the file moved aside
        // can be compared byte for byte.
        const QByteArray before = old.readAll();
        old.close();

        auto store = start();
        QVERIFY(store);
        QCOMPARE(templateNames(*store), (QStringList{"會議記錄", "簡短重點", "訪問整理"}));
        const QDir folder = QFileInfo(m_folders->storePath()).dir();
        const QStringList aside = folder.entryList({QStringLiteral("QELO.store.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        // Closed first, because a plain assignment would run start() while the old object still
        // had the file open. If the request still stood, this start would move the new store aside
        // too and leave two such files.
        store.reset();
        // Asked once: the start after it keeps the new store.
        store = start();
        QCOMPARE(folder.entryList({QStringLiteral("QELO.store.damaged-*")}, QDir::Files).size(), 1);
    }

    // Built-in templates follow the interface language from one start to the next; what the user wrote stays.
    void builtInTemplatesFollowTheInterfaceLanguage()
    {
        {
            auto store = start();
            // One template is left untouched, one gets a new name and one a new prompt. Name and
            // prompt are judged separately: the renamed template still gets the English prompt,
            // and the one with its own prompt still gets the English name.
            store->summaryTemplates()->at(1)->setName(QStringLiteral("My points"));
            store->summaryTemplates()->at(2)->setPrompt(QStringLiteral("my own prompt"));
            QVERIFY(store->save());
        }
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(":/i18n/qelo_en.qm")));
        // Installed before the start, because that is when the stored templates are brought into
        // the interface language.
        QCoreApplication::installTranslator(&english);
        {
            auto store = start();
            const auto templates = *store->summaryTemplates();
            QCOMPARE(templateNames(*store), (QStringList{"Meeting minutes", "My points", "Interview notes"}));
            QVERIFY(templates[0]->prompt().startsWith(u"Based on the meeting transcript below"));
            QCOMPARE(templates[1]->prompt(), builtInSummaryTemplates().at(1).prompt);
            QCOMPARE(templates[2]->prompt(), QStringLiteral("my own prompt"));
            // A summary made in Chinese names its template in English now; a user's template keeps its name.
            QCOMPARE(summaryTemplateDisplayName(QStringLiteral("會議記錄")), QStringLiteral("Meeting minutes"));
            QCOMPARE(summaryTemplateDisplayName(QStringLiteral("My points")), QStringLiteral("My points"));
        }
        QCoreApplication::removeTranslator(&english);
        // The way back must work too: texts stored in English are recognised as built-in and
        // return to Chinese, while the user's name stays.
        auto store = start();
        QCOMPARE(templateNames(*store), (QStringList{"會議記錄", "My points", "訪問整理"}));
        QVERIFY(store->summaryTemplates()->at(0)->prompt().startsWith(u"根據以下會議逐字稿"));
        // The English name is recognised although no English translator is installed any more.
        QCOMPARE(summaryTemplateDisplayName(QStringLiteral("Meeting minutes")), QStringLiteral("會議記錄"));
    }

    void inMemoryStoreIsSeededAndTouchesNoFile()
    {
        // This call is given no folders, so the data home is pointed at the empty temporary one,
        // where a stray file would show up in the last check.
        qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
        auto store = makeModelContainer(true);
        QVERIFY(store);
        QVERIFY((*store)->isInMemory());
        QCOMPARE(*(*store)->builtInTemplateCount(), 3);
        QVERIFY(QDir(m_home->path()).isEmpty());
    }

    // The legacy store's newest records live in its write-ahead log until a checkpoint: moving the store
    // without its companions would lose them.
    void legacyStoreKeepsItsRecordsAfterTheMove()
    {
        const QDir dataHome(m_home->path());
        // The legacy store is built in a folder of its own and copied into place while still open.
        // Closing it first would let SQLite fold the log into the main file, and the test would no
        // longer cover the log.
        QTemporaryDir staging;
        const QString staged = QDir(staging.path()).filePath(QStringLiteral("Qel.store"));
        auto legacy = StoreContext::open(staged);
        QVERIFY(legacy);
        (*legacy)->insert(new SummaryTemplate(QStringLiteral("kept"), QStringLiteral("p"), false));
        QVERIFY((*legacy)->save());
        // Confirms that the log holds something before the copy; without it the test could pass
        // with the log left behind.
        QVERIFY(QFileInfo(staged + u"-wal").size() > 0);
        QVERIFY(dataHome.mkpath(QStringLiteral("Qel")));
        for (const QString &suffix : {QString(), QStringLiteral("-shm"), QStringLiteral("-wal")})
            QVERIFY(QFile::copy(staged + suffix, dataHome.filePath(QStringLiteral("Qel/Qel.store") + suffix)));

        auto store = start();
        QVERIFY(store);
        // The old folder must be gone as a whole, so the next start finds nothing left to move.
        QVERIFY(!dataHome.exists(QStringLiteral("Qel")));
        QCOMPARE(templateNames(*store).first(), QStringLiteral("kept"));
    }

    void failureMessage()
    {
        // The error's description follows the fixed beginning unchanged.
        QCOMPARE(openFailureMessage({QStringLiteral("file is not a database")}),
                 QStringLiteral("Could not open the QELO database: file is not a database"));
    }
};

QTEST_GUILESS_MAIN(tst_ModelContainer)
#include "tst_ModelContainer.moc"
