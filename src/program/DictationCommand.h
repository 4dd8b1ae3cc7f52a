#pragma once

#include "dictation/DictationController.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <optional>

namespace qelo::program {

// The command line's dictation actions, `qelo --dictation toggle|start|stop`, which a desktop's shortcut
// settings can bind. A command is decided on before anything of the window system is touched: it hands its
// message to the running program over the single-instance socket with plain system calls, so it works alike
// from a desktop's shortcut daemon, a text console or an ssh session. A command that finds no program running
// starts the program in the background (`--background-dictation ACTION`), which carries the action out itself
// once it runs, without showing its main window.
inline constexpr char dictationOption[] = "--dictation";
inline constexpr char backgroundDictationOption[] = "--background-dictation";

// The message `option ACTION` in `arguments` asks the running program for ("dictation start"): none without the
// option, an error text for a wrong action.
std::expected<std::optional<QString>, QString> dictationMessage(const QStringList &arguments, const char *option);

// The dictation command a message asks for, if it asks for one.
std::optional<dictation::DictationController::Command> dictationCommand(const QString &message);

// How long a command waits for a program that holds the single-instance lock but does not listen yet (one that
// is starting) before it gives up.
inline constexpr std::chrono::milliseconds startingProgramWait{15000};

// Carries the command out: hands `message` to the program at `socketPath`, or starts `program` in the background
// with the action when none runs. Answers the exit status; says what went wrong on the error stream.
int sendDictationCommand(const QString &message, const QString &socketPath, const QString &program);

} // namespace qelo::program
