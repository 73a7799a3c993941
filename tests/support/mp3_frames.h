// MP3 fixtures for the tests of coded sound: the frames of an MPEG-1 layer 3
// stream as sound packets (no tag frames: lame -t), each 1152 sample frames
// long, and an AVI movie whose sound is such a stream made by lame, with the
// samples the mpg123 adapter decodes from the raw stream as the oracle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kvt_file.h"
#include "kvtutil/input/sound/packet_sound.h"
#include "tests/support/avi_writer.h"
#include "tests/support/tool_run.h"

namespace fwtest {

inline std::vector<fw::sound::Packet> mp3_frames(const std::vector<uint8_t>& b) {
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[4] = {44100, 48000, 32000, 0};
    std::vector<fw::sound::Packet> packets;
    for (size_t i = 0; i + 4 <= b.size();) {
        if (b[i] != 0xFF || (b[i + 1] & 0xFE) != 0xFA) {
            ++i;
            continue;
        }
        const int rate = rates[(b[i + 2] >> 2) & 3], bitrate = kbps[b[i + 2] >> 4];
        if (!rate || !bitrate) break;
        const size_t n = size_t(144000) * bitrate / rate + ((b[i + 2] >> 1) & 1);
        if (n > b.size() - i) break;
        packets.push_back({i, static_cast<uint32_t>(n), packets.size() * 1152});
        i += n;
    }
    return packets;
}

inline bool have_lame_and_sox() { return run_shell("command -v lame && command -v sox").status == 0; }

struct Mp3Avi {
    std::vector<int16_t> decoded;  // the adapter's samples from the raw stream
    uint32_t rate = 0, channels = 0;
};

// A 1.5 s stereo chord at 44100 Hz (sox) coded by lame into `mp3`, and the
// same frames as the sound of a 10 frames per second AVI, one frame a chunk;
// the chunks numbered in `garbage` are overwritten with bytes that are no MP3.
inline bool write_mp3_avi(const std::string& wav, const std::string& mp3, const std::string& avi, Mp3Avi& out,
                          const std::vector<size_t>& garbage = {}) {
    const ToolRun r = run_shell("sox -n -r 44100 -c 2 -b 16 " + shell_quoted(wav) +
                                " synth 1.5 sine 300 sine 500 vol 0.5 && lame --quiet -t -b 128 " +
                                shell_quoted(wav) + " " + shell_quoted(mp3) + " 2>&1");
    if (r.status != 0) return false;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(mp3.c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    fw::sound::PacketList list;
    list.packets = mp3_frames(bytes);
    list.timescale = 44100;
    list.end_time = uint64_t{list.packets.size()} * 1152;
    fw::input::FilePtr file(KVTFileOpen(65536, mp3.c_str(), KVTFILE_READ));
    auto raw = fw::sound::PacketSound::coded(std::move(file), list, fw::sound::make_mpeg_audio_decoder(), 10);
    if (!raw || list.packets.empty()) return false;
    out.rate = raw->rate(), out.channels = raw->channels();
    out.decoded.resize(raw->frames() * raw->channels());
    const size_t want = out.decoded.size() * 2;
    if (raw->read(reinterpret_cast<uint8_t*>(out.decoded.data()), want) != want) return false;
    AviVideoSpec v;
    v.rate = 10;
    AviSoundSpec a;
    a.format_tag = 0x55, a.channels = 2, a.rate = 44100, a.scale = 1152, a.block_align = 1152;
    a.bytes_per_second = 16000;
    for (const auto& p : list.packets) {
        v.frames.emplace_back(4 * 2 * 3, 9);
        a.chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(p.offset),
                              bytes.begin() + static_cast<std::ptrdiff_t>(p.offset + p.size));
    }
    for (size_t k : garbage)
        if (k < a.chunks.size()) std::fill(a.chunks[k].begin(), a.chunks[k].end(), uint8_t{0x5A});
    write_avi(avi, v, &a);
    return true;
}

}  // namespace fwtest
