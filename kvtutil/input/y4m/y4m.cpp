// YUV4MPEG2 header parsing and frame reading.
#include "y4m.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fw::tools::y4m {

namespace {

// The header line must start with this magic and have a space or the line end right after it, so
// "YUV4MPEG2X" is refused.
constexpr std::string_view kMagic = "YUV4MPEG2";
// A FRAME line counts only when these five letters are followed by a space or the line end; any
// fields after them are ignored.
constexpr std::string_view kFrame = "FRAME";

// A decimal number without sign, at most `limit`.
bool parse_number(std::string_view text, uint64_t limit, uint64_t& value) {
    // Ten digits at most keeps the running value below 10^10, so it cannot overflow uint64_t
    // before the limit check. Leading zeros are allowed: "0042" gives 42.
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= limit;
}

bool parse_ratio(std::string_view text, uint32_t& num, uint32_t& den) {
    // Splits at the first colon. Both parts are capped at INT32_MAX so the casts to uint32_t are
    // exact. Zero is accepted here, so "0:0" works for an unknown aspect. "25:1:2" fails because
    // ':' is not a digit.
    const size_t colon = text.find(':');
    uint64_t n = 0, d = 0;
    if (colon == std::string_view::npos || !parse_number(text.substr(0, colon), INT32_MAX, n) ||
        !parse_number(text.substr(colon + 1), INT32_MAX, d)) {
        return false;
    }
    num = static_cast<uint32_t>(n);
    den = static_cast<uint32_t>(d);
    return true;
}

bool parse_side(char letter, std::string_view value, uint32_t& out, std::string& error) {
    uint64_t v = 0;
    // Accepts 1 to kMaxSide. The letter only chooses the word in the message.
    if (!parse_number(value, kMaxSide, v) || v == 0) {
        error = std::string("Picture ") + (letter == 'W' ? "width" : "height") + " '" + std::string(value) +
                "' is not a number from 1 to " + std::to_string(kMaxSide) + ".";
        return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

bool parse_rate(std::string_view value, Header& h, std::string& error) {
    // Zero in either part is refused before dividing. F30000:1001 gives about 29.97 fps and
    // passes; F1:200 gives 0.005 and is refused.
    if (!parse_ratio(value, h.rate_num, h.rate_den) || h.rate_num == 0 || h.rate_den == 0) {
        error = "Frame rate 'F" + std::string(value) +
                "' is not a fraction of two positive numbers (like F25:1).";
        return false;
    }
    const double fps = static_cast<double>(h.rate_num) / h.rate_den;
    if (fps < kMinFps || fps > kMaxFps) {
        error = "Frame rate 'F" + std::string(value) + "' is outside 0.01 to 1000 frames per second.";
        return false;
    }
    // Only a valid F field marks the rate as present, and header_line writes F only then.
    h.has_rate = true;
    return true;
}

bool parse_interlacing(std::string_view value, std::string& error) {
    // Progressive and unknown are accepted and not stored; header_line always writes Ip.
    if (value == "p" || value == "?") return true;
    if (value == "t" || value == "b" || value == "m") {
        error = "Interlaced input (I" + std::string(value) + ") is not supported: de-interlace it first.";
    } else {
        error = "Unknown interlacing field 'I" + std::string(value) + "'.";
    }
    return false;
}

bool parse_chroma(std::string_view value, Header& h, std::string& error) {
    struct Kind {
        std::string_view tag;
        Chroma chroma;
    };
    // Four 4:2:0 tags share one layout. chroma_tag keeps the exact tag (copied into a std::string,
    // so it outlives the line) so header_line can write the same tag back.
    static constexpr Kind kinds[] = {{"420", Chroma::c420},      {"420jpeg", Chroma::c420},
                                     {"420paldv", Chroma::c420}, {"420mpeg2", Chroma::c420},
                                     {"444", Chroma::c444},      {"mono", Chroma::mono}};
    for (const Kind& k : kinds) {
        if (value == k.tag) {
            h.chroma = k.chroma;
            h.chroma_tag = value;
            return true;
        }
    }
    error =
        "Colour format 'C" + std::string(value) +
        "' is not supported: use 4:2:0 (C420, C420jpeg, C420paldv, C420mpeg2), 4:4:4 (C444) or mono (Cmono).";
    return false;
}

void parse_extension(std::string_view value, Header& h) {
    // Only exact matches change full_range. An unknown COLORRANGE value adds a warning and leaves
    // full_range as it was. X fields are exempt from the duplicate check, so a later one overrides
    // an earlier one.
    if (value == "COLORRANGE=FULL") {
        h.full_range = true;
    } else if (value == "COLORRANGE=LIMITED") {
        h.full_range = false;
    } else if (value.starts_with("COLORRANGE=")) {
        h.warnings.push_back("Unknown colour range 'X" + std::string(value) + "': taken as limited range.");
    }
    // Other X fields are private notes of the writer.
}

}  // namespace

uint32_t Header::chroma_width() const {
    // 4:2:0 rounds odd sides up: width 1921 gives 961 chroma columns. Mono gives 0, so
    // chroma_bytes and the Cb/Cr share of frame_bytes are 0. The return after the switch covers
    // values outside the enum.
    switch (chroma) {
        case Chroma::c420:
            return (width + 1) / 2;
        case Chroma::c444:
            return width;
        case Chroma::mono:
            return 0;
    }
    return 0;
}

uint32_t Header::chroma_height() const {
    switch (chroma) {
        case Chroma::c420:
            return (height + 1) / 2;
        case Chroma::c444:
            return height;
        case Chroma::mono:
            return 0;
    }
    return 0;
}

// Example: 1920x1080 4:2:0 gives 2073600 + 2 * 960 * 540 = 3110400 bytes.
uint64_t Header::frame_bytes() const { return luma_bytes() + 2 * chroma_bytes(); }

bool parse_header(std::string_view line, Header& h, std::string& error) {
    // Resets every field, so values and warnings from an earlier parse never carry over, and an
    // absent C field leaves 4:2:0 with the tag "420jpeg".
    h = Header{};
    if (!line.starts_with(kMagic) || (line.size() > kMagic.size() && line[kMagic.size()] != ' ')) {
        error = "Not a YUV4MPEG2 (.y4m) stream.";
        return false;
    }
    std::string seen;
    size_t pos = kMagic.size();
    // Runs of spaces are skipped one at a time. A field runs to the next space, so it is never
    // empty and field[0] is always present.
    while (pos < line.size()) {
        if (line[pos] == ' ') {
            ++pos;
            continue;
        }
        // find gives npos after the last field; min clamps it to the line end.
        const size_t stop = std::min(line.find(' ', pos), line.size());
        const std::string_view field = line.substr(pos, stop - pos);
        pos = stop;
        const char letter = field[0];
        const std::string_view value = field.substr(1);
        // seen holds every letter met so far, unknown ones included, so "W640 W480" is an error. X
        // may repeat.
        if (letter != 'X' && seen.find(letter) != std::string::npos) {
            error = std::string("Header field '") + letter + "' is given twice.";
            return false;
        }
        seen += letter;
        bool ok = true;
        switch (letter) {
            case 'W':
                ok = parse_side('W', value, h.width, error);
                break;
            case 'H':
                ok = parse_side('H', value, h.height, error);
                break;
            case 'F':
                ok = parse_rate(value, h, error);
                break;
            case 'I':
                ok = parse_interlacing(value, error);
                break;
            case 'C':
                ok = parse_chroma(value, h, error);
                break;
            case 'A':
                // The aspect goes through parse_ratio directly, so zero parts are allowed here,
                // unlike the frame rate.
                if (!parse_ratio(value, h.aspect_num, h.aspect_den)) {
                    error = "Pixel aspect 'A" + std::string(value) + "' is not a fraction (like A1:1).";
                    ok = false;
                }
                break;
            case 'X':
                parse_extension(value, h);
                break;
            default:
                // Unknown letters do not fail the parse; they are only reported back through
                // warnings.
                h.warnings.push_back("Unknown header field '" + std::string(field) + "' ignored.");
                break;
        }
        if (!ok) return false;
    }
    // W and H are required. Every other field has a default.
    if (h.width == 0 || h.height == 0) {
        error = "The header gives no picture width (W) or height (H).";
        return false;
    }
    // Each side may pass its own check while the area is still too large: 16384 x 16384 =
    // 268435456 is refused against 8192 * 4608 = 37748736.
    if (h.luma_bytes() > kMaxPixels) {
        error = "Picture " + std::to_string(h.width) + " x " + std::to_string(h.height) + " is larger than " +
                std::to_string(kMaxPixels) + " pixels.";
        return false;
    }
    return true;
}

// Writes W, H, F only when given, always Ip and the aspect (0:0 when unknown), the C tag as read,
// and only the full-range extension. Other X fields are not written back.
std::string header_line(const Header& h) {
    std::string line = "YUV4MPEG2 W" + std::to_string(h.width) + " H" + std::to_string(h.height);
    if (h.has_rate) line += " F" + std::to_string(h.rate_num) + ":" + std::to_string(h.rate_den);
    line += " Ip A" + std::to_string(h.aspect_num) + ":" + std::to_string(h.aspect_den);
    line += " C" + h.chroma_tag;
    if (h.full_range) line += " XCOLORRANGE=FULL";
    line += '\n';
    return line;
}

// ---- Reader ------------------------------------------------------------------

Reader::~Reader() {
    // Closes only a descriptor this reader opened or created (a file or the spool copy). Standard
    // input is left open.
    if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

namespace {

// Header values go into messages as they were read; bytes that a terminal
// would not show (a NUL would even end the message) are written as \xNN.
std::string printable(std::string_view text) {
    // Example: byte 0x07 becomes the four characters \x07. The 8-byte buffer holds those four plus
    // the NUL.
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            out += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    }
    return out;
}

}  // namespace

bool Reader::open(const std::string& name, std::string& error) {
    // Standard input is used as it is and not owned, so the destructor leaves it open.
    if (name == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = "Can't open the input: " + std::string(std::strerror(errno)) + ".";
            return false;
        }
        owns_fd_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error = "Can't read the input: " + std::string(std::strerror(errno)) + ".";
        return false;
    }
    // open can succeed on a directory, so directories are refused here by their type, before any
    // read.
    if (S_ISDIR(st.st_mode)) {
        error = "The input is a directory.";
        return false;
    }
    // Only regular files can be measured and positioned; pipes, terminals and devices are read as
    // streams.
    seekable_ = S_ISREG(st.st_mode);
    // A read-ahead hint only; its result does not matter.
    if (seekable_) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::string line;
    bool complete = false;
    // read_line fails only when nothing at all was read, so failure_ tells which of the three
    // cases happened.
    if (!read_line(line, kMaxHeaderLine, complete)) {
        error = failure_ == Result::io_error  ? "Error reading the input."
                : failure_ == Result::stopped ? "Reading was stopped."
                                              : "The input is empty.";
        return false;
    }
    // read_line stores at most kMaxHeaderLine - 1 bytes. Reaching that length means the line is
    // too long; anything shorter means the input ended before the newline.
    if (!complete) {
        if (!line.starts_with(kMagic)) {
            error = "Not a YUV4MPEG2 (.y4m) stream.";
        } else {
            error = line.size() >= kMaxHeaderLine - 1 ? "The Y4M header line is too long."
                                                      : "The input ends inside the Y4M header.";
        }
        return false;
    }
    if (seekable_) {
        // The header was read through the buffer, so the file offset is ahead of it. Example: the
        // first read got 65536 bytes and the header line took 41, so 65536 - 65495 = 41 is the
        // offset of the first FRAME line.
        const off_t here = ::lseek(fd_, 0, SEEK_CUR);
        data_start_ = here < 0 ? 0 : static_cast<uint64_t>(here) - (end_ - begin_);
    }
    if (parse_header(line, header_, error)) return true;
    // Only parse errors quote header bytes, so only they are escaped.
    error = printable(error);
    return false;
}

bool Reader::rewind() {
    // Dropping the buffer and resetting failure_ makes the next read_frame start cleanly at the
    // first FRAME line.
    if (!seekable_ || ::lseek(fd_, static_cast<off_t>(data_start_), SEEK_SET) < 0) return false;
    begin_ = end_ = 0;
    failure_ = Result::end;
    return true;
}

// Throws away any unread bytes. Each caller in this file calls it only once the buffer has been
// used up.
bool Reader::refill() {
    begin_ = end_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            end_ = static_cast<size_t>(n);
            return true;
        }
        if (n == 0) {
            failure_ = Result::end;
            return false;
        }
        if (errno != EINTR) {
            failure_ = Result::io_error;
            return false;
        }
        // stop_requested is consulted only after a read interrupted by a signal; otherwise the
        // read is simply retried.
        if (stop_requested && stop_requested()) {
            failure_ = Result::stopped;
            return false;
        }
    }
}

// Reads up to and including '\n' (not stored), at most limit - 1 bytes.
// Returns false when nothing at all could be read.
bool Reader::read_line(std::string& line, size_t limit, bool& complete) {
    // line never grows past limit - 1, so room cannot underflow. With limit 1024, a 2000-byte line
    // returns 1023 bytes with complete false, and the rest stays in the buffer.
    line.clear();
    complete = false;
    for (;;) {
        // If the input ends partway through a line, the partial line is returned as true with
        // complete false. Only an empty result gives false.
        if (begin_ == end_ && !refill()) return !line.empty();
        const uint8_t* start = buffer_.data() + begin_;
        const size_t avail = end_ - begin_;
        const auto* nl = static_cast<const uint8_t*>(std::memchr(start, '\n', avail));
        const size_t take = nl ? static_cast<size_t>(nl - start) : avail;
        const size_t room = limit - 1 - line.size();
        if (take > room) {
            line.append(reinterpret_cast<const char*>(start), room);
            begin_ += room;
            return true;
        }
        line.append(reinterpret_cast<const char*>(start), take);
        begin_ += take;
        if (nl) {
            ++begin_;
            complete = true;
            return true;
        }
    }
}

// Reads exactly size bytes. The stream ending before that is truncated, because a FRAME line has
// already started the frame.
Reader::Result Reader::read_exact(uint8_t* out, size_t size) {
    while (size > 0) {
        if (begin_ == end_) {
            // Large reads go straight into the frame; the buffer serves lines.
            if (size >= buffer_.size()) {
                const ssize_t n = ::read(fd_, out, size);
                if (n > 0) {
                    out += n;
                    size -= static_cast<size_t>(n);
                    continue;
                }
                if (n == 0) return Result::truncated;
                if (errno != EINTR) return Result::io_error;
                if (stop_requested && stop_requested()) return Result::stopped;
                continue;
            }
            // A clean end after the frame was begun still counts as truncated; other failures pass
            // through.
            if (!refill()) return failure_ == Result::end ? Result::truncated : failure_;
        }
        const size_t take = std::min(size, end_ - begin_);
        std::memcpy(out, buffer_.data() + begin_, take);
        begin_ += take;
        out += take;
        size -= take;
    }
    return Result::frame;
}

Reader::Result Reader::skip(uint64_t size) {
    // Bytes already buffered count toward the skip before anything is read or sought.
    const uint64_t buffered = std::min<uint64_t>(size, end_ - begin_);
    begin_ += static_cast<size_t>(buffered);
    size -= buffered;
    if (size == 0) return Result::frame;
    if (seekable_) {
        const off_t here = ::lseek(fd_, 0, SEEK_CUR);
        struct stat st {};
        if (here < 0 || ::fstat(fd_, &st) != 0) return Result::io_error;
        // lseek past the end would succeed, so the size is checked first. A short file moves to
        // its end so the next read sees the end, and the skip reports truncated.
        if (static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(here) + size) {
            ::lseek(fd_, 0, SEEK_END);
            return Result::truncated;
        }
        return ::lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0 ? Result::io_error : Result::frame;
    }
    while (size > 0) {
        if (!refill()) return failure_ == Result::end ? Result::truncated : failure_;
        // After refill begin_ is 0. Setting begin_ to take keeps any bytes past the frame, such as
        // the next FRAME line, in the buffer.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size, end_));
        begin_ = take;
        size -= take;
    }
    return Result::frame;
}

Reader::Result Reader::read_frame(std::span<uint8_t> frame) {
    std::string line;
    bool complete = false;
    // No line at all is a clean end, or the io_error or stop recorded by refill.
    if (!read_line(line, kMaxFrameLine, complete)) return failure_;
    const bool frame_line =
        line.starts_with(kFrame) && (line.size() == kFrame.size() || line[kFrame.size()] == ' ');
    if (!complete) {
        // The input stopped inside the line, or the line is longer than any
        // FRAME line may be.
        if (line.size() >= kMaxFrameLine - 1) return Result::bad_frame;
        // A cut-off FRAME line, or a prefix such as "FR", means the stream was truncated. Any
        // other cut-off text is bad_frame.
        return frame_line || kFrame.starts_with(line) ? Result::truncated : Result::bad_frame;
    }
    if (!frame_line) return Result::bad_frame;
    const uint64_t size = header_.frame_bytes();
    // An empty span skips the frame instead of reading it.
    if (frame.empty()) return skip(size);
    // A buffer of the wrong size is refused before anything is read.
    if (frame.size() != size) return Result::io_error;
    return read_exact(frame.data(), frame.size());
}

bool Reader::count_frames(uint64_t& count, Result& ending, std::string& error, uint64_t limit) {
    count = 0;
    if (!seekable_) {
        error = "The input can't be measured.";
        return false;
    }
    struct stat st {};
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0 || ::fstat(fd_, &st) != 0) {
        error = "Error reading the input.";
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The first unread byte is found the same way as data_start_ in open. pread below leaves both
    // the file offset and the buffer untouched.
    uint64_t pos = static_cast<uint64_t>(here) - (end_ - begin_);  // first unread byte
    const uint64_t frame = header_.frame_bytes();
    char line[kMaxFrameLine];
    for (;;) {
        // The limit is checked first, so limit 0 returns count 0 with ending frame.
        if (count >= limit) {
            ending = Result::frame;
            return true;
        }
        if (pos >= size) {
            ending = Result::end;
            return true;
        }
        // At most kMaxFrameLine bytes are read from pos, so a FRAME line and its newline must fit
        // in that window.
        const ssize_t n = ::pread(fd_, line, sizeof line, static_cast<off_t>(pos));
        if (n <= 0) {
            error = "Error reading the input.";
            return false;
        }
        const std::string_view got(line, static_cast<size_t>(n));
        const size_t nl = got.find('\n');
        const bool complete = nl != std::string_view::npos;
        const std::string_view text = got.substr(0, complete ? nl : got.size());
        const bool frame_line =
            text.starts_with(kFrame) && (text.size() == kFrame.size() || text[kFrame.size()] == ' ');
        // The same verdicts as read_frame gives for this line.
        if (!complete) {
            // A window of 1024 bytes with no newline gives a text of 1024 bytes, at least 1023, so
            // it is bad_frame. This matches read_line returning 1023 bytes with complete false.
            const bool cut = text.size() < kMaxFrameLine - 1 && (frame_line || kFrame.starts_with(text));
            ending = cut ? Result::truncated : Result::bad_frame;
            return true;
        }
        if (!frame_line) {
            ending = Result::bad_frame;
            return true;
        }
        // Bytes left after the FRAME line, which cannot underflow because the newline lies before
        // size. Example: 3000000 bytes left for a 3110400-byte frame gives truncated.
        if (size - pos - nl - 1 < frame) {
            ending = Result::truncated;
            return true;
        }
        pos += nl + 1 + frame;
        ++count;
    }
}

bool Reader::spool(const std::function<bool(uint64_t)>& progress, std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and not empty, otherwise /tmp.
    std::string pattern = (dir && *dir ? std::string(dir) : std::string("/tmp")) + "/orvo-input-XXXXXX";
    const int tmp = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (tmp < 0) {
        error = "Can't create a temporary file to hold standard input: " + std::string(std::strerror(errno)) +
                ".";
        return false;
    }
    ::unlink(pattern.c_str());  // gone with the last descriptor
    auto write_all = [tmp](const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(tmp, p, n);
            // Interrupted writes are retried; partial writes continue from where they stopped.
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    };
    uint64_t copied = 0;
    bool ok = true;
    for (;;) {
        // Bytes already buffered (everything after the header that was read ahead) are written
        // first, so the copy begins at the first unread byte.
        if (begin_ < end_) {
            ok = write_all(buffer_.data() + begin_, end_ - begin_);
            copied += end_ - begin_;
            begin_ = end_;
            if (!ok) {
                error =
                    "Can't write the temporary copy of standard input: " + std::string(std::strerror(errno)) +
                    ".";
                break;
            }
            // progress is called after each chunk with the running total, and a false return stops
            // the copy.
            if (progress && !progress(copied)) {
                failure_ = Result::stopped;
                ok = false;
                break;
            }
        }
        if (!refill()) {
            // Only a clean end of input counts as success.
            ok = failure_ == Result::end;
            if (!ok && failure_ == Result::io_error) error = "Error reading standard input.";
            break;
        }
    }
    // The copy must be read from its start, so a failed seek is treated as a failure and the
    // temporary file is closed.
    if (!ok || ::lseek(tmp, 0, SEEK_SET) != 0) {
        if (ok) error = "Error reading the temporary copy of standard input.";
        ::close(tmp);
        return false;
    }
    // Standard input is not owned and stays open. From here on the reader owns the copy and treats
    // it as seekable.
    if (owns_fd_) ::close(fd_);
    fd_ = tmp;
    owns_fd_ = true;
    seekable_ = true;
    // The copy starts at the first unread byte, so offset 0 is where rewind and count_frames
    // begin.
    data_start_ = 0;
    begin_ = end_ = 0;
    return true;
}

}  // namespace fw::tools::y4m
