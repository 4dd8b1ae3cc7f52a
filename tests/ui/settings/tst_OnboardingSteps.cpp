/*
 * Checks the first-run steps: what the next button does, when the back button shows, how the
 * progress bars are coloured, how a download fraction becomes a percentage and which status the
 * model step shows. All of these are functions of their arguments alone, so the tests need no
 * window and no order among themselves.
 */
#include "ui/settings/OnboardingSteps.h"

#include <cmath>

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;
using Kind = speech::LoadState::Kind;

Q_DECLARE_METATYPE(std::optional<double>)

class tst_OnboardingSteps : public QObject
{
    Q_OBJECT

private slots:
    void onboardingNavigation_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<OnboardingNext>("next");
        QTest::addColumn<bool>("back");
        QTest::newRow("welcome") << 0 << false << OnboardingNext::proceed << false;
        QTest::newRow("permissions") << 1 << false << OnboardingNext::proceed << true;
        // Step 2 is the one where ready matters: without an engine the button offers to download
        // later, with one it proceeds.
        QTest::newRow("model, nothing ready") << 2 << false << OnboardingNext::downloadLater << true;
        QTest::newRow("model, engine ready") << 2 << true << OnboardingNext::proceed << true;
        QTest::newRow("try") << 3 << false << OnboardingNext::finish << true;
        // A step past the last, here 5, behaves like the last one instead of failing.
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
        for (int i = 0; i < onboardingSteps; ++i)
            bars << stepBar(i, 2);
        // Seen from step 2, bars 0 and 1 are done, 2 is current and 3 is later. The four entries
        // also pin onboardingSteps to 4.
        QCOMPARE(bars, (QList<StepBar>{StepBar::done, StepBar::done, StepBar::current, StepBar::later}));
    }

    void percentages_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << u"0%"_s;
        QTest::newRow("cut toward zero") << 0.426 << u"42%"_s;
        // Rounding to nearest would turn 99.9 into 100% while the download is still running.
        QTest::newRow("never rounds up to done") << 0.999 << u"99%"_s;
        QTest::newRow("done") << 1.0 << u"100%"_s;
        // Converting NaN to an integer is undefined in C++, so it has to be caught before the
        // cast; the expected text is 0%.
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
        // The first flag wins: the status is ready although the load state still says loading.
        QCOMPARE(onboardingModelStatus(true, speech::LoadState::loading(u"x"_s), true), OnboardingModelStatus::ready);
        QCOMPARE(onboardingModelStatus(false, speech::LoadState::loading(u"x"_s), true), OnboardingModelStatus::loading);
        QCOMPARE(onboardingModelStatus(false, {}, false), OnboardingModelStatus::download);
        QCOMPARE(onboardingModelStatus(false, speech::LoadState::failed(u"x"_s), true), OnboardingModelStatus::none);
    }
};

QTEST_GUILESS_MAIN(tst_OnboardingSteps)
#include "tst_OnboardingSteps.moc"
