#pragma once

#include <cerrno> // the errors to give: ENOSPC, EROFS, EIO…

// A disk that fails under SQLite as a real one does: while a FailingDisk lives, every write SQLite makes to a
// file of this process (a store, its log) fails with the system's error given (ENOSPC for a full disk, EROFS,
// EIO…), so SQLite reports what it reports for such a disk. Reads go on. One at a time.
class FailingDisk
{
public:
    explicit FailingDisk(int systemError);
    ~FailingDisk();
    FailingDisk(const FailingDisk &) = delete;
    FailingDisk &operator=(const FailingDisk &) = delete;
};
