/*
 * Builds one widget that shows samples of the design controls side by side in fixed states. The
 * constructor fills two columns with section panels, and the section methods note some of their
 * widgets in m_hovered, m_pressed and m_focusTargets on the way. applyStates then puts hover and
 * press on the noted widgets; it reads their geometry, so it has to run after layout. The
 * capsule's meters, pads and keys share m_clock, which setTime sets by hand, so their time comes
 * from the caller. controls lists the design widgets found in the finished tree.
 */
#include "Gallery.h"

#include "design/BrandMark.h"
#include "design/CapsuleVisuals.h"
#include "design/ChoiceControls.h"
#include "design/Fields.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/Painting.h"
#include "design/QelButton.h"
#include "design/Toggles.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qelo::design::gallery {

namespace {
// The page behind the samples, in the canvas/surface colours of its appearance.
class Panel : public QWidget
{
public:
    explicit Panel(bool canvas = false, QWidget *parent = nullptr) : QWidget(parent), m_canvas(canvas) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is looked up on every paint, not once in the constructor, so the fill follows
        // the appearance this panel has at that moment.
        painter.fillRect(rect(), (m_canvas ? Theme::canvas : Theme::surface).in(this));
    }

private:
    // True for the page behind both columns, false for the section boxes lying on it.
    bool m_canvas;
};

// A dark plate like the capsule's body, for the capsule visuals.
class CapsulePlate : public QWidget
{
public:
    explicit CapsulePlate(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A fixed grey, not looked up through in(this) as Panel does, so the plate is equally dark
        // in either appearance.
        painter.setBrush(Theme::grey900);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// White words over a bright and a dark picture, standing out through the blurred shadow beneath them.
class ShadowSample : public QWidget
{
public:
    explicit ShadowSample(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(300, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient picture(0, 0, width(), 0);
        picture.setColorAt(0, QColor(236, 232, 220));
        picture.setColorAt(1, QColor(40, 60, 80));
        painter.fillRect(rect(), picture);
        const qreal ratio = devicePixelRatioF();
        // The image is sized in device pixels so the text stays sharp on a scaled screen: at ratio
        // 2 the 300 by 64 widget needs 600 by 128. Setting the same ratio on the image lets the
        // text painter keep using rect() in logical units.
        QImage words(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        words.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised memory, so without this fill the shadows would be made
        // from random pixels as well as the words.
        words.fill(Qt::transparent);
        {
            // The inner scope ends this painter before words is read and replaced below; an image
            // must not be swapped out while a painter is still active on it.
            QPainter text(&words);
            QFont font = Theme::font(Face::medium, 20);
            text.setFont(font);
            text.setPen(Qt::white);
            text.drawText(rect(), Qt::AlignCenter, QStringLiteral("字幕 Subtitle line"));
        }
        // The sizes are multiplied by ratio to match the image's device pixels: at ratio 2, 0.6
        // becomes 1.2 and 3 becomes 6. The second call works on the result of the first, so the
        // words end up with both a tight, strong shadow and a wider, fainter one that is shifted
        // down a little.
        words = withShadow(words, QColor(0, 0, 0, 230), 0.6 * ratio);
        words = withShadow(words, QColor(0, 0, 0, 128), 3 * ratio, QPointF(0, 0.6 * ratio));
        painter.drawImage(QPointF(0, 0), words);
    }
};

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(Face::regular, 11));
    // The colour is changed on a copy of the palette, which must be set back to take effect. The
    // label is returned without a parent; it gets one from the layout it is put into.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Theme::grey500);
    label->setPalette(p);
    return label;
}

// The index stands for the state: buttonsSection compares it with 0 to 3 and uses index + 1 as the
// grid column. Reordering the names without changing those checks would put captions over the
// wrong buttons.
const QStringList stateNames = {QStringLiteral("rest"), QStringLiteral("hover"), QStringLiteral("pressed"),
                                QStringLiteral("disabled")};

// Makes levels from a sine, so the same arguments give the same picture on every run. Values stay
// between 0.05 and 0.95: with phase 0 the first is 0.5 and the second is 0.5 + 0.45 * sin(0.7),
// about 0.79. A count of zero gives an empty list.
QList<float> wave(int count, double phase = 0)
{
    QList<float> levels;
    for (int i = 0; i < count; ++i)
        levels.append(float(0.5 + 0.45 * std::sin(i * 0.7 + phase)));
    return levels;
}
} // namespace

Gallery::Gallery(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gallery"));
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *background = new Panel(true);
    page->addWidget(background);
    auto *columns = new QHBoxLayout(background);
    columns->setContentsMargins(24, 8, 24, 24);
    columns->setSpacing(32);

    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(new SectionHeader(QStringLiteral("按鈕 Buttons")));
    left->addWidget(buttonsSection());
    left->addWidget(new SectionHeader(QStringLiteral("選擇 Choices")));
    left->addWidget(choiceSection());
    left->addWidget(new SectionHeader(QStringLiteral("欄位 Fields")));
    left->addWidget(fieldsSection());
    left->addStretch(1);

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(new SectionHeader(QStringLiteral("狀態 Indicators")));
    right->addWidget(indicatorsSection());
    right->addWidget(new SectionHeader(QStringLiteral("版面 Layout")));
    right->addWidget(layoutSection());
    right->addWidget(new SectionHeader(QStringLiteral("膠囊 Capsule")));
    right->addWidget(capsuleSection());
    right->addStretch(1);

    // The two column layouts have no parent until here, so it is addLayout that makes their
    // widgets descendants of background and thus of the gallery. setTime finds widgets through
    // findChildren and therefore comes after it. The stretch factors 0 and 1 give spare width to
    // the right column.
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    setTime(0.48);
}

QWidget *Gallery::buttonsSection()
{
    auto *box = new Panel(false);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    const QList<std::pair<ButtonKind, QString>> kinds = {
        {ButtonKind::primary, QStringLiteral("primary")},     {ButtonKind::secondary, QStringLiteral("secondary")},
        {ButtonKind::quiet, QStringLiteral("quiet")},         {ButtonKind::danger, QStringLiteral("danger")},
        {ButtonKind::dangerSolid, QStringLiteral("dangerSolid")}};
    // Row 0 holds the state names and column 0 the kind names, which is why every sample below
    // sits at r + 1 and c + 1. Column 5 comes after the four states.
    for (int c = 0; c < stateNames.size(); ++c)
        grid->addWidget(caption(stateNames[c]), 0, c + 1);
    grid->addWidget(caption(QStringLiteral("icon")), 0, 5);
    for (int r = 0; r < kinds.size(); ++r) {
        grid->addWidget(caption(kinds[r].second), r + 1, 0);
        for (int c = 0; c < stateNames.size(); ++c) {
            auto *button = new QelButton(QStringLiteral("儲存 Save"), kinds[r].first, QelSize::md);
            // Hover needs a point inside the widget, and the button has no final size or place
            // before layout. Hovered and pressed buttons are therefore only noted here for
            // applyStates, while disabled is a plain property and can be set at once.
            if (c == 1)
                m_hovered.append(button);
            if (c == 2)
                m_pressed.append(button);
            if (c == 3)
                button->setEnabled(false);
            // Focus candidates come from the resting column, so focus is not mixed with hover or
            // press. A disabled button could not take focus at all.
            if (c == 0)
                m_focusTargets.append(button);
            grid->addWidget(button, r + 1, c + 1);
        }
        // The icon form is shown at rest only and is put in none of the state lists.
        auto *icon = new IconButton(Icon::trash, QStringLiteral("刪除"), kinds[r].first, QelSize::md);
        grid->addWidget(icon, r + 1, 5);
    }
    // Sizes, icons before text, links.
    auto *sizes = new QHBoxLayout;
    sizes->setSpacing(10);
    sizes->addWidget(new QelButton(QStringLiteral("sm"), ButtonKind::secondary, QelSize::sm));
    sizes->addWidget(new QelButton(QStringLiteral("md"), ButtonKind::secondary, QelSize::md));
    sizes->addWidget(new QelButton(QStringLiteral("lg"), ButtonKind::secondary, QelSize::lg));
    auto *withIcon = new QelButton(QStringLiteral("下載"), ButtonKind::primary, QelSize::md);
    withIcon->setLeadingIcon(Icon::download);
    sizes->addWidget(withIcon);
    sizes->addWidget(new IconButton(Icon::plus, QStringLiteral("新增"), ButtonKind::secondary, QelSize::sm));
    sizes->addWidget(new IconButton(Icon::settings, QStringLiteral("設定"), ButtonKind::quiet, QelSize::lg));
    auto *link = new LinkButton(QStringLiteral("了解更多"), true);
    sizes->addWidget(link);
    auto *plainLink = new LinkButton(QStringLiteral("開啟資料夾"), false);
    m_hovered.append(plainLink);
    sizes->addWidget(plainLink);
    sizes->addStretch(1);
    // The five kinds fill rows 1 to 5, so this line lands in row 6 and the chromeless buttons in
    // row 7. Both span all six columns instead of being squeezed into one. A new kind moves them
    // down without further changes.
    grid->addLayout(sizes, kinds.size() + 1, 0, 1, 6);
    // The forward arrow after a text, and buttons without chrome: a back link, a field's clear glyph and a
    // pair of small zoom glyphs (one hovered, one pressed).
    auto *plain = new QHBoxLayout;
    plain->setSpacing(16);
    auto *next = new QelButton(QStringLiteral("繼續"), ButtonKind::primary, QelSize::md);
    next->setTrailingGo(true);
    plain->addWidget(next);
    plain->addWidget(new PlainButton(Icon::chevronLeft, 16, QStringLiteral("字幕"), 14));
    auto *clear = new PlainButton(Icon::close, 14);
    clear->setFixedSize(22, 22);
    plain->addWidget(clear);
    // The glyph also picks the state: minus is noted as hovered and plus as pressed. The
    // conditional in the loop yields the member list itself, not a copy, so append changes the
    // right list.
    for (const Icon glyph : {Icon::minus, Icon::plus}) {
        auto *zoom = new PlainButton(glyph, 12);
        zoom->setColors(Theme::inkSecondary, Theme::ink);
        zoom->setPressedFill(Theme::hover);
        zoom->setFixedSize(26, 20);
        (glyph == Icon::minus ? m_hovered : m_pressed).append(zoom);
        plain->addWidget(zoom);
    }
    plain->addStretch(1);
    grid->addLayout(plain, kinds.size() + 2, 0, 1, 6);
    return box;
}

QWidget *Gallery::choiceSection()
{
    auto *box = new Panel(false);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    // An option pairs a key with the text shown for it. setSelection is given the key, so the
    // calls below pass "led" or "dot" for these selects, but numbers for the segmented controls
    // and tabs, whose keys are integers.
    const ChoiceOptions styles = {{QStringLiteral("module"), QStringLiteral("硬件模組")},
                                  {QStringLiteral("led"), QStringLiteral("LED 膠囊")},
                                  {QStringLiteral("dot"), QStringLiteral("極簡圓點")},
                                  {QStringLiteral("sequencer"), QStringLiteral("步進音序器")}};
    auto *select = new QelSelect(styles);
    select->setSelection(QStringLiteral("led"));
    m_focusTargets.append(select);
    auto *hoveredSelect = new QelSelect(styles);
    hoveredSelect->setSelection(QStringLiteral("dot"));
    m_hovered.append(hoveredSelect);
    auto *small = new QelSelect(styles, true);
    small->setSelection(QStringLiteral("module"));
    auto *disabled = new QelSelect(styles);
    disabled->setSelection(QStringLiteral("sequencer"));
    disabled->setEnabled(false);
    // Gets no setSelection call, so it shows the select before anything has been chosen.
    auto *empty = new QelSelect(styles);
    grid->addWidget(caption(QStringLiteral("select")), 0, 0);
    auto *selects = new QHBoxLayout;
    selects->setSpacing(10);
    for (QWidget *w : {static_cast<QWidget *>(select), static_cast<QWidget *>(hoveredSelect),
                       static_cast<QWidget *>(small), static_cast<QWidget *>(disabled), static_cast<QWidget *>(empty)})
        selects->addWidget(w);
    selects->addStretch(1);
    grid->addLayout(selects, 0, 1);

    const ChoiceOptions modes = {{0, QStringLiteral("兩者")}, {1, QStringLiteral("按住說話")}, {2, QStringLiteral("切換")}};
    auto *segmented = new Segmented(modes);
    segmented->setSelection(1);
    auto *smallSegmented = new Segmented(modes, true);
    smallSegmented->setSelection(0);
    grid->addWidget(caption(QStringLiteral("segmented")), 1, 0);
    auto *segs = new QHBoxLayout;
    segs->setSpacing(10);
    segs->addWidget(segmented);
    segs->addWidget(smallSegmented);
    segs->addStretch(1);
    grid->addLayout(segs, 1, 1);

    const ChoiceOptions tabs = {{0, QStringLiteral("逐字稿")}, {1, QStringLiteral("摘要")}, {2, QStringLiteral("翻譯")},
                                {3, QStringLiteral("Speakers")}};
    auto *tabBar = new TabBar(tabs);
    tabBar->setSelection(0);
    m_hovered.append(tabBar);
    grid->addWidget(caption(QStringLiteral("tabs")), 2, 0);
    grid->addWidget(tabBar, 2, 1, Qt::AlignLeft);

    grid->addWidget(caption(QStringLiteral("switch")), 3, 0);
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(18);
    // Switches appear both on and off in each of three states: at rest, hovered and disabled. The
    // two hovered ones get their look later, from applyStates.
    auto *on = new QelSwitch(QStringLiteral("開"));
    on->setChecked(true);
    auto *off = new QelSwitch(QStringLiteral("關"));
    auto *hoveredOn = new QelSwitch(QStringLiteral("hover"));
    hoveredOn->setChecked(true);
    m_hovered.append(hoveredOn);
    auto *hoveredOff = new QelSwitch(QStringLiteral("hover"));
    m_hovered.append(hoveredOff);
    auto *disabledOn = new QelSwitch(QStringLiteral("停用"));
    disabledOn->setChecked(true);
    disabledOn->setEnabled(false);
    auto *disabledOff = new QelSwitch(QStringLiteral("停用"));
    disabledOff->setEnabled(false);
    for (QWidget *w : {on, off, hoveredOn, hoveredOff, disabledOn, disabledOff})
        toggles->addWidget(w);
    toggles->addStretch(1);
    grid->addLayout(toggles, 3, 1);

    grid->addWidget(caption(QStringLiteral("checkbox")), 4, 0);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(18);
    auto *checked = new QelCheckbox(QStringLiteral("已選"));
    checked->setChecked(true);
    auto *unchecked = new QelCheckbox(QStringLiteral("未選"));
    // Hover is sampled on an unchecked box only, unlike the switches above, which have a hovered
    // sample for both values.
    auto *hoveredBox = new QelCheckbox(QStringLiteral("hover"));
    m_hovered.append(hoveredBox);
    auto *disabledChecked = new QelCheckbox(QStringLiteral("停用"));
    disabledChecked->setChecked(true);
    disabledChecked->setEnabled(false);
    auto *disabledBox = new QelCheckbox(QStringLiteral("停用"));
    disabledBox->setEnabled(false);
    for (QWidget *w : {checked, unchecked, hoveredBox, disabledChecked, disabledBox})
        boxes->addWidget(w);
    boxes->addStretch(1);
    grid->addLayout(boxes, 4, 1);
    return box;
}

QWidget *Gallery::fieldsSection()
{
    auto *box = new Panel(false);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);

    auto *plain = new FieldChrome(new QLineEdit);
    plain->lineEdit()->setPlaceholderText(QStringLiteral("輸入名稱…"));
    // The list receives the FieldChrome, not the line edit inside it, so code that walks
    // m_focusTargets meets wrappers as well as controls such as buttons and selects.
    m_focusTargets.append(plain);
    auto *hovered = new FieldChrome(new QLineEdit(QStringLiteral("Hovered 懸停")));
    m_hovered.append(hovered);
    auto *invalid = new FieldChrome(new QLineEdit(QStringLiteral("不可用的值")));
    invalid->setInvalid(true);
    auto *invalidFocus = new FieldChrome(new QLineEdit(QStringLiteral("Invalid, focused")));
    invalidFocus->setInvalid(true);
    // This field is invalid and also a focus target, so the two looks can be seen combined. The
    // other invalid field stays out of the list for comparison.
    m_focusTargets.append(invalidFocus);
    auto *disabled = new FieldChrome(new QLineEdit(QStringLiteral("停用 Disabled")));
    disabled->setEnabled(false);
    grid->addWidget(caption(QStringLiteral("field")), 0, 0);
    grid->addWidget(plain, 0, 1);
    grid->addWidget(hovered, 0, 2);
    grid->addWidget(caption(QStringLiteral("invalid")), 1, 0);
    grid->addWidget(invalid, 1, 1);
    grid->addWidget(disabled, 1, 2);
    grid->addWidget(caption(QStringLiteral("invalid, focus")), 2, 0);
    grid->addWidget(invalidFocus, 2, 1);
    auto *editor = new FieldChrome(new QPlainTextEdit(QStringLiteral("多行文字\nA second line of text")));
    editor->setFixedHeight(72);
    grid->addWidget(caption(QStringLiteral("multiline")), 3, 0);
    grid->addWidget(editor, 3, 1, 1, 2);

    auto *search = new SearchField(QStringLiteral("搜尋逐字稿"));
    m_focusTargets.append(search);
    auto *filled = new SearchField(QStringLiteral("搜尋"));
    filled->setText(QStringLiteral("會議"));
    grid->addWidget(caption(QStringLiteral("search")), 4, 0);
    grid->addWidget(search, 4, 1);
    grid->addWidget(filled, 4, 2);

    auto *underline = new UnderlineField(QStringLiteral("名稱"));
    // The row numbers place the items, not the order of these calls: this is row 6, below the
    // steppers that are added afterwards in row 5.
    grid->addWidget(caption(QStringLiteral("underline")), 6, 0);
    grid->addWidget(underline, 6, 1);

    grid->addWidget(caption(QStringLiteral("stepper")), 5, 0);
    auto *steppers = new QHBoxLayout;
    steppers->setSpacing(18);
    // With the same limits of 8 and 40, the three values cover the middle of the range, its lower
    // end and its upper end, where one direction has no step left to take.
    steppers->addWidget(new NumberStepper(18, 8, 40));
    steppers->addWidget(new NumberStepper(8, 8, 40));
    steppers->addWidget(new NumberStepper(40, 8, 40));
    auto *off = new NumberStepper(12, 8, 40);
    off->setEnabled(false);
    steppers->addWidget(off);
    steppers->addStretch(1);
    grid->addLayout(steppers, 5, 1, 1, 2);
    return box;
}

QWidget *Gallery::indicatorsSection()
{
    auto *box = new Panel(false);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(12);
    auto *tags = new QHBoxLayout;
    tags->setSpacing(8);
    const QList<std::pair<Tag::Tone, QString>> tones = {{Tag::Tone::blue, QStringLiteral("轉錄中")},
                                                       {Tag::Tone::done, QStringLiteral("完成")},
                                                       {Tag::Tone::wait, QStringLiteral("等候")},
                                                       {Tag::Tone::risk, QStringLiteral("失敗")},
                                                       {Tag::Tone::muted, QStringLiteral("Muted")}};
    for (const auto &[tone, text] : tones)
        tags->addWidget(new Tag(text, tone, true));
    // Much longer than the status words before it, so it shows whether a tag keeps its full text
    // when it shares a row with others.
    tags->addWidget(new Tag(QStringLiteral("A much longer tag text that never shortens"), Tag::Tone::blue));
    tags->addStretch(1);
    column->addLayout(tags);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    // The colour is resolved here, once, through the gallery, because the dot has no parent yet
    // from which it could take an appearance.
    row->addWidget(new StatusDot(Theme::done.in(this)));
    row->addWidget(new StatusDot(Theme::risk.in(this)));
    auto *bars = new LevelBars(2, 2);
    bars->setLevels(wave(20));
    bars->setFixedSize(80, 16);
    row->addWidget(bars);
    auto *quiet = new LevelBars(2, 2);
    // Twelve zero levels show the bars in silence, next to the moving shape that wave gives the
    // first set.
    quiet->setLevels(QList<float>(12, 0.0f));
    quiet->setFixedSize(50, 16);
    row->addWidget(quiet);
    row->addWidget(new BusyDots(6));
    row->addWidget(new BusyDots(8, {Theme::red}));
    row->addStretch(1);
    column->addLayout(row);

    auto *progress = new QHBoxLayout;
    progress->setSpacing(16);
    // Covers an empty bar, a half-full one and a fraction above 1, which shows what the bar does
    // with a value past its end.
    for (double fraction : {0.0, 0.5, 1.5}) {
        auto *bar = new ProgressBar;
        bar->setFraction(fraction);
        bar->setFixedWidth(120);
        progress->addWidget(bar);
    }
    progress->addStretch(1);
    column->addLayout(progress);
    return box;
}

QWidget *Gallery::layoutSection()
{
    auto *box = new Panel(false);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    column->addWidget(new GroupLabel(QStringLiteral("Dictation 聽寫")));
    auto *row = new SettingRow(QStringLiteral("開機時啟動"), new QelSwitch);
    column->addWidget(row);
    auto *tagged = new SettingRow(QStringLiteral("語言模型潤飾"), new QelSelect({{0, QStringLiteral("自動")}}));
    tagged->setTag(QStringLiteral("Beta"));
    tagged->setDetail(QStringLiteral("聽寫完成後用本機語言模型修正標點與錯字。較長的說明文字會換行，列會隨之變高，"
                                     "never cut off."));
    // The cast is unchecked and holds only because this row was built with a QelSelect a few lines
    // up. Giving the row another kind of control means changing this line too.
    static_cast<QelSelect *>(tagged->control())->setSelection(0);
    column->addWidget(tagged);
    column->addWidget(new SettingRow(QStringLiteral("字幕每行字數"), new NumberStepper(18, 8, 40)));
    column->addSpacing(12);
    column->addWidget(new Hairline(true));
    column->addSpacing(12);

    auto *empties = new QHBoxLayout;
    auto *blue = new EmptyState(Icon::history, QStringLiteral("還沒有聽寫紀錄。按住快捷鍵開始說話。"), EmptyState::Tone::blue);
    // The blue state alone gets an action button; the other two show an icon and a message only.
    blue->addAction(new QelButton(QStringLiteral("開始"), ButtonKind::primary, QelSize::sm));
    empties->addWidget(blue);
    empties->addWidget(new EmptyState(Icon::fileText, QStringLiteral("沒有檔案"), EmptyState::Tone::none));
    empties->addWidget(new EmptyState(Icon::alert, QStringLiteral("無法載入模型"), EmptyState::Tone::risk));
    column->addLayout(empties);

    auto *zones = new QHBoxLayout;
    zones->setSpacing(20);
    zones->setContentsMargins(6, 6, 6, 6);
    auto *zone = new DropZone(QStringLiteral("拖放音訊或影片到這裡，或"), QStringLiteral("選擇檔案"),
                              QStringLiteral("支援 MP3、WAV、M4A、MP4、MOV"));
    auto *targeted = new DropZone(QStringLiteral("放開以加入 "), QStringLiteral("3 個檔案"));
    // Sets the look of a drag held over the zone directly, so no real drag is needed to see it
    // beside the resting zone.
    targeted->setTargeted(true);
    zones->addWidget(zone);
    zones->addWidget(targeted);
    column->addLayout(zones);

    column->addSpacing(12);
    auto *shadowRow = new QHBoxLayout;
    shadowRow->addWidget(caption(QStringLiteral("withShadow")));
    shadowRow->addWidget(new ShadowSample);
    shadowRow->addStretch(1);
    column->addLayout(shadowRow);
    return box;
}

QWidget *Gallery::capsuleSection()
{
    auto *plate = new CapsulePlate;
    // The plate is painted dark whatever the gallery's appearance, so its subtree is forced to
    // dark as well. Otherwise samples that look up their colours could come out in light-mode
    // tones on a dark ground.
    Theme::forceAppearance(plate, Appearance::dark);
    auto *grid = new QGridLayout(plate);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);

    // Builds one meter in row 0 of the grid. Its timeline gets the gallery's m_clock, so a single
    // setTime call moves this meter together with the pads and keys below.
    auto addMeter = [&](LEDMeter::Mode mode, const QList<float> &levels, int column) {
        auto *meter = new LEDMeter(4, 1.5);
        meter->setMode(mode);
        meter->setLevels(levels);
        meter->timeline().setClock(&m_clock);
        grid->addWidget(meter, 0, column, Qt::AlignCenter);
    };
    // The live meters are shown with varied levels and with all fourteen at full. The logo and
    // chase modes get an empty list, as their samples are set up by mode and clock alone.
    addMeter(LEDMeter::Mode::live, wave(14), 0);
    addMeter(LEDMeter::Mode::live, QList<float>(14, 1.0f), 1);
    addMeter(LEDMeter::Mode::logo, {}, 2);
    addMeter(LEDMeter::Mode::chase, {}, 3);
    auto *bigLogo = new QelLogo(40);
    grid->addWidget(bigLogo, 0, 4, Qt::AlignCenter);
    // Spans columns 5 and 6, which in the next row hold the two module screens, so the grid is
    // seven columns wide.
    grid->addWidget(new QelLockup(26, 22), 0, 5, 1, 2, Qt::AlignCenter);

    auto addPads = [&](StepPads::Mode mode, const QList<float> &levels, int column) {
        auto *pads = new StepPads(6, 16);
        pads->setMode(mode);
        pads->setLevels(levels);
        pads->timeline().setClock(&m_clock);
        grid->addWidget(pads, 1, column, Qt::AlignCenter);
    };
    // The phase of 1 starts this wave at 0.5 + 0.45 * sin(1), about 0.88, so the pads do not
    // repeat the meter's pattern.
    addPads(StepPads::Mode::live, wave(8, 1), 0);
    addPads(StepPads::Mode::idle, {}, 1);
    addPads(StepPads::Mode::chase, {}, 2);
    auto *scope = new ScopeLine;
    scope->setLevels(wave(30, 0.3));
    scope->setFixedSize(92, 18);
    grid->addWidget(scope, 1, 3, 1, 2, Qt::AlignCenter);
    // A fixed text that does not follow m_clock: setTime repaints this label but never changes
    // what it says.
    auto *clock = new QLabel(QStringLiteral("0:07"));
    clock->setFont(Theme::font(Face::condensedSemiBold, 15));
    QPalette p = clock->palette();
    p.setColor(QPalette::WindowText, Theme::grey50);
    clock->setPalette(p);
    // The label is handed to the screen and not added to the grid itself. The screen beside it is
    // built without one, which shows the empty case.
    grid->addWidget(new ModuleScreen(clock), 1, 5, Qt::AlignCenter);
    grid->addWidget(new ModuleScreen, 1, 6, Qt::AlignCenter);

    int column = 0;
    for (auto state : {ModuleKey::State::idle, ModuleKey::State::recording, ModuleKey::State::busy,
                       ModuleKey::State::done, ModuleKey::State::failed}) {
        // One key for each listed state, placed from column 0 to 4 in row 2. A sixth state would
        // go to column 5 without other changes.
        auto *key = new ModuleKey(state);
        key->timeline().setClock(&m_clock);
        grid->addWidget(key, 2, column++, Qt::AlignCenter);
    }
    return plate;
}

void Gallery::applyStates()
{
    for (QWidget *w : m_hovered) {
        // Picks a point that is inside the widget at any ordinary width. A widget 100 by 32 gets
        // (24, 16), near its left end, while a zoom button of 26 by 20 gets its centre (13, 10),
        // since 24 would nearly touch its right edge.
        const QPointF inside(w->width() > 40 ? 24 : w->width() / 2.0, w->height() / 2.0);
        QPointF at = inside;
        // A switch is hovered at the centre of its switchRect, because the general point could
        // miss the switch itself and land elsewhere in the widget.
        if (auto *toggle = qobject_cast<QelSwitch *>(w))
            at = toggle->switchRect().center();
        // Enter comes first and the move follows at the same point, as with a real pointer, so
        // widgets that react to either event are reached. sendEvent delivers at once and takes no
        // ownership, so events on the stack are enough.
        QEnterEvent enter(at, w->mapToGlobal(at), w->mapToGlobal(at));
        QCoreApplication::sendEvent(w, &enter);
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    }
    for (QWidget *w : m_pressed) {
        // setDown changes the look without emitting pressed or clicked, so no action is triggered.
        // Anything in the list that is not a QAbstractButton is skipped silently.
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setDown(true);
    }
}

void Gallery::setTime(double seconds)
{
    // Setting the shared clock tells no widget to redraw, so every descendant is asked to. update
    // only queues a repaint; the new time becomes visible when the event loop or a grab paints the
    // widgets.
    m_clock.set(seconds);
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

QList<QWidget *> Gallery::controls() const
{
    QList<QWidget *> result;
    // findChildren searches the whole tree, so a design widget nested inside another one is listed
    // as well as its container. The gallery itself is not among the results.
    for (QWidget *w : findChildren<QWidget *>()) {
        // FocusHalo is matched by its full class name as text, so renaming the class or its
        // namespace would quietly let halos into the list. The cast also drops subclasses of
        // QLabel.
        if (w->inherits("qelo::design::FocusHalo") || qobject_cast<QLabel *>(w))
            continue;
        // Keeps classes whose meta-object name starts with the design namespace, which leaves out
        // Qt's own widgets such as QLineEdit. Panel, CapsulePlate and ShadowSample have no
        // Q_OBJECT, so they report the name QWidget and drop out too.
        if (QString::fromLatin1(w->metaObject()->className()).startsWith(QLatin1StringView("qelo::design::")))
            result.append(w);
    }
    return result;
}

} // namespace qelo::design::gallery
