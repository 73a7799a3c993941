// KVTFile under arbitrary file contents and operation sequences. The input's
// first bytes pick a buffer size and the initial file; the rest is a sequence
// of operations run on an unbuffered and a buffered file side by side. Unless
// a write failed, both must agree on every result and on the final bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvt_file.h"

namespace {

// Feeds operation bytes. Once the input is used up, byte() returns 0 instead of reading further,
// so a truncated last operation still runs with zero operands.
struct Input {
    const uint8_t* p;
    size_t n;
    uint32_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint32_t word() { return byte() | byte() << 8 | byte() << 16 | byte() << 24; }
};

// Each run gets its own memory file holding the same initial bytes. A short write aborts, because
// the two runs would then start from different files.
int make_file(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("kvtfile", 0);
    if (fd < 0) std::abort();
    if (size != 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    return fd;
}

// Reads the whole file with pread from offset 0, so the descriptor's own position does not matter.
// It stops at the end, on an error, or once past 64 MiB.
std::vector<uint8_t> contents(int fd) {
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got <= 0) break;
        out.insert(out.end(), chunk, chunk + got);
        at += got;
        if (out.size() > (64u << 20)) break;
    }
    return out;
}

// Runs at most 256 operations, each taking a kind byte and two operand bytes (plus four more for a
// word). After every operation the byte and bit positions are recorded too, so a difference in
// position shows even for operations whose result is not traced.
void run(KVTFile* f, const uint8_t* ops, size_t n, std::vector<uint64_t>& trace) {
    Input in{ops, n};
    std::vector<uint8_t> buf(1024);
    // Far positions: past the end, the largest offset, and offsets a seek refuses.
    static const uint64_t far[] = {(1ull << 16) + 3, 0x7FFFFFFFFFFFFFFFull, ~0ull - 7, ~0ull};
    // The loop also ends as soon as the operation bytes run out, even mid-step.
    for (int step = 0; step < 256 && in.n != 0; ++step) {
        const uint32_t kind = in.byte() % 20;
        const uint32_t a = in.byte();
        const uint32_t b = in.byte();
        switch (kind) {
            case 0:
                KVTFilePutBits(f, in.word(), a);
                break;
            case 1:
                trace.push_back(KVTFileGetBits(f, a));
                break;
            case 2:
                trace.push_back(KVTFilePut8(f, a));
                break;
            case 3:
                trace.push_back(KVTFilePut16(f, a | b << 8));
                break;
            case 4:
                trace.push_back(KVTFilePut32(f, in.word()));
                break;
            case 5:
                trace.push_back(KVTFileGet8(f));
                break;
            case 6:
                trace.push_back(KVTFileGet16(f));
                break;
            case 7:
                trace.push_back(KVTFileGet32(f));
                break;
            case 8:
            case 9: {
                // The count comes from both operand bytes modulo the 1024-byte buffer: a = 0x10, b
                // = 0x05 gives 0x0510 = 1296, and 1296 % 1024 = 272 bytes. The fill depends on a,
                // so different writes leave different data.
                const uint32_t count = (a | b << 8) % buf.size();
                for (uint32_t i = 0; i < count; ++i) buf[i] = static_cast<uint8_t>(i * 31 + a);
                trace.push_back(kind == 8 ? KVTFilePut(f, buf.data(), count)
                                          : KVTFilePutNB(f, buf.data(), count));
                break;
            }
            case 10:
            case 11: {
                const uint32_t count = (a | b << 8) % buf.size();
                const uint32_t got =
                    kind == 10 ? KVTFileGet(f, buf.data(), count) : KVTFileGetNB(f, buf.data(), count);
                trace.push_back(got);
                // Only the bytes actually read go into the trace, so the two runs must also agree
                // on the data.
                trace.insert(trace.end(), buf.begin(), buf.begin() + got);
                break;
            }
            case 12:
                trace.push_back(KVTFileSetPos(f, a | b << 8));
                break;
            case 13:
                // Picks one of the four far positions by the low two bits of a.
                trace.push_back(KVTFileSetPos(f, far[a % 4]));
                break;
            case 14:
                KVTFileByteAlign(f);
                break;
            case 15:
                KVTFileAlign(f, a % 100);
                break;
            case 16:
                trace.push_back(KVTFileFlush(f, 0));
                break;
            case 17: {
                buf[0] = 0;  // size 0 leaves the buffer as it is
                // The length is taken from the returned line, which is empty when the call returns
                // null.
                const char* line = KVTFileGetLine(f, reinterpret_cast<char*>(buf.data()), a % 64);
                const size_t len = line ? std::strlen(line) : 0;
                trace.push_back(len);
                trace.insert(trace.end(), buf.begin(), buf.begin() + len);
                break;
            }
            case 18:
                trace.push_back(KVTFileSize(f));
                break;
            default:
                trace.push_back(KVTFileAtEnd(f));
                break;
        }
        trace.push_back(KVTFileGetPos(f));
        trace.push_back(KVTFileBitPos(f));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const int32_t sizes[] = {1, 2, 3, 5, 7, 16, -61, 1024};
    // The first input byte picks the buffer size of the second run from the eight entries.
    const int32_t buffered = sizes[data[0] % 8];
    // The second byte gives the length of the initial file, clamped to the bytes left. Everything
    // after it is operations, possibly none.
    const size_t initial = data[1] < size - 2 ? data[1] : size - 2;
    const uint8_t* ops = data + 2 + initial;
    const size_t op_bytes = size - 2 - initial;

    std::vector<uint64_t> traces[2];
    std::vector<uint8_t> results[2];
    uint32_t closed_ok[2];
    // Run 0 uses buffer size 0 and is the reference for run 1.
    const int32_t buffer_sizes[2] = {0, buffered};
    for (int i = 0; i < 2; ++i) {
        const int fd = make_file(data + 2, initial);
        const std::string name = "/proc/self/fd/" + std::to_string(fd);
        // The file is opened by name through /proc, which reaches the memory file's descriptor.
        KVTFile* f = KVTFileOpen(buffer_sizes[i], name.c_str(), KVTFILE_READWRITE);
        if (!f) std::abort();
        run(f, ops, op_bytes, traces[i]);
        // The close result is taken before the contents are read, so a buffered run has written
        // out what it held.
        closed_ok[i] = KVTFileClose(f);
        results[i] = contents(fd);
        ::close(fd);
    }
    // A buffer defers write failures, so results agree only when every write
    // succeeded; whether one failed must agree all the same.
    if (closed_ok[0] != closed_ok[1]) {
        std::fprintf(stderr, "buffer %d: write failures disagree\n", buffered);
        std::abort();
    }
    if (closed_ok[0] && (traces[0] != traces[1] || results[0] != results[1])) {
        std::fprintf(stderr, "buffer %d disagrees with unbuffered\n", buffered);
        std::abort();
    }
    return 0;
}
