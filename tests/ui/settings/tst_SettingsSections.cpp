/*
 * Checks the rules behind the settings sidebar: parsing a section's raw string, the order, titles
 * and icons of the sections, and when a permission counts as granted or needs a warning dot. Slots
 * ending in _data fill a table, and Qt Test runs the slot of the same name without that suffix
 * once per row. The functions under test are called directly with plain values, so no window or
 * application state is shared between slots.
 */
#include "ui/settings/PermissionRows.h"
#include "ui/settings/SettingsSections.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;
using PermissionState = services::Permissions::State;

class tst_SettingsSections : public QObject
{
    Q_OBJECT

private slots:
    // In the section column -1 stands for "no section". Matching is exact: a capital letter, an
    // empty string or the visible title must all fail to parse.
    void sectionParsing_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("section");
        QTest::newRow("general") << u"general"_s << int(SettingsSection::general);
        QTest::newRow("text") << u"text"_s << int(SettingsSection::text);
        QTest::newRow("about") << u"about"_s << int(SettingsSection::about);
        QTest::newRow("capitalised") << u"General"_s << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("title is not a raw value") << u"一般"_s << -1;
    }

    void sectionParsing()
    {
        QFETCH(QString, raw);
        QFETCH(int, section);
        const std::optional<SettingsSection> parsed = settingsSectionFromRaw(raw);
        QCOMPARE(parsed ? int(*parsed) : -1, section);
    }

    // QCOMPARE leaves the slot on the first mismatch, so a section that fails the round trip
    // through its raw string ends the loop. The two lists then compare by length and order, so
    // adding or moving a section means updating both.
    void sectionRows()
    {
        QStringList titles;
        QList<design::Icon> icons;
        for (const SettingsSection section : allSettingsSections()) {
            QCOMPARE(settingsSectionFromRaw(rawValue(section)), std::optional(section));
            titles << displayName(section);
            icons << icon(section);
        }
        QCOMPARE(titles, (QStringList{u"一般"_s, u"聽寫"_s, u"語言"_s, u"模型"_s, u"摘要範本"_s, u"權限"_s, u"關於"_s}));
        using design::Icon;
        QCOMPARE(icons, (QList<Icon>{Icon::settings, Icon::mic, Icon::languages, Icon::waveform, Icon::list,
                                     Icon::shield, Icon::info}));
    }

    void permissionDot_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<PermissionState>("accessibility");
        QTest::addColumn<bool>("dot");
        QTest::newRow("denied") << int(SettingsSection::permissions) << PermissionState::denied << true;
        QTest::newRow("undetermined") << int(SettingsSection::permissions) << PermissionState::notDetermined << true;
        QTest::newRow("granted") << int(SettingsSection::permissions) << PermissionState::granted << false;
        // Denied access alone is not enough: the dot belongs to the permissions row.
        QTest::newRow("other rows never") << int(SettingsSection::general) << PermissionState::denied << false;
    }

    void permissionDot()
    {
        QFETCH(int, section);
        QFETCH(PermissionState, accessibility);
        QFETCH(bool, dot);
        QCOMPARE(showsPermissionDot(SettingsSection(section), accessibility), dot);
    }

    void permissionControls()
    {
        QVERIFY(permissionGranted(PermissionState::granted));
        QVERIFY(!permissionGranted(PermissionState::denied));
        QVERIFY(!permissionGranted(PermissionState::notDetermined));
    }
};

QTEST_GUILESS_MAIN(tst_SettingsSections)
#include "tst_SettingsSections.moc"
