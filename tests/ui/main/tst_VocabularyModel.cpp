/*
 * Drives the vocabulary model as a page would: a test fills the "new" fields, calls an add, delete
 * or switch method, then compares what the model lists with what the store holds. Each test opens
 * its own store, in memory or as a file in a temporary folder, and builds the model on a plain
 * pointer to it. The store is therefore declared before the model, so that it is destroyed after
 * it. The tests with a file close it and open it again to see what was really written.
 */
#include "ui/main/VocabularyModel.h"

#include "FailingDisk.h"

#include "store/ReplacementRule.h"
#include "store/StoreContext.h"
#include "store/VocabularyTerm.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo;
using namespace qelo::ui;
using namespace Qt::StringLiterals;

namespace {

QStringList termTexts(const VocabularyModel &model)
{
    QStringList texts;
    for (const store::VocabularyTerm *term : model.terms())
        texts << term->term();
    return texts;
}

// For checks where the order does not matter. The sort is by character code, so "Kubernetes" comes
// before "kept": capital K is lower than small k.
QStringList sortedTermTexts(const VocabularyModel &model)
{
    QStringList texts = termTexts(model);
    texts.sort();
    return texts;
}

QStringList ruleFinds(const VocabularyModel &model)
{
    QStringList finds;
    for (const store::ReplacementRule *rule : model.rules())
        finds << rule->find();
    return finds;
}

// Matches the find text exactly and returns the first such rule, or null when there is none.
store::ReplacementRule *ruleFinding(const VocabularyModel &model, const QString &find)
{
    for (store::ReplacementRule *rule : model.rules()) {
        if (rule->find() == find)
            return rule;
    }
    return nullptr;
}

} // namespace

class tst_VocabularyModel : public QObject
{
    Q_OBJECT

private slots:
    void termsAreAddedOnceAndTheFieldEmptied()
    {
        auto store = std::move(*store::StoreContext::openInMemory());
        VocabularyModel model(store.get());
        QSignalSpy changed(&model, &VocabularyModel::termsChanged);

        model.setNewTerm(u"MacBook"_s);
        model.addTerms();
        model.setNewTerm(u"macbook, MacBook、AI，AI"_s);
        model.addTerms();
        QCOMPARE(model.newTerm(), QString());
        // One signal for each addTerms() call, not for each term: the second call adds both
        // "macbook" and "AI" but signals once.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(store->vocabularyTerms()->size(), 3);
        const QStringList texts = termTexts(model);
        // Compared as a set, because the order of terms added by one call is not part of this
        // test.
        QCOMPARE(QSet<QString>(texts.cbegin(), texts.cend()), (QSet<QString>{u"MacBook"_s, u"macbook"_s, u"AI"_s}));

        model.setNewTerm(u"   "_s);
        QVERIFY(!model.canAddTerms());
        model.addTerms(); // Return still runs it: nothing added, the field emptied
        QCOMPARE(model.newTerm(), QString());
        model.setNewTerm(u",,、 ，"_s);
        model.addTerms();
        QCOMPARE(model.newTerm(), QString());
        QCOMPARE(store->vocabularyTerms()->size(), 3);
    }

    void newestTermFirst()
    {
        auto store = std::move(*store::StoreContext::openInMemory());
        VocabularyModel model(store.get());
        model.setNewTerm(u"old"_s);
        model.addTerms();
        // Moves the first term a minute into the past, so that the order does not hang on two
        // creation times taken almost at the same moment.
        store->vocabularyTerms()->first()->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-60));
        model.setNewTerm(u"new"_s);
        model.addTerms();
        QCOMPARE(termTexts(model), (QStringList{"new", "old"}));

        model.deleteTerm(model.terms().first());
        QCOMPARE(termTexts(model), (QStringList{"old"}));
    }

    void rulesAreAddedAsTyped()
    {
        auto store = std::move(*store::StoreContext::openInMemory());
        VocabularyModel model(store.get());
        model.setNewReplace(u"x"_s);
        QVERIFY(!model.canAddRule()); // the replacement alone does not enable adding
        model.addRule();
        QCOMPARE(store->replacementRules()->size(), 0);

        model.setNewFind(u" "_s);
        model.setNewReplace({});
        QVERIFY(model.canAddRule());
        model.addRule();
        // The find field has to be filled again because the successful addRule() before it emptied
        // it.
        model.setNewFind(u" "_s);
        model.addRule(); // the same find text again is another rule
        QCOMPARE(model.newFind(), QString());
        const auto rules = model.rules();
        QCOMPARE(rules.size(), 2);
        // Both rules have the same content, so it does not matter which of them comes first.
        QCOMPARE(rules.first()->find(), u" "_s);
        QCOMPARE(rules.first()->replace(), QString());
        QVERIFY(rules.first()->enabled());
        QVERIFY(!rules.first()->caseSensitive());
    }

    // The switch and the checkbox reach the file without the page saving: they are there after a reopen.
    void ruleSwitchesAreSaved()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"QELO.store"_s);
        {
            // The inner block destroys the model and then the store before the file is opened a
            // second time, so the values checked below come from the disk and not from the objects
            // changed here.
            auto store = std::move(*store::StoreContext::open(path));
            VocabularyModel model(store.get());
            model.setNewFind(u"嗯"_s);
            model.addRule();
            store::ReplacementRule *rule = model.rules().first();
            QSignalSpy saved(store.get(), &store::StoreContext::changed);
            model.setRuleEnabled(rule, false);
            model.setRuleCaseSensitive(rule, true);
            // wait() counts only a signal that arrives while it runs, by default within five
            // seconds. The save must therefore come from the event loop after both switches were
            // set, not from inside the setters.
            QVERIFY(saved.wait());
        }
        auto reopened = std::move(*store::StoreContext::open(path));
        const store::ReplacementRule *rule = reopened->replacementRules()->first();
        QVERIFY(!rule->enabled());
        QVERIFY(rule->caseSensitive());
    }

    // A full disk fails the saves: what the user added or deleted is shown as done all the same, adding the
    // same term again does not make a second one, and all of it is written once the disk has room again.
    void changesShowWhileTheDiskIsFull()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"QELO.store"_s);
        {
            auto store = std::move(*store::StoreContext::open(path));
            VocabularyModel model(store.get());
            model.setNewTerm(u"kept"_s);
            model.addTerms();
            model.setNewFind(u"gone"_s);
            model.addRule();
            // The spies start after "kept" and "gone" were added, so they count only what happens
            // from here on.
            QSignalSpy terms(&model, &VocabularyModel::termsChanged);
            QSignalSpy rules(&model, &VocabularyModel::rulesChanged);
            {
                // The failure is limited to this block. The save() after it is expected to succeed
                // and to write everything that piled up.
                const FailingDisk full(ENOSPC);
                model.setNewTerm(u"Kubernetes"_s);
                model.addTerms();
                QCOMPARE(terms.size(), 1);
                QCOMPARE(sortedTermTexts(model), (QStringList{u"Kubernetes"_s, u"kept"_s}));
                model.setNewTerm(u"Kubernetes"_s);
                model.addTerms();
                QCOMPARE(sortedTermTexts(model), (QStringList{u"Kubernetes"_s, u"kept"_s}));

                model.setNewFind(u"teh"_s);
                model.setNewReplace(u"the"_s);
                model.addRule();
                model.deleteRule(ruleFinding(model, u"gone"_s));
                // Two signals, one for the added rule and one for the deleted one, though neither
                // change could be written.
                QCOMPARE(rules.size(), 2);
                QCOMPARE(ruleFinds(model), QStringList{u"teh"_s});
                // Shows that the changes are still waiting to be saved, so the lists above did not
                // come from a save that went through.
                QVERIFY(store->hasChanges());
            }
            QVERIFY(store->save());
        }
        auto reopened = std::move(*store::StoreContext::open(path));
        VocabularyModel model(reopened.get());
        QCOMPARE(sortedTermTexts(model), (QStringList{u"Kubernetes"_s, u"kept"_s}));
        QCOMPARE(ruleFinds(model), QStringList{u"teh"_s});
    }
};

// No widgets are used, so a QCoreApplication is enough; its event loop is what the signal spy's
// wait() runs.
QTEST_GUILESS_MAIN(tst_VocabularyModel)
#include "tst_VocabularyModel.moc"
