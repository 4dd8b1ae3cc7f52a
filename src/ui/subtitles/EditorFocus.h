#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// Which text field of the editor screen holds the keyboard focus, and which keys it keeps.
namespace qelo::ui::subtitles {

// The text fields of the editor screen that can hold the keyboard focus. The first four carry a cue's id.
struct EditorFocus
{
    enum class Kind { text, translation, start, end, title, find, replace };

    Kind kind = Kind::title;
    QUuid id;

    static EditorFocus text(const QUuid &cue) { return {Kind::text, cue}; }
    static EditorFocus translation(const QUuid &cue) { return {Kind::translation, cue}; }
    static EditorFocus start(const QUuid &cue) { return {Kind::start, cue}; }
    static EditorFocus end(const QUuid &cue) { return {Kind::end, cue}; }
    static EditorFocus title() { return {Kind::title, {}}; }
    static EditorFocus find() { return {Kind::find, {}}; }
    static EditorFocus replace() { return {Kind::replace, {}}; }

    bool isCueField() const { return kind <= Kind::end; }

    friend bool operator==(const EditorFocus &a, const EditorFocus &b)
    {
        return a.kind == b.kind && (!a.isCueField() || a.id == b.id);
    }
};

size_t qHash(const EditorFocus &focus, size_t seed = 0);

// The cue a change of focus selects: the cue of a cue field, unless it is already selected.
std::optional<QUuid> selectionForFocus(const std::optional<EditorFocus> &focus, std::optional<QUuid> selection);

// Keys that act only while no field is being edited: Space, arrows, Ctrl+Backspace, Ctrl+Z, Ctrl+Shift+Z. While
// one is, they reach the field and the screen's shortcuts for them rest.
bool keyReachesField(int key, Qt::KeyboardModifiers modifiers, bool editingField);

// Keys that act on the cues even while a field is edited: Ctrl+I, Ctrl+K, Ctrl+J, Ctrl+[, Ctrl+] and Ctrl+F.
// Fields let these pass instead of using them themselves.
bool isCueCommandKey(int key, Qt::KeyboardModifiers modifiers);

// Where a split cuts the text: the insertion point of the selected cue's own text field, else none.
std::optional<qsizetype> splitCursor(const std::optional<EditorFocus> &focus, std::optional<QUuid> selection,
                                     bool selectionExists, const std::optional<qsizetype> &fieldCursor);
// The character (grapheme) count before a UTF-16 position of the field's text, when it is the cue's text.
std::optional<qsizetype> textCursorOffset(const QString &cueText, const QString &fieldText, qsizetype utf16Position);

} // namespace qelo::ui::subtitles
