/*
 * Tracks two abilities, microphone and accessibility, and turns them into states, signals and
 * texts for the user. Accessibility is worked out in refresh() from the noted roads, or from the
 * probe while none are noted, together with the last hotkey problem. The microphone is looked at
 * on a worker thread: lookAtMicrophone() posts the question there, and takeMicrophoneAnswer()
 * receives the answer back on this object's thread and stores it. State changes pass through two
 * setters that stay silent when nothing changed. A timer repeats refresh() until input synthesis
 * is possible or its checks run out.
 */
#include "services/Permissions.h"

#include "app/AppNotifications.h"
#include "app/JsonSettingsFormat.h"

#include <QGuiApplication>

namespace qelo::services {

namespace {

constexpr auto microphoneMemoryKey = "microphoneLastFound";

} // namespace

Permissions &Permissions::shared()
{
    // Held by a plain pointer and never deleted, so the destructor does not run for this instance
    // and its microphone thread is not joined at exit.
    static Permissions *const instance = new Permissions(platform::createSystemPermissionProbe(),
                                                         &app::standardSettings());
    return *instance;
}

Permissions::Permissions(std::unique_ptr<platform::PermissionProbe> probe, QSettings *memory, QObject *parent)
    : QObject(parent)
    , m_probe(std::move(probe))
    , m_memory(memory)
{
    if (m_memory) {
        const QString remembered = m_memory->value(QLatin1StringView(microphoneMemoryKey)).toString();
        // Any other stored text, or none, leaves the state at notDetermined, which the first look
        // then turns into checking.
        if (remembered == u"granted")
            m_microphone = State::granted;
        else if (remembered == u"denied")
            m_microphone = State::denied;
    }
    m_poll.setInterval(pollInterval);
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &Permissions::pollOnce);
    refresh();
    // Only a GUI application has a state; a QCoreApplication is not one (qGuiApp would be a bad cast).
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // This refreshes accessibility alone; coming back to the window does not open the
        // microphone.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

Permissions::~Permissions()
{
    if (!m_microphoneThread)
        return;
    // The order matters: wait() lets a look in progress finish while the probe still exists, and
    // the context object may be deleted from here only because its thread has ended.
    m_microphoneThread->quit();
    m_microphoneThread->wait();
    delete m_microphoneContext;
}

Permissions::State Permissions::microphone()
{
    // The thread's existence marks that the first look was started, so later calls just return the
    // stored state.
    if (!m_microphoneThread) {
        m_microphoneThread = std::make_unique<QThread>();
        m_microphoneThread->setObjectName(QStringLiteral("qelo-microphone-check"));
        m_microphoneContext = new QObject;
        m_microphoneContext->moveToThread(m_microphoneThread.get());
        m_microphoneThread->start();
        // The watch is set up where the looks run; what it tells may come on any thread.
        QMetaObject::invokeMethod(m_microphoneContext, [this] {
            // Posted ahead of the first look to the same thread, so the watch is in place before
            // the device is asked and a change during that look leads to another one.
            m_probe->watchMicrophones([this] { QMetaObject::invokeMethod(this, &Permissions::lookAtMicrophone); });
        });
        // A remembered answer stays visible during the first look; with nothing remembered, the
        // caller gets checking.
        if (m_microphone == State::notDetermined)
            setMicrophone(State::checking);
        lookAtMicrophone();
    }
    return m_microphone;
}

void Permissions::refresh()
{
    // Noted roads replace the probe's answer entirely: once they are set, a change in input
    // synthesis shows up only through another noteRoads().
    m_inputSynthesis = m_roads ? m_roads->typing != platform::TypingRoad::copyOnly : m_probe->canSynthesizeInput();
    const bool hotkey = !m_roads || m_roads->hotkey == platform::HotkeyRoad::x11
                        || m_roads->hotkey == platform::HotkeyRoad::portal;
    // All three conditions must hold. For example, typing by portal with the hotkey at
    // portalWithoutKey gives input synthesis but still ends as denied.
    setAccessibility(m_inputSynthesis && hotkey && !m_hotkeyProblem ? State::granted : State::denied);
}

void Permissions::lookAtMicrophone()
{
    // microphone() creates the thread and calls back here, so the first look is posted once and
    // the recursion ends there.
    if (!m_microphoneThread) {
        microphone();
        return;
    }
    QMetaObject::invokeMethod(m_microphoneContext, [this] {
        const platform::PermissionProbe::Microphone answer = m_probe->microphone();
        QMetaObject::invokeMethod(this, [this, answer] { takeMicrophoneAnswer(answer); });
    });
}

void Permissions::takeMicrophoneAnswer(platform::PermissionProbe::Microphone answer)
{
    using Microphone = platform::PermissionProbe::Microphone;
    switch (answer) {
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
    // An undecided answer is not written, so the last definite one remains for the next run.
    if (m_memory && (m_microphone == State::granted || m_microphone == State::denied)) {
        // Written only when it changes: the settings file is rewritten at every change.
        const QString seen = m_microphone == State::granted ? QStringLiteral("granted") : QStringLiteral("denied");
        if (m_memory->value(QLatin1StringView(microphoneMemoryKey)).toString() != seen)
            m_memory->setValue(QLatin1StringView(microphoneMemoryKey), seen);
    }
}

platform::HotkeyRoad Permissions::hotkeyRoad() const
{
    if (m_roads)
        return m_roads->hotkey;
    // Before any roads are noted, a failed hotkey install leaves the command as the only way, even
    // if typing works.
    return m_inputSynthesis && !m_hotkeyProblem ? platform::HotkeyRoad::x11 : platform::HotkeyRoad::commandOnly;
}

platform::TypingRoad Permissions::typingRoad() const
{
    if (m_roads)
        return m_roads->typing;
    return m_inputSynthesis ? platform::TypingRoad::x11 : platform::TypingRoad::copyOnly;
}

void Permissions::noteRoads(platform::HotkeyRoad hotkey, platform::TypingRoad typing)
{
    if (m_roads && m_roads->hotkey == hotkey && m_roads->typing == typing)
        return;
    m_roads = Roads{hotkey, typing};
    // Refreshed before the signal, so listeners to roadsChanged already read the matching
    // accessibility state.
    refresh();
    emit roadsChanged();
}

void Permissions::requestAccessibility()
{
    // Runs first so that roads noted during the call count in the refresh below; later answers
    // arrive through noteRoads() while the poll runs.
    if (m_retryAccess)
        m_retryAccess();
    refresh();
    pollAccessibility();
}

void Permissions::requestMicrophone()
{
    // Read before microphone() is called, because that call creates the thread and would make this
    // always true.
    const bool looked = m_microphoneThread != nullptr;
    if (microphone() == State::denied) {
        openPrivacySettings(Pane::microphone);
        return;
    }
    // The first call of microphone() has just started a look.
    if (looked)
        lookAtMicrophone();
    refresh();
}

void Permissions::pollAccessibility()
{
    // The first check comes one interval after the start; 240 checks at 500 ms watch for about two
    // minutes.
    m_pollChecks = 0;
    m_poll.start();
}

void Permissions::pollOnce()
{
    ++m_pollChecks;
    refresh();
    // A hotkey that failed to install is tried again by whoever hears the notice.
    if (m_inputSynthesis) {
        // Stopped before the notice goes out, so a listener that starts a new poll in response
        // does not have it cancelled here.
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
        return tr("在 X11 工作階段中，程式經 X 伺服器偵測快捷鍵並輸入文字；在 Wayland 工作階段中，則經桌面的全域快捷鍵及遠端桌面服務。");
    }
    return {};
}

QString Permissions::dictationCommand(const QString &action)
{
    // A zero-width non-joiner between the hyphens keeps the design font from drawing them as one long dash,
    // which a reader would type as such.
    return QStringLiteral("qelo -\u200C-dictation ") + action;
}

QString Permissions::roadsText(platform::HotkeyRoad hotkey, platform::TypingRoad typing)
{
    QString hotkeyText;
    switch (hotkey) {
    case platform::HotkeyRoad::x11: hotkeyText = tr("快捷鍵：經 X 伺服器偵測"); break;
    case platform::HotkeyRoad::portal: hotkeyText = tr("快捷鍵：由桌面的全域快捷鍵服務提供"); break;
    case platform::HotkeyRoad::portalWithoutKey: hotkeyText = tr("快捷鍵：桌面尚未為聽寫指定按鍵"); break;
    case platform::HotkeyRoad::commandOnly: hotkeyText = tr("快捷鍵：只能用指令 %1").arg(dictationCommand(QStringLiteral("toggle"))); break;
    }
    QString typingText;
    switch (typing) {
    case platform::TypingRoad::x11: typingText = tr("輸入文字：經 X 伺服器輸入到正在使用的視窗"); break;
    case platform::TypingRoad::portal: typingText = tr("輸入文字：經桌面的遠端桌面服務輸入"); break;
    case platform::TypingRoad::copyOnly: typingText = tr("輸入文字：只複製到剪貼簿，請按 Ctrl+V 貼上"); break;
    }
    return hotkeyText + u'\n' + typingText;
}

// Gives at most one line for the hotkey and one for typing. With commandOnly and copyOnly there
// are two, with x11 for both the text is empty.
QString Permissions::advice(platform::HotkeyRoad hotkey, platform::TypingRoad typing, platform::DisplayServer session)
{
    QStringList lines;
    if (hotkey == platform::HotkeyRoad::commandOnly) {
        lines << (session == platform::DisplayServer::wayland
                      ? tr("這個桌面沒有提供全域快捷鍵服務，或你拒絕了它。請在桌面的鍵盤快捷鍵設定中，把指令 %1 設為一個快捷鍵。")
                            .arg(dictationCommand(QStringLiteral("toggle")))
                      : tr("請確認 X 伺服器有 XInput2 及 XTEST 擴充功能，並在聽寫設定中換一個沒有被佔用的快捷鍵。"));
    }
    if (hotkey == platform::HotkeyRoad::portalWithoutKey)
        lines << tr("桌面接受了聽寫快捷鍵，但還沒有為它指定按鍵，所以按任何鍵都不會開始聽寫。按「再檢查」會打開桌面的快捷鍵對話框，在那裡為聽寫指定一個按鍵。");
    if (typing == platform::TypingRoad::copyOnly) {
        lines << (session == platform::DisplayServer::wayland
                      ? tr("這個桌面沒有允許程式輸入文字：文字會複製到剪貼簿。若桌面提供遠端桌面服務（GNOME、KDE Plasma），按「再檢查」會再次詢問；也可以改用 X11（Xorg）工作階段。")
                      : tr("文字會複製到剪貼簿。自動輸入需要一個有 XTEST 擴充功能的 X11 工作階段。"));
    }
    return lines.join(u'\n');
}

void Permissions::noteHotkeyInstall(bool installed, const QString &problem)
{
    std::optional<QString> next;
    // An empty problem gets a general text, so a failure always has something to show.
    if (!installed)
        next = problem.isEmpty() ? tr("無法設定快捷鍵。") : problem;
    if (next != m_hotkeyProblem) {
        m_hotkeyProblem = next;
        // Emitted before refresh(), so whoever hears accessibilityChanged can already read the new
        // problem.
        emit hotkeyProblemChanged();
    }
    refresh();
}

void Permissions::setMicrophone(State state)
{
    if (m_microphone == state)
        return;
    // Stored before the signal, so a listener that reads the state back gets the new value.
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
