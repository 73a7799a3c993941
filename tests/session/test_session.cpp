// The encoder session through its exports: the look-ahead window, key frames,
// the file as written (read back by layout alone), the temporary file and the
// final move, cancel and abort, and every failure message word for word.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "orvomake.h"
#include "orvomake/core/messages.h"
#include "orvomake/session/fill_plane.h"
#include "orvomake/session/session.h"
#include "tests/session/orvo_read_back.h"
#include "tests/session/session_test_support.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using fwtest::g_coder;
using fwtest::g_script;

// The first of the messages a session sends when its temporary file cannot be created; a second
// message may follow with the system's reason.
const char kTempMessage[] =
    "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n"
    "  1) compressing to a read-only drive (like a CD-ROM),\n"
    "  2) compressing to a drive that is full (out of disk space), or\n"
    "  3) compressing multiple files to the same Orvo output filename.";
// Sent when a track has no fill callback, a rate of 0, or a rate above 65535, or when tracks are
// announced with no list.
const char kBadTrackMessage[] = "A sound track needs a fill callback and a sample rate of 1 to 65535 Hz.";

struct Open {
    // Defaults give a 16 x 16 picture of 10 frames at 25 fps with a look-ahead of 4.
    uint32_t width = 16, height = 16, frames = 10, key_interval = 0, option = 0;
    uint32_t rate_num = 25, rate_den = 1, preview = 4;
};

// The pitch is four bytes per pixel, no sound tracks are passed, and every report goes to the
// capturing callback.
OrvoMakeSession* open_session(const std::string& name, const Open& o) {
    return OrvoMake(name.c_str(), static_cast<int32_t>(o.width * 4), o.width, o.height, o.frames,
                    o.key_interval, o.option, o.rate_num, o.rate_den, 0, nullptr, o.preview,
                    fwtest::capture_callback);
}

// The texts of the messages (kind 2) the callback saw.
std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const auto& e : g_script.events)
        if (e.kind == ORVOMAKE_MESSAGE) texts.push_back(e.text);
    return texts;
}

// The frame with Y samples identifying id is handed over; key becomes the 1 or 0 flag.
void put(OrvoMakeSession* s, const Open& o, int id, bool key) {
    const auto px = fwtest::gray_frame(o.width, o.height, id);
    OrvoMakePutVideo(s, 1000, 2000, key ? 1 : 0, px.data());
}

// Frames compressed during each OrvoMakePutVideo call, for a session of
// `frames` frames with the given preview count.
std::vector<std::vector<int>> window_trace(uint32_t frames, uint32_t preview, const std::string& path) {
    fwtest::StandInCoder coder;
    Open o;
    o.frames = frames;
    o.preview = preview;
    OrvoMakeSession* s = open_session(path, o);
    EXPECT_NE(s, nullptr);
    std::vector<std::vector<int>> per_call;
    for (uint32_t i = 0; i < frames; ++i) {
        const size_t before = g_coder.batches.size();
        put(s, o, static_cast<int>(i), i == 0);
        std::vector<int> done;
        // A single call may run several batches, so the frame ids of all of them are joined.
        for (size_t b = before; b < g_coder.batches.size(); ++b)
            done.insert(done.end(), g_coder.batches[b].begin(), g_coder.batches[b].end());
        per_call.push_back(done);
    }
    // Frames compressed during close appear in no entry of per_call.
    OrvoMakeClose(s, 0);
    return per_call;
}

TEST(Session, WindowCompressesTheOldestFrameOnceFullAndEverythingAtTheEnd) {
    fwtest::ScratchDir dir;
    const auto trace = window_trace(10, 4, dir.file("w.orv"));
    // With a look-ahead of 4, the first three calls only buffer; from call 4 each call compresses
    // the oldest frame, and call 10, the last announced frame, compresses frames 6 to 9 together.
    const std::vector<std::vector<int>> want = {{}, {}, {}, {0}, {1}, {2}, {3}, {4}, {5}, {6, 7, 8, 9}};
    EXPECT_EQ(trace, want);

    const auto file = fwtest::read_orvo(dir.file("w.orv"));
    ASSERT_EQ(file.packets.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(file.packets[k].framing_ok) << k;
        EXPECT_EQ(file.packets[k].y[0], k) << "packet " << k << " holds another frame";
    }
}

TEST(Session, PreviewCountIsClampedAndAnnouncedCountShorterThanWindowIsFinal) {
    struct Case {
        uint32_t frames, preview;
        size_t first_call;  // 1-based call that compresses the first frame
    };
    // A preview of 0, 1 or 2 with 6 frames first compresses at call 2, so the window is at least
    // 2; 100 behaves like 64, the largest window; 3 frames with preview 8 wait until call 3, the
    // last announced frame.
    const Case cases[] = {{6, 0, 2}, {6, 1, 2}, {6, 2, 2}, {70, 100, 64}, {70, 64, 64}, {3, 8, 3}};
    fwtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, preview " << c.preview);
        const auto trace = window_trace(c.frames, c.preview, dir.file("p.orv"));
        size_t first = 0;
        // first becomes the 1-based number of the first call that compressed anything, or stays 0.
        for (size_t i = 0; i < trace.size() && first == 0; ++i)
            if (!trace[i].empty()) first = i + 1;
        EXPECT_EQ(first, c.first_call);
        // Whatever the window, every announced frame ends up in the file.
        EXPECT_EQ(fwtest::read_orvo(dir.file("p.orv")).frames, c.frames);
    }
}

TEST(Session, FramesAfterTheAnnouncedCountAreIgnored) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    Open o;
    o.frames = 3;
    OrvoMakeSession* s = open_session(dir.file("a.orv"), o);
    ASSERT_NE(s, nullptr);
    // Six frames are handed to a session announced for three; the last three must neither be
    // stored nor buffered.
    for (int i = 0; i < 6; ++i) put(s, o, i, i == 0);
    EXPECT_EQ(OrvoMakeStatusOf(s)->stored, 3u);
    EXPECT_EQ(fw::session_of(s)->buffered, 0u);
    EXPECT_GT(OrvoMakeClose(s, 0), 0u);
    const auto file = fwtest::read_orvo(dir.file("a.orv"));
    EXPECT_EQ(file.frames, 3u);
    ASSERT_EQ(file.packets.size(), 3u);
    // The last packet still holds frame 2, so the extra frames replaced nothing.
    EXPECT_EQ(file.packets[2].y[0], 2);
    OrvoMakePutVideo(nullptr, 1, 1, 1, nullptr);  // a null handle does nothing
}

TEST(Session, KeyFramesInTheIndex) {
    struct Case {
        uint32_t interval;
        std::vector<int> requests;  // frames the caller asks to be key frames
        std::string want;
    };
    // Interval 4 with a request at frame 2 gives keys at 0, 2, 6 and 10: the count restarts at
    // every key frame, requested ones included; interval 0 gives only the requested keys.
    const Case cases[] = {
        {3, {0}, "K..K..K..K"},
        {1, {0}, "KKKKKKKKKK"},
        {0, {0, 5}, "K....K...."},
        {4, {0, 2}, "K.K...K...K"},
    };
    fwtest::ScratchDir dir;
    for (const Case& c : cases) {
        fwtest::StandInCoder coder;
        Open o;
        // The frame count is the length of the expected pattern, so the fourth case runs 11
        // frames.
        o.frames = static_cast<uint32_t>(c.want.size());
        o.key_interval = c.interval;
        OrvoMakeSession* s = open_session(dir.file("k.orv"), o);
        ASSERT_NE(s, nullptr);
        for (uint32_t i = 0; i < o.frames; ++i)
            put(s, o, static_cast<int>(i),
                std::find(c.requests.begin(), c.requests.end(), int(i)) != c.requests.end());
        OrvoMakeClose(s, 0);
        const auto file = fwtest::read_orvo(dir.file("k.orv"));
        std::string got;
        for (const auto& p : file.packets) got += p.key ? 'K' : '.';
        EXPECT_EQ(got, c.want) << "interval " << c.interval;
        for (const auto& p : file.packets) EXPECT_EQ(p.y[2], p.key ? 1 : 0);  // the coder saw the same flag
    }
}

TEST(Session, FileAsWrittenForEachOptionCode) {
    struct Case {
        uint32_t option, width, height, rate_num, rate_den;
        uint32_t flags, want_num, want_den;
        uint32_t stored;  // frames handed over before close (of 5 announced)
    };
    // The rate is stored reduced: 60/2 becomes 30/1 and 50/2 becomes 25/1, while 30000/1001 stays
    // as it is.
    const Case cases[] = {
        {0, 16, 16, 60, 2, 0x00000000u, 30, 1, 5},
        {103, 17, 9, 30000, 1001, 0x30020000u, 30000, 1001, 5},  // grayscale, scaling 3
        {1000, 1, 1, 50, 2, 0x00100000u, 25, 1, 2},              // alpha; closed after 2 of 5
        {1105, 33, 31, 24, 1, 0x50120000u, 24, 1, 0},            // everything, no frame at all
    };
    fwtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        fwtest::StandInCoder coder;
        Open o;
        o.option = c.option;
        o.width = c.width;
        o.height = c.height;
        o.rate_num = c.rate_num;
        o.rate_den = c.rate_den;
        o.frames = 5;
        const std::string name = dir.file("f.orv");
        OrvoMakeSession* s = open_session(name, o);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fw::session_of(s)->rate_num, c.want_num);
        EXPECT_EQ(fw::session_of(s)->rate_den, c.want_den);
        for (uint32_t i = 0; i < c.stored; ++i) put(s, o, static_cast<int>(i), i == 0);
        const uint64_t length = OrvoMakeClose(s, 0);

        const auto f = fwtest::read_orvo(name);
        // The value close returns is the length of the finished file.
        EXPECT_EQ(length, f.bytes.size());
        EXPECT_EQ(f.magic, 0x6956524Fu);
        // The size field counts every byte after the first 8.
        EXPECT_EQ(f.size_field, f.bytes.size() - 8);
        EXPECT_EQ(f.frames, c.stored);
        // The capacity is the announced count of 5, even when fewer frames were stored.
        EXPECT_EQ(f.capacity, 5u);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.rate_num, c.want_num);
        EXPECT_EQ(f.rate_den, c.want_den);
        EXPECT_EQ(f.flags, c.flags);
        EXPECT_EQ(f.tracks, 0u);
        // The index has capacity + 1 entries: one per frame and one end entry.
        ASSERT_EQ(f.index.size(), 6u);
        // With no tracks the 44-byte header is followed directly by the 6 index entries of 4 bytes
        // each, so data starts at 44 + 24 = 68.
        EXPECT_EQ(f.index[0] & ~1u, 44u + 24u);  // the first packet, or the end of an empty file
        EXPECT_EQ(f.index[c.stored], c.stored ? f.bytes.size() : 68u);  // the end entry, key bit clear
        // Entries past the end entry stay zero.
        for (uint32_t k = c.stored + 1; k < 6; ++k) EXPECT_EQ(f.index[k], 0u) << k;
        uint32_t largest = 0;
        for (const auto& p : f.packets) {
            EXPECT_TRUE(p.framing_ok);
            EXPECT_EQ(p.start % 4, 0u);
            // The header's largest field must equal the size of the biggest packet.
            largest = std::max(largest, p.end - p.start);
            EXPECT_EQ(p.y.size(), 4u);
            EXPECT_EQ(p.alpha.size(), f.alpha() ? 4u : 0u);
            EXPECT_EQ(p.cr.size(), f.grayscale() ? 0u : 4u);
            if (!f.grayscale()) {
                EXPECT_EQ(p.cb[1], 2);  // Cb really follows Cr
            }
        }
        EXPECT_EQ(f.largest, largest);
    }
}

TEST(Session, TemporaryFileUntilCloseThenMovedOverAnOldOutput) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    const std::string name = dir.file("out.orv");
    { std::ofstream(name) << "an older file"; }
    Open o;
    o.frames = 2;
    OrvoMakeSession* s = open_session(name, o);
    ASSERT_NE(s, nullptr);
    // The temporary name is the output name plus ".tmp", and that file exists from the open
    // onward.
    EXPECT_EQ(std::string(fw::session_of(s)->temp_name), name + ".tmp");
    EXPECT_TRUE(fs::exists(name + ".tmp"));
    put(s, o, 0, true);
    put(s, o, 1, false);
    const uint64_t length = OrvoMakeClose(s, 0);
    EXPECT_FALSE(fs::exists(name + ".tmp"));
    ASSERT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), length);
    EXPECT_EQ(fwtest::read_orvo(name).frames, 2u);
    // A successful session sends no message at all.
    for (const auto& e : g_script.events) EXPECT_NE(e.kind, ORVOMAKE_MESSAGE) << e.text;
}

TEST(Session, DiscardAndFailureLeaveNoFileUnderEitherName) {
    struct Case {
        const char* what;
        bool discard, fail, throws;
        // A failed session says why, once; a discarded one has nothing to say.
        std::vector<std::string> messages;
    };
    // The frame failing at index 1 appears as frame 2 in the message, so messages number frames
    // from 1.
    const Case cases[] = {
        {"discarded", true, false, false, {}},
        {"frame failed", false, true, false, {"Couldn't compress frame 2, so no Orvo file was written."}},
        // An exception inside OrvoMakePutVideo (out of memory) fails the session.
        {"coder threw", false, false, true, {"Couldn't write the output Orvo file."}},
    };
    fwtest::ScratchDir dir;
    for (const Case& c : cases) {
        fwtest::StandInCoder coder;
        g_coder.fail_at_second_frame = c.fail;
        g_coder.throw_at_second_frame = c.throws;
        const std::string name = dir.file("gone.orv");
        Open o;
        o.frames = 4;
        o.preview = 2;
        OrvoMakeSession* s = open_session(name, o);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 4; ++i) put(s, o, i, i == 0);
        // A discard leaves the error status clear; a failure inside the coder sets it.
        EXPECT_EQ(OrvoMakeStatusOf(s)->error != 0, !c.discard) << c.what;
        // Close returns 0 both for a discarded and for a failed session.
        EXPECT_EQ(OrvoMakeClose(s, c.discard ? 1 : 0), 0u) << c.what;
        EXPECT_FALSE(fs::exists(name)) << c.what;
        EXPECT_FALSE(fs::exists(name + ".tmp")) << c.what;
        EXPECT_EQ(messages(), c.messages) << c.what;
    }
    // Closing a null handle returns 0.
    EXPECT_EQ(OrvoMakeClose(nullptr, 0), 0u);
}

TEST(Session, OutputNameThatIsADirectoryIsRefusedAtOpen) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    const std::string name = dir.file("taken.orv");
    // A directory with a file inside sits at the output name, so it can neither be written nor
    // replaced.
    fs::create_directory(name);
    std::ofstream(name + "/inside") << "x";
    Open o;
    o.frames = 1;
    EXPECT_EQ(open_session(name, o), nullptr);
    // The generic temporary-file message comes first, then one naming the path and why it was
    // refused.
    ASSERT_EQ(g_script.events.size(), 2u);
    EXPECT_EQ(g_script.events[0].text, kTempMessage);
    EXPECT_EQ(g_script.events[1].text,
              "Can't write " + name + ": it is a directory (or socket), not a file.");
    // The refused open touches neither the directory nor its content.
    EXPECT_TRUE(fs::is_directory(name));
    EXPECT_EQ(fwtest::read_file(name + "/inside").size(), 1u);
    EXPECT_FALSE(fs::exists(name + ".tmp"));
}

// An old output that cannot be deleted: in a read-only directory, or (for the
// superuser, whom permissions do not bind) marked immutable.
class Undeletable {
public:
    // Without root, the directory becomes read-only so its entries can be neither deleted nor
    // renamed over; as root, the file gets the immutable flag instead; ok_ records whether either
    // worked.
    Undeletable(const std::string& dir, const std::string& file) : dir_(dir), file_(file) {
        if (geteuid() != 0) {
            ok_ = chmod(dir_.c_str(), 0555) == 0;
            return;
        }
        const int fd = open(file_.c_str(), O_RDONLY);
        int flags = 0;
        // The comma expression adds the immutable bit and sets the flags only after reading the
        // current flags succeeded.
        ok_ = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) close(fd);
    }
    // Restores write permission or clears the immutable flag, so the directory and file can be
    // removed afterwards.
    ~Undeletable() {
        if (geteuid() != 0) {
            chmod(dir_.c_str(), 0755);
            return;
        }
        const int fd = open(file_.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }
    bool ok() const { return ok_; }

private:
    std::string dir_, file_;
    bool ok_ = false;
};

TEST(Session, OldOutputThatCannotBeReplacedKeepsTheTemporaryName) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    const std::string name = dir.file("ro.orv");
    std::ofstream(name) << "old";
    Open o;
    o.frames = 1;
    OrvoMakeSession* s = open_session(name, o);
    ASSERT_NE(s, nullptr);
    put(s, o, 0, true);
    {
        Undeletable lock(dir.path().string(), name);
        // Where the old output cannot be protected, the session is discarded and the test is
        // skipped.
        if (!lock.ok()) {
            OrvoMakeClose(s, 1);
            GTEST_SKIP() << "this file system cannot protect the old output";
        }
        // Close still returns the file's length although the move over the old output failed.
        EXPECT_GT(OrvoMakeClose(s, 0), 0u);
    }
    ASSERT_GE(g_script.events.size(), 2u);
    const auto& rename = g_script.events[g_script.events.size() - 2];
    EXPECT_EQ(rename.kind, ORVOMAKE_MESSAGE);
    EXPECT_EQ(rename.text, "Orvo couldn't rename the temporary file.");
    // rfind at position 0 tests that the last message starts with this prefix; the system's reason
    // follows it.
    EXPECT_EQ(g_script.events.back().text.rfind("Can't put the finished file in place as " + name + ": ", 0),
              0u)
        << g_script.events.back().text;
    // The old file still holds its 3 bytes and the finished file stays under the temporary name.
    EXPECT_EQ(fwtest::read_file(name).size(), 3u);  // the old file is untouched
    EXPECT_EQ(fwtest::read_orvo(name + ".tmp").frames, 1u);
}

TEST(Session, RenameFailureIsReported) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    const std::string name = dir.file("r.orv");
    Open o;
    o.frames = 3;
    OrvoMakeSession* s = open_session(name, o);
    ASSERT_NE(s, nullptr);
    // One frame of three is only buffered, so it is compressed at close, and the first progress
    // report there deletes the temporary file.
    put(s, o, 0, true);  // buffered only: compressed at close, where the callback removes the file
    g_script.unlink_on_progress = name + ".tmp";
    EXPECT_EQ(OrvoMakeClose(s, 0), 0u);  // nothing is left to show for it
    ASSERT_GE(g_script.events.size(), 2u);
    EXPECT_EQ(g_script.events[g_script.events.size() - 2].text, "Orvo couldn't rename the temporary file.");
    // The reason is the system's text for the missing file, ending with a period.
    EXPECT_EQ(g_script.events.back().text,
              "Can't put the finished file in place as " + name + ": No such file or directory.");
    EXPECT_FALSE(fs::exists(name));
}

TEST(Session, OpenFailuresAreReportedOnlyToACallback) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    const std::string long_name =
        dir.file(std::string(255 - dir.path().string().size() - 1 - 3, 'n'));  // fits, its .tmp does not
    // Tracks without a fill callback, or whose rate cannot be written.
    auto fill = [](OrvoMakeSession*, void*, void*, uint32_t) -> uint32_t { return 0; };
    // no_fill has a null fill callback, bad_rate's second track asks for 70000 Hz, above 65535,
    // and no_rate has a rate of 0.
    const OrvoMakeTrack no_fill[1] = {{1, 22050, 16, 2, 50, nullptr, nullptr}};
    const OrvoMakeTrack bad_rate[2] = {{1, 22050, 16, 2, 50, nullptr, fill},
                                       {2, 70000, 16, 1, 4, nullptr, fill}};
    const OrvoMakeTrack no_rate[1] = {{1, 0, 16, 1, 4, nullptr, fill}};
    struct Case {
        std::string name;
        uint32_t width, frames, tracks;
        std::string message;
        const OrvoMakeTrack* track_list = nullptr;
        std::string reason = {};  // a second message with the system's reason
    };
    // The huge-index case announces 0xFFFFFFFF frames and the huge-picture case a width of
    // 0x40000000, each too large to allocate; the last case announces one track but passes no
    // list.
    const Case cases[] = {
        {dir.file("no/such/dir.orv"), 16, 4, 0, kTempMessage, nullptr,
         "Can't write " + dir.file("no/such/dir.orv") + ": No such file or directory."},
        {long_name, 16, 4, 0, kTempMessage},
        {dir.file("huge-index.orv"), 16, 0xFFFFFFFFu, 0, "Out of memory!"},
        {dir.file("huge-picture.orv"), 0x40000000u, 4, 0, "Out of memory!"},
        {dir.file("sound.orv"), 16, 4, 1, kBadTrackMessage, no_fill},
        {dir.file("sound-rate.orv"), 16, 4, 2, kBadTrackMessage, bad_rate},
        {dir.file("sound-no-rate.orv"), 16, 4, 1, kBadTrackMessage, no_rate},
        {dir.file("sound-no-list.orv"), 16, 4, 1, kBadTrackMessage, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with and without a callback; without one, the session fails just the same
        // but reports nothing.
        for (bool with_callback : {true, false}) {
            g_script = {};
            OrvoMakeSession* s =
                OrvoMake(c.name.c_str(), 64, c.width, 16, c.frames, 0, 0, 25, 1, c.tracks, c.track_list, 4,
                         with_callback ? fwtest::capture_callback : nullptr);
            EXPECT_EQ(s, nullptr);
            if (with_callback) {
                // One message, or two when the system's reason follows.
                ASSERT_EQ(g_script.events.size(), c.reason.empty() ? 1u : 2u);
                EXPECT_EQ(g_script.events[0].kind, ORVOMAKE_MESSAGE);
                EXPECT_EQ(g_script.events[0].text, c.message);
                if (!c.reason.empty()) {
                    EXPECT_EQ(g_script.events[1].text, c.reason);
                }
            } else {
                EXPECT_TRUE(g_script.events.empty());
            }
            // A refused open leaves no file under either name.
            EXPECT_FALSE(fs::exists(c.name + ".tmp"));
            EXPECT_FALSE(fs::exists(c.name));
        }
    }
    // A null output name is refused even without a callback.
    EXPECT_EQ(OrvoMake(nullptr, 64, 16, 16, 4, 0, 0, 25, 1, 0, nullptr, 4, nullptr), nullptr);
}

TEST(Session, CancelKeepsTheFramesDoneAndIgnoresTheRest) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    // The callback asks to cancel at the "Compressing" report of frame 2, with a look-ahead of 2.
    g_script.cancel_at_frame = 2;
    const std::string name = dir.file("c.orv");
    Open o;
    o.frames = 10;
    o.preview = 2;
    OrvoMakeSession* s = open_session(name, o);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 10; ++i) put(s, o, i, i == 0);
    EXPECT_EQ(OrvoMakeStatusOf(s)->cancel, ORVOMAKE_CANCEL);
    EXPECT_EQ(OrvoMakeStatusOf(s)->stored, 3u);  // frame 2 was finished
    EXPECT_EQ(fw::session_of(s)->buffered, 1u);  // frame 3 stays buffered and is not compressed at close
    const size_t calls = g_coder.batches.size();
    EXPECT_GT(OrvoMakeClose(s, 0), 0u);
    // Close runs no further batch after a cancel.
    EXPECT_EQ(g_coder.batches.size(), calls);
    const auto f = fwtest::read_orvo(name);
    EXPECT_EQ(f.frames, 3u);
    EXPECT_FALSE(fs::exists(name + ".tmp"));
}

TEST(Session, CancelDuringTheFinalBatchStopsAfterTheFrameInProgress) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    g_script.cancel_at_frame = 1;
    Open o;
    o.frames = 4;
    // The look-ahead is larger than the 4 frames, so nothing is compressed until the last put,
    // which runs a single final batch.
    o.preview = 8;
    OrvoMakeSession* s = open_session(dir.file("cf.orv"), o);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 4; ++i) put(s, o, i, i == 0);
    ASSERT_EQ(g_coder.batches.size(), 1u);
    // The cancel at frame 1 lets that frame finish and stops the batch before frames 2 and 3.
    EXPECT_EQ(g_coder.batches[0], (std::vector<int>{0, 1}));
    OrvoMakeClose(s, 0);
    EXPECT_EQ(fwtest::read_orvo(dir.file("cf.orv")).frames, 2u);
}

TEST(Session, AbortFailsTheFrameAndDiscardsTheFile) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    // Aborting at index 1 fails that frame, so only frame 0 stays stored and the message names
    // frame 2.
    g_script.abort_at_frame = 1;
    const std::string name = dir.file("x.orv");
    Open o;
    o.frames = 6;
    o.preview = 2;
    OrvoMakeSession* s = open_session(name, o);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 6; ++i) put(s, o, i, i == 0);
    EXPECT_NE(OrvoMakeStatusOf(s)->error, 0);
    EXPECT_EQ(OrvoMakeStatusOf(s)->stored, 1u);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Compressing was aborted at frame 2, so no Orvo file was written."});
    EXPECT_EQ(OrvoMakeClose(s, 0), 0u);
    // Close does not repeat the abort message.
    EXPECT_EQ(messages().size(), 1u);  // told once
    EXPECT_FALSE(fs::exists(name));
    EXPECT_FALSE(fs::exists(name + ".tmp"));
}

TEST(Session, ProgressReportsCarryTheFrameNumber) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    Open o;
    o.frames = 5;
    o.preview = 3;
    OrvoMakeSession* s = open_session(dir.file("pr.orv"), o);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 5; ++i) put(s, o, i, i == 0);
    OrvoMakeClose(s, 0);
    std::vector<int32_t> frames;
    for (const auto& e : g_script.events)
        if (e.kind == ORVOMAKE_PROGRESS && e.text == "Compressing") frames.push_back(e.frame);
    // The frames compressed at close report their numbers too, in order.
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// Reads the header fields of the file on disk while the session is open.
uint32_t on_disk_frame_count(const std::string& path) {
    // The frame count is the header word at offset 8; 0xFFFFFFFF means the file could not be read.
    const int fd = open(path.c_str(), O_RDONLY);
    uint32_t v = 0xFFFFFFFFu;
    if (fd >= 0) {
        if (pread(fd, &v, 4, 8) != 4) v = 0xFFFFFFFFu;
        close(fd);
    }
    return v;
}

TEST(Session, RefreshAfterTheFirstBatchAndEvery200000Bytes) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    // Each packet then takes a little over 60000 bytes.
    g_coder.luma_bytes = 60000;  // each packet a little over 60000 bytes
    const std::string name = dir.file("rf.orv");
    Open o;
    o.width = 256;
    o.height = 256;
    o.frames = 12;
    // With a look-ahead of 2, call i stores frame i - 1, so recording begins at the second call.
    o.preview = 2;
    OrvoMakeSession* s = open_session(name, o);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> seen;  // frame count on disk after each call that stored a frame
    for (int i = 0; i < 8; ++i) {
        put(s, o, i, i == 0);
        if (i >= 1) seen.push_back(on_disk_frame_count(name + ".tmp"));
    }
    // Refreshes after frame 0 (the first batch) and once the file has grown by
    // 200000 bytes past the length at that refresh (after frame 4), then after frame 8.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 1, 1, 1, 5, 5, 5}));
    const auto f = fwtest::read_orvo(name + ".tmp");
    EXPECT_EQ(f.frames, 5u);
    // The end entry on disk equals the session's own index entry at the time of the last refresh.
    EXPECT_EQ(f.index[5], static_cast<uint32_t>(fw::session_of(s)->index[5]));
    // An explicit flush returns 1 and writes all 7 frames stored so far.
    EXPECT_EQ(OrvoMakeFlush(s), 1);
    EXPECT_EQ(on_disk_frame_count(name + ".tmp"), 7u);
    const auto g = fwtest::read_orvo(name + ".tmp");
    ASSERT_EQ(g.packets.size(), 7u);
    for (const auto& p : g.packets) EXPECT_TRUE(p.framing_ok);
    EXPECT_EQ(g.size_field, g.bytes.size() - 8);
    // Discarded: only the on-disk states during the session were under test.
    OrvoMakeClose(s, 1);
    // Flushing a null handle returns 0.
    EXPECT_EQ(OrvoMakeFlush(nullptr), 0);
}

TEST(Session, FlushInsideAPacketShowsTheEndEntryWithoutKeyBit) {
    fwtest::ScratchDir dir;
    fwtest::StandInCoder coder;
    g_coder.flush_inside_packet = true;
    Open o;
    o.frames = 3;
    // Interval 1 makes every frame a key frame, so a key bit would show in any packet's start
    // entry.
    o.key_interval = 1;  // every packet starts with the key bit in its entry
    OrvoMakeSession* s = open_session(dir.file("e.orv"), o);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 3; ++i) put(s, o, i, true);
    OrvoMakeClose(s, 0);
    const auto f = fwtest::read_orvo(dir.file("e.orv"));
    ASSERT_EQ(f.packets.size(), 3u);
    // While a packet is being written, the end entry on disk is that packet's start without the
    // key bit.
    EXPECT_EQ(g_coder.end_entries_on_disk,
              (std::vector<uint32_t>{f.packets[0].start, f.packets[1].start, f.packets[2].start}));
    for (const auto& p : f.packets) EXPECT_TRUE(p.key);
}

TEST(Session, ProcessorCount) {
    // 0 and values outside 1..32 leave the count unchanged and return it; 1..32 set it and return
    // the previous count, as the sequence 32, then 1, then first shows.
    const int32_t first = OrvoMakeSetMaxCPUs(0);
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 32);
    EXPECT_EQ(OrvoMakeSetMaxCPUs(33), first);  // out of range: unchanged
    EXPECT_EQ(OrvoMakeSetMaxCPUs(-1), first);
    EXPECT_EQ(OrvoMakeSetMaxCPUs(32), first);
    EXPECT_EQ(OrvoMakeSetMaxCPUs(1), 32);
    EXPECT_EQ(OrvoMakeSetMaxCPUs(first), 1);
    EXPECT_EQ(OrvoMakeSetMaxCPUs(0), first);
}

}  // namespace
