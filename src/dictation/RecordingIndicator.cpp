#include "dictation/RecordingIndicator.h"

#include "app/AppSettings.h"
#include "dictation/CapsuleView.h"
#include "dictation/DictationController.h"
#include "platform/FloatingWindow.h"
#include "platform/PermissionProbe.h"
#include "design/Motion.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace qelo::dictation {

// --- the running program's desktop

namespace {

class SystemDesktop final : public CapsuleDesktop
{
public:
    SystemDesktop()
    {
        const auto watch = [this](QScreen *screen) {
            connect(screen, &QScreen::geometryChanged, this, &CapsuleDesktop::screensChanged);
            connect(screen, &QScreen::availableGeometryChanged, this, &CapsuleDesktop::screensChanged);
        };
        for (QScreen *screen : QGuiApplication::screens())
            watch(screen);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
            watch(screen);
            emit screensChanged();
        });
        // The removed screen is still listed while the signal is delivered: look again once it is gone.
        connect(qGuiApp, &QGuiApplication::screenRemoved, this,
                [this] { QTimer::singleShot(0, this, &CapsuleDesktop::screensChanged); });
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &CapsuleDesktop::screensChanged);
    }

    QList<CapsuleScreen> screens() const override
    {
        QList<CapsuleScreen> list;
        for (QScreen *screen : QGuiApplication::screens())
            list.append({screen->name(), screen->geometry(), screen->availableGeometry()});
        return list;
    }
    qsizetype primaryScreen() const override
    {
        return QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
    }
    QPoint pointer() const override { return QCursor::pos(); }
    bool canBlend() const override { return platform::hasCompositor(); }
};

} // namespace

std::unique_ptr<CapsuleDesktop> CapsuleDesktop::system()
{
    return std::make_unique<SystemDesktop>();
}

// --- RecordingIndicator

RecordingIndicator::RecordingIndicator(DictationController &dictation, app::AppSettings &settings, QObject *parent)
    : RecordingIndicator(dictation, settings, CapsuleDesktop::system(), nullptr, parent)
{
}

RecordingIndicator::RecordingIndicator(DictationController &dictation, app::AppSettings &settings,
                                       std::unique_ptr<CapsuleDesktop> desktop,
                                       std::unique_ptr<platform::PermissionProbe> probe, QObject *parent)
    : QObject(parent)
    , m_dictation(dictation)
    , m_settings(settings)
    , m_desktop(std::move(desktop))
    , m_model(std::make_unique<CapsuleModel>(dictation, settings, std::move(probe)))
{
    // The model lives inside this object, so its callbacks never outlive it.
    m_model->onDrag = [this](CapsuleModel::DragPhase phase) { handleDrag(phase); };
    m_model->onHide = [this] { m_settings.setFloatingAlwaysVisible(false); };
    m_model->onResetPosition = [this] {
        m_settings.setFloatingPosition(std::nullopt);
        positionPanel();
    };

    // Only these three decide visibility; a burst of changes is settled by one look at the state.
    connect(&dictation, &DictationController::phaseChanged, this, &RecordingIndicator::scheduleVisibility);
    connect(&settings, &app::AppSettings::floatingAlwaysVisibleChanged, this, &RecordingIndicator::scheduleVisibility);
    connect(&settings, &app::AppSettings::showIndicatorChanged, this, &RecordingIndicator::scheduleVisibility);
    connect(m_desktop.get(), &CapsuleDesktop::screensChanged, this, &RecordingIndicator::positionPanel);

    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Setting the ends of a stopped fade also reports a value; only a running fade moves the panel.
        if (m_fade.state() == QAbstractAnimation::Running)
            setOpacity(value.toDouble());
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_panel)
            return;
        if (m_hiding) {
            m_hiding = false;
            m_panel->hide();
            emit hidden();
        } else {
            emit shown();
        }
    });

    applyVisibility();
}

RecordingIndicator::~RecordingIndicator()
{
    m_fade.stop();
}

void RecordingIndicator::setActions(CapsuleActions actions)
{
    m_model->actions = std::move(actions);
}

QWidget *RecordingIndicator::panel() const
{
    return m_panel.get();
}

bool RecordingIndicator::isShowing() const
{
    return m_panel && m_panel->isVisible() && !m_hiding;
}

bool RecordingIndicator::shouldShowCapsule() const
{
    return dictation::shouldShowCapsule(m_settings.floatingAlwaysVisible(), m_settings.showIndicator(),
                                        m_dictation.phase().kind == DictationController::Phase::Kind::idle);
}

void RecordingIndicator::scheduleVisibility()
{
    if (std::exchange(m_visibilityPending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_visibilityPending = false;
        applyVisibility();
    });
}

void RecordingIndicator::applyVisibility()
{
    followCompositor();
    if (shouldShowCapsule())
        showPanel();
    else
        hidePanel();
}

void RecordingIndicator::createPanel()
{
    m_panel = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                     | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint
                                                     | platform::floatingPanelFlags());
    m_panel->setObjectName(QStringLiteral("capsulePanel"));
    m_panel->setWindowTitle(QStringLiteral("QELO"));
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    const bool blend = m_desktop->canBlend();
    m_panel->setAttribute(Qt::WA_TranslucentBackground, blend);
    m_panel->setFixedSize(capsulePanelSize);
    m_view = new CapsuleView(*m_model, m_panel.get());
    m_view->setTranslucent(blend);
    m_view->move(0, 0);
    connect(m_view, &CapsuleView::capsuleGeometryChanged, this, &RecordingIndicator::updateInputRegion);
    m_panel->winId();
    platform::markFloatingPanel(m_panel->windowHandle());
    updateInputRegion();
}

void RecordingIndicator::followCompositor()
{
    // A window blends only when it is made with a translucent background: a compositor started or stopped
    // since the panel was made gives a new panel. The next look at the state shows it again where it belongs.
    if (!m_panel || m_view->translucent() == m_desktop->canBlend())
        return;
    m_fade.stop();
    m_hiding = false;
    m_view = nullptr;
    m_panel.reset();
    createPanel();
}

void RecordingIndicator::updateInputRegion()
{
    if (!m_panel || !m_view)
        return;
    if (m_view->translucent()) {
        // The window is cut to the capsule and its shadow (window managers that frame it, openbox among them,
        // shape the frame alike), and only the capsule takes pointer input.
        m_panel->setMask(m_view->shadowRegion());
        platform::setInputRegion(m_panel->windowHandle(), m_view->capsuleRegion());
    } else {
        // Nothing blends: the window takes the capsule's shape, so the rest of the panel is not drawn at all.
        m_panel->setMask(m_view->capsuleRegion());
    }
}

void RecordingIndicator::fadeTo(double opacity)
{
    m_fade.stop();
    const bool instant = design::Motion::reduced() || !m_view->translucent();
    if (instant) {
        setOpacity(opacity);
        // Finished in a moment, as an animation would, so that callers see the same order of events.
        m_fade.setStartValue(opacity);
        m_fade.setEndValue(opacity);
        m_fade.setDuration(0);
    } else {
        const double from = m_opacity;
        m_fade.setStartValue(from);
        m_fade.setEndValue(opacity);
        // A fade that takes over from another runs only the part that is left.
        m_fade.setDuration(int(fadeMs * std::abs(opacity - from)));
    }
    m_fade.start();
}

void RecordingIndicator::setOpacity(double opacity)
{
    m_opacity = opacity;
    m_panel->setWindowOpacity(opacity);
}

void RecordingIndicator::showPanel()
{
    if (!m_panel)
        createPanel();
    if (m_panel->isVisible()) {
        // A show during a fade-out takes the panel back instead of letting the fade hide it.
        if (std::exchange(m_hiding, false))
            fadeTo(1);
        return;
    }
    positionPanel();
    setOpacity(0);
    m_panel->show();
    // Mapping the window may reset its shape.
    updateInputRegion();
    fadeTo(1);
}

void RecordingIndicator::hidePanel()
{
    if (!m_panel || !m_panel->isVisible() || m_hiding)
        return;
    m_hiding = true;
    fadeTo(0);
}

CapsulePlacement RecordingIndicator::placement() const
{
    return CapsulePlacement(m_desktop->screens(), m_desktop->primaryScreen());
}

void RecordingIndicator::positionPanel()
{
    if (!m_panel)
        return;
    if (const auto origin = placement().origin(m_settings.floatingPosition(), m_desktop->pointer()))
        moveTo(*origin);
}

void RecordingIndicator::moveTo(QPoint origin)
{
    // Kept here: the window system may report a reparented window's position late or relative to its frame.
    m_origin = origin;
    m_panel->move(origin);
}

void RecordingIndicator::handleDrag(CapsuleModel::DragPhase phase)
{
    if (!m_panel)
        return;
    switch (phase) {
    case CapsuleModel::DragPhase::began:
        m_dragStart = DragStart{m_desktop->pointer(), m_origin};
        return;
    case CapsuleModel::DragPhase::moved:
        if (m_dragStart)
            moveTo(m_dragStart->origin + (m_desktop->pointer() - m_dragStart->mouse));
        return;
    case CapsuleModel::DragPhase::ended: {
        m_dragStart.reset();
        const CapsulePlacement screens = placement();
        moveTo(screens.clampedOrigin(m_origin));
        if (const auto position = screens.positionFor(m_origin + capsulePanelHalf))
            m_settings.setFloatingPosition(*position);
        return;
    }
    }
}

} // namespace qelo::dictation
