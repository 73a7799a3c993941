// LogString: appends text to a log file, creating it when missing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kvt_status.h"

FW_API void LogString(const char* name, const char* text) FW_NOEXCEPT {
    if (!name || !text) return;
    // O_APPEND moves every write to the end, so lines from concurrent tools
    // never overwrite one another.
    const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* p = text;
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}
