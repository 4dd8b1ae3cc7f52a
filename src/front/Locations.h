#pragma once

#include <string>
#include <string_view>

namespace qelo::front {

// Where the program's pieces are, worked out from the environment and the file system alone (no Qt), so that
// the small `qelo` command and the program itself agree on them.

// The folder that holds the program's files: "QELO" in the user's data home ($XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share), absolute and clean. The program moves an older installation's folder to
// this place, so the name holds before and after.
std::string dataFolder();

// `path` absolute (a relative one taken from the working folder) with ".", ".." and repeated slashes resolved
// by name, without looking at the disk.
std::string absoluteCleanPath(std::string_view path);

// The local socket on which the program that keeps its files in `dataFolder` (absolute) listens: in the user's
// runtime folder when the session has one, else in the temporary folder (the socket only lets its owner in),
// named after the data folder so that each set of files has one program of its own.
std::string socketPathFor(std::string_view dataFolder);
// The lock file the program holds beside its socket for as long as it runs.
std::string lockPathFor(std::string_view socketPath);
// The lock file with which commands that find no program take turns to start it.
std::string startingLockPathFor(std::string_view socketPath);

// The installed layout: the command at <prefix>/bin/qelo, the program at <prefix>/libexec/qelo/qelo.
// The program beside the command at `command`.
std::string programBeside(std::string_view command);
// The command beside the program at `program`, if it is there; else the program itself.
std::string commandBeside(std::string_view program);
// This process's executable, as the kernel knows it.
std::string ownExecutable();

} // namespace qelo::front
