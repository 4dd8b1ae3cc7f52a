#include "speech/TopKSampling.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace qelo::speech {

namespace {

// Far more than the spread of a model's logits even at the lowest raised temperature, so that a lowered token's
// probability is exactly zero beside any kept one.
constexpr float loweredBy = 10000.0f;

} // namespace

void keepLikeliest(std::span<float> logits, int k)
{
    if (k <= 0 || size_t(k) >= logits.size())
        return;
    std::vector<float> largest(static_cast<size_t>(k));
    std::partial_sort_copy(logits.begin(), logits.end(), largest.begin(), largest.end(), std::greater<>());
    const float smallestKept = largest.back();
    for (float &logit : logits) {
        if (logit < smallestKept)
            logit -= loweredBy;
    }
}

TopKSampling::TopKSampling(float firstTemperature, float increment, int topK)
    : m_firstTemperature(firstTemperature)
    , m_increment(increment)
    , m_topK(topK)
{
}

void TopKSampling::windowStarts()
{
    m_pass = -1;
}

void TopKSampling::filter(int tokensSoFar, std::span<float> logits)
{
    if (tokensSoFar == 0)
        ++m_pass;
    if (temperature() > 0.0f)
        keepLikeliest(logits, m_topK);
}

float TopKSampling::temperature() const
{
    return m_firstTemperature + float(std::max(m_pass, 0)) * m_increment;
}

} // namespace qelo::speech
