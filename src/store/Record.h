#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QVariantList>

class QSqlQuery;

namespace qelo::store {

class StoreContext;

enum class Entity { transcript, vocabularyTerm, replacementRule, summaryTemplate };

// The store's identity of a record: its entity and its row. A record receives its row when it is inserted
// into a context, so the identity holds before and after the first save.
struct RecordId
{
    Entity entity = Entity::transcript;
    qint64 row = 0;

    bool isValid() const { return row > 0; }
    friend bool operator==(const RecordId &, const RecordId &) = default;
};

inline size_t qHash(const RecordId &id, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(id.entity), id.row);
}

// A persistent record: a QObject whose persisted fields are properties with change signals. A record is
// made by its constructor, handed to a StoreContext with insert(), and from then on belongs to that context,
// which writes its changes at the next save. Main thread only.
class Record : public QObject
{
    Q_OBJECT

public:
    ~Record() override;

    Entity entity() const { return m_entity; }
    RecordId persistentId() const { return {m_entity, m_row}; }
    // The context the record was inserted into or fetched from; null before insert().
    StoreContext *context() const { return m_context; }

protected:
    explicit Record(Entity entity);

    // Sets a persisted field; answers whether the value really changed (and so whether to notify).
    template <typename T>
    bool update(T &field, const T &value)
    {
        if (field == value)
            return false;
        field = value;
        markChanged();
        return true;
    }

    // Tells the context that the record has changes to write at the next save.
    void markChanged();

private:
    friend class StoreContext;

    // The persisted fields in column order, and their loading from a query positioned on a row.
    virtual QVariantList columnValues() const = 0;
    virtual void loadColumns(const QSqlQuery &query, int firstColumn) = 0;

    Entity m_entity;
    qint64 m_row = 0;
    StoreContext *m_context = nullptr; // the parent; outlives the record
};

} // namespace qelo::store
