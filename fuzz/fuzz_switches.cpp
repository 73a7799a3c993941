// Switch readers and word taking on arbitrary lines: no reader may read or
// write outside the line, and every reader only ever shortens it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kvt_strings.h"

namespace {

struct Copy {
    Copy(const uint8_t* data, size_t size) : bytes(data, data + size) {
        // Zero bytes become spaces so that strlen sees all size bytes and the length check
        // compares against the whole input.
        for (auto& b : bytes)
            if (b == 0) b = ' ';
        bytes.push_back(0);
        length = size;
    }
    char* line() { return reinterpret_cast<char*>(bytes.data()); }
    // Aborts when a reader left a longer string than it was given, for example by overwriting the
    // terminator.
    void check() const {
        if (std::strlen(reinterpret_cast<const char*>(bytes.data())) > length) std::abort();
    }
    std::vector<uint8_t> bytes;
    size_t length;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const char letters[] = {'L', 'O', 'R', '#', '-', 'D'};
    // Sixteen bytes more than the line, so any word taken from it fits with its terminator;
    // GetSwitchStrN is limited to 8.
    std::vector<char> out(size + 16);
    for (const char letter : letters) {
        // Readers edit the line in place, so each one gets a fresh copy.
        Copy a(data, size);
        GetSwitch(a.line(), letter);
        a.check();
        Copy b(data, size);
        GetSwitchNum(b.line(), letter, 0);
        b.check();
        Copy c(data, size);
        GetSwitchStr(c.line(), letter, out.data(), "");
        c.check();
        Copy d(data, size);
        GetSwitchStrN(d.line(), letter, out.data(), 8, "default");
        d.check();
        Copy e(data, size);
        int32_t num;
        uint32_t den;
        GetSwitchFractional(e.line(), letter, &num, &den, 0, 1);
        if (den == 0) std::abort();
        e.check();
    }
    Copy f(data, size);
    RemoveMinusSwitches(f.line());
    f.check();
    Copy g(data, size);
    // Because every call must shorten the line, this loop runs at most size times before the line
    // is empty.
    while (g.line()[0]) {
        const size_t before = std::strlen(g.line());
        GetAndRemoveFirstQuoted(out.data(), g.line());
        if (std::strlen(g.line()) >= before) std::abort();  // every call takes something
    }
    Copy h(data, size);
    while (h.line()[0]) {
        const size_t before = std::strlen(h.line());
        GetAndRemoveFirst(out.data(), h.line());
        if (std::strlen(h.line()) >= before) std::abort();
    }
    Copy i(data, size);
    RemoveQuotes(i.line());
    i.check();
    return 0;
}
