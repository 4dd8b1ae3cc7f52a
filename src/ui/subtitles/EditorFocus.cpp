/*
 * Holds the rules that tie the keyboard focus to the cue selection, to shortcuts and to the place
 * where a cue is split. They are plain functions of their arguments and keep no state, and nullopt
 * means there is nothing to select or no place to cut.
 */
#include "ui/subtitles/EditorFocus.h"

#include "subtitles/Characters.h"

#include <QHashFunctions>

namespace qelo::ui::subtitles {

size_t qHash(const EditorFocus &focus, size_t seed)
{
    // Equality ignores the id outside cue fields, so the hash must too, or equal values could hash
    // differently.
    return qHashMulti(seed, int(focus.kind), focus.isCueField() ? focus.id : QUuid());
}

std::optional<QUuid> selectionForFocus(const std::optional<EditorFocus> &focus, std::optional<QUuid> selection)
{
    // An empty selection differs from every id, so focusing a cue field with nothing selected
    // selects its cue.
    if (!focus || !focus->isCueField() || selection == focus->id)
        return std::nullopt;
    return focus->id;
}

bool keyReachesField(int key, Qt::KeyboardModifiers modifiers, bool editingField)
{
    if (!editingField)
        return false;
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Z:
        // Only Ctrl is tested, so Ctrl+Shift+Z counts like Ctrl+Z.
        return mods.testFlag(Qt::ControlModifier);
    default:
        return false;
    }
}

bool isCueCommandKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // Ctrl must be the sole modifier: Ctrl+Shift+K is no cue command.
    if (mods != Qt::ControlModifier)
        return false;
    switch (key) {
    case Qt::Key_I:
    case Qt::Key_K:
    case Qt::Key_J:
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
    case Qt::Key_F:
        return true;
    default:
        return false;
    }
}

std::optional<qsizetype> splitCursor(const std::optional<EditorFocus> &focus, std::optional<QUuid> selection,
                                     bool selectionExists, const std::optional<qsizetype> &fieldCursor)
{
    if (!focus || !selection || !selectionExists || !(*focus == EditorFocus::text(*selection)))
        return std::nullopt;
    return fieldCursor;
}

std::optional<qsizetype> textCursorOffset(const QString &cueText, const QString &fieldText, qsizetype utf16Position)
{
    if (fieldText != cueText || utf16Position < 0 || utf16Position > fieldText.size())
        return std::nullopt;
    // One character can span several UTF-16 units: position 3 after "a" and a two-unit emoji gives
    // 2.
    return qelo::subtitles::characters(fieldText.left(utf16Position)).size();
}

} // namespace qelo::ui::subtitles
