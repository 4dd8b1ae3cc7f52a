// The small windows of fixed size under a real window manager (openbox): they offer closing, never maximising.
#include "SettingsFixture.h"

#include "design/AlertDialog.h"
#include "design/Theme.h"
#include "ui/settings/OnboardingView.h"
#include "ui/settings/UpdateWindow.h"

#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace settingsfixture;

namespace {

// The actions the window manager offers for a window (_NET_WM_ALLOWED_ACTIONS), as xprop prints them.
QString allowedActions(const QWidget &window)
{
    // A failed start or a timeout is not reported here; the caller then gets whatever was printed,
    // possibly an empty string, which contains no action at all.
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-id"_s, QString::number(window.winId()), u"_NET_WM_ALLOWED_ACTIONS"_s});
    xprop.waitForFinished(10000);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

} // namespace

// Starts one openbox process for the whole run, shows each kind of window in turn and reads back
// from the window manager which actions it grants. It asks the window manager rather than the
// widget's flags, so it needs an X11 display and the xprop tool.
class TestSmallWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        design::Theme::registerBundledFonts();
        m_windowManager.start(u"openbox"_s, {u"--sm-disable"_s});
        // This confirms only that the process launched; a window manager takes charge of the
        // display some time later.
        QVERIFY(m_windowManager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute(u"sh"_s, {u"-c"_s, u"xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"_s}) == 0,
                                 10000);
    }

    void cleanupTestCase()
    {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(5000);
    }

    void offerClosingButNoMaximise_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("maximise");
        QTest::newRow("an alert (and the speaker rename)") << u"alert"_s << false;
        QTest::newRow("the update window") << u"update"_s << false;
        QTest::newRow("onboarding") << u"onboarding"_s << false;
        // A window that can grow is offered maximise: the window manager does tell.
        QTest::newRow("a window of any size") << u"plain"_s << true;
    }
    void offerClosingButNoMaximise()
    {
        QFETCH(QString, window);
        QFETCH(bool, maximise);
        // Declared before the window so that it is destroyed after it: the onboarding view is
        // built from this fixture's environment.
        Fixture fixture;
        fixture.build();
        std::unique_ptr<QWidget> shown;
        if (window == u"alert"_s) {
            auto alert = std::make_unique<design::AlertDialog>(u"刪除範本「會議紀錄」？"_s);
            alert->addButton(u"取消"_s, design::ButtonKind::secondary);
            // The button has to be added before this move, since afterwards the dialog is
            // reachable only as a QWidget.
            shown = std::move(alert);
        } else if (window == u"update"_s) {
            services::UpdateCheckResult result;
            result.kind = services::UpdateCheckResult::Kind::upToDate;
            result.currentVersion = u"1.2"_s;
            shown = std::make_unique<ui::settings::UpdateWindow>(result, [](const QUrl &) { return true; });
            // The unique_ptr owns the window, so closing it must not delete it as well, or it
            // would be freed twice.
            shown->setAttribute(Qt::WA_DeleteOnClose, false);
        } else if (window == u"onboarding"_s) {
            shown = std::make_unique<ui::settings::OnboardingView>(fixture.environment());
            shown->setAttribute(Qt::WA_DeleteOnClose, false);
        } else {
            shown = std::make_unique<QWidget>();
            shown->resize(300, 200);
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        // Waiting for the close action proves the property has been filled in. Without it an empty
        // answer would also lack the maximise action, and the rows expecting false would pass for
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(allowedActions(*shown).contains(u"_NET_WM_ACTION_CLOSE"_s), 10000);
        const QString actions = allowedActions(*shown);
        QVERIFY2(actions.contains(u"_NET_WM_ACTION_MAXIMIZE_HORZ"_s) == maximise, qPrintable(actions));
    }

private:
    // A member rather than a local, because the process must outlive every row between
    // initTestCase and cleanupTestCase.
    QProcess m_windowManager;
};

QTEST_MAIN(TestSmallWindows)
#include "tst_SmallWindows.moc"
