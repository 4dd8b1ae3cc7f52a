/*
 * Shows the segments as one text and lets only their text and translation fields change. Typing,
 * input methods, paste, cut and drops all end in replaceRange, which asks fieldKeyForEdit before
 * touching the document; undo and redo go straight to the base class. Whatever the source,
 * contentsChange first widens m_changed and textChanged then runs collectEdits, which compares the
 * affected fields with m_segments and reports the differences through onEdit. m_signature ties
 * m_segments and the names to the text on screen, so update rebuilds only when they differ, while
 * m_building mutes both signals during a rebuild.
 */
#include "ui/transcript/TranscriptDocument.h"

#include "ui/transcript/DocumentStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qelo::ui {

using store::TranscriptSegment;

TranscriptDocument::TranscriptDocument(QWidget *parent)
    : DocumentTextView(true, parent)
{
    onAction = [this](const QString &action) { performAction(action); };
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (m_building)
            return;
        // A pure removal has `added` 0 and gives an empty range, which still names the paragraph
        // it happened in. Ranges are merged to their outer bounds: {12, 15} followed by {5, 5}
        // becomes {5, 15}.
        const std::pair<int, int> range{position, position + added};
        m_changed = m_changed ? std::pair{std::min(m_changed->first, range.first), std::max(m_changed->second, range.second)}
                              : range;
    });
    connect(this, &QTextEdit::textChanged, this, &TranscriptDocument::collectEdits);
}

void TranscriptDocument::update(const QList<TranscriptSegment> &segments, const QMap<QString, QString> &speakerNames,
                                const std::optional<QUuid> &playingID, bool follow)
{
    // Stored before the comparison because rebuild and updateMarker read the members, not the
    // arguments.
    m_segments = segments;
    m_speakerNames = speakerNames;
    m_playingID = playingID;
    const size_t signature = documentSignature(segments, speakerNames);
    if (m_signature != signature)
        rebuild();
    // Runs after a possible rebuild, since it looks up block numbers in the m_blocks made there.
    updateMarker();
    // A playing segment is scrolled to once, so the user can scroll away while it goes on playing.
    // If it has no marker yet, m_followed stays as it was and a later call tries again.
    if (follow && playingID && playingID != m_followed && marker()) {
        m_followed = playingID;
        scrollToRange(marker()->first, marker()->second);
    }
    // With nothing playing the memory is cleared, so the same segment is scrolled to again when it
    // next starts.
    if (!playingID)
        m_followed.reset();
}

// Builds the text anew, keeping the scroll position and a caret where the selection began. The undo history
// goes with the old text.
void TranscriptDocument::rebuild()
{
    const int scroll = verticalScrollBar()->value();
    const int caret = textCursor().selectionStart();
    // Keeps the contentsChange handler and collectEdits from taking the new text for the user's
    // edits.
    m_building = true;
    // The view's caret leaves the text while it is built, instead of being carried along to its end: placing it
    // again then needs only the text above it laid out.
    setTextCursor(QTextCursor());
    document()->setUndoRedoEnabled(false);
    m_blocks = buildTranscriptText(*document(), m_segments, m_speakerNames);
    m_segmentIndex.clear();
    // Walks backwards because insert overwrites: when two segments share an id, the index ends up
    // holding the first of them.
    for (qsizetype i = m_segments.size() - 1; i >= 0; --i)
        m_segmentIndex.insert(store::canonicalUuidText(m_segments[i].id), i);
    m_changed.reset();
    document()->setUndoRedoEnabled(true);
    m_building = false;
    m_signature = documentSignature(m_segments, m_speakerNames);
    ++m_buildCount;
    updateContainerWidth();
    QTextCursor cursor(document());
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less: a caret at 500 in a text of 120 characters goes to 119.
    cursor.setPosition(std::min(caret, document()->characterCount() - 1));
    setTextCursor(cursor);
    // Comes last because setting the cursor can itself scroll the view to the caret.
    restoreScroll(scroll);
}

// Does nothing before the first build. Afterwards the text is made again from m_segments, which
// already hold the edits taken by collectEdits, so none are lost. rebuild sets the signature anew.
void TranscriptDocument::restyle()
{
    if (!m_signature)
        return;
    m_signature.reset();
    rebuild();
}

void TranscriptDocument::updateMarker()
{
    std::optional<std::pair<int, int>> range;
    if (m_playingID) {
        const auto found = m_blocks.constFind(store::canonicalUuidText(*m_playingID));
        if (found != m_blocks.cend()) {
            const QTextBlock first = document()->findBlockByNumber(found->first);
            const QTextBlock last = document()->findBlockByNumber(found->second);
            // A block's length counts its paragraph separator, so the range runs up to the start
            // of the next block: a last block at 40 with length 11 ends the marker at 51.
            if (first.isValid() && last.isValid())
                range = std::pair{first.position(), last.position() + last.length()};
        }
    }
    // Also called with no range, which clears the marker when nothing plays or the playing segment
    // is not in the text.
    setMarker(range);
}

void TranscriptDocument::performAction(const QString &action)
{
    // The text after the five characters of "seek:" must parse as an id, otherwise the action is
    // dropped. A speaker id is passed on as it stands.
    if (action.startsWith(QLatin1String("seek:"))) {
        const auto id = store::uuidFromCanonicalText(QStringView(action).mid(5));
        if (id && onSeek)
            onSeek(*id);
        return;
    }
    if (action.startsWith(QLatin1String("speaker:")) && onRenameSpeaker)
        onRenameSpeaker(action.mid(8));
}

// `from` and `to` may come in either order. Outside an open edit block, the insertion triggers
// collectEdits before this returns, so onEdit may already have run by then.
bool TranscriptDocument::replaceRange(int from, int to, const QString &text)
{
    if (from > to)
        std::swap(from, to);
    const auto key = fieldKeyForEdit(*document(), from, to);
    if (!key)
        return false;
    // A line break would split the field into two paragraphs and shift the block numbers kept in
    // m_blocks.
    const QString inserted = containsLineBreak(text) ? joinedLines(text) : text;
    if (from == to && inserted.isEmpty())
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // insertText replaces the selected range in one undo step. The attributes made from the
    // field's key go with the new characters, so they belong to the same field as the text around
    // them.
    cursor.insertText(inserted, fieldAttributes(*key, isTranslationKey(*key)));
    setTextCursor(cursor);
    return true;
}

bool TranscriptDocument::replaceSelection(const QString &text)
{
    const QTextCursor cursor = textCursor();
    return replaceRange(cursor.selectionStart(), cursor.selectionEnd(), text);
}

// What the user typed or changed, field by field, compared with the segments the text was built from. The
// shown segments and the signature take the edits before they are reported, so that an owner that stores an
// edit and hands the segments back at once (or later) does not build the text again.
void TranscriptDocument::collectEdits()
{
    if (m_building)
        return;
    struct Reported
    {
        QUuid id;
        std::optional<QString> text;
        std::optional<QString> translation;
    };
    QList<Reported> reports;
    // Only the paragraphs that changed can hold an edit.
    if (!m_changed)
        return;
    const int firstBlock = document()->findBlock(m_changed->first).blockNumber();
    const int lastBlock = document()->findBlock(m_changed->second).blockNumber();
    // Cleared before anything is reported, so a change made from within onEdit starts a range of
    // its own.
    m_changed.reset();
    const QHash<QString, QString> texts = fieldTexts(*document(), firstBlock, lastBlock);
    QList<TranscriptSegment> updated = m_segments;
    QList<qsizetype> touched;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        // The part of a field key before the first '|' is the segment's id, so the text and
        // translation of one segment lead to the same index, which is listed once.
        const auto index = m_segmentIndex.constFind(it.key().section(QLatin1Char('|'), 0, 0));
        if (index != m_segmentIndex.cend() && *index < updated.size() && !touched.contains(*index))
            touched.append(*index);
    }
    // The hash has no dependable order; sorting makes the reports follow the order of the
    // segments.
    std::ranges::sort(touched);
    for (const qsizetype index : std::as_const(touched)) {
        TranscriptSegment &segment = updated[index];
        const QString id = store::canonicalUuidText(segment.id);
        std::optional<QString> newText;
        std::optional<QString> newTranslation;
        const auto text = texts.constFind(textFieldKey(id));
        if (text != texts.cend() && *text != segment.text)
            newText = *text;
        const auto translation = texts.constFind(translationFieldKey(id));
        // A segment without a translation differs from any text found here, even an empty one. A
        // field missing from `texts` counts as unchanged.
        if (translation != texts.cend() && segment.translation != *translation)
            newTranslation = *translation;
        if (!newText && !newTranslation)
            continue;
        if (newText)
            segment.text = *newText;
        if (newTranslation)
            segment.translation = *newTranslation;
        reports.append({segment.id, newText, newTranslation});
    }
    m_segments = updated;
    m_signature = documentSignature(m_segments, m_speakerNames);
    // Walks a local list, so an owner that calls update from onEdit can replace m_segments without
    // disturbing the loop.
    for (const Reported &report : std::as_const(reports))
        if (onEdit)
            onEdit(report.id, report.text, report.translation);
}

void TranscriptDocument::keyPressEvent(QKeyEvent *event)
{
    const QTextCursor cursor = textCursor();
    // Deletes the selection if there is one, otherwise what lies between the caret and the target
    // of `move`. At the very start or end of the document the caret cannot move and nothing
    // happens. Whether the range stays within one field is left to replaceRange.
    const auto deleteBy = [&](QTextCursor::MoveOperation move) {
        QTextCursor range = cursor;
        if (!range.hasSelection())
            range.movePosition(move, QTextCursor::KeepAnchor);
        if (range.hasSelection())
            replaceRange(range.selectionStart(), range.selectionEnd(), QString());
    };
    // Undo and redo need no check here: they change the document, and collectEdits picks up the
    // result like any other edit.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
        || event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        DocumentTextView::keyPressEvent(event);
        return;
    }
    // Accepted even when the edit is refused, so a rejected key does not travel on to the parent
    // widget.
    event->accept();
    // These keys would break the line or insert a tab, so they are swallowed; a field stays on one
    // line.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Tab
        || event->key() == Qt::Key_Backtab || event->key() == Qt::Key_Direction_L
        || event->key() == Qt::Key_Direction_R || event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator))
        return;
    if (event->matches(QKeySequence::Cut)) {
        cutSelection();
    } else if (event->matches(QKeySequence::Paste)) {
        pasteClipboard();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)
               || (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier))) {
        // The word deletions are tested before the plain ones, because the key comparison for
        // Backspace or Delete alone also matches with Ctrl held.
        deleteBy(QTextCursor::PreviousWord);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)
               || (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier))) {
        deleteBy(QTextCursor::NextWord);
    } else if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Delete) {
        deleteBy(QTextCursor::NextCharacter);
    } else if (event->matches(QKeySequence::Backspace) || event->key() == Qt::Key_Backspace) {
        deleteBy(QTextCursor::PreviousCharacter);
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        deleteBy(QTextCursor::EndOfBlock);
    } else if (event->matches(QKeySequence::DeleteCompleteLine)) {
        QTextCursor line = cursor;
        line.select(QTextCursor::BlockUnderCursor);
        replaceRange(line.selectionStart(), line.selectionEnd(), QString());
    } else if (const QString text = event->text(); !text.isEmpty() && text.front().isPrint()
                                                 && !(event->modifiers() & Qt::ControlModifier)) {
        replaceSelection(text);
    } else {
        // Moving the caret and extending the selection change nothing.
        DocumentTextView::keyPressEvent(event);
    }
}

void TranscriptDocument::inputMethodEvent(QInputMethodEvent *event)
{
    QTextCursor cursor = textCursor();
    int from = cursor.selectionStart();
    int to = cursor.selectionEnd();
    if (!cursor.hasSelection() && event->replacementLength() > 0) {
        // The replacement start is relative to the caret: at 20, a start of -2 and a length of 2
        // give the range 18 to 20.
        from = cursor.position() + event->replacementStart();
        to = from + event->replacementLength();
    }
    // Asked before the commit below, while `from` and `to` still describe the current text.
    const bool editable = fieldKeyForEdit(*document(), from, to).has_value();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0)
        replaceRange(from, to, event->commitString());
    // The composition is shown where typing is allowed, and nowhere else.
    QInputMethodEvent composing(editable ? event->preeditString() : QString(),
                                editable ? event->attributes() : QList<QInputMethodEvent::Attribute>());
    // This event carries no commit string or replacement, so the base class shows the composition
    // but cannot insert committed text a second time.
    DocumentTextView::inputMethodEvent(&composing);
    event->accept();
}

bool TranscriptDocument::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

// Takes the plain text only; formatting and pictures on the clipboard are not inserted.
void TranscriptDocument::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        replaceSelection(source->text());
}

void TranscriptDocument::cutSelection()
{
    const QTextCursor cursor = textCursor();
    // Checked before copying, so a refused cut leaves the clipboard as it was.
    if (!cursor.hasSelection() || !fieldKeyForEdit(*document(), cursor.selectionStart(), cursor.selectionEnd()))
        return;
    copy();
    replaceSelection(QString());
}

void TranscriptDocument::pasteClipboard()
{
    insertFromMimeData(QApplication::clipboard()->mimeData());
}

// The standard menu, with every action that changes the text routed through the edit rule.
void TranscriptDocument::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    for (QAction *action : menu->actions()) {
        const QString name = action->objectName();
        std::function<void()> routed;
        if (name == QLatin1String("edit-cut"))
            routed = [this] { cutSelection(); };
        else if (name == QLatin1String("edit-paste"))
            routed = [this] { pasteClipboard(); };
        else if (name == QLatin1String("edit-delete"))
            routed = [this] { replaceSelection(QString()); };
        if (!routed)
            continue;
        // Without this the standard slot would run as well and change the text without asking
        // fieldKeyForEdit.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, routed);
    }
    // exec returns only once the menu has closed, so the menu, which belongs to the caller, can be
    // deleted right after.
    menu->exec(event->globalPos());
    delete menu;
}

// A press inside the selection may begin a drag, which this view runs itself so that moving text out of it
// follows the edit rule too.
void TranscriptDocument::mousePressEvent(QMouseEvent *event)
{
    const QTextCursor cursor = textCursor();
    // A press on a time stamp or heading goes to the base class even inside the selection, so that
    // it still works as a click.
    if (event->button() == Qt::LeftButton && cursor.hasSelection() && !actionAt(event->position().toPoint())) {
        const int position = cursorForPosition(event->position().toPoint()).position();
        if (position >= cursor.selectionStart() && position < cursor.selectionEnd()) {
            // The base class does not see this press, since it would drop the selection that is
            // about to be dragged.
            m_dragFrom = event->position().toPoint();
            event->accept();
            return;
        }
    }
    m_dragFrom.reset();
    DocumentTextView::mousePressEvent(event);
}

void TranscriptDocument::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - *m_dragFrom).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared first because the drag runs its own event loop; a release after it must not
            // be taken for a click.
            m_dragFrom.reset();
            startDrag();
        }
        return;
    }
    DocumentTextView::mouseMoveEvent(event);
}

void TranscriptDocument::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragFrom) {
        // The press never became a drag, so it counts as a plain click: the caret goes there and
        // the selection ends.
        setTextCursor(cursorForPosition(*m_dragFrom));
        m_dragFrom.reset();
        event->accept();
        return;
    }
    DocumentTextView::mouseReleaseEvent(event);
}

void TranscriptDocument::startDrag()
{
    // A cursor kept by value follows changes to the document, so it still spans the dragged text
    // when exec returns.
    const QTextCursor cursor = textCursor();
    auto *drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // A move into this view was done by its drop; a move elsewhere takes the text out of here if allowed.
    if (action == Qt::MoveAction && drag->target() != viewport())
        replaceRange(cursor.selectionStart(), cursor.selectionEnd(), QString());
}

void TranscriptDocument::dropEvent(QDropEvent *event)
{
    // Refused from the outset, so each early return below leaves the drop unaccepted.
    event->ignore();
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasText())
        return;
    int at = cursorForPosition(event->position().toPoint()).position();
    const QString text = containsLineBreak(data->text()) ? joinedLines(data->text()) : data->text();
    if (!fieldKeyForEdit(*document(), at, at) || text.isEmpty())
        return;
    // startDrag names this view as the source of its drag, which tells a move within the document
    // from text brought in from elsewhere.
    const bool fromHere = event->source() == this && event->dropAction() == Qt::MoveAction;
    QTextCursor edit(document());
    // Joins the removal and the insertion into one undo step and holds back textChanged until the
    // end, so collectEdits sees the finished move. Each return from here on must close the block.
    edit.beginEditBlock();
    if (fromHere) {
        const QTextCursor selection = textCursor();
        const int start = selection.selectionStart();
        const int end = selection.selectionEnd();
        // Dropping text onto itself, its two edges included, changes nothing.
        if (at >= start && at <= end) {
            edit.endEditBlock();
            return;
        }
        // If the text may not leave its place, nothing is inserted either; otherwise the move
        // would turn into a copy.
        if (!fieldKeyForEdit(*document(), start, end)) {
            edit.endEditBlock();
            return;
        }
        replaceRange(start, end, QString());
        // The removal shifts what follows it: with 10 to 15 selected and a drop at 30, the text
        // goes in at 25. A drop before the selection keeps its position.
        if (at > end)
            at -= end - start;
    }
    const bool inserted = replaceRange(at, at, text);
    edit.endEditBlock();
    if (inserted) {
        // Reports back to the drag's source what was done; for a move within this view, startDrag
        // then finds the viewport as target and removes nothing more.
        event->setDropAction(fromHere ? Qt::MoveAction : event->proposedAction());
        event->accept();
    }
}

void TranscriptDocument::focusOutEvent(QFocusEvent *event)
{
    DocumentTextView::focusOutEvent(event);
    // A popup such as the context menu takes the focus only for a while, so editing has not ended.
    if (event->reason() != Qt::PopupFocusReason && onCommit)
        onCommit();
}

} // namespace qelo::ui
