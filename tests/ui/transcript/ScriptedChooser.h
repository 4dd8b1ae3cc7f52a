#pragma once

#include "ui/transcript/DetailActions.h"

#include <optional>

// Answers the save dialog with a set path (none: cancelled) and notes what it was shown.
struct ScriptedChooser final : qelo::ui::SaveLocationChooser
{
    std::optional<QString> answer;
    QString proposedName;
    std::optional<QString> startFolder;
    QString extension;

    std::optional<QString> chooseSaveLocation(QWidget *, const QString &name, const std::optional<QString> &folder,
                                              const QString &suffix) override
    {
        proposedName = name;
        startFolder = folder;
        extension = suffix;
        return answer;
    }
};
