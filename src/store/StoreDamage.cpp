// Damage in the store file: found, told once, and the file copied aside as it was.
#include "store/StoreContext.h"
#include "store/StoreSql.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace qelo::store {

using namespace Qt::StringLiterals;
using namespace internal;

void StoreContext::noteFailedRead(const StoreError &error)
{
    if (m_damaged || isInMemory())
        return;
    if (!error.damaged) {
        if (m_checkedAfterFailure)
            return;
        m_checkedAfterFailure = true;
        if (passesQuickCheck())
            return;
    }
    m_damaged = true;
    qWarning("The QELO database is damaged: %s", qPrintable(error.description));
    m_damageCopy = copyAside();
    emit damageFound(m_damageCopy);
}

bool StoreContext::passesQuickCheck()
{
    QSqlQuery query(m_database);
    return query.exec(u"PRAGMA quick_check"_s) && query.next() && query.value(0).toString() == u"ok";
}

// The store file and its log as they are, beside the store, named by the time; the copy's name, empty when
// the copy failed.
QString StoreContext::copyAside() const
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString copy = u"%1.damaged-%2"_s.arg(m_path, stamp);
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = u"%1.damaged-%2-%3"_s.arg(m_path, stamp).arg(n);
    if (!QFile::copy(m_path, copy))
        return {};
    const QString log = m_path + u"-wal"_s;
    if (QFileInfo(log).size() > 0 && !QFile::copy(log, copy + u"-wal"_s)) {
        QFile::remove(copy);
        return {};
    }
    return copy;
}

} // namespace qelo::store
