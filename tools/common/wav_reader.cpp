// WAVE files: opening, selection and sample reading.
#include "wav_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace fw::tools {
namespace {

// Retries a read that a signal interrupted; stops at end of file or on any other error, so a
// result below `n` means either.
size_t pread_all(int fd, uint64_t at, void* dst, size_t n) {
    auto* p = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, p + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace

// kOk maps to empty text, as does any value outside the enumeration.
const char* WavStatusText(WavStatus status) {
    switch (status) {
        case WavStatus::kOk:
            return "";
        case WavStatus::kCannotOpen:
            return "The file cannot be opened.";
        case WavStatus::kNotWave:
            return "The file is not a WAVE file.";
        case WavStatus::kUnsupported:
            return "Only PCM sound with 8 or 16 bits, 1 or 2 channels and 1 to 65535 Hz can be read.";
        case WavStatus::kNoData:
            return "The file holds no sound data.";
    }
    return "";
}

WavReader::~WavReader() {
    if (fd_ >= 0) ::close(fd_);
}

// fstat gives the real file length that WavParse checks every size against; only regular files are
// accepted, and on success the whole sound becomes the selection.
WavStatus WavReader::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // On this failure fd_ may already be open; the destructor closes it.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return WavStatus::kCannotOpen;
    auto read = [this](uint64_t at, void* dst, size_t n) { return pread_all(fd_, at, dst, n); };
    const WavStatus status = WavParse(read, static_cast<uint64_t>(st.st_size), format_);
    if (status == WavStatus::kOk) select(0, -1);
    return status;
}

// bytes_at turns milliseconds into a byte offset cut down to whole frames: at 11025 Hz, 16-bit
// stereo (4-byte frames, 44100 bytes a second), 10 ms gives 441 bytes, cut to 440.
void WavReader::select(int64_t start_ms, int64_t end_ms) {
    const uint64_t frame = format_.frame_bytes;
    const uint64_t per_second = uint64_t{format_.rate} * frame;
    auto bytes_at = [&](int64_t ms) { return static_cast<uint64_t>(ms) * per_second / 1000 / frame * frame; };
    const uint64_t total = format_.data_bytes;
    const uint64_t skip = start_ms > 0 ? bytes_at(start_ms) : 0;
    // A start past the end of the data leaves an empty selection at the end of the data.
    uint64_t length = skip < total ? total - skip : 0;
    if (end_ms >= 0 && end_ms >= start_ms) {
        // end_ms >= start_ms makes bytes_at(end_ms) at least `skip`, so this subtraction cannot
        // wrap.
        const uint64_t wanted = bytes_at(end_ms) - skip;
        if (wanted < length) length = wanted;
    }
    begin_ = format_.data_offset + (skip < total ? skip : total);
    end_ = begin_ + length;
    pos_ = begin_;
}

// Nothing is read before a successful open (frame size 0) or after a failed read.
uint32_t WavReader::read(int16_t* out, uint32_t count) {
    const uint32_t frame = format_.frame_bytes;
    if (failed_ || frame == 0) return 0;
    uint64_t want = uint64_t{count} * frame;
    if (want > end_ - pos_) want = end_ - pos_;
    uint32_t frames = 0;
    uint8_t buffer[16384];
    while (want > 0) {
        const size_t n = want < sizeof buffer ? static_cast<size_t>(want) : sizeof buffer;
        const size_t got = pread_all(fd_, pos_, buffer, n);
        // A short read that ends inside a frame drops the partial frame; pos_ moves on only by
        // whole frames.
        const size_t whole = got - got % frame;
        const size_t samples = whole / (format_.bits / 8);
        // Output continues after the samples of the frames already written by earlier passes of
        // the loop.
        int16_t* dst = out + size_t{frames} * format_.channels;
        if (format_.bits == 8) {
            // Unsigned 8-bit samples become signed: 0 gives -32768, 128 gives 0, 255 gives 32512.
            for (size_t i = 0; i < samples; ++i) dst[i] = static_cast<int16_t>((buffer[i] - 128) * 256);
        } else {
            for (size_t i = 0; i < samples; ++i)
                dst[i] = static_cast<int16_t>(wav_detail::le16(buffer + 2 * i));
        }
        frames += static_cast<uint32_t>(whole / frame);
        pos_ += whole;
        want -= whole;
        if (got < n) {
            failed_ = true;  // the file shrank since it was opened
            break;
        }
    }
    return frames;
}

}  // namespace fw::tools
