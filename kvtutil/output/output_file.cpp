/*
 * Writes an output through a PublishFile opened for seeking, keeping its descriptor for pwrite and
 * pread at explicit offsets, so header fields can be patched after the data. size_ tracks the
 * furthest byte written, and write appends there. publish and discard clear the descriptor before
 * handing the file to Commit or Abandon, so any later write or read fails.
 */
#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fw::output {

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& name) {
    // Any earlier temporary of this object is dropped first.
    discard();
    size_ = 0;
    if (!file_.Open(name, OutputUse::kSeekable)) return false;
    fd_ = file_.fd();
    return true;
}

bool OutputFile::write(std::span<const uint8_t> bytes) {
    if (!write_at(size_, bytes)) return false;
    return true;
}

bool OutputFile::write_at(uint64_t offset, std::span<const uint8_t> bytes) {
    if (fd_ < 0) return false;
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    uint64_t at = offset;
    while (left) {
        const ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(at));
        // Interrupted calls are retried; a zero count is taken as failure so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    // Writing over earlier bytes never shrinks the size.
    if (at > size_) size_ = at;
    return true;
}

bool OutputFile::read_at(uint64_t offset, std::span<uint8_t> bytes) const {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The one step that puts a finished output under its name.
bool OutputFile::publish() {
    if (fd_ < 0) return false;
    fd_ = -1;
    return static_cast<bool>(file_.Commit());
}

void OutputFile::discard() {
    fd_ = -1;
    file_.Abandon();
}

bool publish_bytes(const std::string& name, std::span<const uint8_t> bytes) {
    OutputFile file;
    return file.create(name) && file.write(bytes) && file.publish();
}

}  // namespace fw::output
