// A program's output file.
#include "output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fw::tools {

std::string OutputFile::open(const std::string& name, OutputUse use, const PublishInputs& inputs) {
    name_ = name;
    // Standard output needs no publishing; commit only forgets its descriptor.
    if (name == "-") {
        stdout_ = true;
        fd_ = STDOUT_FILENO;
        return {};
    }
    const PublishResult opened = publish_.Open(name, use, inputs);
    if (!opened) return PublishErrorText(opened, name);
    fd_ = publish_.fd();
    return {};
}

bool OutputFile::write(const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        const ssize_t n = ::write(fd_, p, size);
        // An interrupted write is retried. A write of zero bytes counts as EIO so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            last_errno_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::write_at(uint64_t offset, const void* data, size_t size) {
    if (!seekable()) return false;
    // There is a single pwrite; a short write fails with EIO.
    const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (n == static_cast<ssize_t>(size)) return true;
    last_errno_ = n < 0 ? errno : EIO;
    return false;
}

std::string OutputFile::commit() {
    if (stdout_) {
        fd_ = -1;
        return {};
    }
    // The descriptor belongs to publish_, so this object forgets it before the commit.
    fd_ = -1;
    const PublishResult done = publish_.Commit();
    if (done) return {};
    std::string text = PublishErrorText(done, name_);
    // The message points the user to the finished temporary file when its name is known.
    if (!publish_.temp().empty()) text += " The complete file is kept as " + publish_.temp() + ".";
    return text;
}

std::string OutputFile::error() const {
    // EIO stands in when no errno was recorded.
    return "Can't write " + name_ + ": " + std::strerror(last_errno_ ? last_errno_ : EIO) + ".";
}

}  // namespace fw::tools
