/*
 * Turns a command-line option into a message for the running program, and such a message into a
 * controller command; a missing option gives an empty value, a wrong action an error.
 */
#include "program/DictationCommand.h"

namespace qelo::program {

std::expected<std::optional<QString>, QString> dictationMessage(const QStringList &arguments, const char *option)
{
    const qsizetype at = arguments.indexOf(QLatin1StringView(option));
    if (at < 0)
        return std::nullopt;
    // value() gives an empty string when the option is the last argument, so nothing is read past
    // the end.
    if (const std::optional<std::string> message = front::dictationMessageFor(arguments.value(at + 1).toStdString()))
        return QString::fromStdString(*message);
    return std::unexpected(QString::fromLatin1(front::dictationUsage));
}

std::optional<dictation::DictationController::Command> dictationCommand(const QString &message)
{
    if (message == u"dictation toggle")
        return dictation::DictationController::Command::toggle;
    if (message == u"dictation start")
        return dictation::DictationController::Command::start;
    if (message == u"dictation stop")
        return dictation::DictationController::Command::stop;
    return std::nullopt;
}

} // namespace qelo::program
