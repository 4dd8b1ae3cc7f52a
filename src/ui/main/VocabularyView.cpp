/*
 * Builds the vocabulary page and redraws its two lists from VocabularyModel. Typing and clicks go
 * into the model, and its signals come back to refreshFields, showTerms and showRules, which read
 * the model afresh. A changed list is emptied and built anew instead of being patched. Chips and
 * rows hold their records through weak pointers, because a record can go before the widget that
 * shows it. The constructor makes all the widgets and connections first and then calls the three
 * methods once for the initial state.
 */
#include "ui/main/VocabularyView.h"

#include "store/ReplacementRule.h"
#include "store/VocabularyTerm.h"
#include "design/Fields.h"
#include "design/Icon.h"
#include "design/LayoutPieces.h"
#include "design/Painting.h"
#include "design/QelButton.h"
#include "design/Toggles.h"
#include "ui/main/FlowLayout.h"
#include "ui/main/PageText.h"
#include "ui/main/VocabularyInput.h"
#include "ui/main/VocabularyModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qelo::ui {

using design::Face;
namespace Theme = design::Theme;

namespace {

constexpr double chipHeight = 28;
// Used for the width in sizeHint and for the box in closeRect, so a change here keeps the two in
// step.
constexpr double closeSize = 18;

// One font for measuring and for painting; with different ones the text could run into the close
// mark.
QFont chipFont()
{
    return Theme::font(Face::regular, 13);
}

} // namespace

TermChip::TermChip(const QString &term, QWidget *parent)
    : QWidget(parent)
    , m_term(term)
{
    setMouseTracking(true);
    // Set once, which is enough because the term does not change after construction.
    setFixedSize(sizeHint());
    setAccessibleName(term);
    setToolTip({});
}

QSize TermChip::sizeHint() const
{
    // From left to right the width is 10, the text, 4, the close mark of 18, and 4. A text 50.3
    // wide gives 86.3, rounded up to 87 so that its end is not cut off.
    const double text = QFontMetricsF(chipFont()).horizontalAdvance(m_term);
    return {int(std::ceil(10 + text + 4 + closeSize + 4)), int(chipHeight)};
}

QRectF TermChip::closeRect() const
{
    // In a chip 87 wide and 28 high the mark starts at x = 87 - 4 - 18 = 65 and y = (28 - 18) / 2
    // = 5.
    return {width() - 4 - closeSize, (height() - closeSize) / 2, closeSize, closeSize};
}

void TermChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    design::fillRounded(painter, box, 6, (m_hovering ? Theme::fill : Theme::surface).in(this));
    design::strokeInside(painter, box, 6, 1, Theme::lineStrong.in(this));
    painter.setFont(chipFont());
    painter.setPen(Theme::ink.in(this));
    // The text ends 4 before the mark: in a chip 87 wide it has 65 - 4 - 10 = 51, enough for a
    // text of 50.3.
    painter.drawText(QRectF(10, 0, closeRect().left() - 4 - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, m_term);
    const QRectF mark = closeRect();
    // The icon is 12 wide and centred in the box of 18, so the area that takes clicks reaches 3
    // further on every side.
    design::paintIcon(painter, design::Icon::close, QRectF(mark.center() - QPointF(6, 6), QSizeF(12, 12)),
                      (m_hovering ? Theme::ink : Theme::inkTertiary).in(this));
}

void TermChip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void TermChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void TermChip::mouseReleaseEvent(QMouseEvent *event)
{
    // The release point decides: letting go of the left button outside the mark deletes nothing.
    if (event->button() == Qt::LeftButton && closeRect().contains(event->position()))
        emit deleteRequested();
}

// Fills the row from the rule as it stands and sends later changes through the model. The model is
// captured by reference and has to outlive the row; the rule may go earlier.
RuleRow::RuleRow(VocabularyModel &model, store::ReplacementRule &rule, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(48);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(12);
    auto *enabled = new design::QelSwitch;
    enabled->setAccessibleName(rule.find());
    // Set before the toggled signal is connected, so showing the stored state writes nothing back
    // to the record.
    enabled->setChecked(rule.enabled());
    layout->addWidget(enabled);
    // Reads the rule through a reference at the time of the call, so it may be called only while
    // the record is alive. The toggled handler below checks that first.
    const auto tone = [&rule] { return rule.enabled() ? Theme::ink : Theme::inkTertiary; };
    auto *find = new PageText(rule.find(), Face::regular, 15, tone());
    // Maximum keeps the text from growing past its size hint, so the arrow follows it directly and
    // the stretch takes the spare width.
    find->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout->addWidget(find);
    auto *arrow = new design::IconView(design::Icon::arrowRight, 14);
    arrow->setColor(Theme::inkTertiary.resolve(Theme::programAppearance()));
    layout->addWidget(arrow);
    auto *replace = new PageText(replacementText(rule.replace()), Face::regular, 15, tone());
    replace->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout->addWidget(replace);
    layout->addStretch(1);
    auto *caseSensitive = new design::QelCheckbox(tr("區分大小寫"));
    caseSensitive->setChecked(rule.caseSensitive());
    layout->addWidget(caseSensitive);
    auto *remove = new design::IconButton(design::Icon::close, tr("刪除"), design::ButtonKind::quiet,
                                          design::QelSize::sm);
    layout->addWidget(remove);

    // A replaced row lives on until its delayed deletion, possibly longer than its record; the
    // pointer is null then and the handlers do nothing.
    QPointer<store::ReplacementRule> record(&rule);
    connect(enabled, &QAbstractButton::toggled, this, [&model, record, find, replace, tone](bool on) {
        if (!record)
            return;
        // The record is written first, since tone() takes the new colour from its state.
        model.setRuleEnabled(record, on);
        find->setColor(tone());
        replace->setColor(tone());
    });
    connect(caseSensitive, &QAbstractButton::toggled, this, [&model, record](bool on) {
        if (record)
            model.setRuleCaseSensitive(record, on);
    });
    connect(remove, &QAbstractButton::clicked, this, [&model, record] {
        if (record)
            model.deleteRule(record);
    });
}

void RuleRow::paintEvent(QPaintEvent *)
{
    if (m_hovering)
        QPainter(this).fillRect(rect(), Theme::hover.in(this));
}

void RuleRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void RuleRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

VocabularyView::VocabularyView(store::StoreContext *store, QWidget *parent)
    : QScrollArea(parent)
    , m_model(new VocabularyModel(store, this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);

    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 4, 24, 24);
    auto *content = new QWidget;
    content->setMaximumWidth(680);
    // The content takes the width up to 680; in a wider window the rest stays empty on its right.
    outer->addWidget(content, 1);
    outer->addStretch(0);
    // The heading sits close above the first section; the sections keep their distance from each other.
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new design::SectionHeader(tr("詞彙")));
    auto *stack = new QVBoxLayout;
    stack->setSpacing(40);
    column->addLayout(stack);

    // Terms.
    auto *terms = new QVBoxLayout;
    terms->setSpacing(12);
    terms->addWidget(new design::GroupLabel(tr("專有名詞")));
    auto *termRow = new QHBoxLayout;
    termRow->setSpacing(8);
    m_termField = new design::UnderlineField(tr("例如：黃大仙、ThinkPad X1、Kubernetes"));
    termRow->addWidget(m_termField, 1);
    m_addTerm = new design::QelButton(tr("加入"), design::ButtonKind::primary, design::QelSize::md);
    termRow->addWidget(m_addTerm);
    terms->addLayout(termRow);
    // The flow has a container widget of its own, so that showTerms can hide it as a whole when
    // there are no terms.
    m_chips = new QWidget;
    m_flow = new FlowLayout(6, m_chips);
    m_flow->setContentsMargins(0, 4, 0, 0);
    terms->addWidget(m_chips);
    m_noTerms = new PageText(tr("還沒有專有名詞。加入的人名、地名和術語，聽寫時會優先認出。"), design::Face::regular, 13,
                             Theme::inkTertiary, 3);
    terms->addWidget(m_noTerms);
    stack->addLayout(terms);

    // Rules.
    auto *rules = new QVBoxLayout;
    rules->setSpacing(12);
    rules->addWidget(new design::GroupLabel(tr("替換規則")));
    auto *ruleRow = new QHBoxLayout;
    ruleRow->setSpacing(8);
    m_findField = new design::UnderlineField(tr("找"));
    ruleRow->addWidget(m_findField, 1);
    auto *arrow = new design::IconView(design::Icon::arrowRight, 16);
    arrow->setColor(Theme::inkTertiary.resolve(Theme::programAppearance()));
    ruleRow->addWidget(arrow);
    m_replaceField = new design::UnderlineField(tr("換成"));
    ruleRow->addWidget(m_replaceField, 1);
    m_addRule = new design::QelButton(tr("加入"), design::ButtonKind::primary, design::QelSize::md);
    ruleRow->addWidget(m_addRule);
    rules->addLayout(ruleRow);
    m_rules = new QVBoxLayout;
    m_rules->setContentsMargins(0, 4, 0, 0);
    m_rules->setSpacing(0);
    rules->addLayout(m_rules);
    m_noRules = new PageText(tr("還沒有替換規則。規則會把聽寫出來的字詞換成你想要的寫法。"), design::Face::regular, 13,
                             Theme::inkTertiary, 3);
    rules->addWidget(m_noRules);
    stack->addLayout(rules);
    column->addStretch(1);
    setWidget(page);
    page->setAutoFillBackground(false); // the card shows through

    // Typing reaches the model first; its change signal then runs refreshFields, which also brings
    // the buttons up to date.
    connect(m_termField, &design::UnderlineField::textEdited, m_model, &VocabularyModel::setNewTerm);
    connect(m_findField, &design::UnderlineField::textEdited, m_model, &VocabularyModel::setNewFind);
    connect(m_replaceField, &design::UnderlineField::textEdited, m_model, &VocabularyModel::setNewReplace);
    // Submitting a field does not ask whether the button is enabled, so the model's add methods
    // have to cope with empty input themselves.
    connect(m_termField, &design::UnderlineField::submitted, m_model, &VocabularyModel::addTerms);
    connect(m_findField, &design::UnderlineField::submitted, m_model, &VocabularyModel::addRule);
    connect(m_replaceField, &design::UnderlineField::submitted, m_model, &VocabularyModel::addRule);
    connect(m_addTerm, &QAbstractButton::clicked, m_model, &VocabularyModel::addTerms);
    connect(m_addRule, &QAbstractButton::clicked, m_model, &VocabularyModel::addRule);
    connect(m_model, &VocabularyModel::newTermChanged, this, &VocabularyView::refreshFields);
    connect(m_model, &VocabularyModel::newFindChanged, this, &VocabularyView::refreshFields);
    connect(m_model, &VocabularyModel::newReplaceChanged, this, &VocabularyView::refreshFields);
    connect(m_model, &VocabularyModel::termsChanged, this, &VocabularyView::showTerms);
    connect(m_model, &VocabularyModel::rulesChanged, this, &VocabularyView::showRules);
    refreshFields();
    showTerms();
    showRules();
}

void VocabularyView::refreshFields()
{
    // All three fields are written whichever one changed. This is also how they are emptied after
    // adding: the model clears its texts and the change signals lead here.
    m_termField->setText(m_model->newTerm());
    m_findField->setText(m_model->newFind());
    m_replaceField->setText(m_model->newReplace());
    m_addTerm->setEnabled(m_model->canAddTerms());
    m_addRule->setEnabled(m_model->canAddRule());
}

void VocabularyView::showTerms()
{
    // takeAt hands the layout item over to the caller, so it is deleted here, apart from the
    // widget it holds.
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        // Rows go on the next turn: the click that removed them may still be on its way through them.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (store::VocabularyTerm *term : m_model->terms()) {
        auto *chip = new TermChip(term->term());
        QPointer<store::VocabularyTerm> record(term);
        // Deleting can bring termsChanged, and with it this method again, before the chip's signal
        // has returned.
        connect(chip, &TermChip::deleteRequested, m_model, [this, record] {
            if (record)
                m_model->deleteTerm(record);
        });
        m_flow->addWidget(chip);
    }
    // Drops what the layout has cached and tells the parent layout that the container's size may
    // have changed.
    m_flow->invalidate();
    m_chips->updateGeometry();
    // The chips and the hint for an empty list take turns. A failed read of the store counts as
    // empty and shows the hint too.
    m_chips->setVisible(!m_model->terms().isEmpty());
    m_noTerms->setVisible(m_model->terms().isEmpty());
}

void VocabularyView::showRules()
{
    // Takes out rows and separating lines alike, until the layout is empty.
    while (QLayoutItem *item = m_rules->takeAt(0)) {
        // Rows go on the next turn: the click that removed them may still be on its way through them.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (store::ReplacementRule *rule : m_model->rules()) {
        // A rule takes two places in the layout, the row and the line below it: the rule at index
        // 2 is item 4.
        m_rules->addWidget(new RuleRow(*m_model, *rule));
        m_rules->addWidget(new design::Hairline);
    }
    m_noRules->setVisible(m_model->rules().isEmpty());
}

} // namespace qelo::ui
