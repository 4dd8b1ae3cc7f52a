/*
 * Runs the onboarding window as one page at a time under a step bar. goBack and goNext change
 * m_step; showStep then discards the old page, builds the new one and refreshes the buttons, so
 * whatever must outlive a page, such as the trial text or the picked model, is kept in members.
 * Signals from the speech services all lead to one handler, which works out the buttons and the
 * model card again from the services' present state. m_environment.services must be set and must
 * outlive the view.
 */
#include "ui/settings/OnboardingView.h"

#include "app/AppSettings.h"
#include "services/AppServices.h"
#include "services/Permissions.h"
#include "speech/SpeechModelCatalog.h"
#include "speech/WhisperEngine.h"
#include "speech/WhisperModelManager.h"
#include "design/AlertDialog.h"
#include "design/BrandMark.h"
#include "design/Fields.h"
#include "design/Indicators.h"
#include "design/Motion.h"
#include "design/Painting.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "ui/settings/PageLabels.h"
#include "ui/settings/PageLayout.h"
#include "ui/settings/ModelRows.h"
#include "ui/settings/OnboardingSteps.h"
#include "ui/settings/PermissionRows.h"
#include "ui/settings/SettingsPages.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

using namespace design;

namespace {

// One bar and title per step: done steps in the accent, the current one vivid, later ones on the track.
class StepIndicator : public QWidget
{
public:
    // The animation value starts at 1, its finished state, so the first paint shows step 0 in its
    // full colours.
    StepIndicator(const QStringList &titles, QWidget *parent)
        : QWidget(parent)
        , m_titles(titles)
        , m_change(this, 1)
    {
        setObjectName(u"stepIndicator"_s);
        // Bar, gap and title: 3 + 8 + 16 = 27. paintEvent draws the titles at 11, the same 3 + 8,
        // so these numbers have to change together.
        setFixedHeight(3 + 8 + 16);
    }

    // The bars move to the new step over 0.3 s.
    void setStep(int step)
    {
        if (step == m_step)
            return;
        // The old step is saved before it is overwritten, and the value goes back to 0 before it
        // runs to 1, because barColor blends from m_from to m_step by that value.
        m_from = m_step;
        m_step = step;
        m_change.jumpTo(0);
        m_change.animateTo(1, Theme::gentle);
        update();
    }

    // The colour of bar `index` as drawn now.
    QColor barColor(int index) const
    {
        // Going from step 1 to step 2, bar 1 blends from current to done and bar 2 from later to
        // current, while bar 0 is done on both sides and keeps its colour.
        return mix(stepColor(stepBar(index, m_from)), stepColor(stepBar(index, m_step)), m_change.value());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int count = int(m_titles.size());
        const double spacing = 8;
        // There is one gap fewer than there are bars. In the 620 wide window with side margins of
        // 40, four steps give (540 - 24) / 4 = 129 for each bar.
        const double width = (this->width() - spacing * (count - 1)) / count;
        QFont font = Theme::font(Face::semiCondensedMedium, 12);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.72);
        font.setCapitalization(QFont::AllUppercase);
        painter.setFont(font);
        for (int i = 0; i < count; ++i) {
            const double x = i * (width + spacing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(x, 0, width, 3), 1.5, 1.5);
            painter.fillPath(shape, barColor(i));
            painter.setPen(i == m_step ? Theme::ink.in(this) : Theme::inkTertiary.in(this));
            painter.drawText(QRectF(x, 11, width, 16), Qt::AlignLeft | Qt::AlignVCenter, m_titles[i]);
        }
    }

private:
    QColor stepColor(StepBar bar) const
    {
        switch (bar) {
        case StepBar::done: return Theme::accent.in(this);
        case StepBar::current: return Theme::signal.in(this);
        // Leaves the switch for the return below, which also gives the function a value on every
        // path.
        case StepBar::later: break;
        }
        return Theme::fillStrong.in(this);
    }

    QStringList m_titles;
    int m_step = 0;
    int m_from = 0;
    AnimatedValue m_change;
};

RoleLabel *stepTitle(const QString &text)
{
    QFont font = Theme::font(Face::condensedSemiBold, 28);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.28);
    auto *label = new RoleLabel(Theme::ink, font);
    label->setText(text);
    return label;
}

RoleLabel *smallText(const QString &text)
{
    return parts::detailText(text);
}

QWidget *alertLine(const QString &text, const DynamicColor &role)
{
    auto *mark = new IconView(Icon::alert, 14);
    // The icon gets a colour resolved here, when the line is built, while the label is given the
    // role itself.
    mark->setColor(role.resolve(Theme::programAppearance()));
    auto *label = new RoleLabel(role, Theme::font(Face::regular, 13));
    label->setText(text);
    label->setWordWrap(true);
    auto *line = parts::row({mark, label}, 6);
    // Index 1 is the label: the stretch gives it the width the icon leaves, so long text has room
    // before it wraps. The cast relies on parts::row building a QHBoxLayout.
    static_cast<QHBoxLayout *>(line->layout())->setStretch(1, 1);
    return line;
}

// The card that holds the recommended model.
class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { parts::paintCard(this, Theme::surface.in(this), Theme::line.in(this)); }
};

// The first recommended entry in catalog order wins. When none is marked, the first entry stands
// in, so the catalog must not be empty.
speech::SpeechModelInfo recommendedModel()
{
    for (const speech::SpeechModelInfo &model : speech::speechModelCatalog()) {
        if (model.recommended)
            return model;
    }
    return speech::speechModelCatalog().constFirst();
}

} // namespace

// Builds the frame that stays for the view's whole life: step bar, empty content column, rule and
// buttons. showStep comes last because it uses all of these, and it is what gives the next button
// its first text.
OnboardingView::OnboardingView(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_steps({tr("歡迎"), tr("權限"), tr("模型"), tr("試用")})
{
    setWindowTitle(tr("歡迎使用 QELO"));
    setFixedSize(contentSize);
    offerNoMaximise(this);
    auto *layout = parts::column(this);
    auto *indicator = new StepIndicator(m_steps, this);
    m_indicator = indicator;
    auto *indicatorBox = new QWidget(this);
    auto *indicatorLayout = parts::column(indicatorBox);
    indicatorLayout->setContentsMargins(40, 36, 40, 0);
    indicatorLayout->addWidget(indicator);
    layout->addWidget(indicatorBox);

    auto *content = new QWidget(this);
    m_content = parts::column(content);
    m_content->setContentsMargins(40, 28, 40, 0);
    layout->addWidget(content, 1);
    layout->addWidget(new Hairline(false, this));

    auto *navigation = new QWidget(this);
    auto *navigationLayout = new QHBoxLayout(navigation);
    navigationLayout->setContentsMargins(40, 16, 40, 16);
    navigationLayout->setSpacing(8);
    m_back = new QelButton(tr("上一步"), ButtonKind::secondary, QelSize::md);
    m_back->setObjectName(u"back"_s);
    connect(m_back, &QAbstractButton::clicked, this, &OnboardingView::goBack);
    m_next = new QelButton({}, ButtonKind::primary, QelSize::md);
    m_next->setObjectName(u"next"_s);
    // The decision is made at the click, since the engine may have become ready after the page was
    // shown. Both downloadLater and proceed lead to goNext, so skipping the download needs no path
    // of its own.
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (onboardingNext(m_step, engineReady()) == OnboardingNext::finish)
            finishOnboarding();
        else
            goNext();
    });
    navigationLayout->addWidget(m_back);
    navigationLayout->addStretch(1);
    navigationLayout->addWidget(m_next);
    layout->addWidget(navigation);

    // Return answers "繼續" and "完成", never "稍後再下載".
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Qt treats Return and the keypad's Enter as different keys, so each gets a shortcut.
        // Going through click() leaves the button's own handler to choose between finishing and
        // going on.
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (onboardingNext(m_step, engineReady()) != OnboardingNext::downloadLater)
                m_next->click();
        });
    }

    services::AppServices &services = *m_environment.services;
    // Takes no signal arguments and reads the present state instead, so one handler fits signals
    // with different parameters and does not depend on the order in which they arrive.
    const auto changed = [this] {
        updateNavigation();
        updateModelCard();
    };
    connect(&services, &services::AppServices::speechStateChanged, this, changed);
    connect(&services.localSpeech(), &speech::LocalSpeechEngine::downloadingChanged, this, changed);
    connect(&services.localSpeech(), &speech::LocalSpeechEngine::lastErrorChanged, this, changed);
    connect(&services.localSpeech(), &speech::LocalSpeechEngine::loadStateChanged, this, changed);
    connect(&services.models(), &speech::WhisperModelManager::downloadingChanged, this, changed);
    connect(&services.models(), &speech::WhisperModelManager::lastErrorChanged, this, changed);
    connect(&services.whisper(), &speech::WhisperEngine::loadStateChanged, this, changed);
    connect(&services.settings(), &app::AppSettings::whisperModelChanged, this, changed);
    showStep();
}

bool OnboardingView::engineReady() const
{
    return m_environment.services->transcriber().isReady();
}

QString OnboardingView::tryText() const
{
    // The box holds the newest text while it exists. Once its page is deleted the QPointer is
    // null, and the copy made by showStep answers.
    return m_tryBox ? m_tryBox->toPlainText() : m_tryText;
}

void OnboardingView::goBack()
{
    if (m_step > 0) {
        --m_step;
        showStep();
    }
}

void OnboardingView::goNext()
{
    // No upper bound is kept here; showStep shows the trial page for step 3 and above. The next
    // button does not come here from step 3, because onboardingNext answers finish there.
    ++m_step;
    showStep();
}

void OnboardingView::finishOnboarding()
{
    // The flag is set before the window closes. window() gives this view or the top-level window
    // it sits in, so closing works in both cases.
    m_environment.services->settings().setHasCompletedOnboarding(true);
    window()->close();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done on each show, not just at construction. Changes reach an open permissions page through
    // the signals that permissionsStep connects.
    if (m_environment.permissions)
        m_environment.permissions->refresh();
}

void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.in(this));
}

void OnboardingView::showStep()
{
    // Must come before the old page is discarded, or leaving the trial step would lose the typed
    // text. tryStep fills its new box from this copy when the user returns.
    if (m_tryBox)
        m_tryText = m_tryBox->toPlainText();
    if (m_stepWidget) {
        // Unparenting takes the page out of m_content at once, so it does not share the space with
        // the new page. Destruction waits for the event loop, so m_modelCard and m_tryBox may go
        // on pointing into the old page for a moment.
        m_stepWidget->hide();
        m_stepWidget->setParent(nullptr);
        m_stepWidget->deleteLater();
    }
    static_cast<StepIndicator *>(m_indicator)->setStep(m_step);
    switch (std::min(m_step, 3)) {
    case 0: m_stepWidget = welcomeStep(); break;
    case 1: m_stepWidget = permissionsStep(); break;
    case 2: m_stepWidget = modelStep(); break;
    default: m_stepWidget = tryStep(); break;
    }
    m_stepWidget->setObjectName(u"step%1"_s.arg(std::min(m_step, 3)));
    m_content->addWidget(m_stepWidget, 1);
    // The stretch keeps the page's contents at the top. The cast holds because all four page
    // builders create their layout with parts::column; a new page has to do the same.
    static_cast<QVBoxLayout *>(m_stepWidget->layout())->addStretch(1);
    updateNavigation();
    // The trial dictation types into whatever has the focus: the box, not the button that led here.
    if (m_step >= 3 && m_tryBox)
        m_tryBox->setFocus(Qt::OtherFocusReason);
}

void OnboardingView::updateNavigation()
{
    m_back->setVisible(onboardingShowsBack(m_step));
    // The same button serves every step, so each case sets text, kind and trailing mark; one left
    // out would keep its value from the case before. On the model step this turns the skip button
    // into the continue button once the engine is ready.
    switch (onboardingNext(m_step, engineReady())) {
    case OnboardingNext::downloadLater:
        m_next->setText(tr("稍後再下載"));
        m_next->setKind(ButtonKind::secondary);
        m_next->setTrailingGo(false);
        break;
    case OnboardingNext::finish:
        m_next->setText(tr("完成"));
        m_next->setKind(ButtonKind::primary);
        m_next->setTrailingGo(false);
        break;
    case OnboardingNext::proceed:
        m_next->setText(tr("繼續"));
        m_next->setKind(ButtonKind::primary);
        m_next->setTrailingGo(true);
        break;
    }
}

QWidget *OnboardingView::welcomeStep()
{
    auto *step = new QWidget;
    auto *layout = parts::column(step, 16);
    auto *logo = new QelLogo(80);
    layout->addWidget(logo, 0, Qt::AlignLeft);
    layout->addSpacing(-8);
    QFont headlineFont = Theme::font(Face::condensedSemiBold, 44);
    headlineFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.44);
    auto *headline = new RoleLabel(Theme::ink, headlineFont);
    headline->setText(tr("在這部電腦上\n把語音轉成文字"));
    layout->addWidget(headline);
    auto *body = parts::bodyText(tr("在任何程式按一下快捷鍵就能聽寫；也可以轉錄影片和錄音、製作字幕，或錄下會議並整理摘要。"));
    // Caps the paragraph at 460 of the 540 the page offers, which is 620 less two margins of 40.
    body->setMaximumWidth(460);
    layout->addWidget(body);
    auto *local = new Tag(tr("全部在本機處理，不會上傳錄音"), Tag::Tone::done, true);
    local->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(local, 0, Qt::AlignLeft);
    return step;
}

QWidget *OnboardingView::permissionsStep()
{
    auto *step = new QWidget;
    auto *layout = parts::column(step);
    auto *title = stepTitle(tr("需要兩項權限"));
    title->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(title);
    services::Permissions *permissions = m_environment.permissions;
    auto *microphone = new SettingRow(tr("麥克風"));
    microphone->setDetail(tr("錄下你的聲音。"));
    auto *accessibility = new SettingRow(typingPermissionTitle());
    layout->addWidget(microphone);
    // Why a refused microphone cannot be allowed from here, when no sound settings tool opened.
    auto *note = parts::detailText(QString());
    note->setObjectName(u"permissionNote"_s);
    note->hide();
    layout->addWidget(note);
    layout->addWidget(accessibility);
    // Makes both controls again from the present permissions, since which control fits depends on
    // what is granted. The note lies outside the rows, so replacing a control leaves it in place.
    const auto update = [microphone, accessibility, permissions, note] {
        // The callback gets a reason to show, or no value, which empties and hides the note again.
        microphone->setControl(microphonePermissionControl(*permissions, [note](const std::optional<QString> &why) {
            note->setText(why.value_or(QString()));
            note->setVisible(why.has_value());
        }));
        accessibility->setDetail(typingPermissionDetail(*permissions));
        accessibility->setControl(typingPermissionControl(*permissions));
    };
    // The page is the context object, not the view: the lambda holds raw pointers to this page's
    // rows, and the connections must end when the page is deleted. Coming back to the step
    // connects a new page.
    connect(permissions, &services::Permissions::microphoneChanged, step, update);
    connect(permissions, &services::Permissions::accessibilityChanged, step, update);
    connect(permissions, &services::Permissions::roadsChanged, step, update);
    update();
    return step;
}

QWidget *OnboardingView::modelStep()
{
    auto *step = new QWidget;
    auto *layout = parts::column(step, 16);
    layout->addWidget(stepTitle(tr("下載語音模型")));
    auto *body = parts::bodyText(tr("QELO 在本機辨識語音，支援廣東話、普通話、英文、日文及韓文。建議先下載："));
    body->setMaximumWidth(480);
    layout->addWidget(body);
    auto *holder = new QWidget;
    parts::column(holder);
    layout->addWidget(holder);
    // Set before updateModelCard runs, which returns without doing anything when there is no
    // holder. The holder stays in the page, and the card inside it is what gets replaced.
    m_modelCard = holder;
    layout->addWidget(smallText(tr("其他模型可稍後在設定下載。")));
    updateModelCard();
    return step;
}

void OnboardingView::updateModelCard()
{
    // The speech signals arrive on every step. The null test covers the time before the model page
    // is first built or after it is deleted; the step test covers a page already left but not yet
    // destroyed.
    if (!m_modelCard || m_step != 2)
        return;
    auto *holderLayout = static_cast<QVBoxLayout *>(m_modelCard->layout());
    // The old card may contain the button whose click is being handled, as in otherModels, so it
    // must not be deleted on the spot; clearLayout hides it and defers the deletion.
    parts::clearLayout(holderLayout);
    services::AppServices &services = *m_environment.services;
    const speech::SpeechModelInfo model = m_offered.value_or(recommendedModel());
    const std::optional<double> progress = services.downloadProgress(model);

    auto *card = new Card;
    card->setObjectName(u"modelCard"_s);
    auto *column = parts::column(card, 12);
    column->setContentsMargins(16, 16, 16, 16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new RoleLabel(Theme::ink, Theme::font(Face::medium, 15));
    title->setObjectName(u"modelTitle"_s);
    title->setText(model.title);
    texts->addWidget(title);
    auto *detail = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 13));
    detail->setText(speechModelDetail(model.note, model.sizeMB));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    auto *modelRow = new QHBoxLayout;
    modelRow->addLayout(texts, 1);
    QWidget *status = nullptr;
    // A ready engine wins over loading and over a download. With no ready engine, no loading and a
    // progress of 0.5, the result is none: status stays null and the row below shows the bar with
    // "50%". A value in progress is what counts as downloading.
    switch (onboardingModelStatus(engineReady(), services.speechState(), progress.has_value())) {
    case OnboardingModelStatus::ready: status = new Tag(tr("準備就緒"), Tag::Tone::done, true); break;
    case OnboardingModelStatus::loading: {
        auto *text = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 13));
        text->setText(tr("載入中"));
        status = parts::row({new BusyDots(5), text}, 8);
        break;
    }
    case OnboardingModelStatus::download: {
        auto *download = new QelButton(tr("下載"), ButtonKind::primary, QelSize::md);
        download->setObjectName(u"download"_s);
        download->setLeadingIcon(Icon::download);
        // `services` is a reference to the container itself, so capturing it by reference stays
        // valid after this function returns. `model` is a local and has to be copied.
        connect(download, &QAbstractButton::clicked, this, [&services, model] { services.downloadModel(model); });
        status = download;
        break;
    }
    case OnboardingModelStatus::none: break;
    }
    if (status) {
        // The download button keeps the name it was given; the tag and the loading row have none
        // yet and share this one.
        status->setObjectName(status->objectName().isEmpty() ? u"modelStatus"_s : status->objectName());
        modelRow->addWidget(status, 0, Qt::AlignVCenter);
    }
    column->addLayout(modelRow);
    if (progress) {
        auto *bar = new ProgressBar;
        bar->setFraction(*progress);
        QFont font = Theme::font(Face::condensedSemiBold, 15);
        // Digits of equal width, together with the fixed width and right alignment below, keep the
        // number and the bar from shifting as the percentage changes.
        font.setFeature("tnum", 1);
        auto *percent = new RoleLabel(Theme::inkSecondary, font);
        percent->setObjectName(u"percent"_s);
        percent->setText(percentText(*progress));
        percent->setFixedWidth(40);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *progressRow = new QHBoxLayout;
        progressRow->setSpacing(12);
        progressRow->addWidget(bar, 1, Qt::AlignVCenter);
        progressRow->addWidget(percent);
        column->addLayout(progressRow);
    }
    if (const std::optional<QString> error =
            speechErrorText(services.models().lastError(), services.localSpeech().lastError())) {
        auto *line = alertLine(*error, Theme::risk);
        line->setObjectName(u"modelError"_s);
        column->addWidget(line);
        // A failed download is not the end of the step: the other models are offered in its place.
        if (!progress && !engineReady())
            column->addWidget(otherModels(model));
    }
    holderLayout->addWidget(card);
}

// Leaves out the model the card already offers, since that one has its own button there. The list
// is built as part of the card, so it goes away with the next redraw once a download is running or
// the engine is ready.
QWidget *OnboardingView::otherModels(const speech::SpeechModelInfo &offered)
{
    auto *box = new QWidget;
    box->setObjectName(u"otherModels"_s);
    auto *column = parts::column(box, 8);
    column->addWidget(smallText(tr("或改用其他模型：")));
    services::AppServices &services = *m_environment.services;
    for (const speech::SpeechModelInfo &model : speech::speechModelCatalog()) {
        // Models kept for one spoken language are no first model.
        if (model.id == offered.id || model.onlyFor)
            continue;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new RoleLabel(Theme::ink, Theme::font(Face::medium, 14));
        title->setText(model.title);
        texts->addWidget(title);
        auto *detail = new RoleLabel(Theme::inkSecondary, Theme::font(Face::regular, 12));
        detail->setText(speechModelDetail(model.note, model.sizeMB));
        texts->addWidget(detail);
        auto *download = new QelButton(tr("下載"), ButtonKind::secondary, QelSize::sm);
        download->setObjectName(u"download:"_s + model.id);
        connect(download, &QAbstractButton::clicked, this, [this, &services, model] {
            // Set before the download starts, so a signal sent during downloadModel already
            // redraws the card for this model; the call after it covers the case where none is
            // sent. If this model fails as well, the list leaves it out and can offer the
            // recommended one again.
            m_offered = model;
            services.downloadModel(model);
            updateModelCard();
        });
        auto *row = new QHBoxLayout;
        row->addLayout(texts, 1);
        row->addWidget(download, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
    return box;
}

QWidget *OnboardingView::tryStep()
{
    auto *step = new QWidget;
    auto *layout = parts::column(step, 16);
    layout->addWidget(stepTitle(tr("試用")));
    app::AppSettings &settings = m_environment.services->settings();
    auto *before = new RoleLabel(Theme::ink, Theme::font(Face::regular, 15));
    before->setText(tr("按住"));
    auto *cap = parts::keycap(settings.hotkey().displayText(), 14, 28);
    cap->setObjectName(u"keycap"_s);
    // The keycap is the context object, so the connection ends with it when the page is discarded.
    // Until then a changed hotkey shows up without rebuilding the page.
    connect(&settings, &app::AppSettings::hotkeyChanged, cap,
            [cap](const app::Hotkey &hotkey) { cap->setText(hotkey.displayText()); });
    auto *after = new RoleLabel(Theme::ink, Theme::font(Face::regular, 15));
    after->setText(tr("說話，放開後文字會出現在下面。"));
    auto *instruction = parts::row({before, cap, after}, 10);
    static_cast<QHBoxLayout *>(instruction->layout())->addStretch(1);
    layout->addWidget(instruction);
    // Starts with the text showStep saved, so going back and forth keeps the trial dictation.
    auto *box = new QPlainTextEdit(m_tryText);
    box->setObjectName(u"tryText"_s);
    box->setFont(Theme::font(Face::regular, 15));
    box->setFixedHeight(140);
    m_tryBox = box;
    layout->addWidget(new FieldChrome(box));
    DictationLink *dictation = m_environment.links.dictation;
    // No dictation link counts the same as a hotkey that is not installed. The check is made when
    // the page is built, and returning to the step makes it again.
    if (!dictation || !dictation->hotkeyTapInstalled()) {
        auto *warning = alertLine(tr("快捷鍵暫時未能使用：請到設定的「權限」頁查看這個工作階段能做什麼。"), Theme::wait);
        warning->setObjectName(u"hotkeyWarning"_s);
        layout->addWidget(warning);
    }
    layout->addWidget(smallText(tr("快捷鍵、語言及其他選項可在系統匣的 QELO 圖示 › 設定中更改。")));
    return step;
}

} // namespace qelo::ui::settings
