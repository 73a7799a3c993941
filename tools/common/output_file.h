// A program's output file, published the way every writer of the suite
// publishes: through an exclusive temporary file beside the target and one
// atomic rename, or straight into a device or FIFO for formats written front
// to back. "-" is standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/format/publish_file.h"

namespace fw::tools {

class OutputFile {
public:
    // Opens `name` for writing. The inputs may be neither the output nor its
    // temporary. Returns an empty text, or what to tell the user.
    std::string open(const std::string& name, OutputUse use, const PublishInputs& inputs);

    // Writes all bytes; false (with the reason kept for error()) on failure.
    bool write(const void* data, size_t size);
    // Writes at a file offset (fields known only at the end). Only for a
    // regular file: false for standard output, a device or a FIFO.
    bool write_at(uint64_t offset, const void* data, size_t size);
    // Whether write_at can be used.
    bool seekable() const { return !stdout_ && !publish_.direct(); }

    // Makes the file durable and puts it under its name. Returns an empty text
    // or what went wrong.
    std::string commit();

    // Why the last write failed, for the user: "<name>: <reason>".
    std::string error() const;

private:
    PublishFile publish_;
    std::string name_;
    int fd_ = -1;
    bool stdout_ = false;
    int last_errno_ = 0;
};

}  // namespace fw::tools
