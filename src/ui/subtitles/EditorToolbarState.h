#pragma once

#include <QString>
#include <QtTypes>

#include <optional>

// What the editor's toolbar shows: its statistics line, its busy display and which of its items answer.
namespace qelo::ui::subtitles {

// The header's statistics line: "1:35 · 42 句 · 譯文：英文".
QString statsText(double duration, qsizetype cueCount, bool hasTranslation,
                  const std::optional<QString> &translationLanguage);

// The busy display while a subtitle file is read: "讀取字幕檔 42%".
QString importProgressText(double fraction);

// Which toolbar items show and answer.
struct ToolbarState
{
    bool trackPicker = false;
    bool translateEnabled = false;
    bool exportEnabled = false;
    bool shiftEnabled = false;
    bool removeTranslationShown = false;
    bool retranscribeShown = false;
    bool retranscribeEnabled = false;
    bool importEnabled = false;

    friend bool operator==(const ToolbarState &, const ToolbarState &) = default;
};
ToolbarState toolbarState(bool hasCues, bool hasTranslation, bool busy, bool hasMedia, bool speechReady);

} // namespace qelo::ui::subtitles
