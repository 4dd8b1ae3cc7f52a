/*
 * Renames or copies unusable files to a free name beside the original, and collects sentences
 * about them for the user. tellOnce queues a sentence from whichever thread it is called on and
 * then signals through ToldNotices; the receiver fetches the text with takeToldNotices, since the
 * signal itself carries none.
 */
#include "app/SetAside.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace qelo::app {

namespace {

QString reasonWord(AsideReason reason)
{
    switch (reason) {
    case AsideReason::damaged: return u"damaged"_s;
    case AsideReason::cannotOpen: return u"cannot-open"_s;
    case AsideReason::noHeader: return u"no-header"_s;
    case AsideReason::over4GB: return u"over-4GB"_s;
    }
    return u"damaged"_s;
}

// Guards the list below, which is filled and emptied from different threads.
QMutex noticesLock;
QStringList notices;

} // namespace

QString asidePath(const QString &path, AsideReason reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    const QString base = u"%1.%2-%3"_s.arg(path, reasonWord(reason), stamp);
    QString aside = base;
    // The stamp counts whole seconds, so a second file in the same second gets "-2", a third "-3".
    // exists() follows links and is false for a dangling one, hence the separate link test.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = u"%1-%2"_s.arg(base).arg(n);
    return aside;
}

namespace {

std::expected<QString, QString> setAside(const QString &path, AsideReason reason, bool copy)
{
    const QString aside = asidePath(path, reason);
    QFile file(path);
    // Neither call overwrites: if the name was taken since asidePath looked, this fails and the
    // error text is returned.
    if (!(copy ? file.copy(aside) : file.rename(aside)))
        return std::unexpected(file.errorString());
    return aside;
}

} // namespace

std::expected<QString, QString> moveAside(const QString &path, AsideReason reason)
{
    return setAside(path, reason, false);
}

std::expected<QString, QString> copyAside(const QString &path, AsideReason reason)
{
    return setAside(path, reason, true);
}

void tellOnce(const QString &sentence)
{
    {
        const QMutexLocker lock(&noticesLock);
        notices.append(sentence);
    }
    qWarning("%s", qUtf8Printable(sentence));
    // Queued, so the signal is emitted in the object's own thread, not the caller's. Without an
    // application object the sentence just waits in the list.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(&ToldNotices::shared(), &ToldNotices::told, Qt::QueuedConnection);
}

ToldNotices &ToldNotices::shared()
{
    // Made wherever it is first asked for (a worker, perhaps), it lives on the main thread.
    static ToldNotices *const instance = [] {
        auto *made = new ToldNotices;
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *instance;
}

QStringList takeToldNotices()
{
    const QMutexLocker lock(&noticesLock);
    // Taken and emptied under one lock, so no sentence is lost or given twice. After several
    // signals, a later call may find the list empty.
    return std::exchange(notices, {});
}

} // namespace qelo::app
