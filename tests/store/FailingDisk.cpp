/*
 * Makes SQLite's file writes fail on demand by wrapping the write calls of its default VFS. The
 * first FailingDisk installs the wrappers, which stay for the rest of the process. Each wrapper
 * consults one shared error number: at 0 it passes the call on, otherwise it fails with that
 * number. The constructor sets the number and the destructor clears it, which is why two disks
 * cannot overlap.
 */
#include "FailingDisk.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <type_traits>
#include <unistd.h>

namespace {

// Atomic, since SQLite may be writing on another thread than the one that makes or destroys the
// FailingDisk.
std::atomic<int> failWith = 0;

// SQLite's own calls, taken before they were replaced.
using Write = ssize_t (*)(int, const void *, size_t);
using PositionedWrite = ssize_t (*)(int, const void *, size_t, off_t);
using PositionedWrite64 = ssize_t (*)(int, const void *, size_t, off64_t);
Write write_ = nullptr;
PositionedWrite pwrite_ = nullptr;
PositionedWrite64 pwrite64_ = nullptr;

// Fails the way the system call does, with -1 and the reason in errno, where SQLite looks for it.
ssize_t failed()
{
    errno = failWith;
    return -1;
}

ssize_t failingWrite(int file, const void *data, size_t size)
{
    return failWith ? failed() : write_(file, data, size);
}

ssize_t failingPwrite(int file, const void *data, size_t size, off_t offset)
{
    return failWith ? failed() : pwrite_(file, data, size, offset);
}

ssize_t failingPwrite64(int file, const void *data, size_t size, off64_t offset)
{
    return failWith ? failed() : pwrite64_(file, data, size, offset);
}

// Puts the failing calls in place once, through SQLite's own seam for its system calls; they pass every write on
// until a FailingDisk is made.
void replaceSystemCalls()
{
    // The static's initializer runs once even with several threads. A second run would fetch the
    // wrappers as the originals, and they would then call themselves without end.
    static const bool replaced = [] {
        sqlite3_initialize();
        sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
        const auto replace = [vfs](const char *name, auto original, sqlite3_syscall_ptr failing) {
            *original = reinterpret_cast<std::remove_reference_t<decltype(*original)>>(vfs->xGetSystemCall(vfs, name));
            // The lookup gives null for a call this SQLite build does not have, such as pwrite64
            // on some systems; that one is left alone.
            if (*original)
                vfs->xSetSystemCall(vfs, name, failing);
        };
        replace("write", &write_, reinterpret_cast<sqlite3_syscall_ptr>(&failingWrite));
        replace("pwrite", &pwrite_, reinterpret_cast<sqlite3_syscall_ptr>(&failingPwrite));
        replace("pwrite64", &pwrite64_, reinterpret_cast<sqlite3_syscall_ptr>(&failingPwrite64));
        return true;
    }();
    (void)replaced;
}

} // namespace

FailingDisk::FailingDisk(int systemError)
{
    replaceSystemCalls();
    failWith = systemError;
}

FailingDisk::~FailingDisk()
{
    failWith = 0;
}
