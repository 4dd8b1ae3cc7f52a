/*
 * Checks how the main window decides what to show, without creating a window. Requests go into two
 * shared pending slots, one for a section and one for a settings page, and a MainNavigation takes
 * them over when applyPendingNavigation runs, while clicks change it directly. The remaining tests
 * call plain functions that turn a width, the sidebar inputs or a model load state into frames,
 * badges or a banner. Because the slots outlive each test, they are cleared before every test and
 * data row.
 */
#include "ui/main/MainWindowLayout.h"
#include "ui/main/Navigation.h"
#include "ui/main/ModelBanner.h"
#include "ui/main/SidebarBadge.h"

#include <QSignalSpy>
#include <QTest>

using namespace qelo;
using namespace qelo::ui;
using store::TranscriptKind;

namespace {

// Each job gets a fresh id, so jobs of the same kind and stage still count as separate entries.
// The stage is taken by value and moved in, and the last member stays default.
LibraryJob job(TranscriptKind kind, JobStage stage)
{
    return {QUuid::createUuid(), QStringLiteral("job"), kind, std::move(stage), {}};
}

} // namespace

class tst_Navigation : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each data row too, so a row that fails before its requests are
    // applied can't leak them into the next one.
    void init()
    {
        app::AppNotifications::shared().pendingMainSection.reset();
        app::AppNotifications::shared().pendingSettingsSection.reset();
    }

    void sectionsInSidebarOrder()
    {
        QStringList raws, titles;
        QList<int> icons;
        for (MainSection section : allMainSections) {
            raws << rawValue(section);
            titles << title(section);
            icons << iconIndex(section);
            // Every section must survive the round trip through its raw string.
            QCOMPARE(mainSectionFromRaw(rawValue(section)), section);
        }
        // The literal lists fix the order as well as the values, so reordering allMainSections
        // fails here even if each section keeps its own strings.
        QCOMPARE(raws, (QStringList{"record", "files", "subtitles", "meetings", "history", "vocabulary", "settings"}));
        QCOMPARE(titles, (QStringList{"錄音", "轉錄檔案", "字幕", "會議", "紀錄", "詞彙", "設定"}));
        QCOMPARE(icons, (QList<int>{19, 20, 21, 22, 23, 24, 25}));
        // The lookup is case sensitive, and an unknown or empty string gives no section instead of
        // a default one.
        QCOMPARE(mainSectionFromRaw(u"Record"), std::nullopt);
        QCOMPARE(mainSectionFromRaw(u""), std::nullopt);
        QCOMPARE(settingsSectionFromRaw(u"models"), SettingsSection::models);
    }

    // Each row: requests made before the window looks, then what the window shows after applying them.
    void pendingRequests_data()
    {
        // The requests are stored as functions because the data table is built before init runs.
        // Requests made while building it would be cleared before the test body could see them.
        QTest::addColumn<std::function<void()>>("requests");
        QTest::addColumn<MainSection>("section");
        QTest::addColumn<SettingsSection>("page");

        QTest::newRow("nothing pending keeps the start") << std::function<void()>([] {})
                                                         << MainSection::record << SettingsSection::general;
        // Without a page only the section slot matters, so the page stays at general, where a new
        // navigation starts.
        QTest::newRow("settings command without a page keeps the page")
            << std::function<void()>([] { requestSettings(std::nullopt); }) << MainSection::settings
            << SettingsSection::general;
        QTest::newRow("relaunch opens general") << std::function<void()>([] { requestSettings(SettingsSection::general); })
                                                << MainSection::settings << SettingsSection::general;
        // Each slot holds one value and is not a queue: history overwrites files, and files is
        // never shown.
        QTest::newRow("later section wins") << std::function<void()>([] {
            requestSection(MainSection::files);
            requestSection(MainSection::history);
        }) << MainSection::history << SettingsSection::general;
        QTest::newRow("later page wins") << std::function<void()>([] {
            requestSettings(SettingsSection::models);
            requestSettings(SettingsSection::about);
        }) << MainSection::settings << SettingsSection::about;
        // The slots are independent. History replaces the pending settings section, but the
        // pending permissions page stays and is applied even though settings isn't shown.
        QTest::newRow("a shortcut after the settings command keeps its page") << std::function<void()>([] {
            requestSettings(SettingsSection::permissions);
            requestSection(MainSection::history);
        }) << MainSection::history << SettingsSection::permissions;
        // Writes the slot directly to leave the section slot empty, so the section stays at
        // record.
        QTest::newRow("a page alone changes only the page") << std::function<void()>([] {
            app::AppNotifications::shared().pendingSettingsSection = SettingsSection::templates;
        }) << MainSection::record << SettingsSection::templates;
    }

    void pendingRequests()
    {
        QFETCH(std::function<void()>, requests);
        QFETCH(MainSection, section);
        QFETCH(SettingsSection, page);

        requests();
        MainNavigation navigation; // a window opened after the requests applies them when shown
        navigation.applyPendingNavigation();
        QCOMPARE(navigation.section(), section);
        QCOMPARE(navigation.settingsSection(), page);
        // Applying has to empty both slots, otherwise the next look would pull the user back from
        // a section chosen since.
        QCOMPARE(app::AppNotifications::shared().pendingMainSection, std::nullopt);
        QCOMPARE(app::AppNotifications::shared().pendingSettingsSection, std::nullopt);

        // Applied once: a second look changes nothing.
        navigation.selectSection(MainSection::vocabulary);
        navigation.applyPendingNavigation();
        QCOMPARE(navigation.section(), MainSection::vocabulary);
    }

    // The second request names no page, so it must return to dictation, the page last set, and not
    // to general.
    void settingsPageSurvivesLeavingSettings()
    {
        MainNavigation navigation;
        requestSettings(std::nullopt);
        navigation.applyPendingNavigation();
        navigation.setSettingsSection(SettingsSection::dictation);
        navigation.selectSection(MainSection::files);
        requestSettings(std::nullopt);
        navigation.applyPendingNavigation();
        QCOMPARE(navigation.section(), MainSection::settings);
        QCOMPARE(navigation.settingsSection(), SettingsSection::dictation);
    }

    void clicksAnimateAndPendingDoesNot()
    {
        MainNavigation navigation;
        // The flag sent with each section change tells whether to animate: true for a direct
        // choice, false for an applied request.
        QSignalSpy sections(&navigation, &MainNavigation::sectionChanged);
        QSignalSpy pages(&navigation, &MainNavigation::settingsSectionChanged);

        navigation.selectSection(MainSection::files);
        requestSection(MainSection::history);
        navigation.applyPendingNavigation();
        navigation.openModelSettings();
        navigation.showSettings(); // already there: no change, no signal

        // Four steps give three signals: files, history and settings. The last call finds settings
        // already selected and stays silent.
        QCOMPARE(sections.size(), 3);
        QCOMPARE(sections.at(0), (QVariantList{QVariant::fromValue(MainSection::files), true}));
        QCOMPARE(sections.at(1), (QVariantList{QVariant::fromValue(MainSection::history), false}));
        QCOMPARE(sections.at(2), (QVariantList{QVariant::fromValue(MainSection::settings), true}));
        // The banner sets the page before the section, so the settings section opens on the models page.
        QCOMPARE(pages.size(), 1);
        QCOMPARE(navigation.settingsSection(), SettingsSection::models);
    }

    void railBelowItsWidth()
    {
        // The rail gives way to the full sidebar at exactly 1160, so 1159 is the widest window
        // with a rail. 834 is the window's minimum width.
        QVERIFY(usesRail(834));
        QVERIFY(usesRail(1159));
        QVERIFY(!usesRail(1160));
        QVERIFY(!usesRail(1280));

        const MainWindowFrames full = mainWindowFrames({1280, 800});
        QVERIFY(!full.rail);
        QCOMPARE(full.sidebar, QRect(0, 0, 232, 800));
        // The card starts at the sidebar's edge and keeps 8 pixels free above, below and to the
        // right: 232 + 1040 + 8 = 1280 and 8 + 784 + 8 = 800.
        QCOMPARE(full.card, QRect(232, 8, 1040, 784));
        const MainWindowFrames narrow = mainWindowFrames({1159, 600});
        QVERIFY(narrow.rail);
        QCOMPARE(narrow.sidebar, QRect(0, 0, 64, 600));
        // The same margins apply beside the 64 pixel rail: 64 + 1087 + 8 = 1159 and 8 + 584 + 8 =
        // 600.
        QCOMPARE(narrow.card, QRect(64, 8, 1087, 584));
    }

    void badges_data()
    {
        QTest::addColumn<SidebarInputs>("inputs");
        QTest::addColumn<QList<std::optional<SidebarBadge>>>("badges"); // in section order

        const auto none = std::optional<SidebarBadge>();
        const auto attention = std::optional(SidebarBadge::attention());
        const auto rec = std::optional(SidebarBadge::recording());

        QTest::newRow("idle, permission granted") << SidebarInputs{.accessibilityGranted = true}
                                                  << QList{none, none, none, none, none, none, none};
        // Default inputs count as permission not granted, which puts the attention badge on
        // settings, the last row. The other rows therefore set accessibilityGranted to keep it
        // out.
        QTest::newRow("accessibility not determined")
            << SidebarInputs{} << QList{none, none, none, none, none, none, attention};

        SidebarInputs files{.accessibilityGranted = true};
        // Two waiting file jobs and one transcribing make 3, while the done and failed ones are
        // left out. The subtitle job counts 1 on its own row. The memo and meeting jobs are
        // unfinished too, but their rows show no count.
        files.jobs = {job(TranscriptKind::file, JobStage::waiting()), job(TranscriptKind::file, JobStage::waiting()),
                      job(TranscriptKind::file, JobStage::transcribing(0.4)),
                      job(TranscriptKind::file, JobStage::done({store::Entity::transcript, 3})),
                      job(TranscriptKind::file, JobStage::failed("bad")),
                      job(TranscriptKind::subtitle, JobStage::processing("翻譯中")),
                      job(TranscriptKind::memo, JobStage::decoding(0.2)),
                      job(TranscriptKind::meeting, JobStage::waiting())};
        QTest::newRow("unfinished jobs count on their own rows")
            << files << QList{none, std::optional(SidebarBadge::jobs(3)), std::optional(SidebarBadge::jobs(1)), none,
                              none, none, none};

        // Only the recording phase earns a badge, so a meeting that is finishing shows none.
        SidebarInputs memo{.memoPhase = RecorderPhase::recording(QDateTime::currentDateTime()),
                           .meetingPhase = RecorderPhase::finishing(), .accessibilityGranted = true};
        QTest::newRow("memo recording, meeting finishing") << memo << QList{rec, none, none, none, none, none, none};

        // The reverse case: the badge moves to the meetings row, and a failed memo recorder leaves
        // its row empty.
        SidebarInputs meeting{.memoPhase = RecorderPhase::failed("x"),
                              .meetingPhase = RecorderPhase::recording(QDateTime::currentDateTime()),
                              .accessibilityGranted = true};
        QTest::newRow("meeting recording, memo failed") << meeting << QList{none, none, none, rec, none, none, none};
    }

    void badges()
    {
        QFETCH(SidebarInputs, inputs);
        QFETCH(QList<std::optional<SidebarBadge>>, badges);
        QList<std::optional<SidebarBadge>> shown;
        // Walks the sections in the same order as the expected list, so a badge on the wrong row
        // fails the comparison.
        for (MainSection section : allMainSections)
            shown << sidebarBadge(section, inputs);
        QCOMPARE(shown, badges);
    }

    void banner_data()
    {
        QTest::addColumn<speech::LoadState>("state");
        QTest::addColumn<ModelBanner>("banner");
        QTest::newRow("loading") << speech::LoadState::loading("base") << ModelBanner::loading;
        QTest::newRow("ready") << speech::LoadState::ready("base") << ModelBanner::none;
        // A failed load and a model that was never loaded lead to the same download banner. Only a
        // ready model shows none.
        QTest::newRow("failed") << speech::LoadState::failed("broken") << ModelBanner::download;
        QTest::newRow("unloaded") << speech::LoadState::unloaded() << ModelBanner::download;
    }

    void banner()
    {
        QFETCH(speech::LoadState, state);
        QFETCH(ModelBanner, banner);
        QCOMPARE(modelBanner(state), banner);
    }
};

// There is no QApplication here, so a test that creates a widget would abort. Such tests need
// QTEST_MAIN.
QTEST_GUILESS_MAIN(tst_Navigation)
#include "tst_Navigation.moc"
