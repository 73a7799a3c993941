// The CSFile exports: the audio compressor fed by a sound source.
#include <new>

#include "kvt_audio_compressor.h"
#include "kvt_strings.h"
#include "kvtutil/audio/audio_compressor.h"

// Holds the compressor record behind the public record's state pointer; CSFileClose frees both.
struct SoundCompressorState {
    fw::CSFileRecord* record = nullptr;
};

namespace {

// The sound source as the compressor's feed. The compressor owns it; the
// public record points at the source for callers that want its format.
class SourceFeed final : public fw::SoundFeed {
public:
    explicit SourceFeed(SoundSource* s) : s_(s) {}
    // Destroying the feed closes the source, so once the feed exists nothing else may close it.
    ~SourceFeed() override { SFileClose(s_); }
    uint32_t rate() const override { return s_->output_rate; }
    uint32_t bits() const override { return s_->output_bits; }
    uint32_t channels() const override { return s_->output_channels; }
    // What is left of the selection in the delivered format.
    uint64_t bytes_left() const override {
        // Delivered frames times the frame size, subtracted from the selection's output bytes and
        // clamped at zero.
        const uint64_t done = s_->output_frames_delivered * s_->output_frame_bytes;
        return s_->output_bytes > done ? s_->output_bytes - done : 0;
    }
    uint32_t get(uint8_t* dest, uint32_t count) override { return SFileGet(s_, dest, count); }
    void reset() override { SFileReset(s_); }

private:
    SoundSource* s_;
};

template <typename T>
void store(T* dest, T value) {
    if (dest) *dest = value;
}

}  // namespace

FW_API void CSFileCommandline(char* line, uint32_t* level, uint8_t* p, uint32_t* rate, uint32_t* bits,
                              uint32_t* channels, int32_t* start, int32_t* end, uint32_t* track,
                              uint32_t* raw_format, uint64_t* skip) FW_NOEXCEPT {
    if (!line) return;
    // Level defaults to 104: transform coding with the DCT at level 4 for 16-bit feeds of at least
    // 16000 Hz, delta coding at quality 4 otherwise.
    store(level, static_cast<uint32_t>(GetSwitchNum(line, 'L', 104)));
    store(p, static_cast<uint8_t>(GetSwitch(line, 'P')));
    SFileCommandLine(line, rate, bits, channels, start, end, track, raw_format, skip);
}

FW_API SoundCompressor* CSFileOpen(const char* name, uint32_t level, uint32_t loop, uint32_t repeat,
                                   uint32_t silence_ms, uint32_t length_ms, uint32_t rate, uint32_t bits,
                                   uint32_t channels, int32_t start, int32_t end, uint32_t track,
                                   uint32_t format_word, uint32_t skip,
                                   MessageCallback callback) FW_NOEXCEPT {
    // Headerless PCM is read in its own format.
    if (format_word != 0) rate = format_word >> 3, bits = 0, channels = 0;
    SoundSource* s = SFileOpen(name, rate, bits, channels, start, end, track, format_word, skip, 0, callback);
    if (!s) return nullptr;
    auto* c = new (std::nothrow) SoundCompressor{};
    auto* st = new (std::nothrow) SoundCompressorState;
    std::unique_ptr<fw::SoundFeed> feed(new (std::nothrow) SourceFeed(s));
    if (!c || !st || !feed) {
        // The source is closed here only when the feed could not be made; otherwise destroying the
        // feed closes it.
        if (!feed) SFileClose(s);
        delete c;
        delete st;
        if (callback) callback("Out of memory.", MESSAGE_ERROR);
        return nullptr;
    }
    fw::CompressorSettings settings;
    settings.level = level;
    settings.loop = loop != 0;
    settings.repeat = repeat != 0;
    settings.silence_ms = silence_ms;
    settings.length_ms = length_ms;
    // A format word of 4 or more writes samples uncompressed, which also makes the wanted length
    // the whole feed.
    settings.uncompressed = format_word >= 4;
    st->record = fw::compressor_open(std::move(feed), settings);
    // compressor_open has consumed the feed, so the source is already closed on this path.
    if (!st->record) {
        delete c;
        delete st;
        if (callback) callback("Out of memory.", MESSAGE_ERROR);
        return nullptr;
    }
    // The source stays owned by the feed and is valid until CSFileClose.
    c->source = s;
    c->state = st;
    return c;
}

FW_API void CSFileSetOutput(SoundCompressor* c, KVTFile* output) FW_NOEXCEPT {
    // Until an output is set, CSFilePut writes nothing and returns 0.
    if (c && c->state) fw::compressor_set_output(*c->state->record, output);
}

FW_API uint32_t CSFilePut(SoundCompressor* c, uint32_t bytes) FW_NOEXCEPT {
    if (!c || !c->state) return 0;
    fw::CSFileRecord& r = *c->state->record;
    fw::compressor_put(r, bytes);
    // The public record's statistics are refreshed from the compressor after every put.
    c->chunk_decoded = r.chunk_decoded;
    c->chunk_size = r.chunk_size;
    c->total_decoded = r.total_decoded;
    c->total_chunk_bytes = r.total_chunk_bytes;
    return r.chunk_size;
}

FW_API void CSFileClose(SoundCompressor* c) FW_NOEXCEPT {
    if (!c) return;
    if (c->state) fw::compressor_close(c->state->record);
    // Closing the compressor closed the source, so the public record is cleared before it is
    // freed.
    delete c->state;
    *c = SoundCompressor{};
    delete c;
}
