/*
 * Holds a term and its creation time as a stored record whose setters announce changes by signal.
 * The constructor without a term is private and open to StoreContext as a friend; other code has
 * to supply a term.
 */
#pragma once

#include "store/Record.h"

#include <QDateTime>

namespace qelo::store {

// A word or phrase the user wants recognised.
class VocabularyTerm : public Record
{
    Q_OBJECT
    Q_PROPERTY(QString term READ term WRITE setTerm NOTIFY termChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)

public:
    static constexpr Entity staticEntity = Entity::vocabularyTerm;

    explicit VocabularyTerm(const QString &term);

    QString term() const { return m_term; }
    QDateTime createdAt() const { return m_createdAt; }
    void setTerm(const QString &value);
    void setCreatedAt(const QDateTime &value);

signals:
    void termChanged();
    void createdAtChanged();

private:
    friend class StoreContext;
    VocabularyTerm();

    QVariantList columnValues() const override;
    void loadColumns(const QSqlQuery &query, int firstColumn) override;

    QString m_term;
    // Starts as the time of construction, in UTC; loadColumns overwrites it for a stored row.
    QDateTime m_createdAt = QDateTime::currentDateTimeUtc();
};

} // namespace qelo::store
