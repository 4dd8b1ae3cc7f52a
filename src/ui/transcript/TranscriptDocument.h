#pragma once

#include "store/TranscriptSegment.h"
#include "ui/transcript/DocumentTextView.h"
#include "ui/transcript/TranscriptText.h"

#include <QMap>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;

namespace qelo::ui {

// The timed segments of one transcript as one editable document. Only a segment's text and translation can
// be edited, on one line each: time stamps, headings and the layout stay as they are. Every change goes
// through replaceRange, which holds it to that rule; the edits are reported per segment.
class TranscriptDocument : public DocumentTextView
{
    Q_OBJECT

public:
    explicit TranscriptDocument(QWidget *parent = nullptr);

    // A time stamp was clicked.
    std::function<void(const QUuid &segmentId)> onSeek;
    // A speaker heading was clicked.
    std::function<void(const QString &speakerId)> onRenameSpeaker;
    // A segment's text or translation was edited; a value that did not change is none.
    std::function<void(const QUuid &segmentId, const std::optional<QString> &text,
                       const std::optional<QString> &translation)>
        onEdit;
    // Editing ended: the document lost the keyboard focus.
    std::function<void()> onCommit;

    // Shows the segments. The text is built again only when the segments' ids, texts, translations,
    // speakers or start times or the names differ from what it shows; the marker follows `playingID`, and
    // with `follow` a newly playing segment is scrolled into view.
    void update(const QList<store::TranscriptSegment> &segments, const QMap<QString, QString> &speakerNames,
                const std::optional<QUuid> &playingID, bool follow);

    // Replaces [from, to) with `text` when the edit rule allows it (line breaks become single spaces);
    // answers whether the document changed.
    bool replaceRange(int from, int to, const QString &text);
    // How many times the text has been built; for tests and measurements.
    int buildCount() const { return m_buildCount; }
    // Turns an action string into a seek or a rename.
    void performAction(const QString &action);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void restyle() override;

private:
    void rebuild();
    void collectEdits();
    void updateMarker();
    bool replaceSelection(const QString &text);
    void cutSelection();
    void pasteClipboard();
    void startDrag();

    QList<store::TranscriptSegment> m_segments;
    QMap<QString, QString> m_speakerNames;
    std::optional<QUuid> m_playingID;
    std::optional<size_t> m_signature;
    std::optional<QUuid> m_followed;
    SegmentBlocks m_blocks;
    // Where segments sit in m_segments, by id text.
    QHash<QString, qsizetype> m_segmentIndex;
    // The character range changed since the edits were last collected.
    std::optional<std::pair<int, int>> m_changed;
    bool m_building = false;
    int m_buildCount = 0;
    std::optional<QPoint> m_dragFrom;
};

} // namespace qelo::ui
