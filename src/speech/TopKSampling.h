#pragma once

#include <span>

namespace qelo::speech {

// Leaves the `k` largest logits as they are and lowers every other one far below them, so that sampling draws
// from those k alone. The lowered ones stay finite and in their order: rules applied after this one may rule
// out all k, and a choice must remain then. Logits equal to the k-th largest are kept too. A `k` of 0 or less,
// or not below the count, changes nothing.
void keepLikeliest(std::span<float> logits, int k);

// Sampling at a raised temperature draws one token sequence from the `topK` likeliest tokens at each step.
// whisper.cpp samples from the whole vocabulary and tells its logits filter neither the temperature nor which
// pass it decodes. It decodes a window again at each raised temperature while the result falls short, and every
// such pass starts a new, empty token sequence; so the passes since the window began give the temperature.
class TopKSampling
{
public:
    TopKSampling(float firstTemperature, float increment, int topK);

    // A new window is first decoded at the first temperature.
    void windowStarts();
    // Called before each token is chosen, with how many tokens the sequence has so far.
    void filter(int tokensSoFar, std::span<float> logits);
    // The temperature of the pass under way.
    float temperature() const;

private:
    float m_firstTemperature;
    float m_increment;
    int m_topK;
    int m_pass = -1;
};

} // namespace qelo::speech
