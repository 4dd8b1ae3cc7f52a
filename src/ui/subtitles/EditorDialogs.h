#pragma once

#include "subtitles/SubtitleFormat.h"

#include <QString>

#include <optional>

class QWidget;

namespace qelo::ui::subtitles {

// The modal questions the editor asks: files to open and save, an error to show, a confirmation.
// The screen uses the desktop's dialogs; tests answer in their place.
class EditorDialogs
{
public:
    virtual ~EditorDialogs() = default;

    virtual std::optional<QString> openSubtitleFile(QWidget *parent, const std::optional<QString> &folder) = 0;
    virtual std::optional<QString> saveSubtitleFile(QWidget *parent, const QString &proposedName,
                                                    const std::optional<QString> &folder,
                                                    qelo::subtitles::SubtitleFormat format) = 0;
    virtual void showError(QWidget *parent, const QString &message) = 0;
    virtual bool confirmRetranscribe(QWidget *parent) = 0;
};

// The desktop's file dialogs and message boxes.
class DesktopEditorDialogs : public EditorDialogs
{
public:
    std::optional<QString> openSubtitleFile(QWidget *parent, const std::optional<QString> &folder) override;
    std::optional<QString> saveSubtitleFile(QWidget *parent, const QString &proposedName,
                                            const std::optional<QString> &folder,
                                            qelo::subtitles::SubtitleFormat format) override;
    void showError(QWidget *parent, const QString &message) override;
    bool confirmRetranscribe(QWidget *parent) override;
};

} // namespace qelo::ui::subtitles
