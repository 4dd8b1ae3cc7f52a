#pragma once

#include <QObject>

#include <optional>
#include <utility>

namespace qelo::app {

// The main window's sections, in the order its sidebar lists them.
enum class MainSection { record, files, subtitles, meetings, history, vocabulary, settings };

// The pages of the settings section.
enum class SettingsSection { general, dictation, text, models, templates, permissions, about };

// The application-wide notices that objects far apart in the program send each other, and the section the
// main window is to show next. One instance, on the main thread, for the life of the process.
class AppNotifications : public QObject
{
    Q_OBJECT

public:
    static AppNotifications &shared();

    // The section and settings page the main window applies, then clears, when it is shown, when it becomes
    // active, and on showSection(). Absent leaves the current one unchanged.
    std::optional<MainSection> pendingMainSection;
    std::optional<SettingsSection> pendingSettingsSection;

    // Hands the pending values to the main window and clears them.
    std::optional<MainSection> takePendingMainSection() { return std::exchange(pendingMainSection, std::nullopt); }
    std::optional<SettingsSection> takePendingSettingsSection()
    {
        return std::exchange(pendingSettingsSection, std::nullopt);
    }

signals:
    // Asks the main window to apply the pending section and page now.
    void showSection();
    // Input synthesis became possible while the permissions were being watched; the hotkey is installed again.
    void accessibilityGranted();

private:
    AppNotifications() = default;
};

} // namespace qelo::app
