// File size, the overwrite and same-file checks, and sending data to the owner.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kvt_status.h"
#include "kvt_strings.h"
#include "kvtutil/util/path_internal.h"
#include "kvtutil/util/ui_channel.h"

namespace {

// Opens an existing file (not a directory) for reading; -1 when it can't be.
// Plain open() rather than KVTFileOpen: that one refuses names over 127 bytes,
// and overwrite() must never take an existing long-named file for absent.
int open_existing(const char* name, struct stat& st) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FW_API uint64_t kvtfilesize(const char* name) FW_NOEXCEPT {
    if (!name) return 0;
    struct stat st;
    const int fd = open_existing(name, st);
    if (fd < 0) return 0;
    uint64_t size = 0;
    if (S_ISREG(st.st_mode)) {
        size = static_cast<uint64_t>(st.st_size);
    } else {
        const off_t end = lseek(fd, 0, SEEK_END);
        size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    ::close(fd);
    return size;
}

FW_API int32_t overwrite(const char* name, int32_t use_dialog) FW_NOEXCEPT try {
    if (!name) return 1;
    struct stat st;
    const int fd = open_existing(name, st);
    if (fd < 0) return 1;
    ::close(fd);
    const std::string question = std::string("File ") + name + " exists, overwrite?";
    if (use_dialog == 0) return StatusAsk(question.c_str(), 1) ? 1 : 0;
    return KVTDialogAsk(question.c_str(), 0) == 1 ? 1 : 0;
} catch (...) {
    return 0;
}

FW_API int32_t CheckForDup(const char* input, const char* output) FW_NOEXCEPT try {
    if (!input || !output) return 1;
    std::string a, b;
    if (!fw::expand_path(input, a)) a = input;
    if (!fw::expand_path(output, b)) b = output;
    bool same = a == b;
    if (!same) {
        // Two names for one file (links): writing the output would destroy the input.
        struct stat sa, sb;
        same = stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }
    if (!same) return 1;
    StatusMessage("Output filename must be different than the input filename.", 1);
    return 0;
} catch (...) {
    return 0;
}

FW_API intptr_t CopyData(KVTWindow target, KVTWindow sender, uint32_t tag, uint32_t size,
                         const void* data) FW_NOEXCEPT try {
    (void)sender;
    fw::ui::Channel& ch = fw::ui::channel();
    if (target == 0 || ch.mode() != fw::ui::Mode::frontend) return 0;
    std::string_view bytes;
    if (data && size > 0) {
        bytes = std::string_view(static_cast<const char*>(data), size);
        if (bytes.back() == 0) bytes.remove_suffix(1);  // the terminator travels as the line end
    }
    const bool sent = tag == KVT_STATUS_SUMMARY_TAG ? ch.record("summary", {bytes})
                                                    : ch.record("data", {std::to_string(tag), bytes});
    return sent ? 1 : 0;
} catch (...) {
    return 0;
}
