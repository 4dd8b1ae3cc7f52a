#pragma once

#include <QObject>

#include <functional>

class QShortcut;
class QWidget;

namespace qelo::ui {

// Whether a widget takes typed text: an editable line, text or spin field, or any widget that accepts
// input-method text. A space pressed there is typed, never taken as a command.
bool takesTypedText(const QWidget *widget);

// The space bar (no modifier) as the play/pause key of a view: pressed anywhere inside `scope`, except in a
// field that takes typed text, it calls `toggle`.
class PlaybackSpaceKey : public QObject
{
    Q_OBJECT

public:
    PlaybackSpaceKey(QWidget *scope, std::function<void()> toggle);

    void setEnabled(bool enabled);

private:
    QShortcut *m_shortcut = nullptr;
    std::function<void()> m_toggle;
};

} // namespace qelo::ui
