#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qelo::front {

// The command line's dictation actions, `qelo --dictation toggle|start|stop`, which a desktop's shortcut settings
// can bind. The small `qelo` command carries them out itself, with plain system calls and no window system: it
// hands the message to the running program over the program's local socket, so it works alike from a desktop's
// shortcut daemon, a text console or an ssh session. A command that finds no program running starts the program
// in the background (`--background-dictation ACTION`), which carries the action out itself once it runs,
// without showing its main window.
//
// The socket speaks single lines of text; the program answers "ok" once it has taken one.
inline constexpr char dictationOption[] = "--dictation";
inline constexpr char backgroundDictationOption[] = "--background-dictation";
inline constexpr char dictationUsage[] = "usage: qelo --dictation toggle|start|stop";

// The message that asks the program for `action` ("dictation start"); none for an action it does not know.
std::optional<std::string> dictationMessageFor(std::string_view action);

// What the program answers once it has taken a message.
inline constexpr std::string_view deliveredAnswer = "ok\n";

enum class Delivery {
    delivered,    // the running program took the message
    notListening, // nobody listens at the socket (yet, or any more), or the listener closed without an answer
    noAnswer,     // the listener took the connection but did not answer in time (stopped or stuck)
};

// Hands `message` to the program listening at `socketPath` and waits for its answer, at most `timeout` for
// each step.
Delivery deliver(const std::string &socketPath, std::string_view message, std::chrono::milliseconds timeout);

// Whether a live process holds the lock beside `socketPath`: a program that runs, starts or ends.
bool lockIsHeld(const std::string &socketPath);

// How long a command waits for a program that holds the lock but does not listen yet (one that is starting)
// before it gives up.
inline constexpr std::chrono::milliseconds startingProgramWait{15000};

// Carries the command out: hands `message` to the program at `socketPath`, or starts `program` in the
// background with the message's action when none runs. Answers the exit status; says what went wrong on the
// error stream.
int sendDictationCommand(std::string_view message, const std::string &socketPath, const std::string &program);

// The whole command for a command line that asks for one (`--dictation ACTION`): its exit status, 2 with the
// usage for a wrong action; none for any other command line.
std::optional<int> runDictationCommand(int argc, const char *const *argv, const std::string &program);

} // namespace qelo::front
