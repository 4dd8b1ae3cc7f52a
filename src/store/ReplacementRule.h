/*
 * Declares a persistent rule whose fields are observable properties. A new rule comes from the
 * public constructor and joins a store by insert(), while StoreContext::fetch() makes a stored one
 * with the private constructor and fills it through loadColumns().
 */
#pragma once

#include "store/Record.h"

#include <QDateTime>

namespace qelo::store {

// A find-and-replace rule applied to finished text; only enabled rules are applied.
class ReplacementRule : public Record
{
    Q_OBJECT
    Q_PROPERTY(QString find READ find WRITE setFind NOTIFY findChanged)
    Q_PROPERTY(QString replace READ replace WRITE setReplace NOTIFY replaceChanged)
    Q_PROPERTY(bool caseSensitive READ caseSensitive WRITE setCaseSensitive NOTIFY caseSensitiveChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)

public:
    // Lets templates such as fetch() find the table from the type alone; the constructor gives
    // Record the same value.
    static constexpr Entity staticEntity = Entity::replacementRule;

    ReplacementRule(const QString &find, const QString &replace);

    QString find() const { return m_find; }
    QString replace() const { return m_replace; }
    bool caseSensitive() const { return m_caseSensitive; }
    bool enabled() const { return m_enabled; }
    QDateTime createdAt() const { return m_createdAt; }
    void setFind(const QString &value);
    void setReplace(const QString &value);
    void setCaseSensitive(bool value);
    void setEnabled(bool value);
    void setCreatedAt(const QDateTime &value);

signals:
    void findChanged();
    void replaceChanged();
    void caseSensitiveChanged();
    void enabledChanged();
    void createdAtChanged();

private:
    friend class StoreContext;
    // Private, so that only the context makes a rule without its two texts.
    ReplacementRule();

    QVariantList columnValues() const override;
    void loadColumns(const QSqlQuery &query, int firstColumn) override;

    QString m_find;
    QString m_replace;
    bool m_caseSensitive = false;
    bool m_enabled = true;
    // Stamps a new rule in UTC; loading a stored one overwrites it.
    QDateTime m_createdAt = QDateTime::currentDateTimeUtc();
};

} // namespace qelo::store
