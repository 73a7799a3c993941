// Publishing an output file: the one way every writer of the suite puts a new
// file under a name the user chose without ever destroying an old one.
//
// A file output is written to "<target>.tmp" beside its target, created
// exclusively and without following a symlink, and locked (flock) for as long
// as it is being written. Once complete it is made durable (fsync), moved over
// the target with one atomic rename and the directory is made durable too. So
// the target holds either its old bytes or the complete new file, never
// something in between, whatever happens to the run.
//
// The target is the output name with symlinks followed (the link stays and
// points at the new file). A device or FIFO output is written in place when the
// format is written front to back and refused when the format must seek.
//
// A file already at the temporary name is a stale temporary of ours, left by a
// run that ended without cleaning up, when it is a regular file owned by this
// user with a single link that no running writer holds locked and that is not
// one of the run's inputs; it is then replaced. Anything else there (a symlink,
// another user's file, a file with further links, a run still writing, one of
// the inputs) is refused.
#pragma once

#include <span>
#include <string>
#include <utility>

namespace fw {

enum class OutputUse {
    kSeekable,  // the format patches earlier bytes: a device or FIFO output is refused
    kStream,    // written front to back: a device or FIFO output is written directly
};

enum class PublishError {
    kNone,
    kSystem,        // a system call failed; `sys` holds its errno
    kNameTooLong,   // the name with ".tmp" does not fit a path
    kTempInUse,     // another run is writing this output right now
    kTempNotOurs,   // something that is not a stale temporary of ours is at the temporary name
    kIsInput,       // the output or its temporary name is one of the inputs
    kNeedsSeeking,  // a device or FIFO output for a format that must seek
    kNotAFile,      // a directory or socket is at the output name
    kNotMoved,      // the finished file could not be moved over the target; `sys` holds errno
};

struct PublishResult {
    PublishError error = PublishError::kNone;
    int sys = 0;       // errno for kSystem
    std::string path;  // the name concerned: the input, or what is at the temporary name
    explicit operator bool() const { return error == PublishError::kNone; }
};

// The files a run reads. `replaceable` inputs may be the output itself (they
// are read completely before the output is moved into place) but never its
// temporary; `others` may be neither.
struct PublishInputs {
    std::span<const std::string> others;
    std::span<const std::string> replaceable;
};

class PublishFile {
public:
    PublishFile() = default;
    PublishFile(const PublishFile&) = delete;
    PublishFile& operator=(const PublishFile&) = delete;
    PublishFile(PublishFile&& other) noexcept { *this = std::move(other); }
    PublishFile& operator=(PublishFile&& other) noexcept;
    ~PublishFile() { Abandon(); }

    // Checks what Open would find without creating anything: used by programs
    // to refuse an output before any work is done.
    static PublishResult Check(const std::string& output, OutputUse use, const PublishInputs& inputs = {});

    // Creates the file to write for `output` (the temporary, or the device or
    // FIFO itself). fd() is then open for reading and writing (a FIFO: writing).
    PublishResult Open(const std::string& output, OutputUse use, const PublishInputs& inputs = {});

    int fd() const { return fd_; }
    bool direct() const { return direct_; }  // writing into a device or FIFO in place
    const std::string& target() const { return target_; }
    const std::string& temp() const { return temp_; }  // empty when direct

    // Makes the written file durable and moves it over the target; closes
    // fd(). A writer may write through a duplicate of fd() (fd() keeps the
    // lock) and close that first. When the file cannot be made durable it is
    // deleted; when only the move fails the complete file stays under the
    // temporary name and temp() still names it. Either way the target keeps its
    // old bytes.
    PublishResult Commit();

    // Closes and deletes the temporary file (nothing happens for a direct
    // output beyond closing it). Safe to call more than once.
    void Abandon();

private:
    int fd_ = -1;
    bool direct_ = false;
    std::string target_, temp_;
};

// What to tell the user, one sentence naming `output`, with the system's reason
// where there is one.
std::string PublishErrorText(const PublishResult& result, const std::string& output);

}  // namespace fw
