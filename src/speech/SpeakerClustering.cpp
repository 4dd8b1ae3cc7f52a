#include "speech/SpeakerClustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace qelo::speech {

namespace {

struct Merge
{
    int a;
    int b;
    float distance;
};

// Pairwise distances of n items, stored once per unordered pair.
class CondensedMatrix
{
public:
    explicit CondensedMatrix(int n)
        : m_n(n)
        , m_values(size_t(n) * (n - 1) / 2)
    {
    }
    float &at(int i, int j)
    {
        if (i > j)
            std::swap(i, j);
        return m_values[size_t(i) * (2 * size_t(m_n) - i - 1) / 2 + (j - i - 1)];
    }

private:
    int m_n;
    std::vector<float> m_values;
};

std::vector<float> normalisedRows(std::span<const float> embeddings, int dimension)
{
    std::vector<float> rows(embeddings.begin(), embeddings.end());
    for (size_t offset = 0; offset + dimension <= rows.size(); offset += dimension) {
        double norm = 0;
        for (int i = 0; i < dimension; ++i)
            norm += double(rows[offset + i]) * rows[offset + i];
        if (norm <= 0)
            continue;
        const float scale = float(1 / std::sqrt(norm));
        for (int i = 0; i < dimension; ++i)
            rows[offset + i] *= scale;
    }
    return rows;
}

// The nearest-neighbour chain algorithm: exact average linkage in O(n²) time. The merges come out in an order
// that is not sorted by distance.
std::vector<Merge> averageLinkage(const std::vector<float> &rows, int dimension, int n)
{
    CondensedMatrix distances(n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const float *a = rows.data() + size_t(i) * dimension;
            const float *b = rows.data() + size_t(j) * dimension;
            float dot = 0;
            for (int k = 0; k < dimension; ++k)
                dot += a[k] * b[k];
            distances.at(i, j) = 1.0f - dot;
        }

    std::vector<int> sizes(n, 1);
    std::vector<bool> active(n, true);
    std::vector<int> chain;
    std::vector<Merge> merges;
    merges.reserve(n - 1);
    while (int(merges.size()) < n - 1) {
        if (chain.empty())
            chain.push_back(int(std::find(active.begin(), active.end(), true) - active.begin()));
        int a = 0;
        int b = 0;
        float nearest = 0;
        while (true) {
            a = chain.back();
            // Preferring the previous chain element on a tie guarantees that the chain ends.
            b = chain.size() >= 2 ? chain[chain.size() - 2] : -1;
            nearest = b >= 0 ? distances.at(a, b) : std::numeric_limits<float>::infinity();
            for (int k = 0; k < n; ++k) {
                if (!active[k] || k == a)
                    continue;
                if (const float d = distances.at(a, k); d < nearest) {
                    nearest = d;
                    b = k;
                }
            }
            if (chain.size() >= 2 && b == chain[chain.size() - 2])
                break;
            chain.push_back(b);
        }
        chain.pop_back();
        chain.pop_back();
        if (a > b)
            std::swap(a, b);
        merges.push_back({a, b, nearest});
        // The merged cluster lives on in b's slot.
        for (int k = 0; k < n; ++k) {
            if (!active[k] || k == a || k == b)
                continue;
            distances.at(b, k) = (sizes[a] * distances.at(a, k) + sizes[b] * distances.at(b, k))
                                  / float(sizes[a] + sizes[b]);
        }
        sizes[b] += sizes[a];
        active[a] = false;
    }
    return merges;
}

int findRoot(std::vector<int> &parent, int i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

} // namespace

std::vector<int> clusterSpeakerEmbeddings(std::span<const float> embeddings, int dimension,
                                          std::optional<int> clusterCount, double distanceThreshold)
{
    const int n = dimension > 0 ? int(embeddings.size() / dimension) : 0;
    if (n == 0)
        return {};
    // No fixed count (or a count below one) means: merge while clusters are closer than the threshold.
    const int wantedClusters = clusterCount.value_or(0);

    std::vector<Merge> merges = averageLinkage(normalisedRows(embeddings, dimension), dimension, n);
    // Average linkage never merges below an earlier merge, so sorting by distance keeps every merge after the
    // merges that built its two sides.
    std::ranges::stable_sort(merges, {}, &Merge::distance);

    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    int clusters = n;
    for (const Merge &merge : merges) {
        if (wantedClusters >= 1 ? clusters <= wantedClusters : merge.distance >= distanceThreshold)
            break;
        parent[findRoot(parent, merge.a)] = findRoot(parent, merge.b);
        --clusters;
    }

    std::vector<int> labels(n);
    std::vector<int> numberOfRoot(n, -1);
    int next = 0;
    for (int i = 0; i < n; ++i) {
        int &number = numberOfRoot[findRoot(parent, i)];
        if (number < 0)
            number = next++;
        labels[i] = number;
    }
    return labels;
}

} // namespace qelo::speech
