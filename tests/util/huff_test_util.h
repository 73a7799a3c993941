// Helpers of the Huffman coder tests: a coder writing into a scratch file, and
// the written bits read back one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvt_file.h"
#include "kvt_huff.h"
#include "tests/support/test_env.h"
#include "tests/util/kvt_file_helpers.h"

namespace fwtest {

struct HuffCloser {
    void operator()(HuffCoder* c) const { HuffClose(c); }
};
using HuffPtr = std::unique_ptr<HuffCoder, HuffCloser>;

// Bits of a byte vector, least significant bit of each byte first.
class BitCursor {
public:
    explicit BitCursor(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint32_t bits(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++pos_) {
            const uint32_t byte = pos_ / 8 < bytes_.size() ? bytes_[pos_ / 8] : 0;
            v |= ((byte >> (pos_ % 8)) & 1u) << i;
        }
        return v;
    }
    uint64_t position() const { return pos_; }
    size_t size_bits() const { return bytes_.size() * 8; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t pos_ = 0;
};

// Runs `write` with a file open for writing and returns the file's bytes.
template <typename Write>
std::vector<uint8_t> written_bytes(const ScratchDir& dir, Write write) {
    const std::string name = dir.file("huff.bin");
    {
        FilePtr f(KVTFileCreate(4096, name.c_str()));
        write(f.get());
    }
    return slurp(name);
}

}  // namespace fwtest
