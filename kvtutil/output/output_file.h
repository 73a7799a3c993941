// A file being written as output: the bytes go to "<name>.tmp" and are moved
// over the name only by publish(), so a failed or abandoned output never
// touches an older file of that name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/format/publish_file.h"

namespace fw::output {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an unpublished temporary is removed

    // Creates the temporary; false when it can't be created.
    bool create(const std::string& name);
    bool write(std::span<const uint8_t> bytes);
    // Writes over bytes already written (header fields known at the end).
    bool write_at(uint64_t offset, std::span<const uint8_t> bytes);
    bool read_at(uint64_t offset, std::span<uint8_t> bytes) const;
    uint64_t size() const { return size_; }
    bool is_open() const { return fd_ >= 0; }
    // Makes the file durable and moves it over the output name.
    bool publish();
    // Drops the temporary (the older output stays).
    void discard();

private:
    PublishFile file_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Writes a whole file through a temporary: a still image.
bool publish_bytes(const std::string& name, std::span<const uint8_t> bytes);

}  // namespace fw::output
