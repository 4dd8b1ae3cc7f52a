#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qelo::platform {

// The command line that starts this program again the way it was started: `prefix` holds the launcher's words
// before the executable, one a line (the development root's launcher sets it), else the executable alone.
QStringList launchCommand(const QString &prefix, const QString &executable);
// launchCommand() for this process, from QELO_LAUNCH_PREFIX and its own executable.
QStringList ownLaunchCommand();

// The Exec value of a desktop entry for `command`, or none when an argument cannot be written in an Exec line.
std::optional<QString> execLine(const QStringList &command);

// Whether the program starts when the user logs in.
class LoginItem
{
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // False when the desktop refused the change; isEnabled() then tells the real state.
    virtual bool setEnabled(bool enabled) = 0;
};

// The desktop's autostart folder holds one entry file per program (the XDG Autostart rules): the program starts
// at login while its entry exists, is not marked Hidden=true and is not switched off by the desktop's own key.
class XdgAutostart : public LoginItem
{
public:
    static constexpr auto entryFileName = "qelo.desktop";

    // `folder` is the autostart folder; `command` the program and its arguments as they are to be started.
    XdgAutostart(QString folder, QStringList command);

    // ~/.config/autostart (or $XDG_CONFIG_HOME/autostart), starting this program as it was started.
    static XdgAutostart standard();

    QString entryPath() const;
    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

    // The entry's text for `command`, or none when an argument cannot be written in an Exec line.
    static std::optional<QString> entryText(const QStringList &command);
    // One Exec argument, quoted and escaped as the Desktop Entry rules ask; none for control characters.
    static std::optional<QString> execArgument(const QString &argument);
    // Whether an entry's text says the program starts at login.
    static bool entryEnables(const QString &text);

private:
    QString m_folder;
    QStringList m_command;
};

// A login item that remembers the switch, or refuses every change.
class FakeLoginItem : public LoginItem
{
public:
    bool enabled = false;
    bool refuses = false;

    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool value) override
    {
        if (refuses)
            return false;
        enabled = value;
        return true;
    }
};

} // namespace qelo::platform
