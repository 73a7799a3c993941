// The QuickTime picture reader: the first video track we can decode, its
// pictures delivered as 32-bit pixels frame by frame.
#include <algorithm>
#include <cstring>
#include <new>

#include "kvt_quicktime.h"
#include "mp4_pictures.h"

// Owns what the C reader struct points into: the picture source for the chosen track and the pixel
// buffer behind reader->pixels, so this state has to live as long as the reader.
struct QTFileState {
    std::unique_ptr<fw::mp4::Pictures> pictures;
    std::vector<uint32_t> pixels;
};

namespace {

using namespace fw::mp4;

constexpr uint32_t kBufferBytes = 65536;

// 32-bit pictures are copied; 24-bit (blue, green, red) ones widened.
void copy_picture(const fw::avi::DecodedPicture& p, uint32_t width, uint32_t height, uint32_t* out) {
    // Output rows sit width pixels apart, top row first, while the source steps by its own signed
    // pitch, so padded or bottom-up source rows still land in order; any depth other than 32 or 24
    // leaves the row as it was.
    for (uint32_t y = 0; y < height; ++y, out += width) {
        const uint8_t* row = p.top_row + int64_t{y} * p.pitch;
        if (p.depth == 32) {
            std::memcpy(out, row, size_t{width} * 4);
        } else if (p.depth == 24) {
            for (size_t x = 0; x < width; ++x)
                out[x] = uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
        }
    }
}

// Tries the video tracks in file order and returns the first that has both a decoder and a
// timeline; a track that fails either is passed over, and null comes back when none qualifies or
// the movie does not parse.
QTFileReader* open_reader(const char* name) {
    fw::input::FilePtr file(KVTFileOpen(kBufferBytes, name, KVTFILE_READ));
    if (!file) return nullptr;
    fw::avi::FileBytes bytes(file.get());
    Movie movie;
    if (!parse_movie(bytes, movie)) return nullptr;
    bool sound = false;
    // has_sound reports any sound track in the movie, whether or not it can be decoded.
    for (const Track& t : movie.tracks) sound |= t.handler == box_type("soun");
    for (Track& t : movie.tracks) {
        if (t.handler != box_type("vide")) continue;
        fw::avi::VideoFormat format;
        Timeline timeline;
        auto decoder = make_track_decoder(t, format);
        if (!decoder || !make_timeline(t, movie.timescale, timeline)) continue;
        auto reader = std::make_unique<QTFileReader>();
        // Zeroing makes frame_index start at 0 and frame_size stay 0 until a picture is shown.
        std::memset(reader.get(), 0, sizeof(QTFileReader));
        auto state = std::make_unique<QTFileState>();
        state->pixels.assign(size_t{format.width} * format.height, 0);
        reader->width = format.width, reader->height = format.height;
        reader->pitch = format.width * 4, reader->depth = 32;
        reader->frames = timeline.frames;
        reader->rate_num = timeline.rate_num, reader->rate_den = timeline.rate_den;
        reader->has_sound = sound ? 1 : 0;
        reader->has_alpha = t.depth == 32 ? 1 : 0;
        reader->pixels = reinterpret_cast<uint8_t*>(state->pixels.data());
        // File, track and timeline are moved only here, once a track is chosen, so a rejected
        // track leaves the file open for the next one.
        state->pictures = std::make_unique<Pictures>(std::move(file), std::move(t), std::move(timeline),
                                                     std::move(decoder));
        reader->state = state.release();
        return reader.release();
    }
    return nullptr;
}

}  // namespace

QTFileReader* QTFileOpen(const char* name, uint32_t, uint32_t) FW_NOEXCEPT {
    if (!name) return nullptr;
    try {
        return open_reader(name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// frame_index advances before the picture is shown, so a frame that fails is skipped by the next
// call; 1 means the pixel buffer now holds that frame, 0 means past the end or a failure.
uint32_t QTFileGet(QTFileReader* r) FW_NOEXCEPT {
    if (!r || !r->state) return 0;
    const uint32_t frame = r->frame_index;
    if (frame >= r->frames) return 0;
    r->frame_index = frame + 1;
    try {
        Pictures& p = *r->state->pictures;
        if (!p.show(frame)) return 0;
        r->frame_size = p.sample_size();
        copy_picture(p.picture(), r->width, r->height, r->state->pixels.data());
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void QTFileGoto(QTFileReader* r, uint32_t frame) FW_NOEXCEPT {
    if (r) r->frame_index = frame;
}

void QTFileClose(QTFileReader* r) FW_NOEXCEPT {
    if (!r) return;
    delete r->state;
    delete r;
}

void KVTQTShutdown(void) FW_NOEXCEPT {}
