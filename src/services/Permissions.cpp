#include "services/Permissions.h"

#include "app/AppNotifications.h"

#include <QGuiApplication>

namespace qelo::services {

Permissions &Permissions::shared()
{
    static Permissions *const instance = new Permissions(platform::createSystemPermissionProbe());
    return *instance;
}

Permissions::Permissions(std::unique_ptr<platform::PermissionProbe> probe, QObject *parent)
    : QObject(parent)
    , m_probe(std::move(probe))
{
    m_poll.setInterval(pollInterval);
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &Permissions::pollOnce);
    refresh();
    // Only a GUI application has a state; a QCoreApplication is not one (qGuiApp would be a bad cast).
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

Permissions::State Permissions::microphone()
{
    if (!m_microphoneWatched) {
        m_microphoneWatched = true;
        probeMicrophone();
    }
    return m_microphone;
}

void Permissions::refresh()
{
    if (m_microphoneWatched)
        probeMicrophone();
    m_inputSynthesis = m_probe->canSynthesizeInput();
    setAccessibility(m_inputSynthesis && !m_hotkeyProblem ? State::granted : State::denied);
}

void Permissions::probeMicrophone()
{
    using Microphone = platform::PermissionProbe::Microphone;
    switch (m_probe->microphone()) {
    case Microphone::granted:
        setMicrophone(State::granted);
        break;
    case Microphone::denied:
        setMicrophone(State::denied);
        break;
    case Microphone::notDetermined:
        setMicrophone(State::notDetermined);
        break;
    }
}

void Permissions::requestMicrophone()
{
    if (microphone() == State::denied) {
        openPrivacySettings(Pane::microphone);
        return;
    }
    refresh();
}

void Permissions::pollAccessibility()
{
    m_pollChecks = 0;
    m_poll.start();
}

void Permissions::pollOnce()
{
    ++m_pollChecks;
    refresh();
    // A hotkey that failed to install is tried again by whoever hears the notice.
    if (m_inputSynthesis) {
        m_poll.stop();
        emit app::AppNotifications::shared().accessibilityGranted();
        return;
    }
    if (m_pollChecks >= pollChecks)
        m_poll.stop();
}

std::optional<QString> Permissions::openPrivacySettings(Pane pane)
{
    // Only sound settings exist as a tool on this desktop; input synthesis depends on the kind of session.
    if (pane != Pane::accessibility && m_probe->openSoundSettings())
        return std::nullopt;
    return explanation(pane);
}

QString Permissions::explanation(Pane pane)
{
    switch (pane) {
    case Pane::microphone:
        return tr("找不到可用的麥克風。請接上麥克風，並在系統的音效設定中確認它沒有被停用。");
    case Pane::accessibility:
        return tr("快捷鍵與自動貼上需要 X11 工作階段。請在登入畫面選擇 X11（Xorg）工作階段後重新登入。");
    case Pane::audioCapture:
        return tr("錄製電腦聲音不需要額外權限；若錄不到聲音，請在系統的音效設定中確認輸出裝置。");
    }
    return {};
}

void Permissions::noteHotkeyInstall(bool installed, const QString &problem)
{
    std::optional<QString> next;
    if (!installed)
        next = problem.isEmpty() ? tr("無法設定快捷鍵。") : problem;
    if (next != m_hotkeyProblem) {
        m_hotkeyProblem = next;
        emit hotkeyProblemChanged();
    }
    refresh();
}

void Permissions::setMicrophone(State state)
{
    if (m_microphone == state)
        return;
    m_microphone = state;
    emit microphoneChanged(state);
}

void Permissions::setAccessibility(State state)
{
    if (m_accessibility == state)
        return;
    m_accessibility = state;
    emit accessibilityChanged(state);
}

} // namespace qelo::services
