/*
 * Handles cancellation and the frame-source calls shared by both conversions. One flag, g_cancel,
 * is set by SIGINT or SIGTERM, by a cancel confirmed through StatusCheck, or by the source's
 * cancelled message, and is never cleared. conversion_cancelled polls the status and latches the
 * flag, while cancel_requested only reads it. open_frame_source and next_frame pass a
 * ConvertOptions' switches on to GFileOpen and GFileGet, with on_source_message as the callback
 * that routes texts to the status and answers whether to stop.
 */
#include "source_session.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "kvt_status.h"

namespace fw::orvoconv {
namespace {

// Highest frame number the frame sources take as "to the end".
constexpr uint32_t kLastFrame = 16777215;

// Written from the signal handler, so sig_atomic_t and volatile.
volatile std::sig_atomic_t g_cancel = 0;

extern "C" void on_signal(int) { g_cancel = 1; }

// /: gives one smoothing percentage; GFileGet takes it in 1/256 percent,
// horizontal in the low and vertical in the high 16 bits.
uint32_t smooth_argument(uint32_t percent) {
    // 50 percent gives 12800 (0x3200), sent as 0x32003200; percentages above 100 count as 100.
    const uint32_t amount = std::min<uint32_t>(percent, 100) * 256;
    return amount | (amount << 16);
}

}  // namespace

void install_signal_handlers(intptr_t owner) {
    // Handlers are installed only without an owner and with stderr not a terminal.
    if (owner != 0 || ::isatty(STDERR_FILENO)) return;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// StatusCheck answers a confirmed cancel once, so it is kept here.
bool conversion_cancelled() {
    // StatusCheck is polled only while the flag is clear, and its answer is latched.
    if (!g_cancel && StatusCheck() != 0) g_cancel = 1;
    return g_cancel != 0;
}

bool cancel_requested() { return g_cancel != 0; }

uint8_t on_source_message(const char* text, uint32_t kind) {
    switch (kind) {
        case MESSAGE_ERROR:
            StatusMessage(text, 1);
            break;
        case MESSAGE_WARNING:
            StatusMessage(text, 0);
            break;
        case MESSAGE_CANCELLED:
            g_cancel = 1;
            break;
        default:
            if (text && *text) StatusSet(text);
            break;
    }
    // Returns 1 whenever a cancel is pending, for any message kind.
    return conversion_cancelled() ? 1 : 0;
}

FrameSource* open_frame_source(const ConvertOptions& o) {
    const SourceSwitches& s = o.source;
    // An end of 0 is passed as kLastFrame, and an empty palette name as null.
    return GFileOpen(o.input.c_str(), s.flags, s.force_num, s.force_den, s.adjust_num, s.adjust_den,
                     s.scale_width, s.scale_height, s.crop_x, s.crop_y, s.crop_width, s.crop_height, s.start,
                     s.end ? s.end : kLastFrame, s.palette_interval, s.palette_first, s.palette_count,
                     s.palette_rotation, s.system_colours, s.halftone,
                     s.palette_file[0] ? s.palette_file : nullptr, "Reading...", on_source_message);
}

bool next_frame(FrameSource& fs, const SourceSwitches& s) {
    return GFileGet(&fs, s.denoise, smooth_argument(s.smooth), s.contrast, s.brightness, s.gamma,
                    s.black_clamp) != 0;
}

std::string with_commas(uint64_t v) {
    const std::string digits = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit with a multiple of 3 digits after it: 1234567 gives
        // "1,234,567", and 0 stays "0".
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace fw::orvoconv
