/*
 * Builds a fixed-width panel for starting and stopping dictation and meeting recordings and for
 * copying recent transcripts. The constructor lays out the lasting frame once and connects the
 * signals; after that the update methods rewrite or refill just the parts that change. State is
 * read afresh from the services and the two links on each update, and a missing link reads as
 * idle. The clock label and level bars exist only while a recording is shown, so their pointers
 * are reset on each rebuild and tested before use.
 */
#include "ui/settings/MenuBarView.h"

#include "app/AppSettings.h"
#include "common/TimeText.h"
#include "services/AppServices.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "design/BrandMark.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "ui/settings/PageLabels.h"
#include "ui/settings/PageLayout.h"
#include "ui/settings/SettingsSections.h"
#include "ui/settings/TrayPopoverState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

using namespace design;

namespace {

// The new box has no parent yet; adding it to a layout gives it one, and its own layout takes over
// content in the same way.
QWidget *padded(QWidget *content, int left, int top, int right, int bottom)
{
    auto *box = new QWidget;
    auto *layout = parts::column(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(content);
    return box;
}

} // namespace

// The transcript must not be null, since its title and text are read at once. The row text is
// composed only here, so a changed transcript shows its new text when updateRecent builds new
// rows. Clicking and painting test m_transcript again, and without one the row paints nothing and
// copies nothing.
RecentRow::RecentRow(store::Transcript *transcript, QWidget *parent)
    : QAbstractButton(parent)
    , m_transcript(transcript)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("按一下複製"));
    setFixedHeight(32);
    setText(recentRowText(transcript->title(), transcript->text(), transcript->displayTitle()));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_transcript)
            MenuBarView::copyTranscript(*m_transcript);
    });
}

QSize RecentRow::sizeHint() const
{
    return {MenuBarView::panelWidth - 12, 32};
}

void RecentRow::paintEvent(QPaintEvent *)
{
    if (!m_transcript)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the sides are inset, so the hover shape fills the full row height. In a row 300 wide
    // the area runs from 6 to 294.
    const QRectF area = QRectF(rect()).adjusted(6, 0, -6, 0);
    if (m_hovering) {
        QPainterPath shape;
        shape.addRoundedRect(area, 6, 6);
        painter.fillPath(shape, Theme::hover.in(this));
    }
    QFont kindFont = Theme::font(Face::semiCondensedMedium, 11);
    kindFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.66);
    kindFont.setCapitalization(QFont::AllUppercase);
    const QString kind = store::displayName(m_transcript->kind());
    // Measured on the upper-cased text because the font draws capitals; the extra 2 leaves a
    // little room, as the text is drawn into a rectangle of exactly this width.
    const double kindWidth = QFontMetricsF(kindFont).horizontalAdvance(kind.toUpper()) + 2;
    double x = area.left() + 10;
    painter.setFont(kindFont);
    painter.setPen(Theme::inkTertiary.in(this));
    painter.drawText(QRectF(x, 0, kindWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, kind);
    x += kindWidth + 10;
    // The icon's place is reserved even when it is not drawn, so the text is not cut differently
    // on hover. With a row 300 wide, iconX is 294 - 10 - 14 = 270 and the body must end by 260.
    const double iconX = area.right() - 10 - 14;
    const QFont bodyFont = Theme::font(Face::regular, 13);
    painter.setFont(bodyFont);
    painter.setPen(Theme::ink.in(this));
    // simplified() turns line breaks and runs of spaces into single spaces, so a transcript of
    // several lines still fits on this one line.
    const QString body = QFontMetricsF(bodyFont).elidedText(text().simplified(), Qt::ElideRight, iconX - 10 - x);
    painter.drawText(QRectF(x, 0, iconX - 10 - x, height()), Qt::AlignVCenter | Qt::AlignLeft, body);
    if (m_hovering)
        paintIcon(painter, Icon::copy, QRectF(iconX, (height() - 14) / 2.0, 14, 14), Theme::inkTertiary.in(this));
}

void RecentRow::enterEvent(QEnterEvent *event)
{
    // Both the background and the copy icon depend on this flag, so each change needs a repaint.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RecentRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The services pointer is dereferenced at once and must be set, while either link may be null. The
// order matters at the end: refresh() runs last because the update methods use the boxes and
// layouts created above it.
MenuBarView::MenuBarView(SettingsEnvironment environment, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_actions(std::move(actions))
{
    setFixedWidth(panelWidth);
    auto *layout = parts::column(this);
    services::AppServices &services = *m_environment.services;

    // Header: the lockup and whether dictation can be used.
    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 14, 16, 12);
    headerLayout->addWidget(new QelLockup(30, 26));
    headerLayout->addStretch(1);
    auto *badge = new QWidget;
    badge->setObjectName(u"badge"_s);
    m_badge = parts::column(badge);
    headerLayout->addWidget(badge);
    layout->addWidget(header);
    layout->addWidget(new Hairline);

    // Dictation.
    auto *dictation = new QWidget;
    auto *dictationLayout = parts::column(dictation, 12);
    dictationLayout->setContentsMargins(16, 16, 16, 16);
    dictationLayout->addWidget(parts::sectionLabel(tr("聽寫")));
    auto *dictationButton = new QelButton({}, ButtonKind::primary, QelSize::sm);
    dictationButton->setObjectName(u"dictationButton"_s);
    m_dictationButton = dictationButton;
    connect(dictationButton, &QAbstractButton::clicked, this, [this] {
        DictationLink *link = m_environment.links.dictation;
        if (!link)
            return;
        // The phase is read at the moment of the click, so the action follows the current state
        // and not the title the button happens to show.
        switch (dictationToggle(link->phase())) {
        case DictationToggle::stop: link->stopAndTranscribe(); break;
        case DictationToggle::nothing: break;
        case DictationToggle::start: link->startRecording(); break;
        }
    });
    auto *cap = parts::keycap(services.settings().hotkey().displayText(), 13, 24);
    cap->setRole(Theme::inkSecondary);
    cap->setObjectName(u"keycap"_s);
    // The label itself is the receiver, so the connection ends when it is destroyed and the
    // captured pointer is not used after that.
    connect(&services.settings(), &app::AppSettings::hotkeyChanged, cap,
            [cap](const app::Hotkey &hotkey) { cap->setText(hotkey.displayText()); });
    auto *dictationRow = new QHBoxLayout;
    dictationRow->addWidget(dictationButton);
    dictationRow->addStretch(1);
    dictationRow->addWidget(cap);
    dictationLayout->addLayout(dictationRow);
    layout->addWidget(dictation);
    layout->addWidget(new Hairline);

    // Recording and files.
    auto *recording = new QWidget;
    auto *recordingLayout = parts::column(recording, 12);
    recordingLayout->setContentsMargins(16, 16, 16, 16);
    recordingLayout->addWidget(parts::sectionLabel(tr("錄音及檔案")));
    m_recorderBox = new QWidget;
    m_recorderBox->setObjectName(u"recorder"_s);
    // Gives the box the layout that updateRecorder later fetches through layout(); without this
    // call that would be null.
    parts::column(m_recorderBox, 12);
    recordingLayout->addWidget(m_recorderBox);
    layout->addWidget(recording);

    // The newest transcripts.
    m_recentBox = new QWidget;
    m_recentBox->setObjectName(u"recent"_s);
    auto *recentOuter = parts::column(m_recentBox);
    // This line sits inside m_recentBox so that hiding the box for an empty list hides the line as
    // well.
    recentOuter->addWidget(new Hairline);
    auto *recentInner = new QWidget;
    auto *recentLayout = parts::column(recentInner, 4);
    recentLayout->setContentsMargins(0, 12, 0, 12);
    recentLayout->addWidget(padded(parts::sectionLabel(tr("最近")), 16, 0, 16, 4));
    auto *rows = new QWidget;
    m_recentRows = parts::column(rows, 4);
    recentLayout->addWidget(rows);
    recentOuter->addWidget(recentInner);
    layout->addWidget(m_recentBox);
    layout->addWidget(new Hairline);

    // Footer.
    auto *footer = new QWidget;
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 8, 8, 8);
    footerLayout->setSpacing(16);
    auto *open = new LinkButton(tr("開啟 QELO"), true, 13);
    open->setObjectName(u"openMain"_s);
    connect(open, &QAbstractButton::clicked, this, [this] {
        // Actions are optional: one that was not supplied makes the click do nothing. The other
        // buttons follow the same rule.
        if (m_actions.openMainWindow)
            m_actions.openMainWindow(app::MainSection::history);
    });
    auto *settingsLink = new LinkButton(tr("設定"), false, 13);
    settingsLink->setObjectName(u"openSettings"_s);
    connect(settingsLink, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    auto *quit = new QelButton(tr("結束"), ButtonKind::quiet, QelSize::sm);
    quit->setObjectName(u"quit"_s);
    connect(quit, &QAbstractButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    footerLayout->addWidget(open);
    footerLayout->addWidget(settingsLink);
    footerLayout->addStretch(1);
    footerLayout->addWidget(quit);
    layout->addWidget(footer);

    // One change touches three parts: the badge shows the speech state itself, while the dictation
    // and meeting buttons depend on whether the transcriber is ready.
    connect(&services, &services::AppServices::speechStateChanged, this, [this] {
        updateBadge();
        updateDictation();
        updateRecorder();
    });
    // Links are connected once, here, so one that is null at this point gives no live updates.
    if (DictationLink *link = m_environment.links.dictation)
        connect(link, &DictationLink::phaseChanged, this, &MenuBarView::updateDictation);
    if (RecorderLink *meeting = m_environment.links.meeting) {
        connect(meeting, &RecorderLink::phaseChanged, this, &MenuBarView::updateRecorder);
        connect(meeting, &RecorderLink::micLevelsChanged, this, [this] {
            // Levels may arrive while no bars are shown, since updateRecorder creates them only
            // for the recording controls; they are then dropped.
            if (m_levels)
                static_cast<LevelBars *>(m_levels)->setLevels(lastLevels(m_environment.links.meeting->micLevels()));
        });
    }
    connect(&services.modelContainer(), &store::StoreContext::changed, this,
            [this](const QList<store::Entity> &entities) {
                // Changes that touch other entities alone leave the list as it is and save a
                // query.
                if (entities.contains(store::Entity::transcript))
                    updateRecent();
            });
    // Only the interval is set here; updateRecorder starts the timer for the recording controls
    // and stops it on every rebuild.
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &MenuBarView::updateClock);
    refresh();
}

void MenuBarView::refresh()
{
    updateBadge();
    updateDictation();
    updateRecorder();
    updateRecent();
}

void MenuBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Brings in what changed without a signal connected here, such as whether the hotkey tap is
    // installed.
    refresh();
}

void MenuBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.in(this));
    painter.setPen(Theme::line.in(this));
    // A one-pixel outline is drawn on the rectangle's edge, so the right and bottom sides are
    // pulled in by 1. At a width of 300 the right line falls at 299, the last visible column.
    painter.drawRect(QRectF(rect()).adjusted(0, 0, -1, -1));
}

void MenuBarView::updateBadge()
{
    // The old badge goes first, so the layout holds one widget at a time.
    parts::clearLayout(m_badge);
    DictationLink *link = m_environment.links.dictation;
    QWidget *shown = nullptr;
    // A missing dictation link counts as a hotkey tap that is not installed.
    switch (popoverBadge(m_environment.services->speechState(), link && link->hotkeyTapInstalled())) {
    case PopoverBadge::noModel: shown = new Tag(tr("未有模型"), Tag::Tone::muted, true); break;
    case PopoverBadge::failed: shown = new Tag(tr("模型載入失敗"), Tag::Tone::risk, true); break;
    case PopoverBadge::ready: shown = new Tag(tr("準備就緒"), Tag::Tone::done, true); break;
    case PopoverBadge::needsAccessibility: shown = new Tag(tr("快捷鍵或輸入未就緒"), Tag::Tone::wait, true); break;
    case PopoverBadge::loading: {
        auto *text = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 13));
        text->setText(tr("載入模型"));
        shown = parts::row({new BusyDots(5), text}, 8);
        break;
    }
    }
    m_badge->addWidget(shown);
}

void MenuBarView::updateDictation()
{
    auto *button = static_cast<QelButton *>(m_dictationButton);
    DictationLink *link = m_environment.links.dictation;
    button->setText(dictationButtonTitle(link ? link->phase() : DictationPhase::idle));
    // Readiness of the transcriber alone decides this; with no link the button can be enabled, but
    // its click handler returns early.
    button->setEnabled(m_environment.services->transcriber().isReady());
}

void MenuBarView::updateRecorder()
{
    QLayout *layout = m_recorderBox->layout();
    parts::clearLayout(layout);
    // Both pointers refer to widgets in the layout just cleared. Resetting them keeps updateClock
    // and the level handler from touching those widgets when another branch creates no
    // replacements.
    m_clock = nullptr;
    m_levels = nullptr;
    m_tick.stop();
    RecorderLink *meeting = m_environment.links.meeting;
    const RecorderPhase phase = meeting ? meeting->phase() : RecorderPhase::idle;
    const bool ready = m_environment.services->transcriber().isReady();
    switch (recorderControls(phase)) {
    // This branch uses meeting without a test. It relies on recorderControls not answering
    // recording for the idle phase, which is what a missing link is read as.
    case RecorderControls::recording: {
        auto *stop = new QelButton(tr("停止錄音"), ButtonKind::primary, QelSize::sm);
        stop->setObjectName(u"stopMeeting"_s);
        connect(stop, &QAbstractButton::clicked, meeting, &RecorderLink::stopRecording);
        QFont font = Theme::font(Face::condensedSemiBold, 17);
        // Tabular figures give the digits equal width, so the clock and the bars beside it do not
        // shift each second.
        font.setFeature("tnum", 1);
        auto *clock = new RoleLabel(Theme::ink, font);
        clock->setObjectName(u"clock"_s);
        m_clock = clock;
        auto *levels = new LevelBars(2, 2);
        levels->setColor(Theme::signal.resolve(Theme::programAppearance()));
        levels->setFixedHeight(16);
        // Starts from the levels already known, so the bars need not wait for the next signal.
        levels->setLevels(lastLevels(meeting->micLevels()));
        m_levels = levels;
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(stop);
        row->addWidget(clock);
        row->addWidget(levels, 1);
        auto *box = new QWidget;
        box->setLayout(row);
        row->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(box);
        // Fills the label now; the first tick comes a second later and the clock would be blank
        // until then.
        updateClock();
        m_tick.start();
        break;
    }
    case RecorderControls::finishing: {
        auto *text = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 13));
        text->setText(tr("處理錄音中"));
        auto *row = parts::row({new BusyDots(5), text}, 10);
        // The cast holds only as long as parts::row builds a QHBoxLayout. The stretch takes the
        // spare width and keeps the content at the left.
        static_cast<QHBoxLayout *>(row->layout())->addStretch(1);
        layout->addWidget(row);
        break;
    }
    case RecorderControls::buttons: {
        auto *record = new QelButton(tr("錄音"), ButtonKind::secondary, QelSize::sm);
        record->setObjectName(u"record"_s);
        connect(record, &QAbstractButton::clicked, this, [this] {
            if (m_actions.openMainWindow)
                m_actions.openMainWindow(app::MainSection::record);
        });
        auto *files = new QelButton(tr("轉錄檔案"), ButtonKind::secondary, QelSize::sm);
        files->setObjectName(u"files"_s);
        connect(files, &QAbstractButton::clicked, this, [this] {
            if (m_actions.openMainWindow)
                m_actions.openMainWindow(app::MainSection::files);
        });
        auto *start = new QelButton(tr("錄製會議"), ButtonKind::secondary, QelSize::sm);
        start->setObjectName(u"startMeeting"_s);
        // Starting a meeting needs both a ready transcriber and a link. The other two buttons only
        // open a section of the main window, so they stay enabled.
        start->setEnabled(ready && meeting);
        if (meeting)
            connect(start, &QAbstractButton::clicked, meeting, &RecorderLink::startRecording);
        auto *row = parts::row({record, files, start}, 8);
        static_cast<QHBoxLayout *>(row->layout())->addStretch(1);
        layout->addWidget(row);
        // The message goes below the buttons, which remain in place. meeting cannot be null here,
        // because a missing link gives idle and not failed.
        if (phase == RecorderPhase::failed) {
            auto *mark = new IconView(Icon::alert, 14);
            mark->setColor(Theme::risk.resolve(Theme::programAppearance()));
            auto *message = parts::errorText(meeting->failureMessage());
            message->setObjectName(u"meetingFailure"_s);
            auto *failure = parts::row({mark, message}, 6);
            // Index 1 is the message, which takes the width left over beside the icon.
            static_cast<QHBoxLayout *>(failure->layout())->setStretch(1, 1);
            layout->addWidget(failure);
        }
        break;
    }
    }
}

void MenuBarView::updateClock()
{
    RecorderLink *meeting = m_environment.links.meeting;
    if (!m_clock || !meeting)
        return;
    // The time is worked out from the start on every tick and not counted up, so late or skipped
    // ticks do not add up to an error. A start 75,400 ms ago gives 75.4 seconds.
    const double seconds = meeting->recordingSince().msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
    static_cast<RoleLabel *>(m_clock)->setText(common::clockText(seconds));
}

void MenuBarView::updateRecent()
{
    parts::clearLayout(m_recentRows);
    const auto transcripts = m_environment.services->modelContainer().transcripts(
        {.kindRaw = std::nullopt, .newestFirst = true, .limit = recentCount, .offset = 0});
    // A failed query is treated like an empty store: the list is empty and the whole section is
    // hidden below.
    const QList<store::Transcript *> recent = transcripts.value_or(QList<store::Transcript *>());
    for (store::Transcript *transcript : recent)
        m_recentRows->addWidget(new RecentRow(transcript));
    m_recentBox->setVisible(!recent.isEmpty());
}

QList<RecentRow *> MenuBarView::recentRows() const
{
    QList<RecentRow *> rows;
    for (int i = 0; i < m_recentRows->count(); ++i) {
        // Layout items without a widget, or with one of another type, give null in the cast and
        // are left out. The order is that of the layout, newest first.
        if (auto *row = qobject_cast<RecentRow *>(m_recentRows->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

// Needs no panel, so RecentRow can call it directly. copiedText decides how the text and its
// translation are put together.
void MenuBarView::copyTranscript(const store::Transcript &transcript)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(copiedText(transcript.text(), transcript.translatedText()));
}

} // namespace qelo::ui::settings
