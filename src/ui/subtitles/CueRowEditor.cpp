/*
 * Measures and paints cue rows without widgets, and supplies the one widget with real fields that
 * stands in for the selected row. Both sides take their places from CueRowMetrics and must agree,
 * or a row would jump when it is selected. cueRowHeight estimates the wrapped lines from cached
 * character widths, as it may run over thousands of rows, while paintCueRow lays the text out with
 * QTextLayout. CueRowEditor is refilled through setContent for one cue after another; its fields
 * send edits to the SubtitleEditor and their focus to the state, under the id of the cue held at
 * that moment.
 */
#include "ui/subtitles/CueRowEditor.h"

#include "subtitles/SubtitleEditor.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/Theme.h"
#include "ui/subtitles/EditorFields.h"
#include "ui/subtitles/SubtitleEditorState.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace qelo::ui::subtitles {

namespace Theme = design::Theme;

namespace {

QFont numberFont()
{
    return Theme::font(design::Face::condensedSemiBold, 14);
}

QFont timeFont()
{
    QFont font = Theme::font(design::Face::regular, 12);
    // Tabular figures are all equally wide, so the digits of the times line up from row to row.
    font.setFeature("tnum", 1);
    return font;
}

void paintRowFrame(QPainter &painter, const QRect &rect, const CueRowContent &row, const QWidget *widget,
                   bool withNumber = true)
{
    if (row.selected)
        painter.fillRect(rect, Theme::accentWash.in(widget));
    if (row.playing)
        painter.fillRect(QRect(rect.left(), rect.top(), 2, rect.height()), Theme::accentLine.in(widget));
    // bottom() is the last pixel line inside the rect, so the separator belongs to the row's own
    // height. It is drawn after the wash to stay on top of it.
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Theme::line.in(widget));
    if (withNumber)
        paintCueRowNumber(painter, rect, row.number, widget);
}

} // namespace

void paintCueRowNumber(QPainter &painter, const QRect &rect, qsizetype number, const QWidget *widget)
{
    painter.setFont(numberFont());
    painter.setPen(Theme::inkTertiary.in(widget));
    painter.drawText(QRect(rect.left() + CueRowMetrics::padSide, rect.top() + CueRowMetrics::padTop,
                           CueRowMetrics::timesWidth, 18),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::number(number));
}

int CueRowMetrics::tagReserve()
{
    // Taken over all warning titles, so the reserve is the same whether or not a row has a
    // warning. It is worked out on first use and then kept.
    static const int reserve = [] {
        int widest = 0;
        for (const QString &title : cueWarningTitles())
            widest = std::max(widest, design::Tag::sizeFor(title, true).width());
        return widest + gap;
    }();
    return reserve;
}

QFont CueRowMetrics::textFont()
{
    return Theme::font(design::Face::regular, 14);
}

QFont CueRowMetrics::translationFont()
{
    return Theme::font(design::Face::regular, 13);
}

namespace {

// Advances of the printable ASCII characters of a face, measured once; other characters are taken as one em
// (Chinese, Japanese and Korean characters are exactly that wide) or, below U+2E80, as 0.6 em.
struct FaceAdvances
{
    explicit FaceAdvances(const QFont &font) : metrics(font), em(metrics.height() > 0 ? font.pixelSize() : 14)
    {
        // pixelSize() is -1 for a font sized in points; twice the average character width then
        // serves as the em.
        if (em <= 0)
            em = metrics.averageCharWidth() * 2;
        for (int c = 0; c < 128; ++c)
            ascii[c] = c >= 32 ? metrics.horizontalAdvance(QChar(c)) : 0;
    }

    double advance(QStringView text) const
    {
        double width = 0;
        for (QChar c : text) {
            // A surrogate pair counts once, through its high half, which lies above 0x2E80 and so
            // takes one em; combining marks add nothing. With an em of 14, two Chinese characters
            // come to 28 and an é to 8.4.
            const char16_t u = c.unicode();
            if (u < 128)
                width += ascii[u];
            else if (c.isLowSurrogate() || QChar::category(u) == QChar::Mark_NonSpacing)
                continue;
            else
                width += u >= 0x2E80 ? em : em * 0.6;
        }
        return width;
    }

    // Declared before `em`, whose initialiser reads it.
    QFontMetricsF metrics;
    double em;
    double ascii[128];
};

// The few faces of the list, compared directly: a font's text key costs more than the measuring it saves.
const FaceAdvances &advancesOf(const QFont &font)
{
    // The advances lie behind pointers, so references handed out earlier stay valid when the
    // vector grows.
    static std::vector<std::pair<QFont, std::unique_ptr<FaceAdvances>>> faces;
    for (const auto &[face, advances] : faces) {
        if (face == font)
            return *advances;
    }
    faces.emplace_back(font, std::make_unique<FaceAdvances>(font));
    return *faces.back().second;
}

int wrappedLineCount(const FaceAdvances &face, QStringView paragraph, double available)
{
    // As the field wraps: at the places a line may break (after a space, between two Chinese characters, …),
    // and within a word only when the word alone is wider than the line. Spaces at the end of a line take no room.
    int lines = 1;
    double x = 0;
    unsigned char buffer[256];
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, paragraph, buffer, sizeof buffer);
    qsizetype from = 0;
    while (from < paragraph.size()) {
        qsizetype to = breaks.toNextBoundary();
        // A negative value means that no boundary is left; going on to the end of the paragraph
        // makes sure the loop finishes.
        if (to < 0)
            to = paragraph.size();
        const QStringView piece = paragraph.sliced(from, to - from);
        qsizetype visibleLength = piece.size();
        while (visibleLength > 0 && piece.at(visibleLength - 1).isSpace())
            --visibleLength;
        // Only the visible part decides whether the piece fits. Its trailing spaces are added to x
        // further down, because they do take room when more text follows on the line.
        const double visible = face.advance(piece.first(visibleLength));
        // The test on x keeps a piece that already opens a line from wrapping again, which would
        // count an empty line.
        if (x > 0 && x + visible > available) {
            ++lines;
            x = 0;
        }
        if (visible > available) {
            // A piece wider than the line is spread over several: 250 in a line of 100 gives
            // ceil(2.5) - 1 = 2 further lines, with 50 used on the last.
            const int cut = int(std::ceil(visible / available)) - 1;
            lines += cut;
            x = visible - cut * available;
        } else {
            x += face.advance(piece);
        }
        from = to;
    }
    return lines;
}

} // namespace

int cueFieldHeight(const QFont &font, const QString &text, int width)
{
    const FaceAdvances &face = advancesOf(font);
    // drawField in paintCueRow leaves the same two pixels, one at each side. The lower bound keeps
    // wrappedLineCount from dividing by zero or less in a very narrow list.
    const double available = std::max(width - 2.0, 1.0);
    int lines = 0;
    // split keeps empty parts, so a blank line between two paragraphs counts as a line.
    for (QStringView paragraph : QStringView(text).split(u'\n')) {
        lines += wrappedLineCount(face, paragraph, available);
        // A field grows to four lines at most, so the rest of a long text need not be measured.
        if (lines >= 4)
            break;
    }
    // With a line spacing of 20, three lines give 62 and nine give 82; an empty text still gets
    // one line.
    return int(std::ceil(std::clamp(lines, 1, 4) * face.metrics.lineSpacing())) + 2;
}

int cueRowHeight(const store::TranscriptSegment &cue, bool showTranslation, int rowWidth)
{
    // The two faces are fixed: made once, not for each of thousands of rows.
    static const QFont textFont = CueRowMetrics::textFont();
    static const QFont translationFont = CueRowMetrics::translationFont();
    const int width = CueRowMetrics::textWidth(rowWidth);
    int column = cueFieldHeight(textFont, cue.text, width);
    // A cue without a translation gets the height of one empty line, since its field is shown with
    // a placeholder.
    if (showTranslation)
        column += CueRowMetrics::fieldGap + cueFieldHeight(translationFont, cue.translation.value_or(QString()), width);
    // The times beside the text set a least height, which a short cue takes instead of its
    // column's.
    return CueRowMetrics::padTop + std::max(column, CueRowMetrics::timesHeight) + CueRowMetrics::padBottom;
}

namespace {

// `text` wrapped as the field wraps it within `rect`, lines `lineSpacing` apart, with every occurrence of `found`
// (ignoring case) on a marker.
void drawWrapped(QPainter &painter, const QRectF &rect, const QFont &font, const QString &text, const QString &found,
                 const QColor &marker)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // The same rule wrappedLineCount follows, so that the painted lines agree with the measured
    // height.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> marks;
    if (!found.isEmpty()) {
        QTextCharFormat format;
        format.setBackground(marker);
        // The search goes on after the end of each match, so the ranges do not overlap: "aa" in
        // "aaaa" is marked at 0 and 2. An empty `found` would match without moving on, hence the
        // test above.
        for (qsizetype at = text.indexOf(found, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(found, at + found.size(), Qt::CaseInsensitive))
            marks.append({int(at), int(found.size()), format});
    }
    layout.setFormats(marks);
    const double lineSpacing = QFontMetricsF(font).lineSpacing();
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        // Lines advance by the face's own spacing and not by the line's height, which a fallback
        // font can enlarge; cueFieldHeight counts with the same spacing.
        y += lineSpacing;
    }
    layout.endLayout();
    layout.draw(&painter, rect.topLeft());
}

} // namespace

void paintCueRow(QPainter &painter, const QRect &rect, const CueRowContent &row, const QWidget *widget,
                 design::Tag *tagPainter, bool withNumber)
{
    paintRowFrame(painter, rect, row, widget, withNumber);
    const int left = rect.left() + CueRowMetrics::padSide;
    const int top = rect.top() + CueRowMetrics::padTop;
    painter.setFont(timeFont());
    painter.setPen(row.playing ? Theme::accentInk.in(widget) : Theme::inkSecondary.in(widget));
    painter.drawText(QRect(left, top + 22, CueRowMetrics::timesWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     formatTimecode(row.cue.start));
    painter.setPen(Theme::inkTertiary.in(widget));
    painter.drawText(QRect(left, top + 40, CueRowMetrics::timesWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     formatTimecode(row.cue.end));

    const int textLeft = rect.left() + CueRowMetrics::textLeft();
    const int width = CueRowMetrics::textWidth(rect.width());
    auto drawField = [&](const QFont &font, const QString &text, const QString &placeholder, const QColor &color, int y) {
        // The function cueRowHeight uses too, so the fields drawn here fit the row that was
        // measured.
        const int height = cueFieldHeight(font, text, width);
        painter.setFont(font);
        painter.setPen(text.isEmpty() ? Theme::inkTertiary.in(widget) : color);
        painter.save();
        // A text of more than four lines is still laid out in full; the clip cuts it off at the
        // field's height.
        painter.setClipRect(QRect(textLeft, y, width, height));
        // The placeholder gets no search text, so a search is not marked in words that are not the
        // cue's.
        drawWrapped(painter, QRectF(textLeft + 1, y, width - 2, height), font, text.isEmpty() ? placeholder : text,
                    text.isEmpty() ? QString() : row.found, Theme::withOpacity(Theme::wait.in(widget), 0.35));
        painter.restore();
        return height;
    };
    const int textHeight = drawField(CueRowMetrics::textFont(), row.cue.text, QCoreApplication::translate("SubtitleEditor", "字幕"),
                                     Theme::ink.in(widget), top);
    if (row.showTranslation)
        drawField(CueRowMetrics::translationFont(), row.cue.translation.value_or(QString()),
                  QCoreApplication::translate("SubtitleEditor", "譯文"), Theme::inkSecondary.in(widget),
                  top + textHeight + CueRowMetrics::fieldGap);

    if (row.warning && tagPainter) {
        // One tag serves all the painted rows, so its text and size are set right before it is
        // rendered.
        tagPainter->setText(row.warning->title);
        const QSize size = tagPainter->sizeHint();
        tagPainter->resize(size);
        painter.save();
        painter.translate(rect.right() - CueRowMetrics::padSide - size.width(), top);
        // The tag is drawn at the painter's origin, which was moved to its place, and without the
        // window background, so the row's own colour stays beneath it.
        tagPainter->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
}

CueRowEditor::CueRowEditor(SubtitleEditorState *state, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_text(new CueTextField(tr("字幕"), 14, this)),
      m_translation(new CueTextField(tr("譯文"), 13, this)),
      m_start(new TimeField(this)),
      m_end(new TimeField(this)),
      m_tag(new design::Tag({}, design::Tag::Tone::wait, true, this))
{
    setAutoFillBackground(false);
    m_tag->hide();
    m_text->setTextColor(Theme::ink);
    m_translation->setTextColor(Theme::inkSecondary);
    tieFocus(m_text, EditorFocus::Kind::text);
    tieFocus(m_translation, EditorFocus::Kind::translation);
    tieFocus(m_start, EditorFocus::Kind::start);
    tieFocus(m_end, EditorFocus::Kind::end);
    // The cue's id is read when the signal comes and not when it is connected, because the same
    // fields serve one cue after another.
    connect(m_text, &CueTextField::edited, this, [this](const QString &text) {
        m_state->editor().setText(cueId(), text);
    });
    connect(m_translation, &CueTextField::edited, this, [this](const QString &text) {
        m_state->editor().setTranslation(cueId(), text);
    });
    connect(m_start, &TimeField::committed, this, [this](double seconds) { m_state->editor().setStart(cueId(), seconds); });
    connect(m_end, &TimeField::committed, this, [this](double seconds) { m_state->editor().setEnd(cueId(), seconds); });
    for (TimeField *field : {m_start, m_end})
        connect(field, &TimeField::returnPressed, this, [this] { m_state->clearFocus(); });
}

void CueRowEditor::tieFocus(QWidget *field, EditorFocus::Kind kind)
{
    auto onFocus = [this, kind](bool in) {
        const EditorFocus mine{kind, cueId()};
        // On leaving, the state is cleared only if it still names this field; another field may
        // have reported itself by then, and its focus must stay.
        if (in)
            m_state->setFocus(mine);
        else if (m_state->focus() == mine)
            m_state->setFocus(std::nullopt);
    };
    if (auto *text = qobject_cast<CueTextField *>(field))
        connect(text, &CueTextField::focused, this, onFocus);
    else if (auto *time = qobject_cast<TimeField *>(field))
        connect(time, &TimeField::focused, this, onFocus);
}

QWidget *CueRowEditor::fieldFor(const EditorFocus &focus) const
{
    // A focus that names a cue other than the one held finds no field, so it cannot land in the
    // wrong cue's text.
    if (!focus.isCueField() || focus.id != cueId())
        return nullptr;
    switch (focus.kind) {
    case EditorFocus::Kind::text: return m_text;
    // A hidden field cannot take the focus, so it is not offered.
    case EditorFocus::Kind::translation: return m_content.showTranslation ? m_translation : nullptr;
    case EditorFocus::Kind::start: return m_start;
    case EditorFocus::Kind::end: return m_end;
    default: return nullptr;
    }
}

void CueRowEditor::setContent(const CueRowContent &content)
{
    // Both comparisons need the old content, so they come before it is replaced. The times are
    // left out of this one, because their fields keep their size whatever they show.
    const bool layoutChanged = content.showTranslation != m_content.showTranslation || content.cue.id != m_content.cue.id
                               || content.cue.text != m_content.cue.text || content.cue.translation != m_content.cue.translation
                               || content.warning != m_content.warning;
    // The frame under the fields (background, number, playing mark) is painted again only when it changes;
    // typing repaints just the field.
    const bool frameChanged = content.cue.id != m_content.cue.id || content.number != m_content.number
                              || content.selected != m_content.selected || content.playing != m_content.playing;
    const std::optional<CueWarning> oldWarning = m_content.warning;
    m_content = content;
    m_text->setModelText(content.cue.text);
    m_translation->setModelText(content.cue.translation.value_or(QString()));
    m_translation->setVisible(content.showTranslation);
    m_start->setValue(content.cue.start);
    m_end->setValue(content.cue.end);
    m_tag->setVisible(content.warning.has_value());
    if (content.warning) {
        // CueListView sets the content again on each scroll step, so the tag is touched only when
        // its words differ.
        if (!oldWarning || oldWarning->title != content.warning->title)
            m_tag->setText(content.warning->title);
        if (!oldWarning || oldWarning->message != content.warning->message)
            m_tag->setToolTip(content.warning->message);
    }
    // Comes after the texts and the tag have been set, as layoutFields asks them for their sizes.
    if (layoutChanged)
        layoutFields();
    if (frameChanged)
        update();
}

int CueRowEditor::neededHeight(int width) const
{
    const int fieldWidth = CueRowMetrics::textWidth(width);
    // The real fields are asked here, where cueRowHeight estimates. CueListView takes the larger
    // of the two for the selected row, so the fields are not cut short. The width is passed in
    // because the widget may not have the row's width yet.
    int column = m_text->heightForText(fieldWidth);
    if (m_content.showTranslation)
        column += CueRowMetrics::fieldGap + m_translation->heightForText(fieldWidth);
    return CueRowMetrics::padTop + std::max(column, CueRowMetrics::timesHeight) + CueRowMetrics::padBottom;
}

void CueRowEditor::layoutFields()
{
    const int left = CueRowMetrics::padSide;
    const int top = CueRowMetrics::padTop;
    const int textLeft = CueRowMetrics::textLeft();
    const int width = CueRowMetrics::textWidth(this->width());
    // The time fields share their centre lines with the painted times: 21 + 9 and 22 + 8 are both
    // 30, and 39 + 9 and 40 + 8 are both 48.
    m_start->setGeometry(left - 2, top + 21, CueRowMetrics::timesWidth, 18);
    m_end->setGeometry(left - 2, top + 39, CueRowMetrics::timesWidth, 18);
    const int textHeight = m_text->heightForText(width);
    m_text->setGeometry(textLeft, top, width, textHeight);
    // Placed only while shown; setContent lays the fields out again when the translation column
    // comes or goes.
    if (m_content.showTranslation)
        m_translation->setGeometry(textLeft, top + textHeight + CueRowMetrics::fieldGap, width,
                                   m_translation->heightForText(width));
    const QSize tag = m_tag->sizeHint();
    m_tag->setGeometry(this->width() - CueRowMetrics::padSide - tag.width(), top, tag.width(), tag.height());
}

void CueRowEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the frame is painted here, as the texts, the times and the tag are child widgets that
    // draw themselves.
    paintRowFrame(painter, rect(), m_content, this);
}

void CueRowEditor::resizeEvent(QResizeEvent *)
{
    // The text width and the tag's place follow the widget's width, so a resize needs a new layout
    // even when the content stays the same.
    layoutFields();
}

void CueRowEditor::mousePressEvent(QMouseEvent *event)
{
    // A click on the row around the fields activates the cue, as on any painted row.
    if (event->button() == Qt::LeftButton)
        m_state->activateCue(cueId());
}

} // namespace qelo::ui::subtitles
