#pragma once

#include "app/AppNotifications.h"
#include "store/Transcript.h"
#include "ui/settings/SettingsEnvironment.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace qelo::ui::settings {

// One of the newest transcripts in the popover; a click copies it.
class RecentRow : public QAbstractButton
{
    Q_OBJECT

public:
    RecentRow(store::Transcript *transcript, QWidget *parent = nullptr);
    store::Transcript *transcript() const { return m_transcript; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<store::Transcript> m_transcript;
    bool m_hovering = false;
};

// The panel the tray icon opens: whether dictation can be used, dictation and meeting shortcuts with a clock
// and level meter, the three newest transcripts, and the way into the main window, the settings and out.
class MenuBarView : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        // Stores the section as pending and brings up the main window (no "show section" notice).
        std::function<void(app::MainSection)> openMainWindow;
        // The settings section at the page last shown.
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    static constexpr int panelWidth = 320;
    static constexpr int recentCount = 3;

    MenuBarView(SettingsEnvironment environment, Actions actions, QWidget *parent = nullptr);

    // Reads every state again; called when the panel is shown.
    void refresh();
    QList<RecentRow *> recentRows() const;
    // Copies the row's translation, else its text.
    static void copyTranscript(const store::Transcript &transcript);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateBadge();
    void updateDictation();
    void updateRecorder();
    void updateRecent();
    void updateClock();

    SettingsEnvironment m_environment;
    Actions m_actions;
    QVBoxLayout *m_badge = nullptr;
    QWidget *m_dictationButton = nullptr;
    QWidget *m_recorderBox = nullptr;
    QWidget *m_recentBox = nullptr;
    QVBoxLayout *m_recentRows = nullptr;
    QWidget *m_clock = nullptr;
    QWidget *m_levels = nullptr;
    QTimer m_tick;
};

} // namespace qelo::ui::settings
