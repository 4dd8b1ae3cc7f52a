#pragma once

#include "speech/LoadState.h"

#include <QString>

// The onboarding window's steps: its buttons, its step bar and its model card.
namespace qelo::ui::settings {

inline constexpr int onboardingSteps = 4;
enum class OnboardingNext { downloadLater, finish, proceed };
// "稍後再下載" on the model step until the selected model's engine is ready; "完成" after it; else "繼續".
OnboardingNext onboardingNext(int step, bool engineReady);
bool onboardingShowsBack(int step);
enum class StepBar { done, current, later };
StepBar stepBar(int index, int step);
// The fraction as a whole percentage, cut toward zero: 0.426 gives "42%".
QString percentText(double fraction);
enum class OnboardingModelStatus { ready, loading, download, none };
OnboardingModelStatus onboardingModelStatus(bool engineReady, const speech::LoadState &state, bool downloading);

} // namespace qelo::ui::settings
