#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fw::output {

namespace {

void sync_directory_of(const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& name) {
    discard();
    name_ = name;
    temp_ = name + ".tmp";
    // A symlink at the temporary name is never followed.
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    size_ = 0;
    return fd_ >= 0;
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
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    if (at > size_) size_ = at;
    return true;
}

bool OutputFile::read_at(uint64_t offset, std::span<uint8_t> bytes) const {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The one step that puts a finished output under its name.
bool OutputFile::publish() {
    if (fd_ < 0) return false;
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || ::rename(temp_.c_str(), name_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        return false;
    }
    sync_directory_of(name_);
    return true;
}

void OutputFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
}

bool publish_bytes(const std::string& name, std::span<const uint8_t> bytes) {
    OutputFile file;
    return file.create(name) && file.write(bytes) && file.publish();
}

}  // namespace fw::output
