/*
 * A store record of four columns, each a Qt property with a change signal of its own. Other code
 * makes one through the public constructor, while StoreContext, as a friend, can also reach the
 * private default constructor and the two column methods that turn the fields into a row and back.
 */
#pragma once

#include "store/Record.h"

#include <QDateTime>

namespace qelo::store {

// A named instruction from which the summarizer writes a summary; built-in ones are inserted by the program.
class SummaryTemplate : public Record
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(bool isBuiltIn READ isBuiltIn WRITE setIsBuiltIn NOTIFY isBuiltInChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)

public:
    static constexpr Entity staticEntity = Entity::summaryTemplate;

    SummaryTemplate(const QString &name, const QString &prompt, bool isBuiltIn);

    QString name() const { return m_name; }
    QString prompt() const { return m_prompt; }
    bool isBuiltIn() const { return m_isBuiltIn; }
    QDateTime createdAt() const { return m_createdAt; }
    void setName(const QString &value);
    void setPrompt(const QString &value);
    void setIsBuiltIn(bool value);
    void setCreatedAt(const QDateTime &value);

signals:
    void nameChanged();
    void promptChanged();
    void isBuiltInChanged();
    void createdAtChanged();

private:
    friend class StoreContext;
    SummaryTemplate();

    QVariantList columnValues() const override;
    // firstColumn is where this record's four columns begin in the query's row; other columns may
    // stand before them.
    void loadColumns(const QSqlQuery &query, int firstColumn) override;

    QString m_name;
    QString m_prompt;
    bool m_isBuiltIn = false;
    // In UTC, taken when the object is made; loadColumns() replaces it with the stored time.
    QDateTime m_createdAt = QDateTime::currentDateTimeUtc();
};

} // namespace qelo::store
