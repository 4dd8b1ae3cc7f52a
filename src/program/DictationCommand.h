#pragma once

#include "dictation/DictationController.h"
#include "front/DictationCommand.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace qelo::program {

// The program's side of the command line's dictation actions (front/DictationCommand.h carries the commands
// out): the action it was started with, and the actions that reach it over the single-instance socket.
using front::backgroundDictationOption;

// The message `option ACTION` in `arguments` asks the running program for ("dictation start"): none without the
// option, an error text for a wrong action.
std::expected<std::optional<QString>, QString> dictationMessage(const QStringList &arguments, const char *option);

// The dictation command a message asks for, if it asks for one.
std::optional<dictation::DictationController::Command> dictationCommand(const QString &message);

} // namespace qelo::program
