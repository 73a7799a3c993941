// Why an input cannot be read.
#include "open_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fw::tools {

std::string open_failure_reason(const std::string& name) {
    // O_NONBLOCK keeps a FIFO with no writer from blocking the check, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    // If fstat fails, the input is treated as not a regular file.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? std::string() : "not a regular file";
}

}  // namespace fw::tools
