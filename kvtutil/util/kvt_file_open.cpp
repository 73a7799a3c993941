// KVTFile records: opening, creating and closing files, and the name-level
// operations erase and rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/runtime/runtime.h"
#include "kvtutil/util/kvt_file_record.h"

using namespace fw::kvtfile;

namespace {

enum : uint32_t { kErased = 0, kMissing = 1, kFailed = 2 };

uint32_t buffer_size(int32_t size) {
    return size < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(size)) : static_cast<uint32_t>(size);
}

// Opens name with flags and builds the record around it; null on any failure.
KVTFile* open_record(int32_t size, const char* name, int flags, bool writing) {
    if (name == nullptr) return nullptr;
    const size_t length = std::strlen(name);
    if (length >= sizeof(KVTFile::name)) return nullptr;  // never cut a name

    auto* file = static_cast<KVTFile*>(utilmalloc(sizeof(KVTFile)));
    if (file == nullptr) return nullptr;
    std::memset(file, 0, sizeof *file);

    // Opening a pipe would wait for its other end: open without waiting, then
    // keep only what can be read and written at explicit offsets.
    const int fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        if (fd >= 0) ::close(fd);
        utilfree(file);
        return nullptr;
    }
    if (!writing) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    file->handle = fd;
    std::memcpy(file->name, name, length + 1);
    file->capacity = buffer_size(size);
    file->known_size = kUnknown;
    file->writing = writing ? 1 : 0;
    file->fill = writing ? file->capacity : 0;
    return file;
}

uint32_t path_result(int rc) {
    if (rc == 0) return kErased;
    return errno == ENOENT ? kMissing : kFailed;
}

}  // namespace

FW_API KVTFile* KVTFileOpen(int32_t size, const char* name, uint32_t mode) FW_NOEXCEPT {
    if (mode == KVTFILE_READ) return open_record(size, name, O_RDONLY, false);
    if (mode == KVTFILE_READWRITE) return open_record(size, name, O_RDWR, false);
    return nullptr;
}

// Sharing modes have no counterpart here: other processes may always read.
FW_API KVTFile* KVTFileCreate(int32_t size, const char* name) FW_NOEXCEPT {
    return open_record(size, name, O_RDWR | O_CREAT | O_TRUNC, true);
}

FW_API KVTFile* KVTFileCreateWithRead(int32_t size, const char* name) FW_NOEXCEPT {
    return open_record(size, name, O_RDWR | O_CREAT | O_TRUNC, true);
}

FW_API uint32_t KVTFileClose(KVTFile* file) FW_NOEXCEPT {
    if (file == nullptr) return 0;
    uint32_t ok = 0;
    if (file->handle >= 0) {
        if (file->writing) {
            emit_partial(file);
            flush_buffer(file);
        }
        ok = file->write_failed ? 0 : 1;
        if (::close(file->handle) != 0) ok = 0;
    }
    utilfree(file->buffer);
    std::memset(file, 0, sizeof *file);
    file->handle = -1;
    utilfree(file);
    return ok;
}

FW_API const char* KVTFileGetName(KVTFile* file, char* dest) FW_NOEXCEPT {
    if (closed(file)) return nullptr;
    if (dest != nullptr) std::memcpy(dest, file->name, std::strlen(file->name) + 1);
    return file->name;
}

FW_API uint32_t KVTFileErase(const char* name) FW_NOEXCEPT {
    if (name == nullptr) return kFailed;
    return path_result(::unlink(name));
}

FW_API uint32_t KVTFileRename(const char* new_name, const char* old_name) FW_NOEXCEPT {
    if (new_name == nullptr || old_name == nullptr) return kFailed;
    struct stat st;
    if (::lstat(old_name, &st) != 0) return errno == ENOENT ? kMissing : kFailed;
    // A move never replaces an existing file.
    if (::renameat2(AT_FDCWD, old_name, AT_FDCWD, new_name, RENAME_NOREPLACE) == 0) return kErased;
    if (errno != EINVAL && errno != ENOSYS) return kFailed;
    // File systems without no-replace renames: check, then move.
    if (::lstat(new_name, &st) == 0) return kFailed;
    return ::rename(old_name, new_name) == 0 ? kErased : kFailed;
}
