/*
 * Decides what the onboarding window shows from plain values: a step number, a fraction or the
 * engine's state goes in, a button action, bar state, percentage or card status comes out, and
 * nothing is kept between calls.
 */
#include "ui/settings/OnboardingSteps.h"

#include <algorithm>
#include <cmath>

namespace qelo::ui::settings {

OnboardingNext onboardingNext(int step, bool engineReady)
{
    if (step == 2 && !engineReady)
        return OnboardingNext::downloadLater;
    if (step > 2)
        return OnboardingNext::finish;
    return OnboardingNext::proceed;
}

bool onboardingShowsBack(int step)
{
    return step >= 1;
}

StepBar stepBar(int index, int step)
{
    if (index < step)
        return StepBar::done;
    return index == step ? StepBar::current : StepBar::later;
}

QString percentText(double fraction)
{
    // NaN is caught first because std::clamp lets it through and turning it into an int is
    // undefined. 0.999 gives 99, so 100 appears from 1.0 up.
    const double percent = std::isnan(fraction) ? 0.0 : std::trunc(std::clamp(fraction, 0.0, 1.0) * 100);
    return QString::number(int(percent)) + u'%';
}

OnboardingModelStatus onboardingModelStatus(bool engineReady, const speech::LoadState &state, bool downloading)
{
    if (engineReady)
        return OnboardingModelStatus::ready;
    if (state.kind == speech::LoadState::Kind::loading)
        return OnboardingModelStatus::loading;
    if (!downloading)
        return OnboardingModelStatus::download;
    // A running download has no status of its own; the card shows its progress bar instead.
    return OnboardingModelStatus::none;
}

} // namespace qelo::ui::settings
