#pragma once

#include "dictation/CapsuleModel.h"
#include "dictation/CapsulePlacement.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVariantAnimation>

#include <memory>
#include <optional>

namespace qelo::app {
class AppSettings;
}

namespace qelo::dictation {

class CapsuleView;
class DictationController;

// The desktop as the capsule's window sees it: screens, the pointer, and whether windows can blend.
class CapsuleDesktop : public QObject
{
    Q_OBJECT
public:
    virtual QList<CapsuleScreen> screens() const = 0;
    // Index of the main screen in screens(), -1 when there is none.
    virtual qsizetype primaryScreen() const = 0;
    virtual QPoint pointer() const = 0;
    virtual bool canBlend() const = 0;

    // The running program's screens (QGuiApplication) and compositor.
    static std::unique_ptr<CapsuleDesktop> system();

signals:
    // Screens were added, removed, resized or moved.
    void screensChanged();
};

// The floating capsule's window: a panel that never takes the focus, shown during dictation (or always, by
// the settings), faded in and out, placed where the user left it on each screen and moved by dragging the
// capsule. Made once, after launch, for the life of the program. Main thread only.
class RecordingIndicator : public QObject
{
    Q_OBJECT
public:
    static constexpr int fadeMs = 200;

    RecordingIndicator(DictationController &dictation, app::AppSettings &settings, QObject *parent = nullptr);
    // Tests give their own desktop and permission probe.
    RecordingIndicator(DictationController &dictation, app::AppSettings &settings,
                       std::unique_ptr<CapsuleDesktop> desktop, std::unique_ptr<platform::PermissionProbe> probe,
                       QObject *parent = nullptr);
    ~RecordingIndicator() override;

    // The program's windows and permission watch, for the capsule's menu and its accessibility link.
    void setActions(CapsuleActions actions);

    bool shouldShowCapsule() const;
    void showPanel();
    void hidePanel();
    void positionPanel();
    void handleDrag(CapsuleModel::DragPhase phase);

    CapsuleModel &model() { return *m_model; }
    CapsuleDesktop &desktop() { return *m_desktop; }
    // The panel, once it has been shown; null before.
    QWidget *panel() const;
    CapsuleView *view() const { return m_view; }
    // Whether the panel is on screen and not fading out.
    bool isShowing() const;
    // Where the panel was last put (its top-left corner on the desktop).
    QPoint origin() const { return m_origin; }
    // The panel's opacity as last set (0 while hidden, 1 when shown).
    double opacity() const { return m_opacity; }

signals:
    // The panel finished appearing or disappearing (tests wait for these).
    void shown();
    void hidden();

private:
    void scheduleVisibility();
    void applyVisibility();
    void createPanel();
    void followCompositor();
    void updateInputRegion();
    void fadeTo(double opacity);
    void setOpacity(double opacity);
    void moveTo(QPoint origin);
    CapsulePlacement placement() const;

    DictationController &m_dictation;
    app::AppSettings &m_settings;
    std::unique_ptr<CapsuleDesktop> m_desktop;
    std::unique_ptr<CapsuleModel> m_model;
    std::unique_ptr<QWidget> m_panel;
    CapsuleView *m_view = nullptr;
    QVariantAnimation m_fade;
    QPoint m_origin;
    double m_opacity = 0;
    bool m_hiding = false;
    bool m_visibilityPending = false;
    struct DragStart
    {
        QPoint mouse;
        QPoint origin;
    };
    std::optional<DragStart> m_dragStart;
};

} // namespace qelo::dictation
