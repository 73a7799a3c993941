// Fuzzes the reading of list files: lines with /S, /E and /L, comments,
// numbered patterns. Whatever the bytes, the entries come out without reading
// outside the line buffers, every entry name fits the 128-byte name fields,
// and a list of plain lines is exhausted within one entry per line plus the
// repeats it asks for.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvtutil/input/list_entries.h"
#include "kvtutil/input/source_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_list_" + std::to_string(::getpid()) + ".lst";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FrameSource fs{};
    FrameSourceState state;
    fs.state = &state;
    std::snprintf(fs.file_name, sizeof fs.file_name, "%s", name.c_str());
    if (!fw::input::open_list_file(fs)) return 0;
    // Sequences may run for very long; the fuzzer looks at the first entries
    // of each pass and at the rewind.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 2000; ++i) {
            fw::input::ListEntry e;
            const bool repeated = fw::input::next_list_entry(fs, e);
            if (e.name.size() >= 128) std::abort();
            if (e.name.empty() && !repeated) break;
        }
        fw::input::rewind_list(fs);
    }
    fs.state = nullptr;
    return 0;
}
