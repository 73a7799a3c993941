/*
 * Fills the run-length table once at startup: entries 0 to 58 give runs of 1 to 59, entries 59 to
 * 63 give 128, 256, 512, 1024 and 2048.
 */
#include "kvtutil/zembra/run_table.h"

namespace fw::zembra {

// 1 to 59, then 128, 256, 512, 1024 and 2048.
const std::array<uint16_t, 64> kRunLengths = [] {
    std::array<uint16_t, 64> t{};
    for (uint16_t i = 0; i < 59; ++i) t[i] = static_cast<uint16_t>(i + 1);
    for (uint16_t i = 59; i < 64; ++i) t[i] = static_cast<uint16_t>(128u << (i - 59));
    return t;
}();

}  // namespace fw::zembra
