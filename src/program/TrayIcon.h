#pragma once

#include "dictation/DictationController.h"
#include "jobs/MeetingRecorder.h"
#include "program/StatusNotifierItem.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

namespace qelo::program {

// What the tray icon shows, from what dictation and the meeting recorder are doing.
struct Activity
{
    bool dictationRecording = false;
    bool dictationTranscribing = false;
    // The meeting recorder only; recording a memo does not change the icon.
    bool meetingRecording = false;

    friend bool operator==(const Activity &, const Activity &) = default;
};

// What the icon shows while dictation and the meeting recorder are in these phases.
Activity activityFor(const dictation::DictationController::Phase &dictation,
                     const jobs::MeetingRecorder::Phase &meeting);

enum class TrayImage { recording, transcribing, brandMark };

// The first matching row wins: dictation recording, meeting recording, dictation transcribing, else the mark.
TrayImage trayImageFor(const Activity &activity);

// The image drawn in one colour for a panel of the given darkness, on a 22 × 22 square: the brand mark's
// template; a filled disc with the waveform glyph cut out of it (recording); a ring around the ellipsis glyph
// (transcribing).
QIcon trayIconImage(TrayImage image, bool darkPanel);

// The program's icon in the desktop's tray. A click opens the popover at the icon (or the main window while
// there is no popover); trays that only show menus get a menu with the same actions.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> openMainWindow;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    explicit TrayIcon(Actions actions, QObject *parent = nullptr);

    // Shows the icon in the desktop's tray, now or when a tray appears.
    void show();
    void setActivity(const Activity &activity);
    // The panel a click on the icon shows; the icon does not own it.
    void setPopover(QWidget *popover);
    // Shows the popover at the icon, at the cursor when the tray tells no place; hides it when it shows.
    void togglePopover();
    Activity activity() const { return m_activity; }
    TrayImage image() const { return trayImageFor(m_activity); }
    QSystemTrayIcon &icon() { return m_icon; }
    QMenu &menu() { return m_menu; }

private:
    void updateIcon();
    void onClick();
    // Whether Qt's own icon went the session bus's way (it decides once, when it is made).
    bool platformIconOnBus() const;

    Actions m_actions;
    QPointer<QWidget> m_popover;
    Activity m_activity;
    QMenu m_menu;
    QSystemTrayIcon m_icon;
    // For trays on the session bus that start after Qt's icon chose the X11 road.
    StatusNotifierItem m_busItem{m_menu};
};

} // namespace qelo::program
