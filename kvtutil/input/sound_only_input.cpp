// Sound files as frame sources ("Sound-only"): 4 x 4 black pictures at 15
// frames per second for as long as the sound lasts, so that programs that
// take frames and sound can take a sound file alone.
#include <algorithm>
#include <array>
#include <cstring>

#include "kvt_quicktime.h"
#include "kvt_sound.h"
#include "probes.h"

namespace fw::input {

namespace {

constexpr uint32_t kSide = 4;
constexpr uint32_t kFramesPerSecond = 15;

class SoundOnlyInput final : public InputReader {
public:
    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool) override {
        frame.depth = 8;
        frame.pitch = kSide;
        frame.pixels = black_.data();
        fs.frame_data_size = 0;
        return ReadResult::same_palette;
    }

private:
    std::array<uint8_t, kSide * kSide> black_{};
};

struct SoundCloser {
    void operator()(SoundSource* s) const { SFileClose(s); }
};

struct QtSoundCloser {
    void operator()(QTSFileReader* r) const { QTSFileClose(r); }
};

// A QuickTime/MP4 file that holds sound and no pictures at all (an ".m4a"
// file, say); a movie whose pictures exist is not sound-only.
bool movie_without_pictures(const SoundSource& s, const std::string& name) {
    if (s.kind == SOUND_SOURCE_QUICKTIME) {
        std::unique_ptr<QTSFileReader, QtSoundCloser> r(QTSFileOpen(name.c_str(), 0));
        return r && r->frame_rate_num == 0;
    }
    return false;
}

// Opens `name` as a sound source with every option at its default and takes
// its length; false when it holds no sound a sound source reads. Movies with
// pictures are not taken: one whose pictures can't be read is refused as such
// rather than shown as black.
bool open_sound_only(Probe& p, const std::string& name) {
    std::unique_ptr<SoundSource, SoundCloser> s(SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    if (!s) return false;
    if (s->kind != SOUND_SOURCE_WAVE && s->kind != SOUND_SOURCE_LIST && !movie_without_pictures(*s, name))
        return false;
    const uint64_t bytes_per_second = uint64_t{s->input_rate} * s->input_frame_bytes;
    const uint64_t frames = s->total_bytes * kFramesPerSecond / bytes_per_second + 1;
    FrameSource& fs = p.fs;
    fs.kind = FRAME_SOURCE_SOUND_ONLY;
    set_type_name(fs, "Sound-only");
    fs.source_width = fs.source_height = kSide;
    fs.depth = 8;
    fs.source_num = kFramesPerSecond, fs.source_den = 1;
    fs.has_sound = 1;
    fs.frame_count = static_cast<uint32_t>(std::min<uint64_t>(frames, 16777215));
    set_file_name(fs, s->file_name);
    p.state.reader = std::make_unique<SoundOnlyInput>();
    return true;
}

}  // namespace

bool probe_wave_file(Probe& p) {
    FilePtr file(KVTFileOpen(1024, p.candidate.c_str(), KVTFILE_READ));
    uint8_t head[12] = {};
    if (!file || KVTFileGet(file.get(), head, 12) != 12) return false;
    file.reset();
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    return open_sound_only(p, p.candidate);
}

bool probe_sound_only(Probe& p) { return open_sound_only(p, p.candidate); }

}  // namespace fw::input
