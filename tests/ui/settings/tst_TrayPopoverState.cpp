/*
 * Checks the decisions behind the tray popover as plain functions: which badge it shows, what the
 * dictation button says and does, which recorder controls appear, what text is copied or listed,
 * and where the popover is placed. Table rows supply the inputs and expected results, and the slot
 * paired with each table makes the calls. No popover is created, so the placement cases work on
 * bare rectangles and points.
 */
#include "ui/settings/TrayPopoverState.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;
using Kind = speech::LoadState::Kind;

class tst_TrayPopoverState : public QObject
{
    Q_OBJECT

private slots:
    void popoverBadge_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("tap");
        QTest::addColumn<PopoverBadge>("badge");
        QTest::newRow("unloaded") << int(Kind::unloaded) << true << PopoverBadge::noModel;
        QTest::newRow("failed") << int(Kind::failed) << true << PopoverBadge::failed;
        QTest::newRow("ready with tap") << int(Kind::ready) << true << PopoverBadge::ready;
        QTest::newRow("ready without tap") << int(Kind::ready) << false << PopoverBadge::needsAccessibility;
        // The tap is missing here too, yet the badge stays on loading: a missing tap changes the
        // badge only once the model is ready.
        QTest::newRow("loading") << int(Kind::loading) << false << PopoverBadge::loading;
    }

    void popoverBadge()
    {
        QFETCH(int, kind);
        QFETCH(bool, tap);
        QFETCH(PopoverBadge, badge);
        // The qualified name is needed because this slot has the same name and would hide the free
        // function.
        QCOMPARE(ui::settings::popoverBadge({Kind(kind), u"text"_s}, tap), badge);
    }

    // Done and failed behave like idle, so a new dictation can start straight from either; while
    // transcribing, a press does nothing.
    void popoverDictationButton_data()
    {
        QTest::addColumn<DictationPhase>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<DictationToggle>("toggle");
        QTest::newRow("recording") << DictationPhase::recording << u"完成"_s << DictationToggle::stop;
        QTest::newRow("transcribing") << DictationPhase::transcribing << u"轉換中…"_s << DictationToggle::nothing;
        QTest::newRow("idle") << DictationPhase::idle << u"開始聽寫"_s << DictationToggle::start;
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
        QCOMPARE(recorderControls(RecorderPhase::failed), RecorderControls::buttons);
        QList<float> levels;
        for (int i = 0; i < 48; ++i)
            levels << float(i) / 48;
        // From 48 levels, mid(28) leaves the 20 newest, in their original order. Each level
        // differs from the others, so a window shifted by one would be noticed. A list shorter
        // than 20 comes back whole.
        QCOMPARE(lastLevels(levels), levels.mid(28));
        QCOMPARE(lastLevels(levels.mid(0, 5)), levels.mid(0, 5));
        QCOMPARE(copiedText(u"text"_s, u"translation"_s), u"translation"_s);
        QCOMPARE(copiedText(QString(), std::nullopt), QString());
        // A subtitle project is named by its title, not by its first cue.
        QCOMPARE(recentRowText(u"Trip to Kyoto"_s, u"第一句\n第二句"_s, u"字幕"_s), u"Trip to Kyoto"_s);
        // The fallback runs from title to text to the kind's label, taking the first that is not
        // empty.
        QCOMPARE(recentRowText(QString(), u"聽寫的文字"_s, u"聽寫"_s), u"聽寫的文字"_s);
        QCOMPARE(recentRowText(QString(), QString(), u"錄音"_s), u"錄音"_s);
    }

    void popoverPlacement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("at");
        // The icon's integer centre is x = 1010, and half of the 320 width taken off gives 850.
        // The icon fills rows 0 to 21, so y = 26 leaves a gap of 4 pixels.
        QTest::newRow("under a top tray icon, centred") << QRect(1000, 0, 22, 22) << QPoint() << QPoint(850, 26);
        // Centring would give 1909 - 160 = 1749, but the right limit is 1920 - 320 - 8 = 1592,
        // which keeps an 8 pixel margin.
        QTest::newRow("kept off the screen's right edge") << QRect(1900, 0, 20, 20) << QPoint() << QPoint(1592, 24);
        // There is no room below, so the popover goes above with the same gap: 1058 - 400 - 4 =
        // 654.
        QTest::newRow("above a bottom tray icon") << QRect(1000, 1058, 22, 22) << QPoint() << QPoint(850, 654);
        QTest::newRow("no geometry: at the cursor") << QRect() << QPoint(100, 50) << QPoint(100, 50);
        QTest::newRow("cursor in the corner: kept off the edges") << QRect() << QPoint(0, 0) << QPoint(8, 8);
        // Above the cursor there is no gap: 1070 - 400 = 670. Only x is clamped, since the lowest
        // y allowed by the margin would be 672.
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
};

QTEST_GUILESS_MAIN(tst_TrayPopoverState)
#include "tst_TrayPopoverState.moc"
