#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qelo::hub {

// The model hub's standard cache layout under one root folder:
//   models--owner--name/blobs/<checksum>            verified file contents
//   models--owner--name/blobs/<checksum>.incomplete a download in progress, never used
//   models--owner--name/refs/<revision>             the commit a revision name stands for
//   models--owner--name/snapshots/<commit>/<path>   a link to the blob, made only once the blob is verified
class HubCache
{
public:
    explicit HubCache(QString root);

    // The one cache every model kind shares: the folder "huggingface" inside the program's models folder.
    static QString rootIn(const QString &modelsDirectory);

    // Moves repositories that an older layout kept straight in `legacyRoot` into this cache, so that models a
    // user downloaded before keep being found. A repository already present here is left where it is.
    void adoptRepositories(const QString &legacyRoot, const QStringList &repositories) const;

    const QString &root() const { return m_root; }

    // "models--" + the repository id with every "/" replaced by "--".
    static QString repositoryFolderName(const QString &repository);

    QString repositoryFolder(const QString &repository) const;
    QString blobsFolder(const QString &repository) const;
    QString snapshotFolder(const QString &repository, const QString &commit) const;
    QString refFile(const QString &repository, const QString &revision) const;

    // The commit a revision name was last resolved to, when a download recorded one.
    std::optional<QString> commitFor(const QString &repository, const QString &revision) const;

    // The local file of `path` at `revision` when it was downloaded completely and verified.
    std::optional<QString> completeFile(const QString &repository, const QString &revision, const QString &path) const;

    // Removes a downloaded file: its snapshot link and the blob behind it. Failures are ignored.
    void removeFile(const QString &repository, const QString &revision, const QString &path) const;

private:
    QString m_root;
};

// A path that stays inside the folder it is joined to: relative, no "." or ".." or empty components, no
// backslashes or control characters.
bool isSafeRelativePath(const QString &path);

// A repository id as one file or folder name: "owner/name" → "owner--name".
QString flatRepositoryName(const QString &repository);

// A repository id "owner/name" whose two parts are plain names.
bool isValidRepositoryId(const QString &repository);

// A revision name or commit usable as one folder name.
bool isSafeRevision(const QString &revision);

} // namespace qelo::hub
