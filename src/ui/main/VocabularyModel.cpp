/*
 * Reads the terms and rules from the store on every call and keeps for itself just the text of the
 * three input fields. An action inserts or removes records and saves; the store's change signal
 * then comes back as termsChanged or rulesChanged, and the lists are to be read again. The store
 * is held weakly: once it is gone the lists are empty, and adding or deleting touches no record.
 */
#include "ui/main/VocabularyModel.h"

#include "store/ReplacementRule.h"
#include "store/StoreContext.h"
#include "store/VocabularyTerm.h"
#include "ui/main/VocabularyInput.h"

#include <algorithm>

namespace qelo::ui {

namespace {

template <typename R>
QList<R *> newestFirst(std::expected<QList<R *>, store::StoreError> records)
{
    // A failed read gives an empty list, so callers cannot tell it from a store without records.
    if (!records)
        return {};
    QList<R *> list = std::move(*records);
    // Stable, so that records created at the same moment keep the order the store returned them
    // in.
    std::ranges::stable_sort(list, [](const R *a, const R *b) { return a->createdAt() > b->createdAt(); });
    return list;
}

} // namespace

VocabularyModel::VocabularyModel(store::StoreContext *context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    connect(context, &store::StoreContext::changed, this, [this](const QList<store::Entity> &entities) {
        if (entities.contains(store::Entity::vocabularyTerm))
            emit termsChanged();
        if (entities.contains(store::Entity::replacementRule))
            emit rulesChanged();
    });
}

QList<store::VocabularyTerm *> VocabularyModel::terms() const
{
    return m_context ? newestFirst(m_context->vocabularyTerms()) : QList<store::VocabularyTerm *>();
}

QList<store::ReplacementRule *> VocabularyModel::rules() const
{
    return m_context ? newestFirst(m_context->replacementRules()) : QList<store::ReplacementRule *>();
}

void VocabularyModel::setNewTerm(const QString &text)
{
    // An equal text emits nothing, so writing back what the model already holds starts no further
    // refresh.
    if (text != m_newTerm) {
        m_newTerm = text;
        emit newTermChanged();
    }
}

void VocabularyModel::setNewFind(const QString &text)
{
    if (text != m_newFind) {
        m_newFind = text;
        emit newFindChanged();
    }
}

void VocabularyModel::setNewReplace(const QString &text)
{
    if (text != m_newReplace) {
        m_newReplace = text;
        emit newReplaceChanged();
    }
}

bool VocabularyModel::canAddTerms() const
{
    return ui::canAddTerms(m_newTerm);
}

bool VocabularyModel::canAddRule() const
{
    return ui::canAddRule(m_newFind);
}

void VocabularyModel::addTerms()
{
    if (m_context) {
        // The stored terms are read before the first insert. With "Qt" stored, the input "Qt,
        // CMake, CMake" inserts CMake once, and one save covers all the pieces.
        QStringList stored;
        for (const store::VocabularyTerm *term : terms())
            stored << term->term();
        const QStringList added = newTerms(m_newTerm, stored);
        for (const QString &piece : added)
            m_context->insert(new store::VocabularyTerm(piece));
        if (!added.isEmpty())
            save(store::Entity::vocabularyTerm);
    }
    setNewTerm({});
}

void VocabularyModel::addRule()
{
    // Checked here as well as for the button, because a field's submit signal calls this whatever
    // the button's state.
    if (!canAddRule() || !m_context)
        return;
    m_context->insert(new store::ReplacementRule(m_newFind, m_newReplace));
    save(store::Entity::replacementRule);
    setNewFind({});
    setNewReplace({});
}

void VocabularyModel::deleteTerm(store::VocabularyTerm *term)
{
    remove(term);
}

void VocabularyModel::deleteRule(store::ReplacementRule *rule)
{
    remove(rule);
}

void VocabularyModel::setRuleEnabled(store::ReplacementRule *rule, bool enabled)
{
    if (rule)
        rule->setEnabled(enabled);
}

void VocabularyModel::setRuleCaseSensitive(store::ReplacementRule *rule, bool caseSensitive)
{
    if (rule)
        rule->setCaseSensitive(caseSensitive);
}

void VocabularyModel::remove(QObject *record)
{
    // A null pointer stays null through the cast, and a record that belongs to another store or to
    // none is left alone.
    auto *stored = qobject_cast<store::Record *>(record);
    if (!m_context || !stored || stored->context() != m_context)
        return;
    // Read before the removal, after which the record need not be usable any more.
    const store::Entity entity = stored->entity();
    m_context->remove(stored);
    save(entity);
}

void VocabularyModel::save(store::Entity entity)
{
    if (m_context->save())
        return; // the store tells the change
    if (entity == store::Entity::vocabularyTerm)
        emit termsChanged();
    else if (entity == store::Entity::replacementRule)
        emit rulesChanged();
}

} // namespace qelo::ui
