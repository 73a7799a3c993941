// Placing new colours in the palette window: a greedy matching of colours to
// positions, cheapest pair first, where a pair costs the position's usage in
// the picture on show times the colour distance. Entries that many pixels
// use thus keep colours close to the ones they had.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "colour_reduction.h"

namespace fw::input::palette {

namespace {

// 100 x the Euclidean distance of two colours, rounded.
uint32_t distance(const Rgb& a, const Rgb& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return static_cast<uint32_t>(std::lround(std::sqrt(10000.0 * (dr * dr + dg * dg + db * db))));
}

struct Pair {
    uint64_t cost;
    uint32_t usage, distance, spread;
    uint32_t colour, position;
};

// Cheaper first; on equal cost the busier position, then the closer colour,
// then the smaller index difference.
bool before(const Pair& a, const Pair& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    if (a.usage != b.usage) return a.usage > b.usage;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.spread != b.spread) return a.spread < b.spread;
    if (a.colour != b.colour) return a.colour < b.colour;
    return a.position < b.position;
}

}  // namespace

std::vector<uint32_t> place_colours(std::span<const Rgb> colours, std::span<const Rgb> current,
                                    std::span<const uint32_t> usage) {
    const uint32_t m = static_cast<uint32_t>(colours.size()), n = static_cast<uint32_t>(current.size());
    std::vector<uint32_t> in_order(m);
    for (uint32_t k = 0; k < m; ++k) in_order[k] = k;
    if (m > n) return in_order;
    std::vector<Pair> pairs;
    pairs.reserve(size_t{m} * n);
    for (uint32_t k = 0; k < m; ++k)
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t d = distance(colours[k], current[j]);
            pairs.push_back({uint64_t{usage[j]} * d, usage[j], d, k > j ? k - j : j - k, k, j});
        }
    std::sort(pairs.begin(), pairs.end(), before);
    std::vector<uint32_t> assigned(m, UINT32_MAX);
    std::vector<bool> taken(n, false);
    uint32_t left = m;
    uint64_t total = 0;
    for (const Pair& p : pairs) {
        if (!left) break;
        if (assigned[p.colour] != UINT32_MAX || taken[p.position]) continue;
        assigned[p.colour] = p.position;
        taken[p.position] = true;
        total += p.cost;
        --left;
    }
    uint64_t ordered = 0;
    for (uint32_t k = 0; k < m; ++k) ordered += uint64_t{usage[k]} * distance(colours[k], current[k]);
    return total <= ordered ? assigned : in_order;
}

}  // namespace fw::input::palette
