// YUV4MPEG2 (.y4m) input: the stream header, its validation and frame reading
// (for the frame sources and for the programs that read streams as they come).
//
// A stream is one header line ("YUV4MPEG2" and blank-separated fields), then
// frames, each a "FRAME" line (optionally with fields of its own, which are
// skipped) followed by the planes Y, Cb, Cr. Nothing read is trusted: header
// and frame lines are bounded, sizes are checked against fixed limits before
// anything is allocated, and a stream that ends inside a frame is reported as
// truncated with the frames before it intact.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw::tools::y4m {

// Largest picture accepted: each side and the area (8K UHD fits).
inline constexpr uint32_t kMaxSide = 16384;
inline constexpr uint64_t kMaxPixels = uint64_t{8192} * 4608;
// Longest header line and FRAME line, terminator included.
inline constexpr size_t kMaxHeaderLine = 4096;
inline constexpr size_t kMaxFrameLine = 1024;
// Frame rates outside [1/100, 1000] frames per second are refused.
inline constexpr double kMinFps = 0.01;
inline constexpr double kMaxFps = 1000.0;

enum class Chroma { c420, c444, mono };

struct Header {
    uint32_t width = 0, height = 0;
    bool has_rate = false;  // F was given
    uint32_t rate_num = 0, rate_den = 0;
    uint32_t aspect_num = 0, aspect_den = 0;  // 0:0 when unknown
    Chroma chroma = Chroma::c420;
    std::string chroma_tag = "420jpeg";  // the C field as written (default when absent)
    bool full_range = false;             // XCOLORRANGE=FULL
    std::vector<std::string> warnings;   // fields that were ignored

    uint32_t chroma_width() const;
    uint32_t chroma_height() const;
    uint64_t luma_bytes() const { return uint64_t{width} * height; }
    uint64_t chroma_bytes() const { return uint64_t{chroma_width()} * chroma_height(); }
    // Y, then Cb and Cr (none for mono).
    uint64_t frame_bytes() const;
};

// Parses a header line (without its line end). On failure `error` says what is
// wrong in words a user understands.
bool parse_header(std::string_view line, Header& header, std::string& error);

// The header line a writer puts in front of frames of this layout.
std::string header_line(const Header& header);

// Reads frames from a file or standard input ("-").
class Reader {
public:
    enum class Result {
        frame,      // a whole frame was read
        end,        // clean end of the stream (before a FRAME line)
        truncated,  // the stream ended inside a FRAME line or a frame
        bad_frame,  // a FRAME line was expected and something else is there
        io_error,   // the system reported a read error
        stopped,    // stop_requested said yes while waiting for input
    };

    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens and reads the header. "-" reads standard input.
    bool open(const std::string& name, std::string& error);
    const Header& header() const { return header_; }
    // True when the input can be measured and positioned (a regular file).
    bool seekable() const { return seekable_; }

    // Consulted when a read is interrupted by a signal: true ends the read with
    // Result::stopped.
    std::function<bool()> stop_requested;

    // Reads the next frame into `frame` (frame_bytes() long). A null span skips
    // the frame.
    Result read_frame(std::span<uint8_t> frame);

    // Counts the whole frames left from the current position without moving it
    // (seekable inputs only), stopping at `limit`. `ending` tells how the
    // counted run ends: end, truncated or bad_frame, or frame when the limit
    // was reached.
    bool count_frames(uint64_t& count, Result& ending, std::string& error, uint64_t limit = UINT64_MAX);

    // Copies the rest of a non-seekable input into an unnamed temporary file
    // and reads from that from now on, so that its frames can be counted.
    // `progress` gets the bytes copied so far and may return false to stop.
    bool spool(const std::function<bool(uint64_t)>& progress, std::string& error);

    // Back to the first frame (seekable inputs only).
    bool rewind();

private:
    // Fills the buffer; false at the end of the input or on an error (result_).
    bool refill();
    bool read_line(std::string& line, size_t limit, bool& complete);
    Result read_exact(uint8_t* out, size_t size);
    Result skip(uint64_t size);

    int fd_ = -1;
    bool owns_fd_ = false;
    bool seekable_ = false;
    uint64_t data_start_ = 0;  // offset of the first FRAME line
    Header header_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(size_t{1} << 16);
    size_t begin_ = 0, end_ = 0;  // unread bytes of buffer_
    Result failure_ = Result::end;
};

}  // namespace fw::tools::y4m
