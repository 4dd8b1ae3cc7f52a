/*
 * Finds and removes downloaded model files in a folder tree with refs, snapshots and blobs for
 * each repository. A lookup goes from a revision to its ref file, from the commit written there to
 * a snapshot folder, and from there to the file, which may be a link to a blob. The object holds
 * just the root path and reads the disk afresh on each lookup. Names are checked before they
 * become parts of a path.
 */
#include "hub/HubCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qelo::hub {

HubCache::HubCache(QString root)
    : m_root(std::move(root))
{
}

QString HubCache::repositoryFolderName(const QString &repository)
{
    return QStringLiteral("models--") + flatRepositoryName(repository);
}

QString HubCache::rootIn(const QString &modelsDirectory)
{
    return modelsDirectory + QStringLiteral("/huggingface");
}

// Can be called again at no cost: a repository already moved has no folder at the old root, and
// one that exists at the new root is left alone, not merged. A rename that fails is not reported;
// a later call tries it again.
void HubCache::adoptRepositories(const QString &legacyRoot, const QStringList &repositories) const
{
    const HubCache legacy(legacyRoot);
    for (const QString &repository : repositories) {
        const QString from = legacy.repositoryFolder(repository);
        const QString to = repositoryFolder(repository);
        if (!QFileInfo(from).isDir() || QFileInfo::exists(to))
            continue;
        // The rename does not create missing parent folders, so the root must exist first.
        QDir().mkpath(m_root);
        // Same file system: a rename moves the folder whole, or leaves it where it was.
        QDir().rename(from, to);
    }
}

// This and the path builders below join their parts unchecked. Lookups go through commitFor()
// first, which checks the repository and the revision.
QString HubCache::repositoryFolder(const QString &repository) const
{
    return m_root + u'/' + repositoryFolderName(repository);
}

QString HubCache::blobsFolder(const QString &repository) const
{
    return repositoryFolder(repository) + QStringLiteral("/blobs");
}

QString HubCache::snapshotFolder(const QString &repository, const QString &commit) const
{
    return repositoryFolder(repository) + QStringLiteral("/snapshots/") + commit;
}

QString HubCache::refFile(const QString &repository, const QString &revision) const
{
    return repositoryFolder(repository) + QStringLiteral("/refs/") + revision;
}

std::optional<QString> HubCache::commitFor(const QString &repository, const QString &revision) const
{
    if (!isValidRepositoryId(repository) || !isSafeRevision(revision))
        return std::nullopt;
    QFile file(refFile(repository, revision));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The commit becomes a folder name, so the file's content has to pass the same check as a
    // revision from a caller. Trimming drops a line end after it; an empty ref file fails the
    // check.
    const QString commit = QString::fromUtf8(file.read(256)).trimmed();
    if (!isSafeRevision(commit))
        return std::nullopt;
    return commit;
}

std::optional<QString> HubCache::completeFile(const QString &repository, const QString &revision,
                                              const QString &path) const
{
    if (!isSafeRelativePath(path))
        return std::nullopt;
    const auto commit = commitFor(repository, revision);
    if (!commit)
        return std::nullopt;
    const QString file = snapshotFolder(repository, *commit) + u'/' + path;
    // A snapshot entry is only ever made for a verified blob; a dangling link means the blob went away.
    const QFileInfo info(file);
    // Both tests follow links, so a dangling one counts as a missing file and a link to a folder
    // is refused.
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return file;
}

void HubCache::removeFile(const QString &repository, const QString &revision, const QString &path) const
{
    if (!isSafeRelativePath(path))
        return;
    const auto commit = commitFor(repository, revision);
    if (!commit)
        return;
    const QString link = snapshotFolder(repository, *commit) + u'/' + path;
    const QFileInfo info(link);
    // The target must be read before the link is removed. An entry that is a plain file has no
    // blob, and only the entry itself goes.
    const QString blob = info.isSymLink() ? info.symLinkTarget() : QString();
    QFile::remove(link);
    // Only a file directly inside this repository's blobs folder is deleted; a link that leads
    // elsewhere loses just the link.
    if (!blob.isEmpty() && QFileInfo(blob).absolutePath() == QFileInfo(blobsFolder(repository)).absoluteFilePath())
        QFile::remove(blob);
}

bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\'))
        return false;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        // An empty part comes from a doubled or trailing slash, as in "a//b" or "a/". Names that
        // merely contain dots, such as "a..b", pass.
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

QString flatRepositoryName(const QString &repository)
{
    // replace() changes the string it is called on, hence the copy. "owner/model" becomes
    // "owner--model", a single folder name.
    return QString(repository).replace(u'/', QStringLiteral("--"));
}

bool isValidRepositoryId(const QString &repository)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*/[A-Za-z0-9][A-Za-z0-9._-]*$"));
    // The pattern wants exactly one slash but lets dots repeat, so "a/b..c" matches it and is
    // turned down by the second test.
    return pattern.match(repository).hasMatch() && !repository.contains(QStringLiteral(".."));
}

bool isSafeRevision(const QString &revision)
{
    // No slash is allowed, so a revision is one file name directly under refs: "v1.0" passes,
    // "pr/1" does not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return pattern.match(revision).hasMatch() && !revision.contains(QStringLiteral(".."));
}

} // namespace qelo::hub
