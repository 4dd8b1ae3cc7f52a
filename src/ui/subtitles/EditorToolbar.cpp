/*
 * Builds the editor's head row and turns clicks and typing into calls on the shared
 * SubtitleEditorState, which holds the title, the focus, the shift text and the translation
 * target. Changes come back by signal: cues, style and busy changes run refresh, which reads
 * toolbarState afresh instead of keeping flags here. The more menu is instead rebuilt each time
 * its button is clicked. Popovers are built for one showing and delete themselves when closed, so
 * whatever must outlast them is written to the state while they are open. Import, export and
 * re-transcription also need the dialogs object and do nothing while it is null.
 */
#include "ui/subtitles/EditorToolbar.h"

#include "store/Transcript.h"
#include "subtitles/SubtitleEditor.h"
#include "design/ChoiceControls.h"
#include "design/Fields.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "ui/subtitles/EditorDialogs.h"
#include "ui/subtitles/EditorFields.h"
#include "ui/subtitles/SubtitleEditorState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace qelo::ui::subtitles {

namespace Theme = design::Theme;
using design::ButtonKind;
using design::Icon;
using design::IconButton;
using design::QelButton;
using design::QelSize;
using Format = qelo::subtitles::SubtitleFormat;

namespace {

// The project title: a plain field in the page-title face; Return ends editing.
class TitleField : public QLineEdit
{
public:
    explicit TitleField(SubtitleEditorState *state) : m_state(state)
    {
        setFrame(false);
        setFont(Theme::font(design::Face::condensedSemiBold, 28));
        setTextMargins(0, 6, 0, 0);
    }

protected:
    // Keys go to passCueCommandKeys before QLineEdit sees them. A true result ends the handling
    // here, so that the line edit cannot use a cue command's key for its own editing.
    bool event(QEvent *event) override
    {
        if (passCueCommandKeys(event))
            return true;
        return QLineEdit::event(event);
    }
    // The ink colour is looked up at every paint, before the base class draws, so a changed theme
    // shows at the next repaint without a signal.
    void paintEvent(QPaintEvent *event) override
    {
        followTextColor(this, Theme::ink.in(this));
        QLineEdit::paintEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        m_state->setFocus(EditorFocus::title());
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // Cleared only while the state still names the title. When the state has already moved the
        // focus to another field, this event arrives afterwards, and clearing then would wipe out
        // the new field's entry.
        if (m_state->focus() == EditorFocus::title())
            m_state->setFocus(std::nullopt);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and the keypad's Enter leave the field through the state, so that its record of
        // the focus changes too. QLineEdit never gets the key and emits no returnPressed.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_state->clearFocus();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    SubtitleEditorState *m_state;
};

// The label has no parent yet; adding it to a popover's layout hands it to that frame, which
// deletes it.
QLabel *popoverTitle(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(design::Face::condensedSemiBold, 22));
    return label;
}

// `owner` serves only to look the colour up and does not become the label's parent. The colour is
// fixed at creation, which is enough for a popover that lives for one showing.
QLabel *popoverText(const QString &text, const design::DynamicColor &color, QWidget *owner)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::font(design::Face::regular, 13));
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color.in(owner));
    label->setPalette(p);
    return label;
}

} // namespace

// `state` must not be null, since it is read here already; `dialogs` may be, and setDialogs can
// supply it later. The widgets are made without a parent and get this one when the row layout
// takes them, while the menus sit in no layout and so are given it directly.
EditorToolbar::EditorToolbar(SubtitleEditorState *state, EditorDialogs *dialogs, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_dialogs(dialogs),
      m_title(new TitleField(state)),
      m_track(new design::Segmented(design::choiceOptions<SubtitleTrack>({{SubtitleTrack::original, tr("原文")},
                                                                         {SubtitleTrack::translation, tr("譯文")},
                                                                         {SubtitleTrack::bilingual, tr("雙語")}}))),
      m_trackGap(new QWidget),
      m_translate(new IconButton(Icon::languages, tr("翻譯"), ButtonKind::secondary, QelSize::sm)),
      m_find(new IconButton(Icon::search, tr("尋找及取代（Ctrl+F）"), ButtonKind::secondary, QelSize::sm)),
      m_moreButton(new QelButton({}, ButtonKind::secondary, QelSize::sm)),
      m_export(new QelButton(tr("匯出"), ButtonKind::primary, QelSize::sm)),
      m_more(new QMenu(this)),
      m_exportMenu(new QMenu(this))
{
    m_moreButton->setLeadingIcon(Icon::more);
    m_moreButton->setToolTip(tr("更多"));
    m_track->setToolTip(tr("影片上顯示及匯出的字幕"));
    // The gap is a widget because it has to vanish together with the picker, which plain layout
    // spacing would not do. With both shown, picker and translate button stand 8 + 4 + 8 = 20
    // pixels apart.
    m_trackGap->setFixedWidth(4);
    m_title->setText(state->project().title());
    m_title->setPlaceholderText(state->project().displayTitle());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_title, 1);
    row->addSpacing(16);
    row->addWidget(m_track);
    row->addWidget(m_trackGap);
    row->addWidget(m_translate);
    row->addWidget(m_find);
    row->addWidget(m_moreButton);
    row->addWidget(m_export);

    // Any format other than SRT and WebVTT gets the plain-text label, so a format added to the
    // list needs a branch of its own here.
    for (Format format : qelo::subtitles::allSubtitleFormats) {
        const QString title = format == Format::srt ? QStringLiteral("SRT")
                              : format == Format::vtt ? QStringLiteral("WebVTT")
                                                      : tr("純文字");
        m_exportMenu->addAction(title, this, [this, format] { exportSubtitles(int(format)); });
    }

    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // does not write the title back to the state.
    connect(m_title, &QLineEdit::textEdited, state, &SubtitleEditorState::setTitle);
    connect(m_track, &design::ChoiceControl::selectionChanged, this, [this] {
        m_state->editor().setStyle({m_track->selectionAs<SubtitleTrack>()});
    });
    connect(m_translate, &QAbstractButton::clicked, this, &EditorToolbar::showTranslatePopover);
    connect(m_find, &QAbstractButton::clicked, state, &SubtitleEditorState::toggleFind);
    // The menu is filled before it pops up, so its entries match the state at the moment of the
    // click.
    connect(m_moreButton, &QAbstractButton::clicked, this, [this] {
        rebuildMoreMenu();
        m_more->popup(m_moreButton->mapToGlobal(QPoint(0, m_moreButton->height())));
    });
    connect(m_export, &QAbstractButton::clicked, this,
            [this] { m_exportMenu->popup(m_export->mapToGlobal(QPoint(0, m_export->height()))); });

    auto &editor = state->editor();
    connect(&editor, &qelo::subtitles::SubtitleEditor::cuesChanged, this, &EditorToolbar::refresh);
    connect(&editor, &qelo::subtitles::SubtitleEditor::styleChanged, this, &EditorToolbar::refresh);
    connect(state, &SubtitleEditorState::busyChanged, this, &EditorToolbar::refresh);
    // The state can ask for the title field to be focused. The hasFocus test ends the round trip:
    // taking the focus makes the field call setFocus on the state again, and by then it already
    // has it.
    connect(state, &SubtitleEditorState::focusChanged, this, [this] {
        if (m_state->focus() == EditorFocus::title() && !m_title->hasFocus())
            m_title->setFocus(Qt::OtherFocusReason);
    });
    // Without a focus policy a click on these leaves the keyboard focus where it was, so a field
    // being edited stays the current one. The Tab key passes them by as well.
    for (QWidget *w : std::initializer_list<QWidget *>{m_track, m_translate, m_find, m_moreButton, m_export})
        w->setFocusPolicy(Qt::NoFocus);
    // Both are run once by hand, as no signal has arrived yet; moreMenu() thus has its entries
    // before the button is first clicked.
    refresh();
    rebuildMoreMenu();
}

// The selection is set even while the picker is hidden, so it is right as soon as the picker
// appears. Find and more stay enabled in every state; the entries behind the more button are
// decided in rebuildMoreMenu.
void EditorToolbar::refresh()
{
    const ToolbarState toolbar = m_state->toolbarState();
    m_track->setVisible(toolbar.trackPicker);
    m_trackGap->setVisible(toolbar.trackPicker);
    m_track->setSelection(QVariant::fromValue(m_state->track()));
    m_translate->setEnabled(toolbar.translateEnabled);
    m_export->setEnabled(toolbar.exportEnabled);
}

// Import and time shift are listed in every state and merely greyed out, while removing the
// translation and re-transcribing are left out when they do not apply. Clearing deletes the
// actions the menu owns, so a pointer to one must not be kept across a rebuild.
void EditorToolbar::rebuildMoreMenu()
{
    const ToolbarState toolbar = m_state->toolbarState();
    m_more->clear();
    m_more->addAction(tr("匯入字幕檔…"), this, &EditorToolbar::importSubtitleFile)->setEnabled(toolbar.importEnabled);
    m_more->addAction(tr("調整全部時間…"), this, &EditorToolbar::showShiftPopover)->setEnabled(toolbar.shiftEnabled);
    if (toolbar.removeTranslationShown)
        m_more->addAction(tr("移除譯文"), this, [this] { m_state->editor().clearTranslations(); });
    if (toolbar.retranscribeShown) {
        m_more->addSeparator();
        QMenu *languages = m_more->addMenu(tr("重新轉錄"));
        languages->setEnabled(toolbar.retranscribeEnabled);
        for (app::SpokenLanguage language : app::allCases<app::SpokenLanguage>()) {
            // The language is captured by value, as the loop variable is gone when the entry is
            // chosen. Re-transcription starts only after a confirmation, so without dialogs it
            // does not start.
            languages->addAction(app::displayName(language), this, [this, language] {
                if (m_dialogs && m_dialogs->confirmRetranscribe(window()))
                    m_state->retranscribe(language);
            });
        }
    }
}

void EditorToolbar::importSubtitleFile()
{
    if (!m_dialogs)
        return;
    // No path from the dialog means no import, and the state is left untouched.
    if (const std::optional<QString> path = m_dialogs->openSubtitleFile(window(), m_state->sourceFolder()))
        m_state->importSubtitleFile(*path);
}

void EditorToolbar::exportSubtitles(int format)
{
    if (!m_dialogs)
        return;
    // `format` arrives as a plain int and is cast without a range check, so callers must pass the
    // value of a Format. The chosen format goes to the state along with the path; it is not worked
    // out again from the file name that comes back.
    const auto chosen = Format(format);
    if (const std::optional<QString> path
        = m_dialogs->saveSubtitleFile(window(), m_state->proposedExportName(chosen), m_state->sourceFolder(), chosen))
        m_state->exportSubtitles(chosen, *path);
}

// Returns the frame hidden and empty: the caller lays it out and then shows it. As a popup it
// closes on a click outside, and closing deletes it with its contents, so no pointer to it may be
// kept.
QWidget *EditorToolbar::popover(QWidget *anchor, int width)
{
    auto *frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFixedWidth(width);
    frame->setAutoFillBackground(true);
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, Theme::raised.in(this));
    p.setColor(QPalette::WindowText, Theme::ink.in(this));
    frame->setPalette(p);
    // Centres the frame under the anchor, 4 pixels below it. For an anchor 30 wide and a frame 280
    // wide, x is 15 - 140 = -125, so the frame begins 125 pixels left of the anchor.
    frame->move(anchor->mapToGlobal(QPoint(anchor->width() / 2 - width / 2, anchor->height() + 4)));
    return frame;
}

void EditorToolbar::showShiftPopover()
{
    QWidget *frame = popover(m_moreButton, 280);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(popoverTitle(tr("調整全部時間")));
    auto *field = new QLineEdit(m_state->shiftText());
    QFont digits = Theme::font(design::Face::regular, 13);
    // Tabular figures give every digit the same width, so the number does not shift while it is
    // typed.
    digits.setFeature("tnum", 1);
    field->setFont(digits);
    auto *chrome = new design::FieldChrome(field);
    chrome->setFixedWidth(90);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(chrome);
    line->addWidget(popoverText(tr("秒"), Theme::ink, this));
    line->addStretch(1);
    column->addLayout(line);
    column->addWidget(popoverText(tr("正數延後，負數提早。"), Theme::inkSecondary, this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QelButton(tr("取消"), ButtonKind::secondary, QelSize::sm);
    auto *apply = new QelButton(tr("套用"), ButtonKind::primary, QelSize::sm);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    // Each change goes straight to the state, and applyShift takes no argument. Cancel only closes
    // the frame, so the typed text stays in the state and fills the field next time.
    connect(field, &QLineEdit::textChanged, m_state, &SubtitleEditorState::setShiftText);
    connect(cancel, &QAbstractButton::clicked, frame, &QWidget::close);
    // With the frame as context the connection ends when the frame is deleted.
    connect(apply, &QAbstractButton::clicked, frame, [this, frame] {
        m_state->applyShift();
        frame->close();
    });
    // Return clicks the apply button, so both ways share one path.
    connect(field, &QLineEdit::returnPressed, apply, &QAbstractButton::click);
    frame->show();
    field->setFocus();
}

void EditorToolbar::showTranslatePopover()
{
    QWidget *frame = popover(m_translate, 300);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(popoverTitle(tr("翻譯字幕")));
    auto *line = new QHBoxLayout;
    auto *label = popoverText(tr("翻譯成"), Theme::ink, this);
    label->setFont(Theme::font(design::Face::medium, 13));
    line->addWidget(label);
    line->addStretch(1);
    design::ChoiceOptions options;
    for (app::TranslationTarget target : app::allCases<app::TranslationTarget>())
        options.append({QVariant::fromValue(target), app::displayName(target)});
    auto *select = new design::QelSelect(options);
    // Set before selectionChanged is connected, so that opening the popover does not write the
    // target back to the state.
    select->setSelection(QVariant::fromValue(m_state->translateTarget()));
    line->addWidget(select);
    column->addLayout(line);
    column->addWidget(popoverText(tr("逐句翻譯，由這部電腦上的語言模型完成。"), Theme::inkSecondary, this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The wording is chosen when the popover opens and does not follow later changes.
    auto *start = new QelButton(m_state->editor().hasTranslation() ? tr("重新翻譯") : tr("翻譯"), ButtonKind::primary,
                                QelSize::sm);
    buttons->addWidget(start);
    column->addLayout(buttons);
    // The target is stored as soon as it is picked, so it is kept even if the popover is dismissed
    // without starting.
    connect(select, &design::ChoiceControl::selectionChanged, this,
            [this, select] { m_state->setTranslateTarget(select->selectionAs<app::TranslationTarget>()); });
    // The popover is closed before the translation starts. Closing only schedules the deletion, so
    // the rest of this lambda still runs.
    connect(start, &QAbstractButton::clicked, frame, [this, frame] {
        frame->close();
        m_state->startTranslation();
    });
    frame->show();
}

} // namespace qelo::ui::subtitles
