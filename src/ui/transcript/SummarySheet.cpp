/*
 * A modal dialog that shows the stored summary templates as cards and hands the chosen one to a
 * callback. The constructor fills m_ids and m_rows side by side, and select relies on their shared
 * index to move the highlight and to enable the generate button. Between opening and confirming
 * only the template's id is kept: generateFromSelection reads the templates again and passes on
 * the one with that id.
 */
#include "ui/transcript/SummarySheet.h"

#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "design/LayoutPieces.h"
#include "design/Painting.h"
#include "design/QelButton.h"
#include "design/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qelo::ui {

namespace Theme = design::Theme;
using design::Face;

namespace {

// sizeHint adds these measures up and paintEvent draws at them, so a card's height and its
// contents change together.
constexpr int rowInsetX = 16;
constexpr int rowInsetY = 12;
constexpr int nameHeight = 20;
constexpr int promptLineHeight = 17;

// Lays `text` out in at most `maxLines` lines of `width`, the last one cut with an ellipsis when more is left.
QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    QString flat = text;
    // Newlines become spaces so that the prompt flows as one paragraph. The swap is one for one.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width is what breaks the line, so it must be set before textStart and textLength are
        // read.
        line.setLineWidth(width);
        const bool last = lines.size() == maxLines - 1;
        // Elides everything left over, not just this line's words, since those alone would fit and
        // get no ellipsis. If 100 characters remain in all and the last line covers 45 to 89, then
        // 90 < 100 and the text from 45 on is elided.
        if (last && line.textStart() + line.textLength() < flat.size())
            lines << QFontMetricsF(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
        else
            lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

TemplateRow::TemplateRow(const QString &name, const QString &prompt, QWidget *parent)
    : QAbstractButton(parent)
    , m_name(name)
    , m_prompt(prompt)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The name is painted by hand and never set as the button's text, so assistive tools have to
    // be given it here.
    setAccessibleName(name);
    // The sheet decides which row is selected, through setSelected; a click alone changes nothing
    // in the row.
    setCheckable(false);
}

void TemplateRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize TemplateRow::sizeHint() const
{
    // Comes to 24 + 20 + 4 + 34 = 82 px. Two prompt lines are always reserved, so cards with short
    // prompts are as tall as the others.
    return {400, rowInsetY * 2 + nameHeight + 4 + 2 * promptLineHeight};
}

void TemplateRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    design::fillRounded(painter, card, 12, (m_selected ? Theme::accentWashSoft : Theme::surface).in(this));
    if (m_selected)
        design::strokeInside(painter, card, 12, 2, Theme::accent.in(this));
    else
        design::strokeInside(painter, card, 12, 1, Theme::line.in(this));
    const double textWidth = width() - 2 * rowInsetX;
    painter.setFont(Theme::font(Face::medium, 15));
    painter.setPen((m_selected ? Theme::accentInk : Theme::ink).in(this));
    painter.drawText(QRectF(rowInsetX, rowInsetY, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_name, Qt::ElideRight, int(textWidth)));
    const QFont promptFont = Theme::font(Face::regular, 13);
    painter.setFont(promptFont);
    painter.setPen(Theme::inkTertiary.in(this));
    // The prompt lines start at 36 and 53 and end at 70, which leaves the 12 px inset at the
    // bottom of an 82 px card.
    double y = rowInsetY + nameHeight + 4;
    for (const QString &line : wrappedLines(m_prompt, promptFont, textWidth, 2)) {
        painter.drawText(QRectF(rowInsetX, y, textWidth, promptLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += promptLineHeight;
    }
}

SummarySheet::SummarySheet(store::StoreContext &context,
                           std::function<void(const store::SummaryTemplate &)> onGenerate, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_onGenerate(std::move(onGenerate))
{
    setWindowTitle(tr("生成摘要"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *title = new design::RoleLabel(Theme::ink, Theme::font(Face::condensedSemiBold, 24), this);
    title->setText(tr("生成摘要"));
    column->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so with no horizontal bar a long name is elided in its
    // row instead of widening the list.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three cards need 3 × 82 + 2 × 8 + 4 = 266 px and fit; a fourth makes the list scroll.
    scroll->setFixedHeight(280);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(8);
    for (store::SummaryTemplate *summaryTemplate : templates()) {
        auto *row = new TemplateRow(summaryTemplate->name(), summaryTemplate->prompt(), list);
        const store::RecordId id = summaryTemplate->persistentId();
        // Captures the id, not the record's pointer, so a click does not depend on that object
        // still existing.
        connect(row, &QAbstractButton::clicked, this, [this, id] { select(id); });
        // Ids and rows must be appended in the same order, because select pairs them by index.
        m_ids << id;
        m_rows << row;
        rows->addWidget(row);
    }
    // Takes up the spare height, so that a few cards stay together at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    // QScrollArea::setWidget turns auto-fill on, so this has to come after it for the sheet's own
    // surface to show behind the cards.
    list->setAutoFillBackground(false);
    column->addWidget(scroll);

    auto *hint = new design::RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13), this);
    hint->setText(tr("範本可在設定的「摘要範本」頁新增或修改。"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new design::QelButton(tr("取消"), design::ButtonKind::secondary, design::QelSize::md, this);
    m_generate = new design::QelButton(tr("生成"), design::ButtonKind::primary, design::QelSize::md, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_generate);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_generate, &QAbstractButton::clicked, this, &SummarySheet::generateFromSelection);

    // Preselects the oldest template. It comes last because select touches the rows and the
    // generate button; with no templates it leaves that button disabled.
    select(m_ids.isEmpty() ? std::nullopt : std::optional(m_ids.first()));
}

QList<store::SummaryTemplate *> SummarySheet::templates() const
{
    auto stored = m_context.summaryTemplates();
    // A failed read is treated like an empty list.
    if (!stored)
        return {};
    QList<store::SummaryTemplate *> sorted = *stored;
    // Oldest first; the stable sort keeps templates of equal creation time in the order the store
    // gave them.
    std::ranges::stable_sort(sorted, {}, &store::SummaryTemplate::createdAt);
    return sorted;
}

void SummarySheet::select(const std::optional<store::RecordId> &templateId)
{
    m_selection = templateId;
    // An empty selection equals no id, so passing none clears every highlight.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(templateId == m_ids[i]);
    m_generate->setEnabled(m_selection.has_value());
}

void SummarySheet::generateFromSelection()
{
    if (!m_selection)
        return;
    // If the chosen template was deleted while the sheet was open, nothing matches: the callback
    // is not called and the sheet stays open.
    for (store::SummaryTemplate *summaryTemplate : templates()) {
        if (summaryTemplate->persistentId() != *m_selection)
            continue;
        if (m_onGenerate)
            m_onGenerate(*summaryTemplate);
        // Closes the sheet only after the callback has returned, and also when no callback was
        // given.
        accept();
        return;
    }
}

void SummarySheet::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (m_generate->isEnabled())
            generateFromSelection();
        // Swallowed even while the generate button is disabled; otherwise QDialog would take the
        // key and could click its default button.
        return;
    }
    // Other keys keep the dialog's usual handling, such as Escape to reject.
    QDialog::keyPressEvent(event);
}

void SummarySheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.in(this));
}

} // namespace qelo::ui
