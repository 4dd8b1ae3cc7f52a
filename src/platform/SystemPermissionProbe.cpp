/*
 * Finds out what the desktop lets the program do by trying it: it opens a microphone for a moment
 * and asks the X server for its extensions. The results are not cached, so each question does the
 * work again. watchMicrophones tells a caller when the list of inputs changed and asking again
 * makes sense.
 */
#include "platform/PermissionProbe.h"

#include "platform/DisplayServer.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <X11/Xlib.h>

#include <cstdlib>

namespace qelo::platform {

namespace {

bool hasExtension(Display *display, const char *name)
{
    // XQueryExtension writes its numbers through these pointers and needs them even though only
    // its yes or no is used.
    int opcode = 0;
    int event = 0;
    int error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error);
}

class SystemPermissionProbe : public PermissionProbe
{
public:
    Microphone microphone() override
    {
        QAudioDevice device = QMediaDevices::defaultAudioInput();
        // A system may have inputs but no default one; the first in the list is tried then.
        if (device.isNull() && !QMediaDevices::audioInputs().isEmpty())
            device = QMediaDevices::audioInputs().first();
        if (device.isNull())
            return Microphone::denied;
        QAudioSource source(device, device.preferredFormat());
        QIODevice *stream = source.start();
        // Judged before stop, since the stream belongs to the source.
        const bool opens = stream && source.error() == QtAudio::NoError;
        source.stop();
        return opens ? Microphone::granted : Microphone::denied;
    }

    void watchMicrophones(std::function<void()> changed) override
    {
        m_devices = std::make_unique<QMediaDevices>();
        // The watched object is also the connection's context, so a second call, which replaces
        // it, ends the earlier callback.
        QObject::connect(m_devices.get(), &QMediaDevices::audioInputsChanged, m_devices.get(), std::move(changed));
    }

    bool canSynthesizeInput() override
    {
        // XWayland has the extensions too, but its keys reach X windows only.
        if (sessionDisplayServer() != DisplayServer::x11)
            return false;
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name)
            return false;
        Display *display = XOpenDisplay(name);
        if (!display)
            return false;
        const bool able = hasExtension(display, "XTEST") && hasExtension(display, "XInputExtension");
        XCloseDisplay(display);
        return able;
    }

    bool openSoundSettings() override
    {
        // The sound settings tools desktops ship, most specific first.
        static const QStringList tools = {QStringLiteral("pavucontrol"), QStringLiteral("pavucontrol-qt"),
                                          QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings")};
        // Matched to tools by index: gnome-control-center at 2 gets "sound". A tool added there
        // needs its entry here at the same place.
        static const QStringList arguments[] = {{}, {}, {QStringLiteral("sound")}, {QStringLiteral("kcm_pulseaudio")}};
        for (qsizetype i = 0; i < tools.size(); ++i) {
            const QString program = QStandardPaths::findExecutable(tools[i]);
            // A tool that is installed but does not start passes the turn to the next.
            if (!program.isEmpty() && QProcess::startDetached(program, arguments[i]))
                return true;
        }
        return false;
    }

private:
    std::unique_ptr<QMediaDevices> m_devices;
};

} // namespace

std::unique_ptr<PermissionProbe> createSystemPermissionProbe()
{
    return std::make_unique<SystemPermissionProbe>();
}

} // namespace qelo::platform
