/*
 * Turns clicks, menu choices and pointer travel on the capsule into calls on the dictation
 * controller or into callbacks that others fill in. The controller's phase selects what a click
 * does; the model itself holds no dictation state, only the hover flag and a permission probe.
 * CapsulePress tells a click from a drag for one press at a time, through move() and then
 * release().
 */
#include "dictation/CapsuleModel.h"

#include "platform/PermissionProbe.h"

#include <QCoreApplication>

#include <cmath>

namespace qelo::dictation {

// The controller and the settings are held by reference, so both must outlive the model.
CapsuleModel::CapsuleModel(DictationController &dictation, app::AppSettings &settings,
                           std::unique_ptr<platform::PermissionProbe> probe, QObject *parent)
    : QObject(parent)
    , m_dictation(dictation)
    , m_settings(settings)
    , m_probe(probe ? std::move(probe) : platform::createSystemPermissionProbe())
{
}

// Defined here because the header only declares PermissionProbe, and unique_ptr needs the whole
// type to delete it.
CapsuleModel::~CapsuleModel() = default;

void CapsuleModel::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    emit hoveringChanged(hovering);
}

void CapsuleModel::handleCapsuleTap()
{
    using Kind = DictationController::Phase::Kind;
    switch (m_dictation.phase().kind) {
    case Kind::idle:
        m_dictation.startRecording();
        return;
    case Kind::recording:
        m_dictation.stopAndTranscribe();
        return;
    case Kind::preparing:
        m_dictation.cancel();
        return;
    case Kind::transcribing:
        return;
    case Kind::failed:
        m_dictation.dismiss();
        return;
    case Kind::done:
        break;
    }
    // Read before dismiss(), so that the answer still belongs to the result being put away.
    const bool needsAccessibility = m_dictation.lastNeedsAccessibility();
    m_dictation.dismiss();
    if (!needsAccessibility)
        return;
    // No click can grant automatic input here; the permissions page explains what the session needs.
    if (!m_probe->canSynthesizeInput() && actions.openSettings)
        actions.openSettings(app::SettingsSection::permissions);
    // Runs even when the probe already allows input: then no settings page opens, but polling is
    // still requested.
    if (actions.pollAccessibility)
        actions.pollAccessibility();
}

QList<CapsuleModel::MenuItem> CapsuleModel::menuItems()
{
    return {MenuItem::openApp, MenuItem::settings, MenuItem::resetPosition, MenuItem::hide};
}

QString CapsuleModel::menuTitle(MenuItem item)
{
    switch (item) {
    case MenuItem::openApp:
        return QCoreApplication::translate("CapsuleModel", "開啟 QELO");
    case MenuItem::settings:
        return QCoreApplication::translate("CapsuleModel", "設定…");
    case MenuItem::resetPosition:
        return QCoreApplication::translate("CapsuleModel", "重設位置");
    case MenuItem::hide:
        return QCoreApplication::translate("CapsuleModel", "隱藏懸浮膠囊");
    }
    return {};
}

void CapsuleModel::trigger(MenuItem item)
{
    switch (item) {
    case MenuItem::openApp:
        if (actions.openMainWindow)
            actions.openMainWindow();
        return;
    case MenuItem::settings:
        if (actions.openSettings)
            actions.openSettings(std::nullopt);
        return;
    case MenuItem::resetPosition:
        if (onResetPosition)
            onResetPosition();
        return;
    case MenuItem::hide:
        if (onHide)
            onHide();
        return;
    }
}

QString CapsuleModel::toolTip(const DictationController::Phase &phase)
{
    using Kind = DictationController::Phase::Kind;
    switch (phase.kind) {
    case Kind::recording:
        return QCoreApplication::translate("CapsuleModel", "點擊完成，按 Esc 取消");
    case Kind::failed:
    case Kind::preparing:
        return phase.message;
    case Kind::idle:
        return QCoreApplication::translate("CapsuleModel", "點擊開始聽寫，可拖動位置。右鍵查看更多選項。");
    case Kind::transcribing:
    case Kind::done:
        break;
    }
    return {};
}

QList<CapsuleModel::DragPhase> CapsulePress::move(QPointF translation)
{
    QList<CapsuleModel::DragPhase> phases;
    // The distance is taken from this translation alone, so it must be the whole travel since the
    // press, not the last step. (3, 0) is exactly 3 and still a click; (3, 1) is about 3.16 and
    // returns began and moved together. Going back to (1, 0) after that still returns moved.
    const double distance = std::hypot(translation.x(), translation.y());
    if (!m_dragging && distance > dragThreshold) {
        m_dragging = true;
        phases.append(CapsuleModel::DragPhase::began);
    }
    if (m_dragging)
        phases.append(CapsuleModel::DragPhase::moved);
    return phases;
}

std::optional<CapsuleModel::DragPhase> CapsulePress::release()
{
    // Reading and clearing the flag in one step leaves the object ready for the next press, whose
    // drag starts with began again.
    if (!std::exchange(m_dragging, false))
        return std::nullopt;
    return CapsuleModel::DragPhase::ended;
}

} // namespace qelo::dictation
