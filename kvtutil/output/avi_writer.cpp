// RIFF and OpenDML structure of the AVI files we write. The stream headers
// are only known at the end (the sound stream starts on demand, lengths and
// the indexes come last), so a fixed area before the first "movi" list is
// kept for them and filled with a JUNK chunk when they are written.
#include "avi_writer.h"

#include <algorithm>
#include <cstring>

namespace fw::output {

namespace {

// The first segment's RIFF head (12 bytes) plus the area kept for `write_headers` end here.
constexpr uint64_t kMoviStart = 12288;  // first segment's "LIST movi"
// Key frame (0x10) and no-time (0x100) flags of AVI index entries.
constexpr uint32_t kKeyFrame = 0x10, kNoTime = 0x100;

void put_fourcc(std::vector<uint8_t>& out, const char (&s)[5]) { put_u32(out, fourcc(s)); }

// Wraps `body` as a chunk (padded to an even size).
void put_chunk(std::vector<uint8_t>& out, uint32_t id, std::span<const uint8_t> body) {
    put_u32(out, id);
    // The size field holds the unpadded length. The pad byte follows the body.
    put_u32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
}

void put_list(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> body) {
    put_fourcc(out, "LIST");
    put_u32(out, static_cast<uint32_t>(body.size() + 4));
    put_fourcc(out, type);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

// "00dc" marks compressed video and "00db" uncompressed video; stream 1 is sound. `begin_segment`
// writes the first RIFF head and reserves the header area.
bool AviWriter::create(const std::string& name, const AviVideoFormat& video, uint64_t riff_limit) {
    video_ = video;
    riff_limit_ = riff_limit;
    video_stream_.fourcc = fourcc(video.mjpeg ? "00dc" : "00db");
    sound_stream_.fourcc = fourcc("01wb");
    return file_.create(name) && begin_segment();
}

// `first_palette_` goes into the stream format in `header_list`. `palette_` tracks the palette now
// in effect so that changes can be detected.
void AviWriter::set_palette(std::span<const uint8_t, 768> palette) {
    std::copy(palette.begin(), palette.end(), first_palette_.begin());
    std::copy(palette.begin(), palette.end(), palette_.begin());
    palette_set_ = true;
}

// The first palette only sets the stream format. A later, different palette gets a "00pc" chunk
// before the frame. That chunk has no duration and is left out of the standard index, though it
// still enters idx1 in the first segment.
bool AviWriter::put_frame(std::span<const uint8_t> data, std::span<const uint8_t, 768> palette) {
    if (!palette_set_) {
        set_palette(palette);
    } else if (!std::equal(palette.begin(), palette.end(), palette_.begin())) {
        // AVIPALCHANGE: first entry, count (0 = 256), flags, then R, G, B, flags per entry.
        std::vector<uint8_t> change = {0, 0, 0, 0};
        for (size_t i = 0; i < 256; ++i)
            change.insert(change.end(), {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], 0});
        if (!write_chunk(video_stream_, fourcc("00pc"), change, kNoTime, 0, false)) return false;
        std::copy(palette.begin(), palette.end(), palette_.begin());
        // This sets the palette-change flag in the video stream header.
        palette_changes_ = true;
    }
    return put_frame(data);
}

bool AviWriter::put_frame(std::span<const uint8_t> data) {
    // Every video chunk is flagged as a key frame and lasts one frame.
    return write_chunk(video_stream_, video_stream_.fourcc, data, kKeyFrame, 1, true);
}

void AviWriter::add_sound(const PcmFormat& format, uint32_t initial_samples) {
    // `initial_samples` becomes the sound stream's initial-frames field.
    sound_ = Sound{format, initial_samples};
}

bool AviWriter::put_sound(std::span<const uint8_t> data) {
    // Sound written before `add_sound` fails without touching the file.
    if (!sound_) return false;
    const uint32_t block = sound_->format.block_align();
    // Duration counts whole sample blocks; a zero block align gives 0.
    return write_chunk(sound_stream_, sound_stream_.fourcc, data, kKeyFrame, block ? data.size() / block : 0,
                       true);
}

// Counts the bytes still needed to close the segment if `extra` more entries join each index. The
// video standard index is always counted, because `end_segment` always writes ix00; the sound
// index is counted only when it has pending entries. With 10 pending video entries and extra 1,
// that is 32 + 8 × 11 = 120.
uint64_t AviWriter::segment_overhead(uint64_t extra) const {
    uint64_t bytes = 0;
    for (const Stream* s : {&video_stream_, &sound_stream_})
        if (!s->pending.empty() || s == &video_stream_) bytes += 32 + 8 * (s->pending.size() + extra);
    // idx1 is only written after the first segment, at 8 + 16 bytes per entry.
    if (segments_.size() == 1) bytes += 8 + 16 * (idx1_.size() + extra);
    return bytes;
}

bool AviWriter::write_chunk(Stream& stream, uint32_t id, std::span<const uint8_t> data, uint32_t flags,
                            uint64_t duration, bool indexed) {
    if (failed_) return false;
    // Once `failed_` is set, every later write is refused.
    if (data.size() > 0x7FFFFFF0u) return failed_ = true, false;
    const uint64_t padded = 8 + data.size() + (data.size() & 1);
    const Segment& seg = segments_.back();
    // This is the value the RIFF size field would hold if the chunk were written and the segment
    // closed at once.
    const uint64_t riff_after = file_.size() + padded + segment_overhead(1) - seg.riff_offset - 8;
    // A segment with nothing past its 12-byte "LIST movi" head keeps the chunk even if that
    // exceeds the limit. This stops an oversized chunk from opening segment after segment.
    const bool segment_has_data = file_.size() > seg.movi_offset + 12;
    if (riff_after > riff_limit_ && segment_has_data && !(end_segment() && begin_segment()))
        return failed_ = true, false;

    // The offset points at the chunk data, 8 bytes past the chunk head.
    AviIndexEntry entry{id, file_.size() + 8, static_cast<uint32_t>(data.size()), flags};
    std::vector<uint8_t> head;
    put_u32(head, id);
    put_u32(head, static_cast<uint32_t>(data.size()));
    static constexpr uint8_t kPad = 0;
    if (!file_.write(head) || !file_.write(data) || ((data.size() & 1) && !file_.write({&kPad, 1})))
        return failed_ = true, false;
    if (indexed) {
        stream.pending.push_back(entry);
        stream.length += duration;
        stream.largest = std::max(stream.largest, entry.size);
    }
    // idx1 takes every chunk of the first segment, including chunks that are not indexed.
    if (segments_.size() == 1) idx1_.push_back(entry);
    return true;
}

bool AviWriter::begin_segment() {
    // The segment count is capped at `kMaxSegments`, the capacity of the super indexes written in
    // `header_list`.
    if (segments_.size() >= kMaxSegments) return false;
    std::vector<uint8_t> head;
    const bool first = segments_.empty();
    const uint64_t riff = file_.size();
    put_fourcc(head, "RIFF");
    // The RIFF size placeholder is filled in by `end_segment`.
    put_u32(head, 0);
    put_fourcc(head, first ? "AVI " : "AVIX");
    // Only the first segment is padded out to `kMoviStart`. A later "AVIX" segment's movi list
    // follows its 12-byte head.
    if (first) head.resize(kMoviStart, 0);
    const uint64_t movi = riff + head.size();
    put_fourcc(head, "LIST");
    put_u32(head, 0);
    put_fourcc(head, "movi");
    segments_.push_back({riff, movi});
    return file_.write(head);
}

bool AviWriter::write_standard_index(Stream& stream, uint32_t ix_fourcc) {
    uint64_t duration = 0;
    const uint32_t block = sound_ ? sound_->format.block_align() : 1;
    // Video duration is one per entry. Sound duration is each chunk's bytes divided by the block
    // align.
    for (const AviIndexEntry& e : stream.pending) duration += &stream == &video_stream_ ? 1 : e.size / block;
    const std::vector<uint8_t> ix = build_standard_index(ix_fourcc, stream.fourcc, stream.pending);
    // The super index entry records where the standard index starts, which is the current end of
    // the file.
    stream.super.push_back({file_.size(), static_cast<uint32_t>(ix.size()), static_cast<uint32_t>(duration)});
    stream.pending.clear();
    return file_.write(ix);
}

bool AviWriter::end_segment() {
    const Segment seg = segments_.back();
    // The standard indexes are written inside the movi list, before its size is patched, so the
    // list includes them.
    bool ok = write_standard_index(video_stream_, fourcc("ix00"));
    if (ok && sound_ && !sound_stream_.pending.empty())
        ok = write_standard_index(sound_stream_, fourcc("ix01"));
    std::vector<uint8_t> size;
    put_u32(size, static_cast<uint32_t>(file_.size() - seg.movi_offset - 8));
    ok = ok && file_.write_at(seg.movi_offset + 4, size);
    if (ok && segments_.size() == 1) {
        // The legacy index follows the first movi list. It counts offsets from the "movi" word, 8
        // bytes past the list's start.
        ok = file_.write(build_idx1(idx1_, seg.movi_offset + 8));
        // The main header's frame total is taken from the first segment only; dmlh carries the
        // full length.
        first_segment_frames_ = video_stream_.length;
        idx1_.clear();
        idx1_.shrink_to_fit();
    }
    size.clear();
    put_u32(size, static_cast<uint32_t>(file_.size() - seg.riff_offset - 8));
    // The RIFF size covers everything after its own 8-byte head, including idx1.
    return ok && file_.write_at(seg.riff_offset + 4, size);
}

std::vector<uint8_t> AviWriter::header_list() const {
    const bool mjpeg = video_.mjpeg;
    // Microseconds per frame, with the rate being rate_num / rate_den frames per second. For 25/1
    // this is 1000000 × 1 / 25 = 40000.
    const uint32_t micro = static_cast<uint32_t>(uint64_t{1000000} * video_.rate_den / video_.rate_num);
    const uint32_t streams = sound_ ? 2 : 1;
    const uint32_t buffer = std::max(video_stream_.largest, sound_stream_.largest);

    std::vector<uint8_t> avih;
    put_u32(avih, micro);
    // An estimate from the largest video chunk, plus the sound byte rate, capped to 32 bits.
    const uint64_t bytes_per_second = (uint64_t{video_stream_.largest} * video_.rate_num / video_.rate_den) +
                                      (sound_ ? sound_->format.bytes_per_second() : 0);
    put_u32(avih, static_cast<uint32_t>(std::min<uint64_t>(bytes_per_second, 0xFFFFFFFFu)));
    put_u32(avih, 0);
    put_u32(avih, 0x10 | (sound_ ? 0x100 : 0));  // has index, interleaved
    put_u32(avih, static_cast<uint32_t>(first_segment_frames_));
    put_u32(avih, 0);
    put_u32(avih, streams);
    // The suggested buffer is the largest chunk of either stream.
    put_u32(avih, buffer);
    put_u32(avih, video_.width);
    put_u32(avih, video_.height);
    for (int i = 0; i < 4; ++i) put_u32(avih, 0);

    std::vector<uint8_t> hdrl;
    put_chunk(hdrl, fourcc("avih"), avih);

    // Video stream.
    std::vector<uint8_t> strh, strf, strl;
    put_fourcc(strh, "vids");
    put_fourcc(strh, mjpeg ? "MJPG" : "MSVC");
    put_u32(strh, palette_changes_ ? 0x10000 : 0);  // AVISF_VIDEO_PALCHANGES
    put_u32(strh, 0);                               // priority, language
    put_u32(strh, 0);                               // initial frames
    // Scale is rate_den and rate is rate_num, so frames per second = rate / scale.
    put_u32(strh, video_.rate_den);
    put_u32(strh, video_.rate_num);
    put_u32(strh, 0);
    put_u32(strh, static_cast<uint32_t>(video_stream_.length));
    put_u32(strh, std::max(video_.frame_bytes, video_stream_.largest));
    put_u32(strh, 0xFFFFFFFFu);  // default quality
    put_u32(strh, 0);
    put_u16(strh, 0);
    put_u16(strh, 0);
    put_u16(strh, video_.width);
    put_u16(strh, video_.height);
    const uint32_t bits = mjpeg ? 24 : video_.bits;
    put_u32(strf, 40);
    put_u32(strf, video_.width);
    put_u32(strf, video_.height);
    put_u16(strf, 1);
    put_u16(strf, bits);
    put_u32(strf, mjpeg ? fourcc("MJPG") : 0);
    put_u32(strf, video_.frame_bytes);
    put_u32(strf, 0);
    put_u32(strf, 0);
    put_u32(strf, bits == 8 ? 256 : 0);
    put_u32(strf, 0);
    // The palette is stored red, green, blue and written as blue, green, red, 0 per entry.
    if (bits == 8)
        for (size_t i = 0; i < 256; ++i)
            strf.insert(strf.end(),
                        {first_palette_[i * 3 + 2], first_palette_[i * 3 + 1], first_palette_[i * 3], 0});
    put_chunk(strl, fourcc("strh"), strh);
    put_chunk(strl, fourcc("strf"), strf);
    std::vector<SuperIndexEntry> super;
    for (const auto& s : video_stream_.super) super.push_back({s.offset, s.size, s.duration});
    // With a fixed capacity the header's size does not depend on how many segments were written.
    const std::vector<uint8_t> indx = build_super_index(video_stream_.fourcc, super, kMaxSegments);
    strl.insert(strl.end(), indx.begin(), indx.end());
    put_list(hdrl, "strl", strl);

    if (sound_) {
        const PcmFormat& f = sound_->format;
        strh.clear();
        strf.clear();
        strl.clear();
        put_fourcc(strh, "auds");
        put_u32(strh, 0);
        put_u32(strh, 0);
        put_u32(strh, 0);
        // The sound preload is declared as the stream's initial frames.
        put_u32(strh, sound_->initial_samples);
        // With scale = block align and rate = bytes per second, rate / scale gives samples per
        // second.
        put_u32(strh, f.block_align());
        put_u32(strh, f.bytes_per_second());
        put_u32(strh, 0);
        put_u32(strh, static_cast<uint32_t>(sound_stream_.length));
        put_u32(strh, sound_stream_.largest);
        put_u32(strh, 0xFFFFFFFFu);
        put_u32(strh, f.block_align());
        for (int i = 0; i < 4; ++i) put_u16(strh, 0);
        put_u16(strf, 1);  // PCM
        put_u16(strf, f.channels);
        put_u32(strf, f.rate);
        put_u32(strf, f.bytes_per_second());
        put_u16(strf, f.block_align());
        put_u16(strf, f.bits);
        put_u16(strf, 0);
        put_chunk(strl, fourcc("strh"), strh);
        put_chunk(strl, fourcc("strf"), strf);
        super.clear();
        for (const auto& s : sound_stream_.super) super.push_back({s.offset, s.size, s.duration});
        const std::vector<uint8_t> sound_indx = build_super_index(sound_stream_.fourcc, super, kMaxSegments);
        strl.insert(strl.end(), sound_indx.begin(), sound_indx.end());
        put_list(hdrl, "strl", strl);
    }

    std::vector<uint8_t> dmlh, odml;
    put_u32(dmlh, static_cast<uint32_t>(video_stream_.length));
    // The OpenDML extended header: total frames, then zeros up to 248 bytes.
    dmlh.resize(248, 0);
    put_chunk(odml, fourcc("dmlh"), dmlh);
    put_list(hdrl, "odml", odml);

    std::vector<uint8_t> out;
    put_list(out, "hdrl", hdrl);
    return out;
}

bool AviWriter::write_headers() {
    std::vector<uint8_t> head = header_list();
    // The header list plus a JUNK head must fit in the 12276 bytes between the RIFF head and "LIST
    // movi".
    if (head.size() + 8 > kMoviStart - 12) return false;
    // JUNK fills the rest. For example, a 2000-byte header list gives 12288 - 12 - 2000 - 8 =
    // 10268 bytes of JUNK.
    const uint32_t junk = static_cast<uint32_t>(kMoviStart - 12 - head.size() - 8);
    put_fourcc(head, "JUNK");
    put_u32(head, junk);
    head.resize(kMoviStart - 12, 0);
    // Written at offset 12, right after "RIFF", its size and "AVI ".
    return file_.write_at(12, head);
}

bool AviWriter::finish() {
    // The last segment is closed first, because its indexes and lengths feed the headers. Any
    // failure skips the later steps, and the file is discarded instead of published.
    const bool ok = !failed_ && end_segment() && write_headers() && file_.publish();
    if (!ok) file_.discard();
    return ok;
}

}  // namespace fw::output
