/*
 * Builds the General, Dictation and Language pages of the settings. The constructors put the
 * stored values into the controls, connect the controls to setters of AppSettings, and connect
 * signals of the settings and services to small update methods for the rows that depend on more
 * than one value. Choice controls get their first value before they are connected or with signals
 * blocked, so that building a page stores nothing through them. The services have to be present
 * and outlive the pages, while the recorder and dictation links may be null and are checked before
 * use.
 */
#include "ui/settings/SettingsPages.h"

#include "app/AppSettings.h"
#include "app/InterfaceLanguageChoice.h"
#include "llm/LLMService.h"
#include "platform/DisplayServer.h"
#include "platform/LoginItem.h"
#include "services/AppServices.h"
#include "design/ChoiceControls.h"
#include "design/Fields.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Toggles.h"
#include "ui/settings/PageLabels.h"
#include "ui/settings/PageLayout.h"
#include "ui/settings/SettingSwitch.h"
#include "ui/settings/GeneralRows.h"
#include "ui/settings/HotkeyRows.h"
#include "ui/settings/LanguageRows.h"
#include "ui/settings/SettingsSections.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace qelo::ui::settings {

using namespace design;

namespace {

// Makes a select that already shows the value, so a handler connected afterwards does not hear of
// this first selection. It does not keep up with the setting by itself; that takes a call of
// follow.
template <typename T>
QelSelect *boundSelect(const ChoiceOptions &options, T value, const char *name)
{
    auto *select = new QelSelect(options);
    select->setObjectName(QLatin1StringView(name));
    // Wrapped with its enum type, which the change handlers take out again with value<T>() of the
    // same type.
    select->setSelection(QVariant::fromValue(value));
    return select;
}

// Keeps a choice control showing the setting when something else changes it.
template <typename T, typename Signal>
void follow(ChoiceControl *control, app::AppSettings &settings, Signal changed)
{
    // The control is the context of the connection, so the connection ends with it. A change the
    // user makes in the control can come back through here as well, with the value already shown.
    QObject::connect(&settings, changed, control, [control](T value) {
        control->setSelection(QVariant::fromValue(value));
    });
}

} // namespace

// False without services as well as without an active provider. The polish row and the Cantonese
// row both rest on this answer, so their pages have to ask again whenever it may have changed.
bool hasLanguageModel(const SettingsEnvironment &environment)
{
    return environment.services && environment.services->llm().activeProvider() != nullptr;
}

// ---- General

GeneralSettings::GeneralSettings(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    // A single thread runs the login writes in the order of the clicks: after on, off, on in quick
    // succession the last "on" is also written last.
    m_loginWrites.setMaxThreadCount(1);
    // Used without a check from here on, so the page cannot be built without services.
    app::AppSettings &settings = m_environment.services->settings();
    QSettings &defaults = settings.defaults();
    auto *layout = parts::column(this);
    parts::addPageHeader(layout, new SectionHeader(tr("一般")));

    // Interface language, applied at the next start.
    auto *language = boundSelect(choiceOptions<app::InterfaceLanguage>({
                                     {app::InterfaceLanguage::system, tr("跟隨系統")},
                                     {app::InterfaceLanguage::traditionalChinese, u"繁體中文"_s},
                                     {app::InterfaceLanguage::english, u"English"_s},
                                 }),
                                 app::currentInterfaceLanguage(defaults), "interfaceLanguage");
    // Whether it shows and can be pressed is set by updateLanguageRow, called at the end of this
    // constructor.
    m_relaunch = new QelButton(tr("重新開啟"), ButtonKind::primary, QelSize::md);
    m_relaunch->setObjectName(u"relaunch"_s);
    connect(m_relaunch, &QAbstractButton::clicked, this, [this] {
        // The program quits only once the new instance has started.
        if (m_environment.relaunch)
            m_environment.relaunch();
    });
    connect(language, &ChoiceControl::selectionChanged, this, [this, &defaults](const QVariant &value) {
        // The choice goes into the defaults first, because updateLanguageRow decides from them
        // whether a restart is needed.
        app::applyInterfaceLanguage(value.value<app::InterfaceLanguage>(), defaults);
        updateLanguageRow();
    });
    m_languageRow = new SettingRow(tr("介面語言"), parts::row({m_relaunch, language}));
    layout->addWidget(m_languageRow);

    auto *appearance = new Segmented(choiceOptions<app::AppearanceMode>({
        {app::AppearanceMode::system, tr("跟隨系統")},
        {app::AppearanceMode::light, tr("淺色")},
        {app::AppearanceMode::dark, tr("深色")},
    }));
    appearance->setObjectName(u"appearance"_s);
    appearance->setSelection(QVariant::fromValue(settings.appearance()));
    connect(appearance, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setAppearance(value.value<app::AppearanceMode>());
    });
    follow<app::AppearanceMode>(appearance, settings, &app::AppSettings::appearanceChanged);
    layout->addWidget(new SettingRow(tr("外觀"), appearance));

    auto *microphone = new QelSelect;
    microphone->setObjectName(u"microphone"_s);
    m_microphone = microphone;
    connect(microphone, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        // An invalid value is the entry for the system default and clears the stored microphone;
        // other entries store the device's uid.
        settings.setMicrophoneUID(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    layout->addWidget(new SettingRow(tr("麥克風"), microphone));
    refreshDevices();

    auto *reset = new IconButton(Icon::rotate, tr("重設位置"), ButtonKind::secondary, QelSize::md);
    reset->setObjectName(u"resetCapsulePosition"_s);
    m_resetPosition = reset;
    // This just clears the position. The button goes away when floatingPositionChanged runs
    // updateCapsuleRows.
    connect(reset, &QAbstractButton::clicked, this, [&settings] { settings.setFloatingPosition(std::nullopt); });
    auto *visibility = boundSelect(choiceOptions<app::CapsuleVisibility>({
                                       {app::CapsuleVisibility::always, tr("常駐")},
                                       {app::CapsuleVisibility::whileRecording, tr("錄音時顯示")},
                                       {app::CapsuleVisibility::never, tr("不顯示")},
                                   }),
                                   settings.capsuleVisibility(), "capsuleVisibility");
    connect(visibility, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setCapsuleVisibility(value.value<app::CapsuleVisibility>());
    });
    follow<app::CapsuleVisibility>(visibility, settings, &app::AppSettings::capsuleVisibilityChanged);
    layout->addWidget(new SettingRow(tr("懸浮膠囊"), parts::row({reset, visibility})));

    auto *style = boundSelect(choiceOptions<app::CapsuleStyle>({
                                  {app::CapsuleStyle::module, tr("硬件模組")},
                                  {app::CapsuleStyle::led, tr("LED 膠囊")},
                                  {app::CapsuleStyle::dot, tr("極簡圓點")},
                                  {app::CapsuleStyle::sequencer, tr("步進音序器")},
                              }),
                              settings.capsuleStyle(), "capsuleStyle");
    connect(style, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setCapsuleStyle(value.value<app::CapsuleStyle>());
    });
    m_styleRow = new SettingRow(tr("膠囊樣式"), style);
    layout->addWidget(m_styleRow);
    // The rows are worked out from these two flags, so the signals of the flags are followed here
    // and not the one of the combined visibility.
    for (auto changed : {&app::AppSettings::floatingAlwaysVisibleChanged, &app::AppSettings::showIndicatorChanged})
        connect(&settings, changed, this, &GeneralSettings::updateCapsuleRows);
    connect(&settings, &app::AppSettings::floatingPositionChanged, this, &GeneralSettings::updateCapsuleRows);
    // Sets the first state of the reset button and the style row, both of which have to exist by
    // now.
    updateCapsuleRows();

    auto *preview = new IconButton(Icon::play, tr("試聽"), ButtonKind::secondary, QelSize::md);
    preview->setObjectName(u"previewSound"_s);
    m_preview = preview;
    // The style is read at the click, so the button plays the one stored then, not the one from
    // when the page was built.
    connect(preview, &QAbstractButton::clicked, this, [this, &settings] {
        if (m_environment.previewSound)
            m_environment.previewSound(settings.soundStyle());
    });
    ChoiceOptions sounds;
    // Goes through the enum by number, so its values have to run from 0 without gaps and end with
    // off. A style added after off would be missing from the list.
    for (int i = 0; i <= int(app::SoundStyle::off); ++i)
        sounds.append({QVariant::fromValue(app::SoundStyle(i)), app::displayName(app::SoundStyle(i))});
    auto *sound = boundSelect(sounds, settings.soundStyle(), "soundStyle");
    connect(sound, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setSoundStyle(value.value<app::SoundStyle>());
    });
    // Playing hangs on the setting's signal and not on the select's, so a change made elsewhere
    // updates the select and plays the style as well.
    connect(&settings, &app::AppSettings::soundStyleChanged, this, [this, sound](app::SoundStyle value) {
        sound->setSelection(QVariant::fromValue(value));
        m_preview->setVisible(value != app::SoundStyle::off);
        // Choosing a style plays it; "不播放" plays nothing.
        if (m_environment.previewSound && value != app::SoundStyle::off)
            m_environment.previewSound(value);
    });
    // The signal above does not come for the value already stored, so the first visibility is set
    // here.
    preview->setVisible(settings.soundStyle() != app::SoundStyle::off);
    layout->addWidget(new SettingRow(tr("提示音"), parts::row({preview, sound})));

    auto *history = parts::settingSwitch(settings.saveHistory(), [&settings](bool on) { settings.setSaveHistory(on); });
    history->setObjectName(u"saveHistory"_s);
    layout->addWidget(new SettingRow(tr("保存聽寫紀錄"), history));

    platform::LoginItem *loginItem = m_environment.loginItem;
    auto *login = new QelSwitch;
    login->setObjectName(u"launchAtLogin"_s);
    // Set before toggled is connected, as the signal would write the login entry again. Without a
    // login item the switch starts off, and setLaunchAtLogin puts it back after a click.
    login->setChecked(loginItem && loginItem->isEnabled());
    connect(login, &QAbstractButton::toggled, this, [this, login](bool on) { setLaunchAtLogin(login, on); });
    layout->addWidget(new SettingRow(tr("登入時開啟 QELO"), login));
    layout->addStretch(1);

    // Either recorder may be missing. A phase change matters to the language row because the
    // restart button is disabled while the program is busy.
    for (RecorderLink *recorder : {m_environment.links.memo, m_environment.links.meeting}) {
        if (recorder)
            connect(recorder, &RecorderLink::phaseChanged, this, &GeneralSettings::updateLanguageRow);
    }
    if (m_environment.links.dictation)
        connect(m_environment.links.dictation, &DictationLink::phaseChanged, this, &GeneralSettings::updateLanguageRow);
    updateLanguageRow();
}

// Leaves the write to the pool's one thread and counts the writes still under way. The count goes
// up and down on the page's own thread, where the watcher reports the end, so it needs no lock.
// The login item has to live until the last write has run.
void GeneralSettings::setLaunchAtLogin(QAbstractButton *control, bool on)
{
    platform::LoginItem *loginItem = m_environment.loginItem;
    if (!loginItem) {
        // Done silently, since an ordinary change of the switch would send toggled and call this
        // method again.
        parts::setSilently(control, false);
        return;
    }
    // The entry is saved safely, which waits for the disk: the switch moves at once and the write follows.
    ++m_pendingLoginWrites;
    auto *watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture below, so that a write that ends at once is not missed.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, loginItem, control] {
        // After two quick clicks the count is 2. A refusal of the first write brings it to 1 and
        // leaves the switch alone; the second write brings it to 0, and its own result decides
        // whether the switch goes back.
        const bool written = watcher->result();
        watcher->deleteLater();
        // A refused change shows no message: once the last write is done, the switch returns to what the
        // desktop really does.
        if (--m_pendingLoginWrites == 0 && !written)
            parts::setSilently(control, loginItem->isEnabled());
    });
    // The task takes along the login item and the wanted state but nothing of the page, as it runs
    // on another thread.
    watcher->setFuture(QtConcurrent::run(&m_loginWrites, [loginItem, on] { return loginItem->setEnabled(on); }));
}

bool GeneralSettings::isBusy() const
{
    // A missing link counts as idle, so a page without any links lets the program restart at any
    // time.
    const auto phase = [](RecorderLink *recorder) { return recorder ? recorder->phase() : RecorderPhase::idle; };
    const ServiceLinks &links = m_environment.links;
    return generalIsBusy(phase(links.memo), phase(links.meeting),
                         links.dictation ? links.dictation->phase() : DictationPhase::idle);
}

// Runs when the page is built and whenever it is shown, so a device plugged in meanwhile is listed
// the next time the page appears.
void GeneralSettings::refreshDevices()
{
    app::AppSettings &settings = m_environment.services->settings();
    // The first entry carries an invalid value, the same one the change handler turns into "no
    // stored microphone".
    ChoiceOptions options{{QVariant(), tr("系統預設")}};
    const QList<audio::AudioInputDevice> devices =
        m_environment.inputDevices ? m_environment.inputDevices() : QList<audio::AudioInputDevice>();
    for (const audio::AudioInputDevice &device : devices)
        options.append({QVariant(device.uid), device.name});
    // The cast holds because the constructor puts a QelSelect into this member.
    auto *select = static_cast<QelSelect *>(m_microphone);
    // Filling the list can change the selection. With signals on, that could run the change
    // handler and replace the stored microphone just because it is unplugged at the moment.
    const QSignalBlocker blocker(select);
    select->setOptions(options);
    // A stored microphone that is not plugged in shows an empty title and stays stored.
    const std::optional<QString> uid = settings.microphoneUID();
    select->setSelection(uid ? QVariant(*uid) : QVariant());
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshDevices();
}

void GeneralSettings::updateLanguageRow()
{
    // Whether a restart is needed comes from the stored choice, and whether it may happen now from
    // isBusy. During a recording the hint and the button can therefore both show while the button
    // is disabled; the phase signals call this again when that ends.
    m_needsRelaunch = app::interfaceLanguageNeedsRelaunch(m_environment.services->settings().defaults());
    m_languageRow->setDetail(m_needsRelaunch ? std::optional<QString>(tr("重新開啟 QELO 後生效。")) : std::nullopt);
    m_relaunch->setVisible(m_needsRelaunch);
    m_relaunch->setEnabled(!isBusy());
}

void GeneralSettings::updateCapsuleRows()
{
    const app::AppSettings &settings = m_environment.services->settings();
    // With floatingAlwaysVisible off, showIndicator on and a position saved, the reset button is
    // hidden and the style row stays.
    const CapsuleRows rows = capsuleRows(settings.floatingAlwaysVisible(), settings.showIndicator(),
                                         settings.floatingPosition().has_value());
    m_resetPosition->setVisible(rows.resetButton);
    m_styleRow->setVisible(rows.styleRow);
}

// ---- Dictation

namespace {

// How the desktop delivers the hotkey where the X server does not: the key it assigned, with its own dialog
// for changing it, or the command to bind in its keyboard settings.
SettingRow *desktopShortcutRow(DictationLink &dictation)
{
    // The translation context is written out because this is a free function; it has to match the
    // class name under which the texts are translated.
    auto *row = new SettingRow(QCoreApplication::translate("qelo::ui::settings::DictationSettings", "桌面的快捷鍵"));
    row->setObjectName(u"desktopShortcut"_s);
    // Holds the link by reference, so the link has to outlive the row. It runs once below and
    // again whenever the hotkey's road changes.
    const auto update = [row, &dictation] {
        // The function of the same name with four arguments decides what the row says; this one
        // applies the result to the widgets.
        const DesktopShortcutRow shown =
            settings::desktopShortcutRow(dictation.hotkeyRoad(), platform::sessionDisplayServer(),
                                         dictation.desktopTrigger(), dictation.canChangeDesktopTrigger());
        row->setVisible(shown.visible);
        row->setDetail(shown.detail);
        // Stays null when there is nothing to change, and setControl then gets no button.
        // Otherwise a new button is made on every update.
        QelButton *change = nullptr;
        if (shown.offersChange) {
            change = new QelButton(
                QCoreApplication::translate("qelo::ui::settings::DictationSettings", "在桌面中更改…"),
                ButtonKind::secondary, QelSize::md);
            change->setObjectName(u"changeDesktopShortcut"_s);
            QObject::connect(change, &QAbstractButton::clicked, row, [&dictation] { dictation.changeDesktopTrigger(); });
        }
        row->setControl(change);
    };
    // With the row as context the connection ends when the row is deleted, so update does not run
    // on a deleted row.
    QObject::connect(&dictation, &DictationLink::hotkeyRoadChanged, row, update);
    update();
    return row;
}

} // namespace

DictationSettings::DictationSettings(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    app::AppSettings &settings = m_environment.services->settings();
    // May be null. The handlers below keep a copy of the pointer and check it before they use it.
    DictationLink *dictation = m_environment.links.dictation;
    auto *layout = parts::column(this);
    parts::addPageHeader(layout, new SectionHeader(tr("聽寫")));

    QWidget *hotkey = nullptr;
    if (m_environment.hotkeyRecorder) {
        // The recorder's state is passed on as the suspended state of the hotkey, so that keys
        // pressed while choosing a new one do not also act as the current one.
        hotkey = m_environment.hotkeyRecorder([dictation](bool recording) {
            if (dictation)
                dictation->setHotkeySuspended(recording);
        });
    } else {
        // Shows the stored hotkey until a recorder is given.
        auto *cap = parts::keycap(settings.hotkey().displayText(), 14, 28);
        // The label is the context here, so the connection lasts as long as the label that it
        // updates.
        connect(&settings, &app::AppSettings::hotkeyChanged, cap,
                [cap](const app::Hotkey &value) { cap->setText(value.displayText()); });
        hotkey = cap;
    }
    // Named after the branches, so the control has the same object name whether it is a recorder
    // or a plain label.
    hotkey->setObjectName(u"hotkey"_s);
    // A new hotkey works at once, with no key counted as held.
    connect(&settings, &app::AppSettings::hotkeyChanged, this, [dictation](const app::Hotkey &value) {
        if (dictation)
            dictation->applyHotkey(value);
    });
    auto *hotkeyRow = new SettingRow(tr("快捷鍵"), hotkey);
    hotkeyRow->setDetail(tr("可以只用一個鍵，例如右 Alt。"));
    layout->addWidget(hotkeyRow);
    // A key combination another program holds: said here, where the user can choose another.
    auto *taken = parts::errorText(tr("這個快捷鍵已被其他程式佔用，請換一個。"));
    taken->setObjectName(u"hotkeyTaken"_s);
    taken->setContentsMargins(0, 0, 0, 8);
    // Without a dictation link the message stays hidden, as there is nothing to report a taken
    // key.
    const auto showTaken = [taken, dictation] { taken->setVisible(dictation && dictation->hotkeyTaken()); };
    if (dictation)
        connect(dictation, &DictationLink::hotkeyTakenChanged, taken, showTaken);
    // The signal tells later changes only; a hotkey already taken when the page is built is shown
    // by this call.
    showTaken();
    layout->addWidget(taken);
    if (dictation)
        layout->addWidget(desktopShortcutRow(*dictation));

    auto *mode = boundSelect(choiceOptions<app::DictationMode>({
                                 {app::DictationMode::both, tr("按一下或按住")},
                                 {app::DictationMode::holdToTalk, tr("按住說話")},
                                 {app::DictationMode::toggle, tr("按一下開始／結束")},
                             }),
                             settings.dictationMode(), "dictationMode");
    connect(mode, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setDictationMode(value.value<app::DictationMode>());
    });
    layout->addWidget(new SettingRow(tr("觸發方式"), mode));

    auto *method = boundSelect(choiceOptions<app::InsertionMethod>({
                                   {app::InsertionMethod::paste, tr("直接輸入到游標位置")},
                                   {app::InsertionMethod::clipboardOnly, tr("只複製到剪貼簿")},
                               }),
                               settings.insertionMethod(), "insertionMethod");
    connect(method, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setInsertionMethod(value.value<app::InsertionMethod>());
    });
    layout->addWidget(new SettingRow(tr("輸出方式"), method));

    auto *restore = parts::settingSwitch(settings.restoreClipboard(),
                                         [&settings](bool on) { settings.setRestoreClipboard(on); });
    restore->setObjectName(u"restoreClipboard"_s);
    layout->addWidget(new SettingRow(tr("輸入後還原剪貼簿"), restore));

    layout->addWidget(new GroupLabel(tr("文字")));
    layout->addWidget(new SettingRow(tr("自動標點"), parts::settingSwitch(settings.autoPunctuation(), [&settings](bool on) {
                                         settings.setAutoPunctuation(on);
                                     })));
    auto *spoken = new SettingRow(tr("口述標點"), parts::settingSwitch(settings.spokenPunctuation(), [&settings](bool on) {
                                      settings.setSpokenPunctuation(on);
                                  }));
    spoken->setDetail(tr("說「逗號」「句號」「問號」「換行」等會輸入符號。"));
    layout->addWidget(spoken);
    auto *polish = parts::settingSwitch(settings.polishEnabled(), [&settings](bool on) { settings.setPolishEnabled(on); });
    polish->setObjectName(u"polish"_s);
    // The switch and its row are both kept, because updatePolishRow changes them when a language
    // model comes or goes.
    m_polishSwitch = polish;
    m_polishRow = new SettingRow(tr("潤飾文字"), polish);
    layout->addWidget(m_polishRow);
    layout->addWidget(new SettingRow(tr("輸入譯文"), parts::settingSwitch(settings.translateEnabled(), [&settings](bool on) {
                                         settings.setTranslateEnabled(on);
                                     })));
    auto *footnote = parts::detailText(tr("錄音時按 Esc 可取消。"));
    footnote->setObjectName(u"escapeNote"_s);
    footnote->setContentsMargins(0, 12, 0, 0);
    layout->addWidget(footnote);
    // Whether Esc cancels depends on the road by which the hotkey arrives, and that can change
    // while the page is open. Without a dictation link the note simply stays visible.
    if (dictation) {
        const auto updateFootnote = [footnote, dictation] {
            footnote->setVisible(escapeCancelsRecording(dictation->hotkeyRoad()));
        };
        connect(dictation, &DictationLink::hotkeyRoadChanged, footnote, updateFootnote);
        updateFootnote();
    }
    layout->addStretch(1);

    // The answer of hasLanguageModel can change with the backend, with the chosen local model and
    // with the downloaded models, hence the three connections to one method.
    connect(&settings, &app::AppSettings::llmBackendChanged, this, &DictationSettings::updatePolishRow);
    connect(&settings, &app::AppSettings::localModelChanged, this, &DictationSettings::updatePolishRow);
    connect(&m_environment.services->localModels(), &llm::LocalModelProvider::downloadedIDsChanged, this,
            &DictationSettings::updatePolishRow);
    updatePolishRow();
}

void DictationSettings::updatePolishRow()
{
    // Only the presence of a language model goes in; whether polishing is switched on plays no
    // part in the row's state.
    const PolishRow row = polishRow(hasLanguageModel(m_environment));
    m_polishRow->setDetail(row.detail);
    // Disabling keeps the stored value.
    m_polishSwitch->setEnabled(row.enabled);
}

// ---- Language

TextSettings::TextSettings(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    app::AppSettings &settings = m_environment.services->settings();
    auto *layout = parts::column(this);
    parts::addPageHeader(layout, new SectionHeader(tr("語言")));

    ChoiceOptions spokenOptions;
    // Counts from 0 to korean, so the enum has to be without gaps and korean its last value. A
    // language added after it appears only when this bound is moved.
    for (int i = 0; i <= int(app::SpokenLanguage::korean); ++i)
        spokenOptions.append({QVariant::fromValue(app::SpokenLanguage(i)), app::displayName(app::SpokenLanguage(i))});
    auto *spoken = boundSelect(spokenOptions, settings.spokenLanguage(), "spokenLanguage");
    connect(spoken, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setSpokenLanguage(value.value<app::SpokenLanguage>());
    });
    layout->addWidget(new SettingRow(tr("說話語言"), spoken));

    auto *script = boundSelect(choiceOptions<app::ChineseScript>({
                                   {app::ChineseScript::followSystem, tr("跟隨系統")},
                                   {app::ChineseScript::traditionalHK, tr("繁體（香港）")},
                                   {app::ChineseScript::traditionalTW, tr("繁體（台灣）")},
                                   {app::ChineseScript::simplified, tr("簡體")},
                               }),
                               settings.chineseScript(), "chineseScript");
    connect(script, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setChineseScript(value.value<app::ChineseScript>());
    });
    layout->addWidget(new SettingRow(tr("中文字形"), script));

    auto *cantonese = boundSelect(choiceOptions<app::CantoneseStyle>({
                                      {app::CantoneseStyle::colloquial, tr("口語字（佢哋係咁）")},
                                      {app::CantoneseStyle::written, tr("書面語（他們是這樣）")},
                                  }),
                                  settings.cantoneseStyle(), "cantoneseStyle");
    connect(cantonese, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setCantoneseStyle(value.value<app::CantoneseStyle>());
    });
    m_cantoneseRow = new SettingRow(tr("廣東話"), cantonese);
    layout->addWidget(m_cantoneseRow);

    ChoiceOptions targets;
    // The same kind of loop, with spanish as the last target: a value placed after it would not be
    // offered.
    for (int i = 0; i <= int(app::TranslationTarget::spanish); ++i)
        targets.append({QVariant::fromValue(app::TranslationTarget(i)), app::displayName(app::TranslationTarget(i))});
    auto *target = boundSelect(targets, settings.translationTarget(), "translationTarget");
    connect(target, &ChoiceControl::selectionChanged, this, [&settings](const QVariant &value) {
        settings.setTranslationTarget(value.value<app::TranslationTarget>());
    });
    layout->addWidget(new SettingRow(tr("翻譯成"), target));

    layout->addWidget(new GroupLabel(tr("字幕")));
    layout->addWidget(new SettingRow(tr("雙語字幕"), parts::settingSwitch(settings.bilingualSubtitles(), [&settings](bool on) {
                                         settings.setBilingualSubtitles(on);
                                     })));
    auto *maxChars = new NumberStepper(settings.subtitleMaxChars(), minSubtitleChars, maxSubtitleChars);
    maxChars->setObjectName(u"subtitleMaxChars"_s);
    connect(maxChars, &NumberStepper::valueChanged, this, [&settings, maxChars](qint64 value) {
        // Kept within the range whatever sets the stepper.
        const qint64 bounded = std::clamp(value, minSubtitleChars, maxSubtitleChars);
        // If the upper bound were 40, a value of 50 would be stored as 40 and written back to the
        // stepper. Should that send valueChanged again, the value then equals its bound, so
        // nothing more is written back and the round ends.
        settings.setSubtitleMaxChars(bounded);
        if (bounded != value)
            maxChars->setValue(bounded);
    });
    layout->addWidget(new SettingRow(tr("每行字數"), maxChars));
    layout->addStretch(1);

    // The warning depends on the chosen style and on whether there is a language model. The first
    // connection covers the style, the other three the model.
    connect(&settings, &app::AppSettings::cantoneseStyleChanged, this, &TextSettings::updateCantoneseRow);
    connect(&settings, &app::AppSettings::llmBackendChanged, this, &TextSettings::updateCantoneseRow);
    connect(&settings, &app::AppSettings::localModelChanged, this, &TextSettings::updateCantoneseRow);
    connect(&m_environment.services->localModels(), &llm::LocalModelProvider::downloadedIDsChanged, this,
            &TextSettings::updateCantoneseRow);
    // Needed once at the end, since the signals report changes and not the state in which the page
    // opens.
    updateCantoneseRow();
}

void TextSettings::updateCantoneseRow()
{
    // Worked out afresh from both values on every call, so it does not matter which of the signals
    // led here.
    m_cantoneseRow->setDetail(
        cantoneseWarning(hasLanguageModel(m_environment), m_environment.services->settings().cantoneseStyle()));
}

} // namespace qelo::ui::settings
