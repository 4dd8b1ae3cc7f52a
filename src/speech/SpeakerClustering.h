#pragma once

#include <optional>
#include <span>
#include <vector>

namespace qelo::speech {

// Groups speaker embeddings (`count` rows of `dimension` values each) by average-linkage agglomerative
// clustering on cosine distance; rows are L2-normalised first. With `clusterCount` the merging stops when that
// many clusters remain (a count above the number of rows keeps every row apart; a count below 1 is ignored);
// otherwise it stops before the first merge at a distance of `distanceThreshold` or more.
// Answers one cluster number per row, numbered 0, 1, 2 … in order of first appearance.
std::vector<int> clusterSpeakerEmbeddings(std::span<const float> embeddings, int dimension,
                                          std::optional<int> clusterCount, double distanceThreshold);

} // namespace qelo::speech
