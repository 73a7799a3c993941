// The kernel families of the suite and their tables.
#include <cstring>

#include "common/cpu/cpu.h"
#include "common/plane/plane_dsp.h"
#include "kernel_choice.h"
#include "kvtutil/input/filters/filter_kernels.h"
#include "kvtutil/reader/yuv_row.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/run_kernels.h"
#include "orvomake/analysis/sad.h"

namespace fw::kvtsi {

namespace {

// A family's level: every entry of the table in effect was put there by the
// lowest level whose table holds it; the family runs at the highest of those.
// The tables hold pointers only (kernels and a name), compared slot by slot.
template <typename Table>
const char* level_in_effect(const Table& (*at)(uint32_t flags)) {
    static_assert(sizeof(Table) % sizeof(void*) == 0);
    constexpr size_t kSlots = sizeof(Table) / sizeof(void*);
    const Table& current = at(cpu_flags());
    size_t highest = 0;
    for (size_t slot = 0; slot < kSlots; ++slot) {
        for (size_t level = 0; level < std::size(kCpuLevels); ++level) {
            const Table& t = at(kCpuLevels[level].mask);
            if (std::memcmp(reinterpret_cast<const char*>(&t) + slot * sizeof(void*),
                            reinterpret_cast<const char*>(&current) + slot * sizeof(void*),
                            sizeof(void*)) == 0) {
                highest = std::max(highest, level);
                break;
            }
        }
    }
    return kCpuLevels[highest].name;
}

}  // namespace

std::vector<KernelChoice> kernel_choices() {
    return {
        {"plane", level_in_effect(plane_dsp_at)},
        {"yuv", level_in_effect(yuv_kernels_at)},
        {"filters", level_in_effect(input::filters::filter_kernels_at)},
        {"sad", level_in_effect(sad_kernels_at)},
        {"run", level_in_effect(run_kernels_at)},
        {"pattern", level_in_effect(pattern_kernels_at)},
    };
}

}  // namespace fw::kvtsi
