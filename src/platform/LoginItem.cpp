/*
 * Builds the command line that starts the program again and keeps it in an XDG autostart entry.
 * The words from ownLaunchCommand() are quoted one by one by execArgument(), joined by execLine()
 * and wrapped by entryText() into the file that setEnabled() writes. isEnabled() reads that file
 * afresh on each call, so a change made by the desktop's own settings is seen.
 */
#include "platform/LoginItem.h"

#include "front/Locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace qelo::platform {

QStringList launchCommand(const QString &prefix, const QString &executable)
{
    // Splitting at line breaks lets a word hold spaces. An unset prefix yields no words, which
    // leaves the executable alone.
    QStringList command = prefix.split(u'\n', Qt::SkipEmptyParts);
    command << executable;
    return command;
}

QStringList ownLaunchCommand()
{
    // Before the application object exists its file path is read where the kernel keeps it. Menus and login
    // entries start the `qelo` command beside the program, as a user does.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QFile::symLinkTarget(u"/proc/self/exe"_s);
    const std::string command = front::commandBeside(QFile::encodeName(program).toStdString());
    return launchCommand(qEnvironmentVariable("QELO_LAUNCH_PREFIX"), QFile::decodeName(command.c_str()));
}

std::optional<QString> execLine(const QStringList &command)
{
    QStringList arguments;
    for (const QString &argument : command) {
        // One argument that cannot be written rejects the whole line, as a command with a word
        // missing would start something else.
        const std::optional<QString> quoted = XdgAutostart::execArgument(argument);
        if (!quoted)
            return std::nullopt;
        arguments << *quoted;
    }
    return arguments.join(u' ');
}

XdgAutostart::XdgAutostart(QString folder, QStringList command)
    : m_folder(std::move(folder))
    , m_command(std::move(command))
{
}

XdgAutostart XdgAutostart::standard()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return XdgAutostart(config + u"/autostart"_s, ownLaunchCommand());
}

QString XdgAutostart::entryPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(entryFileName));
}

std::optional<QString> XdgAutostart::execArgument(const QString &argument)
{
    for (const QChar c : argument) {
        // A line break, for one, would end the Exec line and begin a new key in the entry.
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    static const QString reserved = u" \t\"'\\><~|&;$*?#()`"_s;
    // An empty argument needs quotes, or it would vanish between two spaces.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    // Two layers of escaping follow: a$b first becomes "a\$b" with its quotes, then "a\\$b" in the
    // file. A single backslash ends up as four. 50% becomes 50%% and gets no quotes, since % is
    // not among the reserved characters.
    QString quoted;
    for (const QChar c : argument) {
        // Inside quotes a backslash escapes ", `, $ and itself; a field code's % is doubled everywhere.
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += u'%';
    }
    if (needsQuotes)
        quoted = u'"' + quoted + u'"';
    // The value is a string of the entry file, whose own escaping doubles every backslash.
    quoted.replace(u"\\"_s, u"\\\\"_s);
    return quoted;
}

std::optional<QString> XdgAutostart::entryText(const QStringList &command)
{
    const std::optional<QString> exec = execLine(command);
    if (!exec)
        return std::nullopt;
    return u"[Desktop Entry]\nType=Application\nName=QELO\nExec="_s + *exec
           + u"\nIcon=qelo\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"_s;
}

bool XdgAutostart::entryEnables(const QString &text)
{
    bool inMainGroup = false;
    // Text with neither key counts as enabled. Either key can switch it off, and no later line
    // switches it on again.
    bool enabled = true;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            // Keys of other groups, such as a desktop action's, must not decide.
            inMainGroup = line == u"[Desktop Entry]"_s;
            continue;
        }
        if (!inMainGroup)
            continue;
        // The line is cut at its first equals sign, so a value may hold more of them.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == u"Hidden"_s && value == u"true"_s)
            enabled = false;
        if (key == u"X-GNOME-Autostart-enabled"_s && value == u"false"_s)
            enabled = false;
    }
    return enabled;
}

bool XdgAutostart::isEnabled() const
{
    // A missing or unreadable entry counts as off.
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return entryEnables(QString::fromUtf8(file.readAll()));
}

bool XdgAutostart::setEnabled(bool enabled)
{
    if (!enabled) {
        // No entry means already off, so this is a success; remove() would fail on a missing file.
        if (!QFile::exists(entryPath()))
            return true;
        return QFile::remove(entryPath());
    }
    // The text is made before the disk is touched, so a command that cannot be written leaves an
    // existing entry as it was. Otherwise the whole entry is replaced, including a Hidden=true in
    // it.
    const std::optional<QString> text = entryText(m_command);
    if (!text || !QDir().mkpath(m_folder))
        return false;
    // Written beside the entry and renamed over it, so a crash never leaves half an entry.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text->toUtf8());
    // commit() also fails if the write before it did, so its answer covers both, and the old entry
    // then stays.
    return file.commit();
}

} // namespace qelo::platform
