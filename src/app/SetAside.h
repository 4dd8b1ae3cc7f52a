#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>

namespace qelo::app {

// Why a file the program could not use was set aside; the word goes into the file's new name.
enum class AsideReason {
    damaged,     // its content cannot be read (a queue or settings file that is no valid JSON)
    cannotOpen,  // it cannot be opened for reading and writing
    noHeader,    // a recording whose header is missing or not a WAV header
    over4GB,     // a recording larger than a WAV header can describe
};

// The name a set-aside file gets beside the original: the original name, the reason and the time it was set
// aside ("Queue.json.damaged-20261218-061502"), with a number added when that name is taken.
QString asidePath(const QString &path, AsideReason reason);

// Files the program cannot read or mend are never deleted: they are moved out of the way under asidePath() (or,
// for a file the program goes on to rewrite in place, copied there). Answers the new path or why it failed.
std::expected<QString, QString> moveAside(const QString &path, AsideReason reason);
std::expected<QString, QString> copyAside(const QString &path, AsideReason reason);

// Tells the user once, in a window, what became of a file of theirs or the program's that could not be used as
// it was: set aside (`sentence` says what it was and where it is now), or read only in part. Callable from any
// thread and before the windows exist; the program shows what was told as soon as it can.
void tellOnce(const QString &sentence);
// The sentences told since the last call, oldest first (main thread: the program that shows them).
QStringList takeToldNotices();

// Says, on the main thread, that takeToldNotices() has something new. One instance for the process.
class ToldNotices : public QObject
{
    Q_OBJECT

public:
    static ToldNotices &shared();

signals:
    void told();

private:
    ToldNotices() = default;
};

} // namespace qelo::app
