#pragma once

#include "store/TranscriptSegment.h"
#include "ui/subtitles/CueWarning.h"
#include "ui/subtitles/EditorFocus.h"

#include <QFont>
#include <QWidget>

namespace qelo::design {
class Tag;
}

namespace qelo::ui::subtitles {

class CueTextField;
class SubtitleEditorState;
class TimeField;

// The measures of a cue row, shared by the painted rows and the selected row's fields.
struct CueRowMetrics
{
    static constexpr int padTop = 11;
    static constexpr int padBottom = 11;
    static constexpr int padSide = 24;
    static constexpr int timesWidth = 64;
    static constexpr int gap = 14;
    static constexpr int timesHeight = 58;
    static constexpr int fieldGap = 5;

    static QFont textFont();
    static QFont translationFont();
    static int textLeft() { return padSide + timesWidth + gap; }
    // The room kept beside the text for a warning tag: the widest tag in the interface language, and a gap.
    static int tagReserve();
    static int textWidth(int rowWidth) { return std::max(rowWidth - textLeft() - padSide - tagReserve(), 40); }
};

// The height of a cue field holding `text` at `width`: one to four lines.
int cueFieldHeight(const QFont &font, const QString &text, int width);
// The height of a cue's row.
int cueRowHeight(const store::TranscriptSegment &cue, bool showTranslation, int rowWidth);

// What a row shows: the cue, its number in the full list, and its marks.
struct CueRowContent
{
    store::TranscriptSegment cue;
    qsizetype number = 0;
    bool selected = false;
    bool playing = false;
    bool showTranslation = false;
    std::optional<CueWarning> warning;
    // What the find bar looks for; its occurrences are marked in the text and the translation.
    QString found;

    friend bool operator==(const CueRowContent &, const CueRowContent &) = default;
};

// Paints a row that has no fields of its own; without `withNumber`, all of it but its number.
void paintCueRow(QPainter &painter, const QRect &rect, const CueRowContent &row, const QWidget *widget,
                 design::Tag *tagPainter, bool withNumber = true);
// Paints a row's number, over the rest of the row.
void paintCueRowNumber(QPainter &painter, const QRect &rect, qsizetype number, const QWidget *widget);

// The selected row, made of real fields: the cue's text, its translation and its two times. It sits over the
// painted row of the selected cue.
class CueRowEditor : public QWidget
{
    Q_OBJECT

public:
    CueRowEditor(SubtitleEditorState *state, QWidget *parent = nullptr);

    void setContent(const CueRowContent &content);
    const CueRowContent &content() const { return m_content; }
    QUuid cueId() const { return m_content.cue.id; }
    int neededHeight(int width) const;

    CueTextField *textField() const { return m_text; }
    CueTextField *translationField() const { return m_translation; }
    TimeField *startField() const { return m_start; }
    TimeField *endField() const { return m_end; }
    // The field that stands for `focus` in this row, if any.
    QWidget *fieldFor(const EditorFocus &focus) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void layoutFields();
    void tieFocus(QWidget *field, EditorFocus::Kind kind);

    SubtitleEditorState *m_state;
    CueRowContent m_content;
    CueTextField *m_text;
    CueTextField *m_translation;
    TimeField *m_start;
    TimeField *m_end;
    design::Tag *m_tag;
};

} // namespace qelo::ui::subtitles
