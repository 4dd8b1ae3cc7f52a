/*
 * Works out where the data folder, the local socket, its lock files and the two executables are,
 * from environment variables, the disk and plain path strings. The command and the running program
 * meet only when both arrive at the same names, so a changed rule has to reach both. The data
 * folder's path is hashed into the socket's name, and both lock names are cut from that socket
 * path.
 */
#include "front/Locations.h"

#include "front/Sha1.h"

#include <cstdlib>
#include <vector>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace qelo::front {

namespace {

// An unset variable and an empty one both come back as an empty string, so callers have one case
// to test.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isFolder(const std::string &path)
{
    struct stat status{};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isExecutableFile(const std::string &path)
{
    struct stat status{};
    // A folder can pass the X_OK test too, so the regular-file test has to stand beside it.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string_view folderOf(std::string_view path)
{
    // "/usr/bin/qelo" gives "/usr/bin", "/qelo" gives "/", and a bare "qelo" gives ".".
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

std::string absoluteCleanPath(std::string_view path)
{
    std::string full;
    if (path.empty() || path.front() != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof(here)))
            full = here;
        full += '/';
    }
    full += path;

    // The views point into `full`, which must not change from here on. "/a/./b//../c" collects a
    // and b, drops b at "..", and ends as "/a/c"; a ".." at the root is ignored.
    std::vector<std::string_view> names;
    const std::string_view whole(full);
    for (size_t start = 0; start < whole.size();) {
        size_t end = whole.find('/', start);
        if (end == std::string_view::npos)
            end = whole.size();
        const std::string_view name = whole.substr(start, end - start);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::string clean;
    for (const std::string_view name : names) {
        clean += '/';
        clean += name;
    }
    return clean.empty() ? std::string("/") : clean;
}

std::string dataFolder()
{
    // A relative data home is no data home (the base directory rules say so, and Qt follows them).
    std::string dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.starts_with('/')) {
        const std::string home = environment("HOME");
        dataHome = (home.empty() ? std::string("/") : home) + "/.local/share";
    }
    return absoluteCleanPath(dataHome + "/QELO");
}

std::string socketPathFor(std::string_view dataFolder)
{
    std::string folder = environment("XDG_RUNTIME_DIR");
    if (!isFolder(folder)) {
        folder = environment("TMPDIR");
        if (!isFolder(folder))
            folder = "/tmp";
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    // Six digest bytes make the twelve digits. A short key matters because deliver() refuses a
    // socket path that does not fit into sun_path. The hash sees bytes, so another spelling of the
    // same folder would name another socket.
    for (const std::uint8_t byte : sha1(dataFolder)) {
        key += hex[byte >> 4];
        key += hex[byte & 0xF];
        if (key.size() == 12)
            break;
    }
    folder = withoutTrailingSlashes(std::move(folder));
    // A root folder is still "/" at this point; dropping it keeps the path from starting with two
    // slashes.
    return (folder == "/" ? std::string() : folder) + "/QELO-" + key + ".socket";
}

namespace {

std::string withoutSocketSuffix(std::string_view socketPath)
{
    constexpr std::string_view suffix = ".socket";
    if (socketPath.ends_with(suffix))
        socketPath.remove_suffix(suffix.size());
    return std::string(socketPath);
}

} // namespace

std::string lockPathFor(std::string_view socketPath)
{
    return withoutSocketSuffix(socketPath) + ".lock";
}

std::string startingLockPathFor(std::string_view socketPath)
{
    return withoutSocketSuffix(socketPath) + ".starting";
}

namespace {

constexpr std::string_view programFolder = "/libexec/qelo";

} // namespace

std::string programBeside(std::string_view command)
{
    // From "/usr/bin/qelo", two steps up give "/usr", hence "/usr/libexec/qelo/qelo". Whether that
    // file exists is not checked here.
    return std::string(folderOf(folderOf(command))) + std::string(programFolder) + "/qelo";
}

std::string commandBeside(std::string_view program)
{
    const std::string_view folder = folderOf(program);
    if (folder.ends_with(programFolder)) {
        const std::string command = std::string(folder.substr(0, folder.size() - programFolder.size())) + "/bin/qelo";
        if (isExecutableFile(command))
            return command;
    }
    return std::string(program);
}

std::string ownExecutable()
{
    char path[PATH_MAX];
    // readlink() writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string("/proc/self/exe");
}

} // namespace qelo::front
