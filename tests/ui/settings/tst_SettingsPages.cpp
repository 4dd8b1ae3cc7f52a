#include "LoopbackHub.h"
#include "SettingsFixture.h"

#include "app/InterfaceLanguageChoice.h"
#include "store/BuiltInSummaryTemplates.h"
#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "design/ChoiceControls.h"
#include "design/Fields.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "speech/SpeechModelCatalog.h"
#include "design/Toggles.h"
#include "ui/settings/MenuBarView.h"
#include "ui/settings/ModelSettings.h"
#include "ui/settings/OnboardingView.h"
#include "ui/settings/SettingsPages.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/TemplateSettings.h"
#include "ui/settings/UpdateWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;
using namespace settingsfixture;

namespace {

// Searches the whole subtree and needs both the name and the type to match, so a widget of another
// class under the right name counts as missing. The warning names the missing child, because the
// caller often dereferences the result straight away and a crash alone wouldn't say which lookup
// failed.
template <typename T = QWidget>
T *child(QWidget *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qWarning("no child named %s", qPrintable(name));
    return found;
}

// Asks whether the widget would be visible once its window is, so it gives a useful answer on a
// page that was never shown or has been hidden again. A null widget counts as not shown, which
// means a negated check also passes when the child doesn't exist.
bool shown(QWidget *widget)
{
    return widget && widget->isVisibleTo(widget->window());
}

// Collects the labels in child order, leaving out hidden buttons. A null name, passed as {},
// matches buttons of any name, so a test can compare the complete set of buttons a user would see.
QStringList buttonTexts(QWidget *parent, const QString &name)
{
    QStringList texts;
    for (auto *button : parent->findChildren<design::QelButton *>(name)) {
        if (shown(button))
            texts << button->text();
    }
    return texts;
}

// Tags carry a row's status, so an empty list means that no row states one yet.
QStringList tagTexts(QWidget *parent)
{
    QStringList texts;
    for (auto *tag : parent->findChildren<design::Tag *>()) {
        if (shown(tag))
            texts << tag->text();
    }
    return texts;
}

} // namespace

// QtTest runs each private slot as a separate test. A failed QVERIFY or QCOMPARE returns from its
// slot at once, so the lines after it don't run, while destructors of locals and scope guards
// still do.
class tst_SettingsPages : public QObject
{
    Q_OBJECT

private slots:
    // A click on the row already selected must not rebuild the page, which would throw away what
    // the user was doing there. Choosing another row does replace it.
    void paneKeepsThePageWhenItsRowIsClickedAgain()
    {
        Fixture fixture;
        fixture.build();
        SettingsView view(fixture.environment());
        view.resize(1100, 700);
        view.show();
        // The QPointer turns null when the page is destroyed, which lets the test compare identity
        // first and detect the deletion later.
        QPointer<QWidget> page = view.page();
        view.row(SettingsSection::general)->click();
        QCOMPARE(view.page(), page.data());
        view.row(SettingsSection::models)->click();
        QCOMPARE(view.section(), SettingsSection::models);
        QVERIFY(qobject_cast<ModelSettings *>(view.page()));
        // The old page may be deleted from the event loop after the new one is in place, so its
        // end is waited for instead of demanded.
        QTRY_VERIFY(!page);
        QVERIFY(view.row(SettingsSection::models)->isSelected());
        QVERIFY(!view.row(SettingsSection::general)->isSelected());
    }

    // The selection's wash slides from the row left to the row chosen.
    void theHighlightSlidesToTheChosenRow()
    {
        Fixture fixture;
        fixture.build();
        // The value 0 asks for motion explicitly, so the test doesn't depend on the environment it
        // is started from. It is set before the view is created.
        qputenv("QELO_REDUCE_MOTION", "0");
        SettingsView view(fixture.environment());
        view.resize(1100, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SectionList *list = view.sectionList();
        const int general = view.row(SettingsSection::general)->y();
        const int about = view.row(SettingsSection::about)->y();
        QCOMPARE(list->highlightTop(), general);
        view.row(SettingsSection::about)->click();
        // Right after the click the highlight must still be above its target; equality here would
        // mean that it jumped. The next check then waits for it to arrive.
        QVERIFY(list->highlightTop() < about);
        QTRY_COMPARE(list->highlightTop(), about);
        // With motion reduced the same kind of click must place the highlight at once, which is
        // why the comparison below doesn't wait.
        qputenv("QELO_REDUCE_MOTION", "1");
        view.row(SettingsSection::text)->click();
        QCOMPARE(list->highlightTop(), view.row(SettingsSection::text)->y());
        qunsetenv("QELO_REDUCE_MOTION");
    }

    // The dot marks a section that needs attention. It must appear for a refusal known before the
    // view was built, and go when a later refresh brings a different answer to the view that is
    // already open.
    void permissionDotFollowsAccessibility()
    {
        Fixture fixture;
        fixture.build();
        fixture.probe->inputAnswer = false;
        fixture.permissions.refresh();
        SettingsView view(fixture.environment());
        QVERIFY(view.row(SettingsSection::permissions)->showsDot());
        QVERIFY(!view.row(SettingsSection::general)->showsDot());
        fixture.probe->inputAnswer = true;
        fixture.permissions.refresh();
        QVERIFY(!view.row(SettingsSection::permissions)->showsDot());
    }

    // The row is offered when the chosen language differs from the one the program runs in, and
    // its button is enabled only while neither dictation nor a recording would be cut off.
    void relaunchRowFollowsTheLanguageAndTheBusyState()
    {
        Fixture fixture;
        fixture.build();
        // Running language and chosen language are made equal before the page is built, so it
        // starts with nothing to relaunch for.
        app::setRunningLocalization(u"zh-Hant"_s);
        app::applyInterfaceLanguage(app::InterfaceLanguage::traditionalChinese, fixture.defaults);
        GeneralSettings page(fixture.environment());
        page.show();
        auto *relaunch = child<design::QelButton>(&page, u"relaunch"_s);
        QVERIFY(!page.needsRelaunch());
        QVERIFY(!shown(relaunch));

        auto *language = child<design::QelSelect>(&page, u"interfaceLanguage"_s);
        language->setSelection(QVariant::fromValue(app::InterfaceLanguage::english));
        QVERIFY(page.needsRelaunch());
        QVERIFY(shown(relaunch));
        QVERIFY(relaunch->isEnabled());

        // A dictation that has reached done still counts as busy; only idle frees the button.
        fixture.dictation.setPhase(DictationPhase::done);
        QVERIFY(!relaunch->isEnabled());
        // Dictation goes back to idle first, so the meeting alone is responsible for the disabled
        // button in the next check.
        fixture.dictation.setPhase(DictationPhase::idle);
        fixture.meeting.setPhase(RecorderPhase::recording);
        QVERIFY(!relaunch->isEnabled());
        // A meeting blocks the relaunch while it records, but no longer once it is finishing.
        fixture.meeting.setPhase(RecorderPhase::finishing);
        QVERIFY(relaunch->isEnabled());

        // A relaunch whose new instance could not start leaves this one running and the row as it was.
        fixture.relaunchStarts = false;
        relaunch->click();
        QCOMPARE(fixture.relaunches, 1);
        QVERIFY(shown(relaunch));

        // Following the system is stored as the absence of the key, not as a value of its own, so
        // choosing it must remove what the earlier choice wrote.
        language->setSelection(QVariant::fromValue(app::InterfaceLanguage::system));
        QVERIFY(!fixture.defaults.contains(QLatin1StringView(app::interfaceLanguagesKey)));
    }

    // Rows that make no sense for the current settings are hidden: the reset needs a stored
    // position, the style needs a capsule that can appear, and the preview needs a sound.
    void capsuleRowsAndSoundPreview()
    {
        Fixture fixture;
        fixture.build();
        fixture.settings.setCapsuleVisibility(app::CapsuleVisibility::always);
        // A stored position is what makes the reset row appear, so it is set before the page is
        // built.
        fixture.settings.setFloatingPosition(app::FloatingPosition{1, 0.5, 0.5});
        GeneralSettings page(fixture.environment());
        page.show();
        auto *reset = child<QWidget>(&page, u"resetCapsulePosition"_s);
        auto *style = child<QWidget>(&page, u"capsuleStyle"_s);
        QVERIFY(shown(reset));
        QVERIFY(shown(style));
        static_cast<QAbstractButton *>(reset)->click();
        // Resetting erases the stored position instead of writing a default one, and the row then
        // hides itself because nothing is left to reset.
        QCOMPARE(fixture.settings.floatingPosition(), std::nullopt);
        QVERIFY(!shown(reset));
        child<design::QelSelect>(&page, u"capsuleVisibility"_s)
            ->setSelection(QVariant::fromValue(app::CapsuleVisibility::never));
        QCOMPARE(fixture.settings.capsuleVisibility(), app::CapsuleVisibility::never);
        QVERIFY(!shown(style));

        child<design::QelSelect>(&page, u"soundStyle"_s)->setSelection(QVariant::fromValue(app::SoundStyle::glass));
        // Choosing a sound plays it once without a press of the preview button. Choosing off must
        // add nothing, so the count stays at 1 below.
        QCOMPARE(fixture.previews, QList<app::SoundStyle>{app::SoundStyle::glass});
        child<design::QelSelect>(&page, u"soundStyle"_s)->setSelection(QVariant::fromValue(app::SoundStyle::off));
        QCOMPARE(fixture.previews.size(), 1);
        QVERIFY(!shown(child<QWidget>(&page, u"previewSound"_s)));
    }

    // A microphone that is stored but not plugged in must survive a visit to the page: the select
    // shows no choice, index -1, and leaves the setting alone until the user picks something.
    void microphoneChoice()
    {
        Fixture fixture;
        fixture.build();
        fixture.devices = {{u"usb-1"_s, u"USB 咪"_s}};
        fixture.settings.setMicrophoneUID(u"unplugged"_s);
        GeneralSettings page(fixture.environment());
        page.show();
        auto *select = child<design::QelSelect>(&page, u"microphone"_s);
        QCOMPARE(select->selectedIndex(), -1);
        QCOMPARE(fixture.settings.microphoneUID(), std::optional(u"unplugged"_s));
        select->setSelection(QVariant(u"usb-1"_s));
        QCOMPARE(fixture.settings.microphoneUID(), std::optional(u"usb-1"_s));
        // An invalid QVariant stands for having no particular device, and it clears the stored UID
        // instead of storing an empty string.
        select->setSelection(QVariant());
        QCOMPARE(fixture.settings.microphoneUID(), std::nullopt);
    }

    // The switch follows what the login item really did. When the item refuses the change, the
    // switch must return to checked by itself, since the entry is still enabled.
    void launchAtLoginReturnsToTheRealState()
    {
        Fixture fixture;
        fixture.build();
        GeneralSettings page(fixture.environment());
        auto *login = child<design::QelSwitch>(&page, u"launchAtLogin"_s);
        login->click();
        // The entry may be written after click() has returned, so the outcome is waited for.
        QTRY_VERIFY(fixture.loginItem.enabled);
        QVERIFY(login->isChecked());
        fixture.loginItem.refuses = true;
        login->click();
        QTRY_VERIFY(login->isChecked());
        QVERIFY(fixture.loginItem.enabled);
    }

    // Saving the login entry waits for the disk; the switch shows the new state before the entry is written.
    void launchAtLoginSwitchMovesAtOnce()
    {
        // A login item whose write hangs until the test releases the semaphore. If the page called
        // setEnabled() on the GUI thread, the click would block until the timeout and return with
        // enabled already true, which is the failure the test looks for.
        class SlowLoginItem : public platform::LoginItem
        {
        public:
            // Atomic because the write is expected to happen on a different thread from the one on
            // which the test reads it.
            std::atomic<bool> enabled = false;
            QSemaphore diskDone;
            bool isEnabled() const override { return enabled; }
            bool setEnabled(bool value) override
            {
                // The limit of 5000 ms keeps a call that is not released from hanging the run for
                // good; after it the value is written anyway.
                diskDone.tryAcquire(1, 5000);
                enabled = value;
                return true;
            }
        } slow;
        Fixture fixture;
        fixture.build();
        SettingsEnvironment environment = fixture.environment();
        // The environment is copied and only its login item replaced. The page gets a plain
        // pointer, so slow is declared first and outlives it.
        environment.loginItem = &slow;
        GeneralSettings page(environment);
        page.show();
        auto *login = child<design::QelSwitch>(&page, u"launchAtLogin"_s);
        // A real mouse event is aimed at the centre of the drawn switch, because the widget may be
        // larger than the part that shows the switch.
        QTest::mouseClick(login, Qt::LeftButton, {}, login->switchRect().center().toPoint());
        QVERIFY(login->isChecked());
        // The knob has to finish its slide while the write is still held back, so the movement
        // can't be waiting for the result.
        QTRY_COMPARE(login->knobProgress(), 1.0);
        QVERIFY2(!slow.enabled, "the click waited for the entry to be written");
        slow.diskDone.release();
        QTRY_VERIFY(slow.enabled);
        QVERIFY(login->isChecked());
    }

    // The strings checked here are what ends up in the settings storage. Changing one would orphan
    // choices that users have already saved, so the codes must stay as they are even if the enums
    // are renamed.
    void storedCodesAndStepperBounds()
    {
        Fixture fixture;
        fixture.build();
        TextSettings page(fixture.environment());
        child<design::QelSelect>(&page, u"translationTarget"_s)
            ->setSelection(QVariant::fromValue(app::TranslationTarget::traditionalChinese));
        child<design::QelSelect>(&page, u"chineseScript"_s)
            ->setSelection(QVariant::fromValue(app::ChineseScript::traditionalTW));
        // Brings the settings object up to date before the raw values are read from it.
        fixture.defaults.sync();
        QCOMPARE(fixture.defaults.value(u"translationTarget"_s).toString(), u"zh-Hant"_s);
        QCOMPARE(fixture.defaults.value(u"chineseScript"_s).toString(), u"traditionalTW"_s);
        auto *stepper = child<design::NumberStepper>(&page, u"subtitleMaxChars"_s);
        // The stepper limits what it passes on to 10 to 42: 5 is raised to 10 and 99 is lowered to
        // 42.
        stepper->setValue(5);
        QCOMPARE(fixture.settings.subtitleMaxChars(), 10);
        stepper->setValue(99);
        QCOMPARE(fixture.settings.subtitleMaxChars(), 42);
    }

    // Without a usable language model the polish switch is disabled but keeps its position, so the
    // user's choice is still there when a model arrives.
    void polishNeedsALanguageModel()
    {
        Fixture fixture;
        fixture.build();
        fixture.settings.setPolishEnabled(true);
        DictationSettings page(fixture.environment());
        auto *polish = child<design::QelSwitch>(&page, u"polish"_s);
        QVERIFY(!polish->isEnabled());
        QVERIFY(polish->isChecked());
        const QString id = llm::catalogModels().constLast().id;
        // Choosing the model and the backend is not enough by itself; the model must also be
        // installed. The switch has to react to these changes while the page is open.
        fixture.settings.setLocalModel(id);
        fixture.settings.setLlmBackend(app::LLMBackend::localModel);
        fixture.installLanguageModel(id);
        QVERIFY(polish->isEnabled());
        QVERIFY(fixture.settings.polishEnabled());
        QVERIFY(child<design::QelSwitch>(&page, u"restoreClipboard"_s)->isEnabled());

        // While a new hotkey is recorded the running one rests; the new one goes to dictation at once.
        QVERIFY(fixture.recordHotkey);
        fixture.recordHotkey(true);
        const app::Hotkey chosen = app::Hotkey::combo(49, app::ModifierFlag::command);
        // Makes sure that the hotkey really changes; storing the value it already has would prove
        // nothing.
        QVERIFY(!(fixture.settings.hotkey() == chosen));
        fixture.settings.setHotkey(chosen);
        fixture.recordHotkey(false);
        // Starting the recording suspends the running hotkey once and ending it resumes it once.
        // The list also shows the order and that no extra call was made.
        QCOMPARE(fixture.dictation.suspensions, (QList<bool>{true, false}));
        QCOMPARE(fixture.dictation.applied, (QList<app::Hotkey>{chosen}));

        // A key combination another program holds is said under the hotkey, and goes when it is free.
        auto *taken = child<QLabel>(&page, u"hotkeyTaken"_s);
        // The page is not shown in this test, so isHidden() is used: it reports the label's own
        // state, whatever its window does.
        QVERIFY(taken->isHidden());
        fixture.dictation.setTaken(true);
        QVERIFY(!taken->isHidden());
        QCOMPARE(taken->text(), u"這個快捷鍵已被其他程式佔用，請換一個。"_s);
        fixture.dictation.setTaken(false);
        QVERIFY(taken->isHidden());
    }

    // Compares the rows with nothing installed against the rows once two speech models are on disk
    // and one of them is loaded.
    void speechRowsFromTheEngines()
    {
        Fixture fixture;
        fixture.build();
        {
            // The inner scope destroys this page before the installs below, so the second page is
            // built afresh from the new state.
            ModelSettings page(fixture.environment());
            // Four speech models, the two current language models and the speaker models.
            QCOMPARE(buttonTexts(&page, u"download"_s).size(), 7);
            // The more menu belongs to installed models, so there is none yet. After the two
            // installs below there are two.
            QCOMPARE(page.findChildren<QWidget *>(u"more"_s).size(), 0);
        }
        fixture.installLocal(qwenLarge);
        fixture.installLocal(parakeet);
        fixture.services->restoreSpeechModel();
        QTRY_COMPARE(fixture.services->speechState().kind, speech::LoadState::Kind::ready);
        ModelSettings page(fixture.environment());
        page.show();
        // Row names are a speech: prefix followed by the stored model id. The dereference relies
        // on restoreSpeechModel() having left a choice in the settings.
        auto *large = child<QWidget>(&page, u"speech:"_s + *fixture.settings.whisperModel());
        QVERIFY(large->findChild<design::Tag *>(u"inUse"_s));
        const QString parakeetRow = u"speech:mlx:"_s + parakeet;
        QVERIFY(child<QWidget>(&page, parakeetRow));
        // The parakeet row is listed although it offers no use button, so being installed does not
        // by itself make a model selectable.
        QVERIFY(!child<QWidget>(&page, parakeetRow)->findChild<design::QelButton *>(u"use"_s));
        QCOMPARE(page.findChildren<QWidget *>(u"more"_s).size(), 2);

        // Deleting the model in use clears the choice and leaves no model to load.
        ServicesSpeechModelDeletion steps(*fixture.services);
        deleteSpeechModel(steps, true, qwenLarge, true);
        QCOMPARE(fixture.settings.whisperModel(), std::nullopt);
        QVERIFY(!fixture.services->localSpeech().downloadedRepos().contains(qwenLarge));
    }

    // A download's progress moves its bar in the rows as they are; a failed download's error stands under the
    // model that failed, also while another model downloads, and goes when that model's download starts again.
    void downloadsShowInTheirOwnRows()
    {
        LoopbackHub hub;
        const auto whisper = speech::SpeechModelInfo::find(u"large-v3-turbo-q5_0"_s);
        QVERIFY(whisper);
        // The hub serves one file for the whisper model and nothing else. 2 << 20 bytes are 2 MiB,
        // enough for the throttled download to be observed halfway.
        hub.addFile(whisper->repository, whisper->files.first(), {QByteArray(2 << 20, 'w')});
        hub.setSlow(4 << 10);
        // Model downloads are directed to the local hub, which keeps the test off the network. It
        // is set before the fixture creates the services that download.
        qputenv("HF_ENDPOINT", hub.url().toString().toUtf8());
        Fixture fixture;
        fixture.build();
        ModelSettings page(fixture.environment());
        page.show();
        const speech::SpeechModelInfo recommended = speech::speechModelCatalog().first();
        const QString recommendedRow = u"speech:"_s + recommended.id;
        const QString whisperRow = u"speech:"_s + whisper->id;

        // The hub has no such repository: the recommended model fails.
        fixture.services->downloadModel(recommended);
        QTRY_VERIFY(child<QWidget>(&page, recommendedRow)->findChild<QLabel *>(u"downloadError"_s));

        fixture.services->downloadModel(*whisper);
        QTRY_VERIFY(page.findChild<design::ProgressBar *>(u"progress:"_s + whisper->id));
        // The row and the bar are remembered so that the checks below can tell an update in place
        // from a rebuild, which would create new widgets.
        QWidget *row = child<QWidget>(&page, whisperRow);
        const QPointer<design::ProgressBar> bar = page.findChild<design::ProgressBar *>(u"progress:"_s + whisper->id);
        const double first = bar->fraction();
        // Growth alone isn't enough: the QPointer must still be set, so it is the same bar that
        // moved. A rebuilt row would clear it and fail the check.
        QTRY_VERIFY_WITH_TIMEOUT(bar && bar->fraction() > first, 10000);
        QCOMPARE(child<QWidget>(&page, whisperRow), row);
        QVERIFY(row->isVisible());
        QVERIFY(!row->findChild<QLabel *>(u"downloadError"_s));
        // The other model's error must not be wiped by this download, and the row that is
        // downloading must not pick it up.
        QVERIFY(child<QWidget>(&page, recommendedRow)->findChild<QLabel *>(u"downloadError"_s));

        // Once the file is complete the bar goes, while the error from the recommended model stays
        // where it was.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.services->isModelDownloaded(*whisper), 30000);
        QTRY_VERIFY(!page.findChild<design::ProgressBar *>(u"progress:"_s + whisper->id));
        QVERIFY(child<QWidget>(&page, recommendedRow)->findChild<QLabel *>(u"downloadError"_s));
        QVERIFY(!child<QWidget>(&page, whisperRow)->findChild<QLabel *>(u"downloadError"_s));

        hub.setSlow(1);
        // The hub still lacks this repository, so the retry can't succeed. What matters is that
        // its start removes the old error; the download is then cancelled.
        fixture.services->downloadModel(recommended);
        QTRY_VERIFY(!child<QWidget>(&page, recommendedRow)->findChild<QLabel *>(u"downloadError"_s));
        fixture.services->localSpeech().cancelDownload(recommended.source);
        qunsetenv("HF_ENDPOINT");
    }

    // A model counts as in use when the active backend is the one that runs it. Having its id
    // stored in the settings is not enough.
    void inUseFollowsTheProviderReallyActive()
    {
        Fixture fixture;
        fixture.build();
        const QString id = llm::catalogModels().constFirst().id;
        fixture.installLanguageModel(id);
        fixture.settings.setLocalModel(id);
        // A backend stored on another system, which cannot run here: nothing answers, so nothing is in use.
        fixture.settings.setLlmBackend(app::LLMBackend::onDevice);
        ModelSettings page(fixture.environment());
        QVERIFY(!page.languageModelInUse(id));
        // Rebuilding puts the current settings into the rows at once. The row is looked up after
        // it, since a widget found earlier may have been replaced.
        page.rebuild();
        auto *row = child<QWidget>(&page, u"language:"_s + id);
        QVERIFY(!row->findChild<design::Tag *>(u"inUse"_s));
        QVERIFY(row->findChild<design::QelButton *>(u"use"_s));
        // The model id was already stored, so the effect to look for is the backend: the use
        // button must switch it to the local model as well.
        row->findChild<design::QelButton *>(u"use"_s)->click();
        QCOMPARE(fixture.settings.llmBackend(), app::LLMBackend::localModel);
        QVERIFY(page.languageModelInUse(id));
        page.rebuild();
        QVERIFY(child<QWidget>(&page, u"language:"_s + id)->findChild<design::Tag *>(u"inUse"_s));
    }

    // The folder is handed over as a file URL through the environment's opener, which the fixture
    // records instead of starting a file manager.
    void modelsFolderOpensInTheFileManager()
    {
        Fixture fixture;
        fixture.build();
        ModelSettings page(fixture.environment());
        child<QAbstractButton>(&page, u"showModelsFolder"_s)->click();
        QCOMPARE(fixture.opened, QList<QUrl>{QUrl::fromLocalFile(fixture.models())});
    }

    // Follows templates through adding, typing, closing the editor, destroying the page and
    // deleting, and checks after each way of leaving the editor that the store has no unsaved
    // changes.
    void templatesAddEditDelete()
    {
        Fixture fixture;
        fixture.build();
        store::StoreContext &context = fixture.services->modelContainer();
        // The store may come with templates of its own, so later counts are relative to this
        // number.
        const qsizetype seeded = context.summaryTemplates()->size();
        // Held by a unique_ptr so that the page can be destroyed in the middle of the test while
        // the context, which belongs to the services, lives on.
        auto page = std::make_unique<TemplateSettings>(context);
        // Stands in for the confirmation question, which would otherwise wait for a user.
        page->confirmDelete = [](const QString &, QWidget *) { return true; };
        TemplateList &list = page->list();
        store::SummaryTemplate *first = list.addTemplate();
        store::SummaryTemplate *second = list.addTemplate();
        QCOMPARE(list.templates().size(), seeded + 2);
        QCOMPARE(first->name(), u"新範本"_s);
        QCOMPARE(second->prompt(), u"根據以下逐字稿，"_s);
        // Adding a template puts it at the end and opens it for editing, so the second add moves
        // the editor away from the first.
        QCOMPARE(list.editing(), second);
        QCOMPARE(list.templates().constLast(), second);

        // Typing goes into the record; closing the editor saves it.
        QTRY_VERIFY(page->findChild<QLineEdit *>(u"templateNameField"_s));
        auto *name = page->findChild<QLineEdit *>(u"templateNameField"_s);
        name->setText(QString());
        QTest::keyClicks(name, u"Team"_s);
        QCOMPARE(second->name(), u"Team"_s);
        // Toggling the template that is open closes its editor, and closing is what saves it.
        list.toggleTemplate(second);
        QCOMPARE(list.editing(), nullptr);
        QVERIFY(!context.hasChanges());

        // An edit still open when the page goes is saved too.
        list.toggleTemplate(first);
        first->setPrompt(u"新的提示"_s);
        // The change was made on the record with its editor open, and nothing has closed the
        // editor since, so the save has to come from the page's destruction.
        page.reset();
        QVERIFY(!context.hasChanges());

        TemplateSettings again(context);
        // A refused confirmation must leave the list as it was, at seeded + 2. The same click with
        // consent then brings it to seeded + 1.
        again.confirmDelete = [](const QString &, QWidget *) { return false; };
        again.list().toggleTemplate(first);
        QTRY_VERIFY(again.findChild<QAbstractButton *>(u"deleteTemplate"_s));
        again.findChild<QAbstractButton *>(u"deleteTemplate"_s)->click();
        QCOMPARE(again.list().templates().size(), seeded + 2);
        again.confirmDelete = [](const QString &, QWidget *) { return true; };
        QTRY_VERIFY(again.findChild<QAbstractButton *>(u"deleteTemplate"_s));
        again.findChild<QAbstractButton *>(u"deleteTemplate"_s)->click();
        QCOMPARE(again.list().templates().size(), seeded + 1);
        // Deleting the template that is being edited must also end the editing, so that the list
        // doesn't keep pointing to a removed record.
        QCOMPARE(again.list().editing(), nullptr);
        QCOMPARE(context.summaryTemplates()->size(), seeded + 1);
    }

    // A built-in template deleted comes back, once, with "恢復內建範本"; a renamed one is not doubled.
    void deletedBuiltInTemplatesComeBack()
    {
        Fixture fixture;
        fixture.build();
        store::StoreContext &context = fixture.services->modelContainer();
        TemplateSettings page(context);
        page.confirmDelete = [](const QString &, QWidget *) { return true; };
        TemplateList &list = page.list();
        // A copy of the list as it was at the start. Its size remains the expected total after one
        // template has been deleted and restored.
        const QList<store::SummaryTemplate *> builtIn = list.templates();
        QCOMPARE(builtIn.size(), store::builtInSummaryTemplates().size());
        QVERIFY(!page.findChild<QAbstractButton *>(u"restoreTemplates"_s));
        builtIn.at(0)->setName(u"我的會議紀錄"_s);
        // The name is copied before the deletion, because the record must not be read after it.
        const QString removedName = builtIn.at(1)->name();
        list.deleteTemplate(builtIn.at(1));
        // One template is missing, not two: the first was renamed but is still recognised as built
        // in, so identity doesn't hang on the name.
        QCOMPARE(list.missingBuiltInTemplates().size(), 1);
        QTRY_VERIFY(page.findChild<QAbstractButton *>(u"restoreTemplates"_s));
        page.findChild<QAbstractButton *>(u"restoreTemplates"_s)->click();
        QCOMPARE(list.templates().size(), builtIn.size());
        QVERIFY(std::ranges::any_of(list.templates(), [&](const store::SummaryTemplate *kept) {
            return kept->isBuiltIn() && kept->name() == removedName;
        }));
        QVERIFY(list.missingBuiltInTemplates().isEmpty());
        // With nothing left to restore the button goes again, so a second click can't add
        // duplicates.
        QTRY_VERIFY(!page.findChild<QAbstractButton *>(u"restoreTemplates"_s));
        QVERIFY(!context.hasChanges());
    }

    // On this desktop the abilities depend on the roads found for the session, and the rows
    // describe those roads in words. The roads are noted after the page is shown, so the texts
    // must follow the change.
    void permissionRowsNameTheSessionsAbilities()
    {
        Fixture fixture;
        fixture.build();
        PermissionSettings page(fixture.environment());
        page.show();
        fixture.permissions.noteRoads(platform::HotkeyRoad::portal, platform::TypingRoad::copyOnly);
        QStringList texts;
        for (QLabel *label : page.findChildren<QLabel *>()) {
            if (shown(label))
                texts << label->text();
        }
        // Joined into one text so that a failing check can print everything the page showed.
        const QString shownText = texts.join(u'\n');
        QVERIFY2(shownText.contains(u"快捷鍵：由桌面的全域快捷鍵服務提供"_s), qPrintable(shownText));
        QVERIFY2(shownText.contains(u"輸入文字：只複製到剪貼簿"_s), qPrintable(shownText));
        QVERIFY(!shownText.contains(u"輔助使用"_s));
        QVERIFY(shown(child<QWidget>(&page, u"accessibilityHint"_s)));
        // The hint depends on the typing road: it is shown while text can only be copied and goes
        // once typing works, although the hotkey road stays the same.
        fixture.permissions.noteRoads(platform::HotkeyRoad::portal, platform::TypingRoad::portal);
        QVERIFY(!shown(child<QWidget>(&page, u"accessibilityHint"_s)));
    }

    // Looking at the microphone opens the device, which can keep its caller waiting: the page is built and painted
    // while a look waits, with no control on the microphone's row on a first run, and then shows the answer.
    void thePermissionsPageIsPaintedWhileTheMicrophoneIsLookedAt()
    {
        Fixture fixture;
        fixture.build();
        // With input refused, that row contributes no tag for a granted permission, so the single
        // tag expected at the end must be the microphone's.
        fixture.probe->inputAnswer = false;
        fixture.permissions.refresh();
        fixture.probe->holdMicrophone();
        // A failed check returns early, and the guard then releases the waiting look before the
        // fixture is destroyed. When the test passes, the microphone is released twice, so a
        // second release has to do no harm.
        const auto release = qScopeGuard([&fixture] { fixture.probe->releaseMicrophone(); });
        PermissionSettings page(fixture.environment());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Grabbing the page forces it to paint while the look is still held.
        QVERIFY(!page.grab().isNull());
        QTRY_VERIFY(fixture.probe->microphoneThread.load());
        // The look must run on another thread than the page. On the same one, the test could not
        // have reached this line while the microphone was held.
        QVERIFY(fixture.probe->microphoneThread.load() != QThread::currentThread());
        // The whole set of visible buttons is compared, so an early guess on the microphone's row
        // would show up as an extra entry.
        QCOMPARE(buttonTexts(&page, {}), QStringList{u"再檢查"_s});
        QVERIFY(tagTexts(&page).isEmpty());
        fixture.probe->releaseMicrophone();
        QTRY_COMPARE(tagTexts(&page), QStringList{u"已允許"_s});
    }

    // When the hotkey comes through the desktop's portal, the page shows the shortcut the desktop
    // reports, and offers to change it only if the last argument of setRoad() says that this is
    // possible.
    void dictationPageShowsTheDesktopsShortcut()
    {
        Fixture fixture;
        fixture.build();
        DictationSettings page(fixture.environment());
        page.show();
        QVERIFY(!shown(child<QWidget>(&page, u"desktopShortcut"_s)));
        QVERIFY(shown(child<QWidget>(&page, u"escapeNote"_s)));
        fixture.dictation.setRoad(platform::HotkeyRoad::portal, u"Ctrl+Alt+D"_s, true);
        QVERIFY(shown(child<QWidget>(&page, u"desktopShortcut"_s)));
        // The portal never passes Escape on, so the page doesn't offer it.
        QVERIFY(!shown(child<QWidget>(&page, u"escapeNote"_s)));
        auto *change = child<QAbstractButton>(&page, u"changeDesktopShortcut"_s);
        QTRY_VERIFY(shown(change));
        change->click();
        QCOMPARE(fixture.dictation.changes, 1);
        fixture.dictation.setRoad(platform::HotkeyRoad::portal, u"Ctrl+Alt+D"_s, false);
        // The button is removed, not just hidden or disabled, so the check looks for the widget
        // itself.
        QTRY_VERIFY(!page.findChild<QAbstractButton *>(u"changeDesktopShortcut"_s));
    }

    // While it is visible the page looks at the permissions again by itself, so an answer changed
    // elsewhere appears without a click; hiding the page stops this.
    void permissionRowsAndRefresh()
    {
        Fixture fixture;
        fixture.build();
        fixture.probe->inputAnswer = false;
        fixture.permissions.refresh();
        PermissionSettings page(fixture.environment());
        page.show();
        QVERIFY(page.isRefreshing());
        QVERIFY(shown(child<QWidget>(&page, u"accessibilityHint"_s)));
        // Nothing to allow here: the button looks again (and asks the desktop's portals again).
        QVERIFY(buttonTexts(&page, {}).contains(u"再檢查"_s));
        QVERIFY(!buttonTexts(&page, {}).contains(u"允許"_s));
        fixture.probe->inputAnswer = true;
        // refresh() is deliberately not called here: the page has to notice the new answer on its
        // own within 3000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(child<QWidget>(&page, u"accessibilityHint"_s)), 3000);
        page.hide();
        QVERIFY(!page.isRefreshing());
        // Recording the computer's sound asks no permission on this desktop: no row offers one.
        QVERIFY(!buttonTexts(&page, {}).contains(u"開啟設定"_s));
    }

    // Covers the version line, the manual and the automatic update check, the licence, the site
    // links, and the page without an updates section.
    void aboutShowsVersionAndUpdates()
    {
        Fixture fixture;
        fixture.build();
        AboutSettings page(fixture.environment());
        QCOMPARE(child<QLabel>(&page, u"version"_s)->text(), u"版本 1.2（34）"_s);
        // A git revision is shown as git writes it, though the label's words are in capitals.
        auto revision = fixture.environment();
        revision.build = u"4f2c9e1a7b-dirty"_s;
        AboutSettings built(revision);
        auto *version = child<QLabel>(&built, u"version"_s);
        QCOMPARE(version->text(), u"版本 1.2（4f2c9e1a7b-dirty）"_s);
        // Capitals would alter the revision, and a reader may want to copy it letter by letter, so
        // the label's font must leave the case alone.
        QCOMPARE(version->font().capitalization(), QFont::MixedCase);
        auto *check = child<QWidget>(&page, u"checkForUpdates"_s);
        QVERIFY(check->isEnabled());
        // A check runs (against a closed port): the button waits for it.
        QSignalSpy finished(&fixture.updates, &services::Updates::checkFinished);
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(!check->isEnabled());
        QVERIFY(finished.wait(20000));
        // The check fails here, and the button must be usable again all the same.
        QVERIFY(check->isEnabled());
        // The automatic choice is kept in the settings file.
        auto *automatic = page.findChild<QWidget *>(u"updates"_s)->findChild<design::QelSwitch *>();
        // Automatic checks are off until the user turns them on; the click must reach both the
        // updater and the stored setting.
        QVERIFY(!automatic->isChecked());
        automatic->click();
        QVERIFY(fixture.updates.checksAutomatically());
        QCOMPARE(fixture.defaults.value(QLatin1StringView(services::Updates::checksAutomaticallyKey)).toBool(), true);
        // A build that names no site links only the licence's full text; one that names a site, its three pages.
        const auto siteLinks = [](const QWidget &about) {
            // The licence link is left out because it exists with or without a site, so what
            // remains is what depends on the site.
            QList<design::LinkButton *> links = about.findChildren<design::LinkButton *>();
            links.removeIf([](const design::LinkButton *link) { return link->objectName() == u"licenceText"; });
            return links;
        };
        QVERIFY(siteLinks(page).isEmpty());
        child<QAbstractButton>(&page, u"licenceText"_s)->click();
        // value(0) returns an empty URL when nothing was opened, so a missing call fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(fixture.opened.value(0), QUrl(u"https://www.gnu.org/licenses/gpl-3.0.html"_s));
        QVERIFY(child<QLabel>(&page, u"licence"_s)->text().contains(u"GPL 3.0"_s));
        fixture.opened.clear();
        auto withSite = fixture.environment();
        withSite.website = ui::settings::productSite(u"https://qelo.example.org"_s);
        AboutSettings linked(withSite);
        const QList<design::LinkButton *> links = siteLinks(linked);
        QCOMPARE(links.size(), 3);
        // The first link shows the bare host without the scheme, and the second leads to the
        // privacy page below the site's root.
        QCOMPARE(links.first()->text(), u"qelo.example.org"_s);
        links.at(1)->click();
        QCOMPARE(fixture.opened.value(0), QUrl(u"https://qelo.example.org/privacy/"_s));
        // An address that is not https is rejected, as is a missing one; both give an invalid URL,
        // and without a valid site the page has no site links.
        QVERIFY(!ui::settings::productSite(u"http://qelo.example.org"_s).isValid());
        QVERIFY(!ui::settings::productSite(QString()).isValid());

        services::Updates none{QString(), u"1.2"_s, fixture.defaults};
        auto environment = fixture.environment();
        // The page receives a plain pointer, so the updater is declared before it and outlives it.
        environment.updates = &none;
        AboutSettings without(environment);
        QVERIFY(!without.findChild<QWidget *>(u"updates"_s));
    }

    // What a check found, in its window: a newer version with its notes and the way to get it, the newest
    // already, or why the check failed.
    void updateWindowSaysWhatACheckFound()
    {
        using Result = services::UpdateCheckResult;
        QList<QUrl> opened;
        bool browserOpens = true;
        // Replaces the browser: it records the address and reports success or failure according to
        // browserOpens, which the test changes between the windows.
        const auto open = [&opened, &browserOpens](const QUrl &url) {
            opened << url;
            return browserOpens;
        };
        Result newer;
        newer.kind = Result::Kind::newer;
        newer.currentVersion = u"1.2"_s;
        newer.release = {u"1.3"_s, u"Faster imports."_s, QUrl(u"https://example.org/qelo/1.3"_s)};
        {
            UpdateWindow window(newer, open);
            // The window lives on the stack. Closing it with this attribute set would delete it,
            // and the end of the scope would then destroy it a second time.
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            QCOMPARE(child<QLabel>(&window, u"body"_s)->text(), u"QELO 1.3 已經推出，你現在用的是 1.2。"_s);
            QCOMPARE(child<QLabel>(&window, u"notes"_s)->text(), u"Faster imports."_s);
            window.show();
            child<design::QelButton>(&window, u"getUpdate"_s)->click();
            QCOMPARE(opened, (QList<QUrl>{newer.release.link}));
            // The window closes because the opener returned true; the next block gets false from
            // it and stays open.
            QVERIFY(!window.isVisible());
        }
        {
            // Without a browser the window stays and gives the address.
            browserOpens = false;
            UpdateWindow window(newer, open);
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.show();
            // The failure line exists from the start but is hidden, and it appears only once an
            // attempt to open the browser has failed.
            QVERIFY(child<QLabel>(&window, u"browserFailed"_s)->isHidden());
            child<design::QelButton>(&window, u"getUpdate"_s)->click();
            QVERIFY(window.isVisible());
            QVERIFY(!child<QLabel>(&window, u"browserFailed"_s)->isHidden());
            QVERIFY(child<QLabel>(&window, u"browserFailed"_s)->text().contains(newer.release.link.toString()));
        }
        Result same;
        same.kind = Result::Kind::upToDate;
        same.currentVersion = u"1.2"_s;
        // The texts can be asked for without building a window. No valid link comes with this
        // result, as there is nothing to fetch.
        QCOMPARE(updateWindowText(same).heading, u"QELO 已是最新版本"_s);
        QVERIFY(!updateWindowText(same).link.isValid());
        Result failed;
        // The kind is left at its default, which the window treats as a failed check. The error
        // text becomes the body word for word, and there are no notes and no button for getting an
        // update.
        failed.error = u"無法連線到更新伺服器（Connection refused）。"_s;
        UpdateWindow window(failed, open);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(child<QLabel>(&window, u"heading"_s)->text(), u"無法檢查更新"_s);
        QCOMPARE(child<QLabel>(&window, u"body"_s)->text(), failed.error);
        QVERIFY(!window.findChild<QWidget *>(u"getUpdate"_s));
        QVERIFY(!window.findChild<QWidget *>(u"notes"_s));
    }

    // The step bars move to the next step over 0.3 s; a refused microphone's "允許" says why when no sound
    // settings tool can be opened.
    void onboardingStepBarsAndARefusedMicrophone()
    {
        Fixture fixture;
        fixture.build();
        // The refusal and the missing settings tool are arranged before the view is built, because
        // together they lead to the note checked at the end.
        fixture.probe->microphoneAnswer = platform::PermissionProbe::Microphone::denied;
        fixture.probe->soundSettingsInstalled = false;
        fixture.permissions.refresh();
        qputenv("QELO_REDUCE_MOTION", "0");
        OnboardingView view(fixture.environment());
        view.resize(760, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *indicator = child<QWidget>(&view, u"stepIndicator"_s);
        // Reads one pixel of the rendered indicator. With four steps each bar takes about a
        // quarter of the width, so 3/8 lies in the middle of the second one: at a width of 800
        // that is x = 300.
        const auto secondBar = [indicator] {
            return indicator->grab().toImage().pixelColor(indicator->width() * 3 / 8, 1).rgb();
        };
        const QRgb later = secondBar();
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.step(), 1);
        // Directly after the step the bar must still have its old colour, which shows that the
        // change is animated. The next line waits for the final colour.
        QCOMPARE(secondBar(), later);
        QTRY_COMPARE(secondBar(), design::Theme::signal.resolve(design::Theme::programAppearance()).rgb());
        qunsetenv("QELO_REDUCE_MOTION");

        auto *note = child<QLabel>(&view, u"permissionNote"_s);
        QVERIFY(note->isHidden());
        QTRY_VERIFY(buttonTexts(&view, {}).contains(u"允許"_s));
        const QList<QAbstractButton *> allow = view.findChildren<QAbstractButton *>();
        // Takes the first button with this text in child order; the checks that follow rely on it
        // being the microphone's.
        const auto first = std::ranges::find_if(allow, [](QAbstractButton *b) { return b->text() == u"允許"_s; });
        QVERIFY(first != allow.end());
        (*first)->click();
        QVERIFY(!note->isHidden());
        QVERIFY(!note->text().isEmpty());
    }

    // Walks from the first step to the last by keyboard and mouse, going back once, and then
    // finishes.
    void onboardingWalk()
    {
        Fixture fixture;
        fixture.build();
        fixture.settings.setHasCompletedOnboarding(false);
        // Created on the heap because it deletes itself when closed. The QPointer shows that this
        // happened, and view must not be used after the last click.
        auto *view = new OnboardingView(fixture.environment());
        view->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<OnboardingView> guard(view);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        auto *back = child<design::QelButton>(view, u"back"_s);
        auto *next = child<design::QelButton>(view, u"next"_s);
        QVERIFY(!shown(back));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(view->step(), 1);
        QVERIFY(shown(back));
        next->click();
        QCOMPARE(view->step(), 2);
        QCOMPARE(next->text(), u"稍後再下載"_s);
        // Return moves on from the first step, but here it must do nothing: a stray key press
        // shouldn't skip the model download. Leaving without a model takes a click on the button,
        // as done below.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(view->step(), 2);
        QVERIFY(child<QWidget>(view, u"download"_s));
        back->click();
        QCOMPARE(view->step(), 1);
        // Two clicks, since going back led to step 1: the first returns to the model step and the
        // second skips it to reach step 3.
        next->click();
        next->click();
        QCOMPARE(view->step(), 3);
        // A dictation done as the step says lands in the box, not in the button that was clicked.
        QCOMPARE(view->focusWidget(), child<QPlainTextEdit>(view, u"tryText"_s));
        QCOMPARE(next->text(), u"完成"_s);
        QVERIFY(child<QWidget>(view, u"hotkeyWarning"_s));
        next->click();
        // Finishing stores that the onboarding is done, and then closes the view, which deletes
        // it.
        QVERIFY(fixture.settings.hasCompletedOnboarding());
        QTRY_VERIFY(!guard);
    }

    // A failed download offers the other first models; picking one makes it the card's model and downloads it.
    void onboardingOffersOtherModelsAfterAFailedDownload()
    {
        // The hub gets no files at all, so downloads from it fail without using the network.
        LoopbackHub hub;
        qputenv("HF_ENDPOINT", hub.url().toString().toUtf8());
        Fixture fixture;
        fixture.build();
        OnboardingView view(fixture.environment());
        // Two steps forward lead to the model step; the list of other models must not be there
        // before something has failed.
        view.goNext();
        view.goNext();
        QVERIFY(!view.findChild<QWidget *>(u"otherModels"_s));
        // The hub has no such repository: the recommended model fails.
        child<QAbstractButton>(&view, u"download"_s)->click();
        QTRY_VERIFY(view.findChild<QWidget *>(u"modelError"_s));
        QTRY_VERIFY(view.findChild<QWidget *>(u"otherModels"_s));
        const auto offered = view.findChild<QWidget *>(u"otherModels"_s)->findChildren<design::QelButton *>();
        QVERIFY(!offered.isEmpty());
        // Goes through the whole catalogue in both directions: a model is listed exactly when it
        // is neither the recommended one nor limited by onlyFor, so wrong extras are caught as
        // well as omissions.
        for (const speech::SpeechModelInfo &model : speech::speechModelCatalog()) {
            const bool listed = view.findChild<QWidget *>(u"download:"_s + model.id);
            QCOMPARE(listed, !model.recommended && !model.onlyFor);
        }
        // The id is the object name without its download: prefix. It is read before the click,
        // because the click changes the card and the button need not outlive it.
        const QString other = offered.constFirst()->objectName().sliced(u"download:"_s.size());
        offered.constFirst()->click();
        const auto model = std::ranges::find(speech::speechModelCatalog(), other, &speech::SpeechModelInfo::id);
        QVERIFY(model != speech::speechModelCatalog().end());
        QTRY_VERIFY(view.findChild<design::RoleLabel *>(u"modelTitle"_s));
        QTRY_COMPARE(view.findChild<design::RoleLabel *>(u"modelTitle"_s)->text(), model->title);
        qunsetenv("HF_ENDPOINT");
    }

    // The model becomes ready while its step is open, and the view has to follow without any
    // input: the button no longer speaks of downloading later, and the status tag says that the
    // model is ready.
    void onboardingContinuesOnceTheModelIsReady()
    {
        Fixture fixture;
        fixture.build();
        OnboardingView view(fixture.environment());
        view.goNext();
        view.goNext();
        auto *next = child<design::QelButton>(&view, u"next"_s);
        QCOMPARE(next->text(), u"稍後再下載"_s);
        fixture.installLocal(qwenLarge);
        fixture.services->restoreSpeechModel();
        QTRY_COMPARE(fixture.services->speechState().kind, speech::LoadState::Kind::ready);
        // Only the beginning of the label is compared, so the button may carry more text after the
        // word.
        QTRY_VERIFY(next->text().startsWith(u"繼續"_s));
        QTRY_VERIFY(child<design::Tag>(&view, u"modelStatus"_s));
        QCOMPARE(child<design::Tag>(&view, u"modelStatus"_s)->text(), u"準備就緒"_s);
    }

    // Goes through the popover from top to bottom: the buttons without a speech model, the recent
    // dictations, a meeting that fails and one that records, and the links at the foot.
    void popoverSectionsAndRecent()
    {
        Fixture fixture;
        fixture.build();
        QList<app::MainSection> opened;
        int settingsOpened = 0;
        MenuBarView view(fixture.environment(), {.openMainWindow = [&](app::MainSection s) { opened << s; },
                                                 .openSettings = [&] { ++settingsOpened; },
                                                 .quit = [&] { ++fixture.quits; }});
        view.show();
        QVERIFY(!shown(child<QWidget>(&view, u"recent"_s)));
        auto *dictationButton = child<design::QelButton>(&view, u"dictationButton"_s);
        QCOMPARE(dictationButton->text(), u"開始聽寫"_s);
        // With no speech model loaded, dictation and meetings are blocked, while a plain recording
        // stays available because it doesn't need one.
        QVERIFY(!dictationButton->isEnabled());
        QVERIFY(!child<QWidget>(&view, u"startMeeting"_s)->isEnabled());
        QVERIFY(child<QWidget>(&view, u"record"_s)->isEnabled());

        store::StoreContext &context = fixture.services->modelContainer();
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
        for (int i = 0; i < 4; ++i) {
            auto *transcript = new store::Transcript(store::TranscriptKind::dictation, {});
            transcript->setText(u"第 %1 段"_s.arg(i));
            // Creation times one second apart give the rows a definite order, since records made
            // in a quick loop could otherwise share a time.
            transcript->setCreatedAt(start.addSecs(i));
            if (i == 3)
                transcript->setTranslatedText(u"Part 3"_s);
            context.insert(transcript);
        }
        QVERIFY(context.save());
        // Four are stored but three are shown, newest first: numbers 3, 2 and 1, with number 0
        // left out.
        QTRY_COMPARE(view.recentRows().size(), 3);
        QVERIFY(shown(child<QWidget>(&view, u"recent"_s)));
        QCOMPARE(view.recentRows().constFirst()->text(), u"第 3 段"_s);
        view.recentRows().constFirst()->click();
        // The row displays the original text, but a click copies the translation where there is
        // one: number 3 reads as Chinese and lands on the clipboard as Part 3.
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Part 3"_s);

        // The message is set before the phase, so that it is already there when the view reacts to
        // the phase change.
        fixture.meeting.failure = u"麥克風無法開啟"_s;
        fixture.meeting.setPhase(RecorderPhase::failed);
        QCOMPARE(child<QLabel>(&view, u"meetingFailure"_s)->text(), u"麥克風無法開啟"_s);
        // 3599 s are 59 minutes and 59 seconds, just under the hour, so the clock still shows
        // minutes and seconds. The prefix 59:5 accepts 59:50 to 59:59.
        fixture.meeting.since = QDateTime::currentDateTimeUtc().addSecs(-3599);
        fixture.meeting.setPhase(RecorderPhase::recording);
        QTRY_VERIFY(child<QLabel>(&view, u"clock"_s));
        QVERIFY(child<QLabel>(&view, u"clock"_s)->text().startsWith(u"59:5"_s));
        child<QAbstractButton>(&view, u"stopMeeting"_s)->click();
        QCOMPARE(fixture.meeting.stops, 1);

        child<QAbstractButton>(&view, u"openMain"_s)->click();
        child<QAbstractButton>(&view, u"openSettings"_s)->click();
        child<QAbstractButton>(&view, u"quit"_s)->click();
        // The main window is asked to open on the history section, and exactly once.
        QCOMPARE(opened, QList<app::MainSection>{app::MainSection::history});
        QCOMPARE(settingsOpened, 1);
        QCOMPARE(fixture.quits, 1);
    }

    // One button serves for starting and stopping, so what a click does depends on the dictation's
    // phase at that moment.
    void popoverDictationButtonDrivesTheController()
    {
        Fixture fixture;
        fixture.build();
        fixture.installLocal(qwenLarge);
        fixture.services->restoreSpeechModel();
        QTRY_COMPARE(fixture.services->speechState().kind, speech::LoadState::Kind::ready);
        // No window actions are passed, since the dictation button talks to the controller from
        // the environment and not to these callbacks.
        MenuBarView view(fixture.environment(), {});
        auto *button = child<design::QelButton>(&view, u"dictationButton"_s);
        QTRY_VERIFY(button->isEnabled());
        button->click();
        QCOMPARE(fixture.dictation.starts, 1);
        fixture.dictation.setPhase(DictationPhase::recording);
        QCOMPARE(button->text(), u"完成"_s);
        button->click();
        QCOMPARE(fixture.dictation.stops, 1);
        // While the text is being worked out a click must neither start nor stop anything, so the
        // sum stays at the one start and one stop made before.
        fixture.dictation.setPhase(DictationPhase::transcribing);
        button->click();
        QCOMPARE(fixture.dictation.starts + fixture.dictation.stops, 2);
    }
};

// Generates main() with an application object and runs the slots. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file instead of a header.
QTEST_MAIN(tst_SettingsPages)
#include "tst_SettingsPages.moc"
