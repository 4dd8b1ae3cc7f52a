/*
 * Chooses, from the road the hotkey takes, what the row beneath it says and whether Escape can
 * cancel a recording, keeping no state between calls.
 */
#include "ui/settings/HotkeyRows.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

namespace {

QString tr(const char *text)
{
    // The context string is part of the lookup key for translations, so changing it here would
    // lose the translated texts; LanguageRows.cpp uses the same one.
    return QCoreApplication::translate("qelo::ui::settings::SettingsDecisions", text);
}

} // namespace

DesktopShortcutRow desktopShortcutRow(platform::HotkeyRoad road, platform::DisplayServer session,
                                      const QString &trigger, bool canChange)
{
    switch (road) {
    case platform::HotkeyRoad::x11:
        return {};
    case platform::HotkeyRoad::portal:
    case platform::HotkeyRoad::portalWithoutKey:
        // An empty trigger means no key is bound; canChange then picks between naming the button
        // and naming the desktop's own settings, and it is also passed on as offersChange.
        return {true,
                trigger.isEmpty()
                    ? (canChange ? tr("桌面尚未為聽寫指定按鍵，按任何鍵都不會開始聽寫。請按「在桌面中更改…」，在桌面的對話框中指定一個按鍵。")
                                 : tr("桌面尚未為聽寫指定按鍵，按任何鍵都不會開始聽寫。請在桌面的鍵盤快捷鍵設定中為 QELO 的「聽寫」指定一個按鍵。"))
                    : tr("桌面為聽寫指定的按鍵：%1。上面的快捷鍵只是建議，實際按鍵由桌面決定。").arg(trigger),
                canChange};
    case platform::HotkeyRoad::commandOnly:
        // Outside a Wayland session this road gets the default, hidden row, just as x11 does.
        if (session != platform::DisplayServer::wayland)
            return {};
        return {true,
                tr("這個桌面沒有提供全域快捷鍵服務。請在桌面的鍵盤快捷鍵設定中，把指令 %1 設為快捷鍵；"
                   "若桌面能分別綁定按下與放開，用 %2 及 %3 即可按住說話。")
                    .arg(services::Permissions::dictationCommand(u"toggle"_s),
                         services::Permissions::dictationCommand(u"start"_s),
                         services::Permissions::dictationCommand(u"stop"_s)),
                false};
    }
    return {};
}

bool escapeCancelsRecording(platform::HotkeyRoad road)
{
    return road == platform::HotkeyRoad::x11;
}

} // namespace qelo::ui::settings
