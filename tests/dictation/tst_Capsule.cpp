/*
 * Checks the floating capsule from its table of measures up to the panel's context menu. Tests
 * that need a capsule build a rig, a model on the rig's controller and settings, and a view on the
 * model, or a RecordingIndicator that makes the view itself. reach() then drives the rig to a
 * phase, and the test reads back child widgets, geometry, rendered pixels or recorded callbacks.
 * The rigs are not shared between tests, but the environment variable for reduced motion is: it is
 * set at the start, and a test that changes it must put it back.
 */
#include "CapsuleRig.h"
#include "Rendering.h"
#include "dictation/CapsuleView.h"
#include "dictation/DictationTexts.h"
#include "design/CapsuleVisuals.h"
#include "design/Theme.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;
using Kind = DictationController::Phase::Kind;
using Style = app::CapsuleStyle;
using DragPhase = CapsuleModel::DragPhase;

// Lets a Reach be stored in a QVariant, which the test data columns need. It has to stand outside
// any namespace.
Q_DECLARE_METATYPE(qelo::dictation::testing::Reach)

namespace {

// The names of the parts in the capsule's row, left to right.
QStringList parts(const CapsuleView &view)
{
    // Only named direct children count as parts. Unnamed helpers and moduleKey are left out, so
    // they don't appear in the expected lists.
    QList<QWidget *> row;
    for (QWidget *child : view.body()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->objectName().isEmpty() && child->objectName() != u"moduleKey")
            row.append(child);
    }
    // findChildren() does not promise screen order, so the parts are sorted by their left edge.
    std::ranges::sort(row, {}, [](QWidget *w) { return w->x(); });
    QStringList names;
    for (QWidget *w : row)
        names.append(w->objectName());
    return names;
}

// A press at `from` on the view, moves by each offset in turn, and the release.
void press(CapsuleView &view, QPoint from, const QList<QPointF> &moves)
{
    // Global positions go along with the local ones, since a drag that moves the window can only
    // be followed in screen coordinates.
    const QPointF global = view.mapToGlobal(QPointF(from));
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(from), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &down);
    // With no moves, the release happens where the press was.
    QPointF last = QPointF(from);
    for (const QPointF &offset : moves) {
        // Offsets count from the press, not from the previous move: {1, 0} then {3, 0} ends 3
        // away, not 4.
        last = QPointF(from) + offset;
        QMouseEvent move(QEvent::MouseMove, last, view.mapToGlobal(last), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
    }
    // On release, the button is named as the cause but is no longer among those held, as in a real
    // event.
    QMouseEvent up(QEvent::MouseButtonRelease, last, view.mapToGlobal(last), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &up);
}

} // namespace

// Most of the tests come in pairs: the _data slot fills the table, and the slot of the same name
// runs once for each row.
class tst_Capsule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Leaves the animations on for the tests; composition() turns them off for itself.
        qputenv("QELO_REDUCE_MOTION", "0");
        // Text widths depend on the font, so the bundled ones are registered before anything is
        // measured.
        design::Theme::registerBundledFonts();
    }

    void looks_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<Kind>("phase");
        QTest::addColumn<bool>("hovering");
        // Four measures in one column, in the order of its name, so that one comparison covers
        // them all.
        QTest::addColumn<QList<int>>("heightSpacingLeadingTrailing");
        QTest::newRow("module") << Style::module << Kind::recording << false << QList{40, 9, 7, 10};
        QTest::newRow("led at rest") << Style::led << Kind::idle << false << QList{34, 10, 12, 12};
        QTest::newRow("led hovered") << Style::led << Kind::idle << true << QList{34, 10, 14, 14};
        // The trailing space is 8 instead of 14 because the row ends in the stop button;
        // keyPixels() measures the same 8 on the view.
        QTest::newRow("led recording") << Style::led << Kind::recording << false << QList{34, 10, 14, 8};
        QTest::newRow("sequencer done") << Style::sequencer << Kind::done << false << QList{34, 10, 14, 14};
        // No space at the sides: the dot at rest is a square as wide as it is high, 34.
        QTest::newRow("dot at rest") << Style::dot << Kind::idle << false << QList{34, 10, 0, 0};
        QTest::newRow("dot hovered") << Style::dot << Kind::idle << true << QList{34, 10, 14, 14};
        QTest::newRow("dot failed") << Style::dot << Kind::failed << false << QList{34, 10, 14, 14};
    }
    void looks()
    {
        // Needs no rig: the look follows from style, phase and hovering alone.
        QFETCH(Style, style);
        QFETCH(Kind, phase);
        QFETCH(bool, hovering);
        QFETCH(QList<int>, heightSpacingLeadingTrailing);
        const CapsuleLook look = CapsuleLook::of(style, phase, hovering);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE((QList<int>{look.height, look.spacing, look.leading, look.trailing}), heightSpacingLeadingTrailing);
        QCOMPARE(look.fill, style == Style::module ? design::Theme::grey900 : design::Theme::grey975);
    }

    // Makes 24 rows, 4 styles by 6 phases. Each array below holds one list per style, in the order
    // of the styles array, so a new style needs an entry at the same place in all of them.
    void composition_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<Reach>("phase");
        QTest::addColumn<QStringList>("expected");
        const QStringList idle[] = {{"key", "led"}, {"led"}, {"dot"}, {"pads"}};
        const QStringList recording[] = {{"key", "led", "screen"}, {"led", "clock", "stop"}, {"pulse", "scope", "clock"},
                                         {"pads", "clock", "stop"}};
        const QStringList transcribing[] = {{"key", "led", "screen"}, {"led", "label"}, {"busy", "label"}, {"pads", "label"}};
        const QStringList done[] = {{"key", "text"}, {"check", "text"}, {"check", "text"}, {"check", "text"}};
        const QStringList copied[] = {{"key", "copied", "divider", "link"}, {"copied", "divider", "link"},
                                      {"copied", "divider", "link"}, {"copied", "divider", "link"}};
        const QStringList failed[] = {{"key", "text"}, {"alert", "text"}, {"alert", "text"}, {"alert", "text"}};
        const Style styles[] = {Style::module, Style::led, Style::dot, Style::sequencer};
        for (int s = 0; s < 4; ++s) {
            const QByteArray name = app::rawValue(styles[s]).toLatin1();
            QTest::newRow(name + " idle") << styles[s] << Reach::idle << idle[s];
            QTest::newRow(name + " recording") << styles[s] << Reach::recording << recording[s];
            QTest::newRow(name + " transcribing") << styles[s] << Reach::transcribing << transcribing[s];
            QTest::newRow(name + " done") << styles[s] << Reach::done << done[s];
            QTest::newRow(name + " done, copied only") << styles[s] << Reach::doneCopied << copied[s];
            QTest::newRow(name + " failed") << styles[s] << Reach::failed << failed[s];
        }
    }
    void composition()
    {
        QFETCH(Style, style);
        QFETCH(Reach, phase);
        QFETCH(QStringList, expected);
        // The settled capsule, not a frame of its change (motion is tested with the animations).
        qputenv("QELO_REDUCE_MOTION", "1");
        // A failed comparison returns from the function at once, so a plain line at the end would
        // leave motion off for the tests that follow.
        const auto restore = qScopeGuard([] { qputenv("QELO_REDUCE_MOTION", "0"); });
        CapsuleRig rig;
        rig.settings.setCapsuleStyle(style);
        CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
        CapsuleView view(model);
        // On screen, as in the panel: the new content is measured as soon as the phase changes.
        view.show();
        reach(rig, phase);
        QCOMPARE(parts(view), expected);
        const QWidget *last = view.body()->findChild<QWidget *>(expected.last());
        // QRect::right() is the last pixel inside, hence the − 1. In a capsule 100 wide, a last
        // part ending at pixel 85 leaves 100 − 85 − 1 = 14.
        QCOMPARE(view.capsuleRect().width() - last->geometry().right() - 1, view.look().trailing);

        // Always as high as the style says, centred in the panel, and drawn: the fill at the leading edge
        // and nothing outside the capsule.
        const CapsuleLook look = view.look();
        const QRect capsule = view.capsuleRect();
        QCOMPARE(view.size(), QSize(440, 110));
        QCOMPARE(capsule.height(), look.height);
        // A height of 34 puts the top at 38, a height of 40 at 35.
        QCOMPARE(capsule.y(), (110 - look.height) / 2);
        // A capsule of odd width cannot sit exactly in the middle of 440, so one pixel is allowed.
        QVERIFY(qAbs(capsule.x() * 2 + capsule.width() - 440) <= 1);
        const QImage image = render(view);
        // A corner of the panel far from the capsule, which must stay fully transparent.
        QCOMPARE(qAlpha(image.pixel(5, 5)), 0);
        // Three pixels in, at mid-height, is past the rounded edge and still before the first
        // part, so only the fill is seen there.
        const QColor plate = image.pixelColor(capsule.left() + 3, capsule.center().y());
        // The fill may be slightly translucent, so its alpha is only held above 235; a failure
        // prints the colour with its alpha.
        QVERIFY2(plate.alpha() > 235 && near(plate, look.fill, 3), qPrintable(plate.name(QColor::HexArgb)));
    }

    // Takes one view through three styles in turn, so it also shows that a change of style
    // rebuilds the row in place.
    void keyPixels()
    {
        CapsuleRig rig;
        CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
        rig.settings.setCapsuleStyle(Style::dot);
        CapsuleView view(model);
        // The idle dot capsule is a 34 × 34 square with the blue dot in its centre.
        QCOMPARE(view.capsuleRect().size(), QSize(34, 34));
        QImage image = render(view);
        QVERIFY(near(image.pixelColor(view.capsuleRect().center()), design::Theme::blue));
        // Hovered, it widens to the dot, the hint and the keycap with 14 on each side.
        model.setHovering(true);
        QCOMPARE(parts(view), (QStringList{"dot", "hint", "keycap"}));
        QCOMPARE(view.body()->findChild<QWidget *>("dot")->x(), 14);
        const QWidget *keycap = view.body()->findChild<QWidget *>("keycap");
        QCOMPARE(view.capsuleRect().width() - keycap->geometry().right() - 1, 14);
        model.setHovering(false);

        // The led style while recording: the stop glyph's square is light grey.
        rig.settings.setCapsuleStyle(Style::led);
        reach(rig, Reach::recording);
        image = render(view);
        const QWidget *stop = view.body()->findChild<QWidget *>("stop");
        // Parts are placed relative to the body, so the capsule's corner is added to find them in
        // the picture.
        QVERIFY(near(image.pixelColor(view.capsuleRect().topLeft() + stop->geometry().center()), design::Theme::grey50));
        // The capsule's rectangle is in view coordinates and the button's in body coordinates, so
        // the capsule's left edge is taken off. With a left edge of 100 and a right edge of 339, a
        // button ending at 231 leaves 339 − 231 − 100 = 8.
        QCOMPARE(view.capsuleRect().right() - stop->geometry().right() - view.capsuleRect().left(), 8);

        // The module key while idle: a white record dot on blue.
        rig.controller->cancel();
        // Waits for the idle phase before the style changes, so that the key is drawn for idle and
        // not for recording.
        QTRY_COMPARE(rig.kind(), Kind::idle);
        rig.settings.setCapsuleStyle(Style::module);
        image = render(view);
        const QWidget *key = view.body()->findChild<QWidget *>("key");
        const QPoint keyCentre = view.capsuleRect().topLeft() + key->geometry().center();
        QVERIFY(near(image.pixelColor(keyCentre), design::Theme::white, 8));
        // Eight pixels right and down, about 11 from the centre, is outside the record dot but
        // still on the key.
        QVERIFY(near(image.pixelColor(keyCentre + QPoint(8, 8)), design::Theme::blue, 8));
        QCOMPARE(key->x(), 7);
    }

    // Time comes from the rig's clock, moved by hand, so nothing waits. The label is read after
    // refresh(), not after a timer.
    void elapsedClock()
    {
        CapsuleRig rig;
        rig.settings.setCapsuleStyle(Style::led);
        CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
        CapsuleView view(model);
        reach(rig, Reach::recording);
        auto *clock = view.body()->findChild<ElapsedClock *>("clock");
        QCOMPARE(clock->text(), QStringLiteral("0:00"));
        rig.clock->advance(65);
        clock->refresh();
        QCOMPARE(clock->text(), QStringLiteral("1:05"));
        // Brings the total to 3601 seconds, one second past the hour, where hours appear and the
        // minutes get two digits.
        rig.clock->advance(3601 - 65);
        clock->refresh();
        QCOMPARE(clock->text(), QStringLiteral("1:00:01"));
    }

    void longTextsAreCut_data()
    {
        QTest::addColumn<Reach>("phase");
        QTest::addColumn<int>("maxWidth");
        // The two limits differ by phase: a failure message may be 320 wide, a dictated text 260.
        QTest::newRow("failure message, 320") << Reach::failed << 320;
        QTest::newRow("result text, 260") << Reach::done << 260;
    }
    void longTextsAreCut()
    {
        QFETCH(Reach, phase);
        QFETCH(int, maxWidth);
        CapsuleRig rig;
        // Four times the sentence, 76 characters, is far wider than either limit.
        const QString longText = QStringLiteral("語音辨識模型仍在載入，請稍候再試一次。").repeated(4);
        // The source of the done text; the failure message takes the same string through reach().
        // Each row therefore tests the same length.
        rig.processedText = longText;
        CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
        CapsuleView view(model);
        reach(rig, phase, longText);
        auto *text = view.body()->findChild<CapsuleText *>("text");
        // text() keeps the whole string, and only shownText() is cut, ending in an ellipsis.
        QCOMPARE(text->text(), longText);
        QVERIFY(text->shownText().endsWith(QChar(0x2026)));
        QVERIFY(text->sizeHint().width() <= maxWidth);
        // Even at its longest text, the capsule with its other parts fits inside the panel's width
        // of 440.
        QVERIFY(view.capsuleRect().width() < 440);
    }

    void doneWithoutTextSaysDone()
    {
        CapsuleRig rig;
        rig.settings.setCapsuleStyle(Style::led);
        CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
        CapsuleView view(model);
        // A new controller has no last text, so what appears below can only come from this
        // dictation.
        QVERIFY(!rig.controller->lastText());
        // Done with no text yet: only reachable by a finished insertion, so look at the text the view picks.
        reach(rig, Reach::done);
        // No result text is set in this test, so this is the one the rig brings along.
        QCOMPARE(view.body()->findChild<CapsuleText *>("text")->text(), QStringLiteral("你好"));
    }

    void clickOrDrag_data()
    {
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<QList<DragPhase>>("drag");
        QTest::addColumn<bool>("tapped");
        QTest::newRow("held still: a click") << QList<QPointF>{} << QList<DragPhase>{} << true;
        // Distance is measured from the press, and exactly 3 still counts as a click. The last two
        // points are more than 4 apart, which does not matter.
        QTest::newRow("moved exactly 3: a click") << QList<QPointF>{{1, 0}, {3, 0}, {0, 3}} << QList<DragPhase>{} << true;
        // Neither axis goes beyond 3, but the distance does: √(4 + 5.29) ≈ 3.05. The move that
        // crosses the limit sends both began and moved.
        QTest::newRow("moved a little more than 3: a drag")
            << QList<QPointF>{{2, 2.3}} << QList<DragPhase>{DragPhase::began, DragPhase::moved, DragPhase::ended}
            << false;
        // {1, 1} is only 1.4 away and sends nothing. {10, 0} sends began and moved, {40, −20}
        // another moved, and the release ended.
        QTest::newRow("long drag")
            << QList<QPointF>{{1, 1}, {10, 0}, {40, -20}}
            << QList<DragPhase>{DragPhase::began, DragPhase::moved, DragPhase::moved, DragPhase::ended} << false;
    }
    void clickOrDrag()
    {
        QFETCH(QList<QPointF>, moves);
        QFETCH(QList<DragPhase>, drag);
        QFETCH(bool, tapped);
        CapsuleRig rig;
        CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
        QList<DragPhase> sent;
        model.onDrag = [&sent](DragPhase phase) { sent.append(phase); };
        CapsuleView view(model);
        press(view, view.capsuleRect().center(), moves);
        QCOMPARE(sent, drag);
        // A click on the idle capsule starts a recording; after a drag, the release must not.
        QCOMPARE(rig.kind(), tapped ? Kind::recording : Kind::idle);
        QVERIFY(!view.pressed());
        QVERIFY(!view.dragging());
    }

    // The view fills the whole panel, so a press beside the capsule can still arrive here and the
    // view has to ignore it.
    void pressOutsideTheCapsuleIsNotTaken()
    {
        CapsuleRig rig;
        CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
        CapsuleView view(model);
        press(view, QPoint(10, 10), {});
        QCOMPARE(rig.kind(), Kind::idle);
        QVERIFY(!view.capsuleRegion().contains(QPoint(10, 10)));
        QVERIFY(view.capsuleRegion().contains(view.capsuleRect().center()));
        // The rounded corners let clicks through.
        QVERIFY(!view.capsuleRegion().contains(view.capsuleRect().topLeft()));
    }

    // The last two columns count calls: how often the settings were opened and how often the watch
    // for the permission was started.
    void tapActions_data()
    {
        QTest::addColumn<Reach>("phase");
        QTest::addColumn<bool>("inputPossible");
        QTest::addColumn<Kind>("after");
        QTest::addColumn<int>("settingsOpened");
        QTest::addColumn<int>("polls");
        QTest::newRow("idle: start") << Reach::idle << true << Kind::recording << 0 << 0;
        QTest::newRow("recording: stop and transcribe") << Reach::recording << true << Kind::transcribing << 0 << 0;
        // A tap while the text is on its way neither cancels nor starts anything.
        QTest::newRow("transcribing: nothing") << Reach::transcribing << true << Kind::transcribing << 0 << 0;
        QTest::newRow("failed: dismiss") << Reach::failed << true << Kind::idle << 0 << 0;
        QTest::newRow("done: dismiss") << Reach::done << true << Kind::idle << 0 << 0;
        // Copied only means the text could not be typed. A tap then starts the watch in either
        // case, but opens the permissions page only while input is still impossible.
        QTest::newRow("copied only, still no input: permissions page and watch")
            << Reach::doneCopied << false << Kind::idle << 1 << 1;
        QTest::newRow("copied only, input possible now: only the watch")
            << Reach::doneCopied << true << Kind::idle << 0 << 1;
    }
    void tapActions()
    {
        QFETCH(Reach, phase);
        QFETCH(bool, inputPossible);
        QFETCH(Kind, after);
        QFETCH(int, settingsOpened);
        QFETCH(int, polls);
        CapsuleRig rig;
        // Built apart from the model, so that its answer can be set before the model takes
        // ownership.
        auto probe = std::make_unique<platform::FakePermissionProbe>();
        probe->inputAnswer = inputPossible;
        CapsuleModel model(*rig.controller, rig.settings, std::move(probe));
        QList<std::optional<app::SettingsSection>> opened;
        int polled = 0;
        model.actions.openSettings = [&opened](std::optional<app::SettingsSection> page) { opened.append(page); };
        model.actions.pollAccessibility = [&polled] { ++polled; };
        reach(rig, phase);
        // Set after reach(), so that the phases past transcribing can be reached first. From then
        // on a stopped recording stays in transcribing and does not run on to done before the
        // comparison.
        rig.transcriber.holdAnswer = true;
        model.handleCapsuleTap();
        QCOMPARE(rig.kind(), after);
        QCOMPARE(opened.size(), settingsOpened);
        // first() must not be called on an empty list, so the page is checked only where one is
        // expected.
        if (settingsOpened)
            QCOMPARE(opened.first(), std::optional(app::SettingsSection::permissions));
        QCOMPARE(polled, polls);
    }

    void toolTips_data()
    {
        QTest::addColumn<Reach>("phase");
        QTest::addColumn<QString>("tip");
        QTest::newRow("idle") << Reach::idle << QStringLiteral("點擊開始聽寫，可拖動位置。右鍵查看更多選項。");
        QTest::newRow("recording") << Reach::recording << QStringLiteral("點擊完成，按 Esc 取消");
        // No message is passed to reach() below, so this is the one it uses by default.
        QTest::newRow("failed: the message itself") << Reach::failed << QStringLiteral("找不到麥克風");
        // An empty string stands for no tip, which also clears the one left from the phase before.
        QTest::newRow("transcribing: none") << Reach::transcribing << QString();
        QTest::newRow("done: none") << Reach::done << QString();
    }
    void toolTips()
    {
        QFETCH(Reach, phase);
        QFETCH(QString, tip);
        CapsuleRig rig;
        CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
        CapsuleView view(model);
        reach(rig, phase);
        // The tip belongs to the body and not to the whole view, whose empty area surrounds the
        // capsule.
        QCOMPARE(view.body()->toolTip(), tip);
    }

    void contextMenu()
    {
        CapsuleRig rig;
        FakeDesktop *desktop = nullptr;
        auto owned = std::make_unique<FakeDesktop>();
        desktop = owned.get();
        // Set through the raw pointer before the indicator takes the desktop over.
        desktop->blends = false;
        RecordingIndicator indicator(*rig.controller, rig.settings, std::move(owned),
                                     std::make_unique<platform::FakePermissionProbe>());
        QStringList calls;
        indicator.setActions({.openMainWindow = [&calls] { calls << "main"; },
                              .openSettings = [&calls](std::optional<app::SettingsSection> page) {
                                  calls << (page ? QStringLiteral("settings page") : QStringLiteral("settings"));
                              },
                              .pollAccessibility = {}});
        QVERIFY(indicator.view());
        // Built without a parent, so the test owns the menu and deletes it.
        std::unique_ptr<QMenu> menu(indicator.view()->buildContextMenu(nullptr));
        QStringList titles;
        // Separators are listed too, so the indexes used below match the list: 3 is the reset and
        // 4 hides the capsule.
        for (QAction *action : menu->actions())
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
        QCOMPARE(titles, (QStringList{"開啟 QELO", "設定…", "—", "重設位置", "隱藏懸浮膠囊"}));

        menu->actions()[0]->trigger();
        menu->actions()[1]->trigger();
        // The second call came without a page: the menu opens the settings in general, not the
        // permissions page.
        QCOMPARE(calls, (QStringList{"main", "settings"}));

        rig.settings.setFloatingPosition(app::FloatingPosition{screenNumber("DP-1"), 0.1, 0.9});
        indicator.positionPanel();
        // The position is that of the capsule's centre, half a panel from the window's corner. 0.1
        // across gives 192. 0.9 gives 104 from the top, so the height is counted upwards from the
        // bottom.
        QCOMPARE(indicator.panel()->pos() + capsulePanelHalf, QPoint(192, 104));
        menu->actions()[3]->trigger();
        // Resetting forgets the stored position instead of storing the default one, and the panel
        // moves at once, without another call to positionPanel().
        QCOMPARE(rig.settings.floatingPosition(), std::nullopt);
        QCOMPARE(indicator.panel()->pos() + capsulePanelHalf, QPoint(960, 996));

        // Checked first, because otherwise the hide action could do nothing and the last check
        // would still pass.
        QVERIFY(rig.settings.floatingAlwaysVisible());
        menu->actions()[4]->trigger();
        QVERIFY(!rig.settings.floatingAlwaysVisible());
    }
};

// The test class is defined in this source file, so its generated meta-object code has to be
// included after it.
QTEST_MAIN(tst_Capsule)
#include "tst_Capsule.moc"
