// Box splitting over the distinct colours of a histogram. Each box keeps its
// best split: of 512 candidate partitions (a colour goes to the second part
// when one of the tested 6-bit components exceeds a threshold), the one whose
// two parts have the smallest summed weighted squared error. The error of a
// part against its mean follows from the part's moments (count, sum, sum of
// squares per channel), so every candidate costs a table walk, not a pass over
// the colours.
#include "colour_reduction.h"

#include <algorithm>
#include <array>

namespace fw::input::palette {

namespace {

constexpr uint32_t kCandidates = 512;
constexpr int64_t kWeight[3] = {30, 58, 12};  // red, green, blue

uint32_t channel(uint32_t index, int c) { return (index >> (12 - 6 * c)) & 63; }

// Count, and per channel the sums of v and v^2 (6-bit components).
struct Moments {
    uint64_t n = 0;
    uint64_t s[3] = {0, 0, 0};
    uint64_t q[3] = {0, 0, 0};
    void add(uint32_t index, uint64_t count) {
        n += count;
        for (int c = 0; c < 3; ++c) {
            const uint64_t v = channel(index, c);
            s[c] += v * count;
            q[c] += v * v * count;
        }
    }
    Moments minus(const Moments& o) const {
        Moments m;
        m.n = n - o.n;
        for (int c = 0; c < 3; ++c) m.s[c] = s[c] - o.s[c], m.q[c] = q[c] - o.q[c];
        return m;
    }
    void operator+=(const Moments& o) {
        n += o.n;
        for (int c = 0; c < 3; ++c) s[c] += o.s[c], q[c] += o.q[c];
    }
    // The mean as 8-bit components: sum x 4 / count, truncated.
    Rgb mean() const {
        return {static_cast<uint8_t>(s[0] * 4 / n), static_cast<uint8_t>(s[1] * 4 / n),
                static_cast<uint8_t>(s[2] * 4 / n)};
    }
    // Sum of count x weighted squared difference against the mean's 6-bit
    // components: sum(n (v - m)^2) = q - 2 m s + m^2 n.
    uint64_t error() const {
        const Rgb m = mean();
        const uint8_t mc[3] = {m.r, m.g, m.b};
        uint64_t e = 0;
        for (int c = 0; c < 3; ++c) {
            const uint64_t k = mc[c] / 4;
            e += static_cast<uint64_t>(kWeight[c]) * (q[c] - 2 * k * s[c] + k * k * n);
        }
        return e;
    }
};

struct Split {
    uint32_t candidate = 0;
    uint64_t error = 0;  // of both parts
    bool found = false;
};

struct Box {
    uint32_t begin = 0, end = 0;  // a run of the colour list
    Rgb mean;
    uint64_t error = 0;
    Split best;
    int64_t reduction() const {
        return best.found ? static_cast<int64_t>(error) - static_cast<int64_t>(best.error) : 0;
    }
};

// A colour goes to the second part of candidate c when a tested component
// exceeds t = c & 63; bits 6, 7, 8 of c leave red, green, blue untested.
bool in_second_part(uint32_t index, uint32_t c) {
    const uint32_t t = c & 63;
    for (int ch = 0; ch < 3; ++ch)
        if (!(c & (64u << ch)) && channel(index, ch) > t) return true;
    return false;
}

Rgb expanded(uint32_t index) {
    const auto e = [](uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); };
    return {e(channel(index, 0)), e(channel(index, 1)), e(channel(index, 2))};
}

class Reducer {
public:
    explicit Reducer(std::vector<ColourCount> colours) : colours_(std::move(colours)) {}

    Box make_box(uint32_t begin, uint32_t end) {
        Box b{begin, end, {}, 0, {}};
        Moments m;
        for (uint32_t i = begin; i < end; ++i) m.add(colours_[i].index, colours_[i].count);
        // A box of one colour is that colour, widened to 8 bits as a direct
        // split does (the weighted mean would cut 255 to 252).
        b.mean = end - begin == 1 ? expanded(colours_[begin].index) : m.mean();
        b.error = m.error();
        find_split(b, m);
        return b;
    }

    // Splits a box in place: the first part stays in `b`, the second is returned.
    Box split(Box& b) {
        if (b.end - b.begin <= 2) {
            const uint32_t second = b.begin + 1;
            Box rest{second, b.end, expanded(colours_[second].index), 0, {}};
            b = Box{b.begin, second, expanded(colours_[b.begin].index), 0, {}};
            return rest;
        }
        const uint32_t c = b.best.candidate;
        const auto middle =
            std::stable_partition(colours_.begin() + b.begin, colours_.begin() + b.end,
                                  [c](const ColourCount& k) { return !in_second_part(k.index, c); });
        const uint32_t cut = static_cast<uint32_t>(middle - colours_.begin());
        Box second = make_box(cut, b.end);
        b = make_box(b.begin, cut);
        return second;
    }

private:
    // Per tested-channel pattern, the moments of the colours whose largest
    // tested component is v; suffix sums give each threshold's second part.
    void find_split(Box& b, const Moments& all) {
        const uint32_t size = b.end - b.begin;
        if (size <= 2) {
            if (size == 2) b.best = {0, 0, true};
            return;
        }
        std::array<std::array<Moments, 64>, 7> by_key{};
        for (uint32_t i = b.begin; i < b.end; ++i) {
            const uint32_t idx = colours_[i].index;
            for (uint32_t p = 0; p < 7; ++p) {
                uint32_t key = 0;
                for (int ch = 0; ch < 3; ++ch)
                    if (!(p & (1u << ch))) key = std::max(key, channel(idx, ch));
                by_key[p][key].add(idx, colours_[i].count);
            }
        }
        std::array<std::array<Moments, 65>, 7> above{};  // above[p][t]: key > t
        for (uint32_t p = 0; p < 7; ++p)
            for (int t = 62; t >= 0; --t) {
                above[p][t] = above[p][t + 1];
                above[p][t] += by_key[p][t + 1];
            }
        for (uint32_t c = 0; c < kCandidates; ++c) {
            const uint32_t p = c >> 6;
            if (p == 7) continue;  // nothing is tested: the second part is empty
            const Moments& second = above[p][c & 63];
            if (second.n == 0 || second.n == all.n) continue;
            const uint64_t e = second.error() + all.minus(second).error();
            if (!b.best.found || e < b.best.error) b.best = {c, e, true};
        }
    }

    std::vector<ColourCount> colours_;
};

}  // namespace

std::vector<Rgb> reduce_colours(std::vector<ColourCount> colours, uint32_t n,
                                const std::function<bool(uint32_t)>& progress) {
    if (colours.empty() || n == 0) return {};
    const uint32_t total = static_cast<uint32_t>(colours.size());
    Reducer reducer(std::move(colours));
    std::vector<Box> boxes{reducer.make_box(0, total)};
    for (uint32_t splits = 0; boxes.size() < n; ++splits) {
        size_t chosen = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].reduction() > boxes[chosen].reduction()) chosen = i;
        if (boxes[chosen].reduction() <= 0) break;
        if (progress && !progress(splits)) break;
        Box second = reducer.split(boxes[chosen]);
        boxes.push_back(second);
    }
    std::vector<Rgb> means;
    means.reserve(boxes.size());
    for (const Box& b : boxes) means.push_back(b.mean);
    return means;
}

}  // namespace fw::input::palette
