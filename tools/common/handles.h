// Owners of the libraries' C handles in the programs: each closes its handle
// when it goes out of scope, so no early return forgets a close.
#pragma once

#include <unistd.h>

#include <memory>
#include <utility>

#include "kvt_input.h"
#include "kvt_reader.h"
#include "kvt_status.h"
#include "orvomake.h"

namespace fw::tools {

struct ReaderClose {
    void operator()(OrvoReader* reader) const noexcept { OrvoReaderClose(reader); }
};
using ReaderHandle = std::unique_ptr<OrvoReader, ReaderClose>;

struct SourceClose {
    void operator()(FrameSource* source) const noexcept { GFileClose(source); }
};
using SourceHandle = std::unique_ptr<FrameSource, SourceClose>;

struct AudioTrackClose {
    void operator()(OrvoAudioTrack* track) const noexcept { OrvoAudioTrackClose(track); }
};
using AudioTrackHandle = std::unique_ptr<OrvoAudioTrack, AudioTrackClose>;

// An encoder session: discarded when it goes out of scope unless close() was
// called.
class SessionHandle {
public:
    explicit SessionHandle(OrvoMakeSession* session) : session_(session) {}
    ~SessionHandle() {
        if (session_) OrvoMakeClose(session_, 1);
    }
    SessionHandle(const SessionHandle&) = delete;
    SessionHandle& operator=(const SessionHandle&) = delete;

    OrvoMakeSession* get() const { return session_; }
    explicit operator bool() const { return session_ != nullptr; }
    // OrvoMakeClose(session, discard); the handle is empty afterwards.
    uint64_t close(bool discard) { return OrvoMakeClose(std::exchange(session_, nullptr), discard ? 1 : 0); }

private:
    OrvoMakeSession* session_;
};

// A file descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The status window, closed (StatusClose(wait)) when it goes out of scope.
class StatusWindow {
public:
    StatusWindow(const char* caption, const char* text, StatusCancelCallback cancel,
                 int32_t wait_at_close = 0)
        : wait_(wait_at_close) {
        StatusOpen(caption, text, cancel);
    }
    ~StatusWindow() { StatusClose(wait_); }
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

private:
    int32_t wait_;
};

}  // namespace fw::tools
