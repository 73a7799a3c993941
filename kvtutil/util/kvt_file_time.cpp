// KVTFile time stamps. Times travel as the upper 32 bits of a count of
// 100-nanosecond units since 1601-01-01 UTC (about 429 s resolution), which is
// how the suite carries one file's stamp over to another.
#include <sys/stat.h>

#include "kvtutil/util/kvt_file_record.h"

using namespace fw::kvtfile;

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochUnits = 116444736000000000;
constexpr int64_t kUnitsPerSecond = 10000000;

}  // namespace

FW_API uint32_t KVTFileGetTime(KVTFile* file) FW_NOEXCEPT {
    if (closed(file)) return 0;
    struct stat st;
    if (::fstat(file->handle, &st) != 0) return 0;
    const __int128 units =
        static_cast<__int128>(st.st_mtim.tv_sec) * kUnitsPerSecond + st.st_mtim.tv_nsec / 100 + kEpochUnits;
    if (units < 0) return 0;
    return static_cast<uint32_t>(static_cast<unsigned __int128>(units) >> 32);
}

FW_API uint32_t KVTFileSetTime(KVTFile* file, uint32_t time) FW_NOEXCEPT {
    if (closed(file)) return 0;
    // A failed write stays recorded in the file: KVTFileClose reports it.
    (void)KVTFileFlush(file, 0);
    const __int128 units = (static_cast<__int128>(time) << 32) - kEpochUnits;
    __int128 seconds = units / kUnitsPerSecond;
    __int128 rest = units % kUnitsPerSecond;
    if (rest < 0) {
        rest += kUnitsPerSecond;
        seconds -= 1;
    }
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = static_cast<long>(rest * 100);
    times[1] = times[0];
    // The system keeps no settable creation time; access and write times are set.
    return ::futimens(file->handle, times) == 0 ? 1 : 0;
}
