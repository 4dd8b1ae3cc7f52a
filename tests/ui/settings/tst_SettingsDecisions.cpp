/*
 * Checks the decisions of the settings window, the onboarding and the tray popover, which are kept
 * in functions that take values and return values, so no window is needed. Most slots come in
 * pairs: Qt Test runs the _data slot to build a table, then calls the slot of the same name once
 * per row, where QFETCH reads the columns by name and type. Deletion of a speech model is the
 * exception with side effects; RecordedDeletion implements its interface and logs the calls.
 * Several of these functions are also tested in the smaller files beside this one, so a changed
 * rule has to be changed in both places.
 */
#include "ui/settings/SettingsDecisions.h"

#include <QTest>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;
using Kind = speech::LoadState::Kind;
using PermissionState = services::Permissions::State;

// Q_DECLARE_METATYPE has to stand outside any namespace. It makes the types known to QMetaType,
// through which Qt Test stores the values of a table column.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(qelo::platform::HotkeyRoad)
Q_DECLARE_METATYPE(qelo::platform::DisplayServer)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Records the steps of a deletion in order.
class RecordedDeletion : public SpeechModelDeletion
{
public:
    // The log that deleteSequence compares as a whole, so a missing, extra or misplaced call fails
    // the test.
    QStringList steps;
    // Left empty, it matches no real source, and the specialist counts as holding nothing that is
    // deleted here.
    QString specialistSource;

    void clearSelection() override { steps << u"clear"_s; }
    void unloadWhisper() override { steps << u"unloadWhisper"_s; }
    // Answers from specialistSource and logs nothing, so deleteSpeechModel may ask at whatever
    // point it likes without changing the expected steps.
    bool specialistHolds(const QString &source) const override { return source == specialistSource; }
    void unloadSpecialist() override { steps << u"unloadSpecialist"_s; }
    // The + binds tighter than <<, so prefix and source become one entry, such as "deleteLocal:m".
    void deleteLocalModel(const QString &source) override { steps << u"deleteLocal:"_s + source; }
    void deleteWhisperModel(const QString &source) override { steps << u"deleteWhisper:"_s + source; }
    // Expected as the last step in every deletion row, also when the deleted model was not the
    // selected one.
    void restoreSpeechModel() override { steps << u"restore"_s; }
};

} // namespace

class tst_SettingsDecisions : public QObject
{
    Q_OBJECT

private slots:
    // Sections travel through the table as int, with -1 for text that names no section. This works
    // as long as no enumerator has the value -1.
    void sectionParsing_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("section");
        QTest::newRow("general") << u"general"_s << int(SettingsSection::general);
        QTest::newRow("text") << u"text"_s << int(SettingsSection::text);
        QTest::newRow("about") << u"about"_s << int(SettingsSection::about);
        // Matching is exact in case: "general" is a section, "General" is not.
        QTest::newRow("capitalised") << u"General"_s << -1;
        QTest::newRow("empty") << QString() << -1;
        // The visible title and the raw value are separate texts; parsing accepts the raw one, so
        // titles can be reworded without breaking stored or passed values.
        QTest::newRow("title is not a raw value") << u"一般"_s << -1;
    }
    void sectionParsing()
    {
        QFETCH(QString, raw);
        QFETCH(int, section);
        const std::optional<SettingsSection> parsed = settingsSectionFromRaw(raw);
        // Turns nullopt into the table's -1, so that one comparison covers both the parsed and the
        // rejected rows.
        QCOMPARE(parsed ? int(*parsed) : -1, section);
    }

    void sectionRows()
    {
        QStringList titles;
        QList<design::Icon> icons;
        // Walks the list once and collects titles and icons in its order. A new section therefore
        // has to be added to both expected lists, at the same position.
        for (const SettingsSection section : allSettingsSections()) {
            // Round trip: the raw value of each listed section must parse back to that same
            // section, which also rules out two sections sharing one raw value.
            QCOMPARE(settingsSectionFromRaw(rawValue(section)), std::optional(section));
            titles << displayName(section);
            icons << icon(section);
        }
        QCOMPARE(titles, (QStringList{u"一般"_s, u"聽寫"_s, u"語言"_s, u"模型"_s, u"摘要範本"_s, u"權限"_s, u"關於"_s}));
        using design::Icon;
        QCOMPARE(icons, (QList<Icon>{Icon::settings, Icon::mic, Icon::languages, Icon::waveform, Icon::list,
                                     Icon::shield, Icon::info}));
    }

    // The dot needs two things at once: the permissions section and an accessibility state other
    // than granted. Undetermined counts like denied, since the permission is missing either way.
    void permissionDot_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<PermissionState>("accessibility");
        QTest::addColumn<bool>("dot");
        QTest::newRow("denied") << int(SettingsSection::permissions) << PermissionState::denied << true;
        QTest::newRow("undetermined") << int(SettingsSection::permissions) << PermissionState::notDetermined << true;
        QTest::newRow("granted") << int(SettingsSection::permissions) << PermissionState::granted << false;
        // Same denied state as the first row but another section, so the section check alone must
        // suppress the dot.
        QTest::newRow("other rows never") << int(SettingsSection::general) << PermissionState::denied << false;
    }
    void permissionDot()
    {
        QFETCH(int, section);
        QFETCH(PermissionState, accessibility);
        QFETCH(bool, dot);
        // The int from the table is cast back to the enum; it came from a real enumerator, so the
        // cast yields the same section.
        QCOMPARE(showsPermissionDot(SettingsSection(section), accessibility), dot);
    }

    // Each input is varied while the others stay idle, so a failing row points at the one rule
    // that broke.
    void busy_data()
    {
        QTest::addColumn<RecorderPhase>("memo");
        QTest::addColumn<RecorderPhase>("meeting");
        QTest::addColumn<DictationPhase>("dictation");
        QTest::addColumn<bool>("busy");
        const auto idle = RecorderPhase::idle;
        QTest::newRow("all idle") << idle << idle << DictationPhase::idle << false;
        QTest::newRow("memo recording") << RecorderPhase::recording << idle << DictationPhase::idle << true;
        QTest::newRow("meeting recording") << idle << RecorderPhase::recording << DictationPhase::idle << true;
        QTest::newRow("finishing does not count") << RecorderPhase::finishing << RecorderPhase::finishing
                                                  << DictationPhase::idle << false;
        // Failed is read differently by source: here a failed recorder leaves the page free, while
        // two rows below a failed dictation keeps it busy.
        QTest::newRow("failed recorder does not count") << RecorderPhase::failed << idle << DictationPhase::idle
                                                        << false;
        QTest::newRow("dictation done") << idle << idle << DictationPhase::done << true;
        QTest::newRow("dictation failed") << idle << idle << DictationPhase::failed << true;
        QTest::newRow("dictation transcribing") << idle << idle << DictationPhase::transcribing << true;
    }
    void busy()
    {
        QFETCH(RecorderPhase, memo);
        QFETCH(RecorderPhase, meeting);
        QFETCH(DictationPhase, dictation);
        QFETCH(bool, busy);
        // Passes memo before meeting. Both have the same type, so a swap would compile, and the
        // table would not notice it either, because it treats the two recorders alike.
        QCOMPARE(generalIsBusy(memo, meeting, dictation), busy);
    }

    // always, indicator and position are inputs; reset and style are the expected visibility of
    // the two rows.
    void capsuleRowsVisibility_data()
    {
        QTest::addColumn<bool>("always");
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<bool>("position");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("style");
        QTest::newRow("never") << false << false << true << false << false;
        // Position is saved but always is off: the style row shows and the reset row does not. The
        // last row turns always on, and reset appears.
        QTest::newRow("while recording, position saved") << false << true << true << false << true;
        QTest::newRow("always without position") << true << true << false << false << true;
        QTest::newRow("always with position") << true << true << true << true << true;
    }
    void capsuleRowsVisibility()
    {
        QFETCH(bool, always);
        QFETCH(bool, indicator);
        QFETCH(bool, position);
        QFETCH(bool, reset);
        QFETCH(bool, style);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(capsuleRows(always, indicator, position), (CapsuleRows{reset, style}));
    }

    void polishAndCantonese()
    {
        QCOMPARE(polishRow(true), (PolishRow{u"刪去口頭禪，修正錯字。"_s, true}));
        // Without a language model the row keeps its place but changes its text to the reason and
        // turns its flag to false.
        QCOMPARE(polishRow(false), (PolishRow{u"需要先下載語言模型。"_s, false}));
        QCOMPARE(cantoneseWarning(false, app::CantoneseStyle::written), std::optional(u"書面語需要先下載語言模型。"_s));
        // Colloquial style gives no warning even without a language model, so the warning is tied
        // to the written style and not to the missing model alone.
        QCOMPARE(cantoneseWarning(false, app::CantoneseStyle::colloquial), std::nullopt);
        QCOMPARE(cantoneseWarning(true, app::CantoneseStyle::written), std::nullopt);
    }

    // Where several inputs are true, the order decides: a running download, then missing files,
    // then reserved, then selected, and use is what remains.
    void speechRowStates_data()
    {
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("reserved");
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<SpeechRowControl>("control");
        QTest::addColumn<bool>("menu");
        // An empty optional means no download is running. A progress of 0.0 would be a different
        // case, since the optional then holds a value.
        const std::optional<double> none;
        // Every flag is set, yet the row offers cancel and hides the menu: progress is looked at
        // before the others.
        QTest::newRow("downloading wins over everything")
            << true << true << true << std::optional(0.4) << SpeechRowControl::cancel << false;
        QTest::newRow("not downloaded") << false << true << false << none << SpeechRowControl::download << false;
        // Differs from the next row in reserved alone; that flag changes the control from
        // loadState to autoUse.
        QTest::newRow("reserved before selected") << true << true << true << none << SpeechRowControl::autoUse << true;
        QTest::newRow("selected shows its load state") << true << true << false << none << SpeechRowControl::loadState
                                                       << true;
        QTest::newRow("downloaded, not selected") << true << false << false << none << SpeechRowControl::use << true;
    }
    void speechRowStates()
    {
        QFETCH(bool, downloaded);
        QFETCH(bool, selected);
        QFETCH(bool, reserved);
        QFETCH(std::optional<double>, progress);
        QFETCH(SpeechRowControl, control);
        QFETCH(bool, menu);
        // The inner braces build the function's input in member order, so the three bools must
        // stay in the order downloaded, selected, reserved.
        QCOMPARE(speechRow({downloaded, selected, reserved, progress}), (SpeechRow{control, menu}));
    }

    void loadStates()
    {
        QCOMPARE(loadStateView(speech::LoadState::loading(u"x"_s)), LoadStateView::loading);
        QCOMPARE(loadStateView(speech::LoadState::ready(u"x"_s)), LoadStateView::inUse);
        QCOMPARE(loadStateView(speech::LoadState::failed(u"x"_s)), LoadStateView::failed);
        // The braces give a default LoadState, which maps to notLoaded; this is the state before
        // any model has been loaded.
        QCOMPARE(loadStateView({}), LoadStateView::notLoaded);
    }

    void languageModelRowStates_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("inUse");
        QTest::addColumn<LanguageModelControl>("control");
        QTest::addColumn<bool>("menu");
        // A running download hides both the in-use mark and the menu, even though the other two
        // inputs are true.
        QTest::newRow("downloading") << true << true << true << LanguageModelControl::progress << false;
        QTest::newRow("in use") << false << true << true << LanguageModelControl::inUse << true;
        QTest::newRow("downloaded, another answers") << false << true << false << LanguageModelControl::use << true;
        QTest::newRow("not on disk") << false << false << false << LanguageModelControl::download << false;
        // downloaded is checked before inUse: a choice that is stored but has no files must lead
        // back to the download button.
        QTest::newRow("stored choice not on disk") << false << false << true << LanguageModelControl::download
                                                   << false;
    }
    void languageModelRowStates()
    {
        QFETCH(bool, downloading);
        QFETCH(bool, downloaded);
        QFETCH(bool, inUse);
        QFETCH(LanguageModelControl, control);
        QFETCH(bool, menu);
        QCOMPARE(languageModelRow(downloading, downloaded, inUse), (LanguageModelRow{control, menu}));
    }

    void legacyModelsOnlyWhileOnDisk()
    {
        // Compares models by id, in list order, so the other members of CatalogModel play no part
        // in this test.
        const auto ids = [](const QList<llm::CatalogModel> &models) {
            QStringList list;
            for (const auto &model : models)
                list << model.id;
            return list;
        };
        QStringList current = ids(llm::catalogModels());
        // With nothing on disk the list is exactly the current catalogue: current models are shown
        // whether or not they are downloaded.
        QCOMPARE(ids(languageModelList({})), current);
        // constLast needs a non-empty list, so this test depends on at least one legacy model
        // being in the catalogue.
        const QString legacy = llm::legacyCatalogModels().constLast().id;
        // Only the legacy id may lengthen the list, and it goes to the end. The first current id
        // is passed as well, to show that a downloaded current model is neither repeated nor
        // moved.
        QCOMPARE(ids(languageModelList({legacy, current.constFirst()})), current << legacy);
    }

    void diarizerStates()
    {
        using State = speech::SpeakerDiarizer::State::Kind;
        // Each diarizer state has its own control, so a failure stays distinct from a model that
        // was not downloaded yet.
        QCOMPARE(diarizerControl(State::notDownloaded), DiarizerControl::download);
        QCOMPARE(diarizerControl(State::preparing), DiarizerControl::busy);
        QCOMPARE(diarizerControl(State::ready), DiarizerControl::downloaded);
        QCOMPARE(diarizerControl(State::failed), DiarizerControl::failed);
    }

    void errorPrecedence_data()
    {
        QTest::addColumn<std::optional<QString>>("whisper");
        QTest::addColumn<std::optional<QString>>("local");
        QTest::addColumn<std::optional<QString>>("shown");
        // Both engines report an error and one line is shown, so Whisper's "A" hides the local
        // "B".
        QTest::newRow("both: Whisper's") << std::optional(u"A"_s) << std::optional(u"B"_s) << std::optional(u"A"_s);
        QTest::newRow("local only") << std::optional<QString>() << std::optional(u"B"_s) << std::optional(u"B"_s);
        // An empty text inside an optional still has a value; it must be skipped, or the local
        // error would be lost behind a blank line.
        QTest::newRow("empty Whisper text counts as none")
            << std::optional(QString()) << std::optional(u"B"_s) << std::optional(u"B"_s);
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>() << std::optional<QString>();
    }
    void errorPrecedence()
    {
        QFETCH(std::optional<QString>, whisper);
        QFETCH(std::optional<QString>, local);
        QFETCH(std::optional<QString>, shown);
        QCOMPARE(speechErrorText(whisper, local), shown);
    }

    void sizeTexts()
    {
        QCOMPARE(speechModelDetail(u"n"_s, 632), u"n \u00B7 632 MB"_s);
        // 2460 divided by 1000 is 2.46, which rounds to 2.5; a divisor of 1024 would give 2.4.
        QCOMPARE(speechModelDetail(u"n"_s, 2460), u"n \u00B7 2.5 GB"_s);
        // A value just above 1000 is already given in GB, and 1.01 keeps its one decimal as 1.0.
        QCOMPARE(speechModelDetail(u"n"_s, 1010), u"n \u00B7 1.0 GB"_s);
        // The language model's size comes in GB as a floating-point value, unlike the speech
        // model's, which comes in MB; do not swap the two functions.
        QCOMPARE(languageModelDetail(u"n"_s, 3.0), u"n \u00B7 3.0 GB"_s);
    }

    // local picks the delete call, selected adds the clearing step, and specialist is the source
    // the recorder pretends to have loaded.
    void deleteSequence_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("specialist");
        QTest::addColumn<QStringList>("steps");
        // A selected Whisper model needs the longest preparation: the selection is cleared and the
        // engine unloaded before the files are deleted, then a speech model is restored.
        QTest::newRow("selected Whisper model: unloaded before its files go")
            << false << true << QString() << QStringList{u"clear"_s, u"unloadWhisper"_s, u"deleteWhisper:m"_s, u"restore"_s};
        QTest::newRow("other Whisper model") << false << false << QString()
                                             << QStringList{u"deleteWhisper:m"_s, u"restore"_s};
        // A selected local model has no unloadWhisper step: that unload belongs to the deletion of
        // Whisper models.
        QTest::newRow("selected local model") << true << true << QString()
                                              << QStringList{u"clear"_s, u"deleteLocal:m"_s, u"restore"_s};
        // The model is not selected here, yet the specialist still has it loaded. Being selected
        // and being held are separate conditions, and each must be checked.
        QTest::newRow("specialist holding it is unloaded first")
            << true << false << u"m"_s << QStringList{u"unloadSpecialist"_s, u"deleteLocal:m"_s, u"restore"_s};
        QTest::newRow("specialist holding another model stays")
            << true << false << u"other"_s << QStringList{u"deleteLocal:m"_s, u"restore"_s};
    }
    void deleteSequence()
    {
        QFETCH(bool, local);
        QFETCH(bool, selected);
        QFETCH(QString, specialist);
        QFETCH(QStringList, steps);
        RecordedDeletion deletion;
        // Has to be set before the call below, because deleteSpeechModel asks specialistHolds
        // while it runs.
        deletion.specialistSource = specialist;
        deleteSpeechModel(deletion, local, u"m"_s, selected);
        QCOMPARE(deletion.steps, steps);
    }

    void permissionControls()
    {
        QVERIFY(permissionGranted(PermissionState::granted));
        QVERIFY(!permissionGranted(PermissionState::denied));
        // Undetermined is not a grant: until the user has decided, the permission counts as
        // missing.
        QVERIFY(!permissionGranted(PermissionState::notDetermined));
    }

    // The columns next and back are independent: back is hidden on step 0 and shown on the others,
    // whatever ready says.
    void onboardingNavigation_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<OnboardingNext>("next");
        QTest::addColumn<bool>("back");
        QTest::newRow("welcome") << 0 << false << OnboardingNext::proceed << false;
        QTest::newRow("permissions") << 1 << false << OnboardingNext::proceed << true;
        // The download does not block the onboarding: without a ready engine the user can still go
        // on, under a different button.
        QTest::newRow("model, nothing ready") << 2 << false << OnboardingNext::downloadLater << true;
        QTest::newRow("model, engine ready") << 2 << true << OnboardingNext::proceed << true;
        QTest::newRow("try") << 3 << false << OnboardingNext::finish << true;
        // ready is true here, which shows that it has no say once the last step is reached.
        QTest::newRow("beyond the last step") << 5 << true << OnboardingNext::finish << true;
    }
    void onboardingNavigation()
    {
        QFETCH(int, step);
        QFETCH(bool, ready);
        QFETCH(OnboardingNext, next);
        QFETCH(bool, back);
        QCOMPARE(onboardingNext(step, ready), next);
        QCOMPARE(onboardingShowsBack(step), back);
    }

    void stepColours()
    {
        QList<StepBar> bars;
        // Builds one bar per step for a user on step 2. The expected list has four entries, so a
        // change of onboardingSteps needs a change there too.
        for (int i = 0; i < onboardingSteps; ++i)
            bars << stepBar(i, 2);
        QCOMPARE(bars, (QList<StepBar>{StepBar::done, StepBar::done, StepBar::current, StepBar::later}));
    }

    void percentages_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << u"0%"_s;
        // 0.426 times 100 is 42.6, and the fraction is dropped, not rounded to 43.
        QTest::newRow("cut toward zero") << 0.426 << u"42%"_s;
        QTest::newRow("never rounds up to done") << 0.999 << u"99%"_s;
        QTest::newRow("done") << 1.0 << u"100%"_s;
        // NaN compares false with everything and may not be cast to an integer, so it needs
        // handling of its own and reads as 0%.
        QTest::newRow("not a number") << std::nan("") << u"0%"_s;
    }
    void percentages()
    {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(percentText(fraction), text);
    }

    void onboardingModelStatuses()
    {
        // With the first flag set the load state is not consulted, so an engine that is ready
        // outranks a model still loading.
        QCOMPARE(onboardingModelStatus(true, speech::LoadState::loading(u"x"_s), true), OnboardingModelStatus::ready);
        QCOMPARE(onboardingModelStatus(false, speech::LoadState::loading(u"x"_s), true), OnboardingModelStatus::loading);
        QCOMPARE(onboardingModelStatus(false, {}, false), OnboardingModelStatus::download);
        // A failed load with the third flag set gives none, whereas the line above, with that flag
        // off and nothing loaded, asks for the download.
        QCOMPARE(onboardingModelStatus(false, speech::LoadState::failed(u"x"_s), true), OnboardingModelStatus::none);
    }

    // The kind travels as int and is cast back in the test. Tap changes the result in the two
    // ready rows, from ready to needsAccessibility.
    void popoverBadge_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("tap");
        QTest::addColumn<PopoverBadge>("badge");
        QTest::newRow("unloaded") << int(Kind::unloaded) << true << PopoverBadge::noModel;
        QTest::newRow("failed") << int(Kind::failed) << true << PopoverBadge::failed;
        QTest::newRow("ready with tap") << int(Kind::ready) << true << PopoverBadge::ready;
        QTest::newRow("ready without tap") << int(Kind::ready) << false << PopoverBadge::needsAccessibility;
        // Tap is off, but loading is reported first; the missing accessibility matters once a
        // model is ready.
        QTest::newRow("loading") << int(Kind::loading) << false << PopoverBadge::loading;
    }
    void popoverBadge()
    {
        QFETCH(int, kind);
        QFETCH(bool, tap);
        QFETCH(PopoverBadge, badge);
        // The slot's own name hides the free function, hence the qualified call. The text beside
        // the kind has no influence on the expected badge.
        QCOMPARE(ui::settings::popoverBadge({Kind(kind), u"text"_s}, tap), badge);
    }

    // Checks title and action from one table, so that the label cannot promise something other
    // than what the click does.
    void popoverDictationButton_data()
    {
        QTest::addColumn<DictationPhase>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<DictationToggle>("toggle");
        QTest::newRow("recording") << DictationPhase::recording << u"完成"_s << DictationToggle::stop;
        // While transcribing the button has nothing to start or stop, so a click must be ignored.
        QTest::newRow("transcribing") << DictationPhase::transcribing << u"轉換中…"_s << DictationToggle::nothing;
        QTest::newRow("idle") << DictationPhase::idle << u"開始聽寫"_s << DictationToggle::start;
        // Done and failed act like idle, so a new dictation can start at once, although
        // generalIsBusy still counts both phases as busy.
        QTest::newRow("done") << DictationPhase::done << u"開始聽寫"_s << DictationToggle::start;
        QTest::newRow("failed") << DictationPhase::failed << u"開始聽寫"_s << DictationToggle::start;
    }
    void popoverDictationButton()
    {
        QFETCH(DictationPhase, phase);
        QFETCH(QString, title);
        QFETCH(DictationToggle, toggle);
        QCOMPARE(dictationButtonTitle(phase), title);
        QCOMPARE(dictationToggle(phase), toggle);
    }

    void popoverSections()
    {
        QCOMPARE(recorderControls(RecorderPhase::recording), RecorderControls::recording);
        QCOMPARE(recorderControls(RecorderPhase::finishing), RecorderControls::finishing);
        QCOMPARE(recorderControls(RecorderPhase::idle), RecorderControls::buttons);
        // A failed recorder shows the normal buttons again, so that the user can retry.
        QCOMPARE(recorderControls(RecorderPhase::failed), RecorderControls::buttons);
        QList<float> levels;
        // Gives each of the 48 levels a distinct rising value, so a window shifted by one entry
        // would be noticed.
        for (int i = 0; i < 48; ++i)
            levels << float(i) / 48;
        // mid(28) of 48 entries leaves 20: the newest levels are kept, in their order.
        QCOMPARE(lastLevels(levels), levels.mid(28));
        // Fewer levels than the window holds come back unchanged, without padding.
        QCOMPARE(lastLevels(levels.mid(0, 5)), levels.mid(0, 5));
        // When a translation exists it is what gets copied; without one the text itself is
        // returned, even if it is empty.
        QCOMPARE(copiedText(u"text"_s, u"translation"_s), u"translation"_s);
        QCOMPARE(copiedText(QString(), std::nullopt), QString());
    }

    // The screen is 1920 by 1080 and the popover 320 by 400. The results follow from a gap of 4 to
    // the icon and a margin of 8 to the screen edges.
    void popoverPlacement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("at");
        // QRect's centre of 1000 to 1021 is 1010 in whole numbers, and 1010 minus half the width,
        // 160, is 850. The top is the icon's height 22 plus 4, so 26.
        QTest::newRow("under a top tray icon, centred") << QRect(1000, 0, 22, 22) << QPoint() << QPoint(850, 26);
        // Centring would give 1909 - 160 = 1749, too far right; the limit is 1920 - 320 - 8 =
        // 1592.
        QTest::newRow("kept off the screen's right edge") << QRect(1900, 0, 20, 20) << QPoint() << QPoint(1592, 24);
        // Below the icon there is no room, so the popover goes above it: 1058 - 400 - 4 = 654.
        QTest::newRow("above a bottom tray icon") << QRect(1000, 1058, 22, 22) << QPoint() << QPoint(850, 654);
        // A default QRect is invalid and means that the tray reports no position. The popover's
        // top left corner then goes to the cursor, without the gap.
        QTest::newRow("no geometry: at the cursor") << QRect() << QPoint(100, 50) << QPoint(100, 50);
        QTest::newRow("cursor in the corner: kept off the edges") << QRect() << QPoint(0, 0) << QPoint(8, 8);
        // Above the cursor means 1070 - 400 = 670, which is within the lower limit of 672; the
        // horizontal position is the one that gets clamped, to 1592.
        QTest::newRow("no geometry, cursor low: above it, clamped") << QRect() << QPoint(1910, 1070)
                                                                    << QPoint(1592, 670);
    }
    void popoverPlacement()
    {
        QFETCH(QRect, icon);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, at);
        QCOMPARE(popoverPosition(icon, QSize(320, 400), QRect(0, 0, 1920, 1080), cursor), at);
    }

    void version()
    {
        QCOMPARE(versionLine(u"1.2"_s, u"34"_s), u"版本 1.2（34）"_s);
        // Without a second argument the brackets stay and hold an en dash, so the line keeps its
        // shape.
        QCOMPARE(versionLine(u"1.2"_s, QString()), u"版本 1.2（\u2013）"_s);
    }

    // Visible depends on road and session together; canChange is an input, and offersChange is the
    // expected output for it.
    void desktopShortcutRow_data()
    {
        QTest::addColumn<platform::HotkeyRoad>("road");
        QTest::addColumn<platform::DisplayServer>("session");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("canChange");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("mentions");
        QTest::addColumn<bool>("offersChange");
        using platform::DisplayServer;
        using platform::HotkeyRoad;
        QTest::newRow("X11: no row") << HotkeyRoad::x11 << DisplayServer::x11 << "" << false << false << "" << false;
        QTest::newRow("portal with its dialog") << HotkeyRoad::portal << DisplayServer::wayland << "Ctrl+Alt+D" << true
                                                << true << "Ctrl+Alt+D" << true;
        // The row is shown even before a key is assigned, and its text has to say so, since
        // otherwise the user would not learn that the shortcut is still missing.
        QTest::newRow("portal without a key yet") << HotkeyRoad::portal << DisplayServer::wayland << "" << false
                                                  << true << "尚未" << false;
        // The expected command comes from the same helper the program has for it, so the test
        // follows a change in its wording.
        QTest::newRow("Wayland, command only") << HotkeyRoad::commandOnly << DisplayServer::wayland << "" << false
                                               << true << services::Permissions::dictationCommand(u"toggle"_s) << false;
        QTest::newRow("X11 hotkey not installed: the permissions say why")
            << HotkeyRoad::commandOnly << DisplayServer::x11 << "" << false << false << "" << false;
    }

    void desktopShortcutRow()
    {
        QFETCH(platform::HotkeyRoad, road);
        QFETCH(platform::DisplayServer, session);
        QFETCH(QString, trigger);
        QFETCH(bool, canChange);
        QFETCH(bool, visible);
        QFETCH(QString, mentions);
        QFETCH(bool, offersChange);
        // Qualified because the slot of the same name would otherwise be found first.
        const DesktopShortcutRow row = ui::settings::desktopShortcutRow(road, session, trigger, canChange);
        QCOMPARE(row.visible, visible);
        QVERIFY2(row.detail.contains(mentions), qPrintable(row.detail));
        QCOMPARE(row.offersChange, offersChange);
    }
};

// Supplies main with a QCoreApplication, which is enough because these tests use no GUI objects.
// The .moc include after it is needed since the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_SettingsDecisions)
#include "tst_SettingsDecisions.moc"
