// Damage in the store file: found, told, the file copied aside once as it was, and a store that cannot be read
// moved aside whole.
#include "store/StoreContext.h"
#include "store/StoreSql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qelo::store {

using namespace Qt::StringLiterals;
using namespace internal;

namespace {

enum class QuickCheck { passed, damaged, couldNotRun };

// SQLite's quick check of every page of the file, on a connection of its own, so that it reads the file as it is
// now rather than pages the store's connection holds. A check that cannot run (the file is locked, gone, or the
// disk fails) finds nothing.
QuickCheck quickCheck(const QString &path)
{
    const auto findings = onOwnConnection(path, u"check"_s, [](const QSqlDatabase &database)
                                                                -> std::expected<QStringList, StoreError> {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        if (!query.exec(u"PRAGMA quick_check"_s))
            return failure(query);
        QStringList findings;
        while (query.next())
            findings << query.value(0).toString();
        if (query.lastError().isValid())
            return failure(query);
        return findings;
    });
    if (!findings) {
        qInfo("The quick check of the QELO database could not run: %s", qPrintable(findings.error().description));
        return findings.error().isDamage() ? QuickCheck::damaged : QuickCheck::couldNotRun;
    }
    if (*findings == QStringList{u"ok"_s})
        return QuickCheck::passed;
    qWarning("The quick check of the QELO database found: %s", qPrintable(findings->join(u"; "_s)));
    return QuickCheck::damaged;
}

// Beside a store whose damage was copied aside, the name of the copy, so that damage found again (at a later
// start) is not copied again.
QString copyMarkerOf(const QString &path)
{
    return path + u".damage-copy"_s;
}

// Beside a store the user chose to give up for a new one, at the next start.
QString freshStoreMarkerOf(const QString &path)
{
    return path + u".replace"_s;
}

} // namespace

QString StoreContext::asidePath(const QString &path, const QString &why)
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = u"%1.%2-%3"_s.arg(path, why, stamp);
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + u"-wal"_s); ++n)
        aside = u"%1.%2-%3-%4"_s.arg(path, why, stamp).arg(n);
    return aside;
}

// SQLite names damage where it meets it. Any other failure gets a quick check of the whole file (it reads every
// page, too slow to run at every start of a large store), so that damage elsewhere is found too: once when it
// ran, again after the next failure when it could not.
void StoreContext::noteFailedRead(const StoreError &error)
{
    if (m_damaged || isInMemory())
        return;
    if (!error.isDamage()) {
        if (m_checkedAfterFailure)
            return;
        switch (quickCheck(m_path)) {
        case QuickCheck::passed: m_checkedAfterFailure = true; return;
        case QuickCheck::couldNotRun: return;
        case QuickCheck::damaged: break;
        }
    }
    m_damaged = true;
    qWarning("The QELO database is damaged: %s", qPrintable(error.description));
    m_damageDescription = error.description;
    m_damageCopy = copyAside();
    emit damageFound(m_damageCopy);
}

// The store file and its log as they are, beside the store, named by the time; the copy's name, empty when
// the copy failed. A store copied aside before (at an earlier start) is not copied again.
QString StoreContext::copyAside() const
{
    QFile marker(copyMarkerOf(m_path));
    if (marker.open(QIODevice::ReadOnly)) {
        const QString earlier = QFileInfo(m_path).dir().filePath(QString::fromUtf8(marker.readAll()).trimmed());
        if (QFileInfo(earlier).isFile())
            return earlier;
        marker.close();
    }
    const QString copy = asidePath(m_path, u"damaged"_s);
    if (!QFile::copy(m_path, copy))
        return {};
    const QString log = m_path + u"-wal"_s;
    if (QFileInfo(log).size() > 0 && !QFile::copy(log, copy + u"-wal"_s)) {
        QFile::remove(copy);
        return {};
    }
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(QFileInfo(copy).fileName().toUtf8());
    return copy;
}

std::expected<void, StoreError> StoreContext::moveAside(const QString &path, const QString &aside)
{
    if (!QFile::rename(path, aside))
        return std::unexpected(StoreError{u"“%1” cannot be moved to “%2”."_s.arg(path, aside),
                                          StoreError::Cause::readOnly});
    // The log holds the newest part of the store and goes with it; the shared memory only describes the log.
    for (const QString &suffix : {u"-wal"_s, u"-shm"_s}) {
        if (QFileInfo::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix))
            qWarning("Could not move %s aside", qPrintable(path + suffix));
    }
    // A copy made of the store's damage belongs to the store moved away; the new store starts without one.
    QFile::remove(copyMarkerOf(path));
    return {};
}

std::expected<void, StoreError> StoreContext::askForFreshStore(const QString &path, bool ask)
{
    QFile marker(freshStoreMarkerOf(path));
    if (!ask) {
        marker.remove();
        return {};
    }
    if (!marker.open(QIODevice::WriteOnly))
        return std::unexpected(StoreError{u"“%1” cannot be written: %2"_s.arg(marker.fileName(), marker.errorString()),
                                          StoreError::Cause::readOnly});
    return {};
}

QString StoreContext::replaceIfAsked(const QString &path)
{
    const QString marker = freshStoreMarkerOf(path);
    if (!QFileInfo::exists(marker))
        return {};
    const QString aside = asidePath(path, u"damaged"_s);
    if (QFileInfo::exists(path)) {
        if (const auto moved = moveAside(path, aside); !moved) {
            qWarning("Could not start a new store: %s", qPrintable(moved.error().description));
            return {};
        }
    }
    QFile::remove(marker);
    qInfo("The store was moved to %s for a new one, as asked", qPrintable(aside));
    return aside;
}

} // namespace qelo::store
