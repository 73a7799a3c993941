// Publishing an output file through an exclusive, locked temporary file and
// one atomic rename.
#include "common/format/publish_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fw {
namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit before ELOOP
constexpr const char kTempSuffix[] = ".tmp";

PublishResult failure(PublishError error, int sys = 0, std::string path = {}) {
    PublishResult r;
    r.error = error;
    r.sys = sys;
    r.path = std::move(path);
    return r;
}

PublishResult system_failure(std::string path = {}) {
    return failure(PublishError::kSystem, errno, std::move(path));
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write to `path` ends up in: symlinks followed, also a dangling
// one (its target is created). Relative link texts count from the link's
// directory.
bool resolve_links(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n < 0) return false;
        if (static_cast<size_t>(n) >= sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string text(link, static_cast<size_t>(n));
        target = text.starts_with('/') ? text : directory_of(target).append("/").append(text);
    }
    errno = ELOOP;
    return false;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first of `names` that is the file `st` describes, or null.
const std::string* find_input(const struct stat& st, std::span<const std::string> names) {
    for (const std::string& name : names) {
        struct stat in {};
        if (name != "-" && ::stat(name.c_str(), &in) == 0 && same_file(in, st)) return &name;
    }
    return nullptr;
}

bool is_device_or_fifo(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode); }

// A regular file of this user with no other name: what a run of ours leaves
// behind at a temporary name.
bool looks_like_our_temp(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// What is at the output name and its temporary name, before anything is created.
struct Inspection {
    std::string target, temp;
    bool direct = false;  // a device or FIFO to be written in place
    bool target_exists = false;
    mode_t target_mode = 0;
    bool stale_temp = false;  // a temporary of ours to be replaced
};

// Whether a temporary of ours is still being written: its writer holds an
// exclusive lock on it.
PublishResult check_temp_free(const std::string& temp) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? PublishResult{} : system_failure(temp);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked ? failure(PublishError::kTempInUse, 0, temp) : PublishResult{};
}

PublishResult inspect(const std::string& output, OutputUse use, const PublishInputs& inputs,
                      Inspection& out) {
    if (output.empty()) return failure(PublishError::kSystem, ENOENT);
    if (!resolve_links(output, out.target)) return system_failure(output);
    struct stat st {};
    if (::stat(out.target.c_str(), &st) == 0) {
        out.target_exists = true;
        out.target_mode = st.st_mode;
        if (S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode)) return failure(PublishError::kNotAFile, 0, output);
        if (is_device_or_fifo(st.st_mode)) {
            if (use == OutputUse::kSeekable) return failure(PublishError::kNeedsSeeking, 0, output);
            out.direct = true;
            return {};
        }
        if (const std::string* input = find_input(st, inputs.others)) {
            return failure(PublishError::kIsInput, 0, *input);
        }
    } else if (errno != ENOENT) {
        return system_failure(output);
    }
    if (out.target.size() + sizeof kTempSuffix > PATH_MAX) return failure(PublishError::kNameTooLong);
    out.temp = out.target + kTempSuffix;
    if (::lstat(out.temp.c_str(), &st) != 0) {
        return errno == ENOENT ? PublishResult{} : system_failure(out.temp);
    }
    // Something is at the temporary name. An input is never replaced, and
    // only a stale temporary of ours is.
    if (const std::string* input = find_input(st, inputs.others))
        return failure(PublishError::kIsInput, 0, *input);
    if (const std::string* input = find_input(st, inputs.replaceable)) {
        return failure(PublishError::kIsInput, 0, *input);
    }
    if (!looks_like_our_temp(st)) return failure(PublishError::kTempNotOurs, 0, out.temp);
    if (PublishResult free = check_temp_free(out.temp); !free) return free;
    out.stale_temp = true;
    return {};
}

// Deletes a stale temporary of ours, holding its lock while checking that the
// name still refers to the file that was checked, so that a run which has just
// taken it over keeps it.
PublishResult remove_stale_temp(const std::string& temp) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? PublishResult{} : system_failure(temp);
    PublishResult result;
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
        ::lstat(temp.c_str(), &named) != 0 || !same_file(held, named) || !looks_like_our_temp(named)) {
        result = failure(PublishError::kTempInUse, 0, temp);
    } else if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
        result = system_failure(temp);
    }
    ::close(fd);
    return result;
}

// Creates the temporary exclusively and locks it. The lock shows other runs
// that it is being written; the check after locking catches a run that
// removed it as stale in between.
PublishResult create_temp(const std::string& temp, int& fd) {
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? failure(PublishError::kTempInUse, 0, temp) : system_failure(temp);
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(temp.c_str(), &named) != 0 ||
        !same_file(held, named)) {
        ::close(fd);
        fd = -1;
        return failure(PublishError::kTempInUse, 0, temp);
    }
    return {};
}

void sync_directory(const std::string& path) {
    const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

PublishFile& PublishFile::operator=(PublishFile&& other) noexcept {
    if (this != &other) {
        Abandon();
        fd_ = std::exchange(other.fd_, -1);
        direct_ = std::exchange(other.direct_, false);
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        other.temp_.clear();
    }
    return *this;
}

PublishResult PublishFile::Check(const std::string& output, OutputUse use, const PublishInputs& inputs) {
    Inspection found;
    return inspect(output, use, inputs, found);
}

PublishResult PublishFile::Open(const std::string& output, OutputUse use, const PublishInputs& inputs) {
    Abandon();
    Inspection found;
    if (PublishResult r = inspect(output, use, inputs, found); !r) return r;
    target_ = found.target;
    if (found.direct) {
        // Devices and FIFOs keep what they are: opened for writing, never
        // truncated or replaced.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) return system_failure(output);
        direct_ = true;
        return {};
    }
    if (found.stale_temp) {
        if (PublishResult r = remove_stale_temp(found.temp); !r) return r;
    }
    if (PublishResult r = create_temp(found.temp, fd_); !r) return r;
    temp_ = found.temp;
    // A replaced file keeps its permissions.
    if (found.target_exists) ::fchmod(fd_, found.target_mode & 0777);
    return {};
}

PublishResult PublishFile::Commit() {
    if (fd_ < 0) return failure(PublishError::kSystem, EBADF);
    if (direct_) {
        // Pipes and most devices cannot be synced; that is not a failure.
        const bool synced = ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
        const int sys = errno;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        direct_ = false;
        if (!synced) return failure(PublishError::kSystem, sys, target_);
        return closed ? PublishResult{} : system_failure(target_);
    }
    if (::fsync(fd_) != 0) {
        PublishResult r = system_failure(target_);
        Abandon();
        return r;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        // The complete file stays under the temporary name, unless something
        // removed it from there.
        PublishResult r = failure(PublishError::kNotMoved, errno, temp_);
        if (r.sys == ENOENT) temp_.clear();
        ::close(fd_);
        fd_ = -1;
        return r;
    }
    sync_directory(target_);
    ::close(fd_);
    fd_ = -1;
    temp_.clear();
    return {};
}

void PublishFile::Abandon() {
    if (fd_ < 0) {
        temp_.clear();
        return;
    }
    if (!direct_ && !temp_.empty()) {
        // Only the file this run created goes, even if the name was taken over.
        struct stat held {
        }, named{};
        if (::fstat(fd_, &held) == 0 && ::lstat(temp_.c_str(), &named) == 0 && same_file(held, named)) {
            ::unlink(temp_.c_str());
        }
    }
    ::close(fd_);
    fd_ = -1;
    direct_ = false;
    temp_.clear();
}

std::string PublishErrorText(const PublishResult& r, const std::string& output) {
    switch (r.error) {
        case PublishError::kNone:
            return {};
        case PublishError::kSystem:
            return "Can't write " + output + ": " + std::strerror(r.sys) + ".";
        case PublishError::kNameTooLong:
            return "Can't write " + output + ": the name is too long.";
        case PublishError::kTempInUse:
            return "Can't write " + output + ": another run is writing it right now (" + r.path +
                   " is in use).";
        case PublishError::kTempNotOurs:
            return "Can't write " + output + ": " + r.path +
                   " is in the way (it is not a temporary file left by an earlier run); move it away first.";
        case PublishError::kIsInput:
            return "Can't write " + output + ": that would overwrite the input " + r.path +
                   "; choose another output name.";
        case PublishError::kNeedsSeeking:
            return "Can't write " + output +
                   ": it is a device or pipe, and this kind of file is completed at its start once written, "
                   "so it can only be written to a regular file.";
        case PublishError::kNotMoved:
            return "Can't put the finished file in place as " + output + ": " + std::strerror(r.sys) + ".";
        case PublishError::kNotAFile:
            return "Can't write " + output + ": it is a directory (or socket), not a file.";
    }
    return {};
}

}  // namespace fw
