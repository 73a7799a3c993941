// Pipes and pseudo-terminals for driving the user channel in tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kvtutil/util/ui_channel.h"

namespace uitest {

// One pipe; what the library writes is read back with drain().
class Pipe {
public:
    // The read end is non-blocking, so drain() returns when nothing is buffered instead of
    // waiting.
    Pipe() {
        if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        close_write();
        ::close(fds_[0]);
    }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void write(const std::string& text) { (void)!::write(fds_[1], text.data(), text.size()); }
    // Setting the end to -1 lets this run again, and lets the destructor close both ends without
    // closing one twice. After this, reads at the other end see end of file once the data is read.
    void close_write() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    // The loop stops at end of file or when a non-blocking read finds nothing left.
    std::string drain() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    int fds_[2] = {-1, -1};
};

// A pseudo-terminal: the library talks to the slave side, the test types on
// and reads from the master side.
class Pty {
public:
    Pty() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        ::close(slave_);
        ::close(master_);
    }
    int slave() const { return slave_; }
    void type(const std::string& text) { (void)!::write(master_, text.data(), text.size()); }
    // Each further read waits up to 20 ms, so output that arrives shortly after is collected. The
    // loop ends after 20 ms with nothing new.
    std::string drain() {
        std::string out;
        char buf[4096];
        for (;;) {
            struct pollfd p {
                master_, POLLIN, 0
            };
            if (::poll(&p, 1, 20) <= 0) break;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Splits at '\n'. A last piece without a newline is kept, no empty entry follows a trailing
// newline, and an empty line between two newlines is kept.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

}  // namespace uitest
