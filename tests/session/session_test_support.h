// Shared pieces of the session tests: a capturing callback, frames whose
// identity can be read back from the session's planes, and a stand-in batch
// coder that stores small recognisable packets through the session's services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvomake.h"
#include "orvomake/session/frame_coder.h"
#include "orvomake/session/pixel_convert.h"
#include "orvomake/session/session.h"

namespace fwtest {

struct Event {
    int32_t kind;
    std::string text;
    int32_t frame;  // current-frame field at the time (0 when there was no session)
};

// What the callback saw and how it answers.
struct CallbackScript {
    std::vector<Event> events;
    int32_t cancel_at_frame = -1;    // answer non-zero to "Compressing" of this frame
    int32_t abort_at_frame = -1;     // store ORVOMAKE_ABORT at "Compressing" of this frame
    std::string unlink_on_progress;  // a file the callback deletes at its first progress report
};

inline CallbackScript g_script;

int32_t capture_callback(int32_t kind, OrvoMakeSession* s, const char* text);

// Frame `id` (0..127) as gray pixels: its Y samples identify it.
std::vector<uint32_t> gray_frame(uint32_t width, uint32_t height, int id);
int frame_id_from_luma(uint8_t y);

// The stand-in coder: per call, which frames it compressed (by id) and
// whether the batch was final. Each packet's planes are 4 bytes (or
// `luma_bytes` for Y): frame id, plane number, key flag, 0xAB, then zeros.
struct CoderLog {
    std::vector<std::vector<int>> batches;
    std::vector<bool> finals;
    uint32_t luma_bytes = 4;
    bool fail_at_second_frame = false;
    // Throw std::bad_alloc on the second frame, as an allocation inside the
    // coder would.
    bool throw_at_second_frame = false;
    // Flush between the start and the end of each packet and note the index
    // entry after the last stored frame as the file then holds it.
    bool flush_inside_packet = false;
    std::vector<uint32_t> end_entries_on_disk;
};

inline CoderLog g_coder;

void stand_in_coder(fw::Session& s, bool final);

// Installs the stand-in coder and clears the logs; restores on destruction.
class StandInCoder {
public:
    StandInCoder();
    ~StandInCoder();

private:
    fw::BatchCoder previous_;
};

}  // namespace fwtest
