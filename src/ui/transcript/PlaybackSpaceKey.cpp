/*
 * Makes the space bar a toggle command for one widget subtree without disturbing typing: the
 * shortcut fires, the focused widget is tested, and only then does the callback run.
 */
#include "ui/transcript/PlaybackSpaceKey.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

namespace qelo::ui {

bool takesTypedText(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    // Catches editors derived from none of the classes above: the widget must both enable input
    // methods and answer that it accepts them at present.
    return widget->testAttribute(Qt::WA_InputMethodEnabled) && widget->inputMethodQuery(Qt::ImEnabled).toBool();
}

PlaybackSpaceKey::PlaybackSpaceKey(QWidget *scope, std::function<void()> toggle)
    : QObject(scope)
    , m_shortcut(new QShortcut(QKeySequence(Qt::Key_Space), scope))
    , m_toggle(std::move(toggle))
{
    // The default context would react to a space anywhere in the window; this one needs the focus
    // on scope or a descendant.
    m_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_shortcut, &QShortcut::activated, this, [this] {
        // A text field normally claims its own keys first; this covers one that does not.
        if (!takesTypedText(QApplication::focusWidget()) && m_toggle)
            m_toggle();
    });
}

void PlaybackSpaceKey::setEnabled(bool enabled)
{
    m_shortcut->setEnabled(enabled);
}

} // namespace qelo::ui
