#pragma once

#include <QObject>
#include <QPointer>

namespace qelo::store {
class StoreContext;
class VocabularyTerm;
class ReplacementRule;
enum class Entity;
}

namespace qelo::ui {

// The Vocabulary page's state and actions: the terms and replacement rules of the store, newest first,
// and the three input fields. Adding and deleting save at once; when that save fails (a full disk) the change
// is listed all the same, as the store keeps it and writes it once it can. A rule's switch and case checkbox
// write the record, which the store saves on its next turn. Main thread only.
class VocabularyModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString newTerm READ newTerm WRITE setNewTerm NOTIFY newTermChanged)
    Q_PROPERTY(QString newFind READ newFind WRITE setNewFind NOTIFY newFindChanged)
    Q_PROPERTY(QString newReplace READ newReplace WRITE setNewReplace NOTIFY newReplaceChanged)

public:
    explicit VocabularyModel(store::StoreContext *context, QObject *parent = nullptr);

    QList<store::VocabularyTerm *> terms() const;
    QList<store::ReplacementRule *> rules() const;

    QString newTerm() const { return m_newTerm; }
    QString newFind() const { return m_newFind; }
    QString newReplace() const { return m_newReplace; }
    void setNewTerm(const QString &text);
    void setNewFind(const QString &text);
    void setNewReplace(const QString &text);

    bool canAddTerms() const;
    bool canAddRule() const;

    // The term field's pieces that are new become terms; the field is emptied in every case.
    void addTerms();
    // A rule from the two fields when the find text is not empty; both fields are emptied then.
    void addRule();
    void deleteTerm(store::VocabularyTerm *term);
    void deleteRule(store::ReplacementRule *rule);
    void setRuleEnabled(store::ReplacementRule *rule, bool enabled);
    void setRuleCaseSensitive(store::ReplacementRule *rule, bool caseSensitive);

signals:
    void termsChanged();
    void rulesChanged();
    void newTermChanged();
    void newFindChanged();
    void newReplaceChanged();

private:
    void remove(QObject *record);
    // Saves the change just made to records of `entity`; a save that fails tells no change of its own, so the
    // lists are told here.
    void save(store::Entity entity);

    QPointer<store::StoreContext> m_context;
    QString m_newTerm;
    QString m_newFind;
    QString m_newReplace;
};

} // namespace qelo::ui
