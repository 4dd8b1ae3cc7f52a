#pragma once

#include "ui/settings/SettingsEnvironment.h"

#include <QThreadPool>
#include <QTimer>
#include <QWidget>

class QAbstractButton;

namespace qelo::design {
class QelButton;
class RoleLabel;
class SettingRow;
} // namespace qelo::design

// The seven settings pages. Each edits AppSettings (or the service it names) directly and keeps no copy of a
// setting; its controls carry object names so that tests can reach them.
namespace qelo::ui::settings {

class GeneralSettings : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralSettings(SettingsEnvironment environment, QWidget *parent = nullptr);

    bool needsRelaunch() const { return m_needsRelaunch; }
    bool isBusy() const;
    void refreshDevices();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateLanguageRow();
    void updateCapsuleRows();
    void setLaunchAtLogin(QAbstractButton *control, bool on);

    SettingsEnvironment m_environment;
    // Writes of the login entry, one at a time in the order asked, away from the window.
    QThreadPool m_loginWrites;
    int m_pendingLoginWrites = 0;
    bool m_needsRelaunch = false;
    design::SettingRow *m_languageRow = nullptr;
    design::QelButton *m_relaunch = nullptr;
    QWidget *m_resetPosition = nullptr;
    design::SettingRow *m_styleRow = nullptr;
    QWidget *m_preview = nullptr;
    QWidget *m_microphone = nullptr;
};

class DictationSettings : public QWidget
{
    Q_OBJECT
public:
    explicit DictationSettings(SettingsEnvironment environment, QWidget *parent = nullptr);

private:
    void updatePolishRow();

    SettingsEnvironment m_environment;
    design::SettingRow *m_polishRow = nullptr;
    QWidget *m_polishSwitch = nullptr;
};

class TextSettings : public QWidget
{
    Q_OBJECT
public:
    explicit TextSettings(SettingsEnvironment environment, QWidget *parent = nullptr);

private:
    void updateCantoneseRow();

    SettingsEnvironment m_environment;
    design::SettingRow *m_cantoneseRow = nullptr;
};

class PermissionSettings : public QWidget
{
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 1000;

    explicit PermissionSettings(SettingsEnvironment environment, QWidget *parent = nullptr);
    bool isRefreshing() const { return m_refresh.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateRows();
    void showNote(const std::optional<QString> &text);

    SettingsEnvironment m_environment;
    QTimer m_refresh;
    design::SettingRow *m_microphoneRow = nullptr;
    design::SettingRow *m_accessibilityRow = nullptr;
    QWidget *m_hint = nullptr;
    design::RoleLabel *m_note = nullptr;
};

class AboutSettings : public QWidget
{
    Q_OBJECT
public:
    explicit AboutSettings(SettingsEnvironment environment, QWidget *parent = nullptr);
};

// Whether a language model can answer now (the provider really active for the current settings).
bool hasLanguageModel(const SettingsEnvironment &environment);

// The control at the end of a permission row: "已允許" when granted, else a button ("允許" unless `askLabel`
// names it) running `request`.
QWidget *permissionControl(bool granted, std::function<void()> request, const QString &askLabel = {});
// The microphone row's control, as the permissions page and the onboarding show it: none while the first look
// has not answered; "允許" looks again, or, when the microphone was refused, opens the sound settings and hands
// `showWhy` the reason none opened (nothing when one did).
QWidget *microphonePermissionControl(services::Permissions &permissions,
                                     std::function<void(const std::optional<QString> &why)> showWhy);
// The row of the hotkey and of typing into other windows, as the permissions page and the onboarding show it:
// its title, the two abilities of this session in words, and "再檢查" until both work.
QString typingPermissionTitle();
QString typingPermissionDetail(const services::Permissions &permissions);
QWidget *typingPermissionControl(services::Permissions &permissions);

} // namespace qelo::ui::settings
