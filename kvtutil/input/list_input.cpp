// Reading a list: its members are opened one at a time, each stepped with the
// list's filters, and their frames taken over with the crop window worked out
// again against each member's own size.
#include <algorithm>
#include <cstring>

#include "geometry.h"
#include "list_entries.h"
#include "source_state.h"

namespace fw::input {

namespace {

class ListInput final : public InputReader {
public:
    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool) override {
        FrameSourceState& st = *fs.state;
        if (st.member && st.member->end_reached) st.member.reset();
        if (!st.member && !open_next(fs)) return ReadResult::failed;
        if (!st.member_started) {
            st.member_started = true;
            if (!skip_to_first(fs)) return ReadResult::failed;
        }
        FrameSource& m = *st.member;
        const CropAxis across = crop_axis(fs.requested_crop_x, fs.output_width, m.scaled_width);
        const CropAxis down = crop_axis(fs.requested_crop_y, fs.output_height, m.scaled_height);
        m.crop_x = across.source_origin;
        m.crop_y = down.source_origin;
        const ReadResult r = step_source(m, st.filters);
        if (r == ReadResult::failed) return r;
        frame = m.state->frame;
        fs.current_depth = m.current_depth;
        fs.frame_data_size = m.frame_data_size;
        fs.copy_width = across.copy, fs.right_pad = across.pad, fs.destination_x = across.destination;
        fs.copy_height = down.copy, fs.bottom_pad = down.pad, fs.destination_y = down.destination;
        if (r == ReadResult::new_palette) st.source_palette = m.state->source_palette;
        return r;
    }

private:
    // The next entry (once more when the list was exhausted, which starts it
    // again), opened as in the list scan.
    bool open_next(FrameSource& fs) {
        FrameSourceState& st = *fs.state;
        ListEntry e;
        next_list_entry(fs, e);
        if (e.name.empty()) next_list_entry(fs, e);
        if (e.name.empty()) return false;
        send(fs, "Opening " + e.name + "...", MESSAGE_PROGRESS);
        st.member.reset(open_member(fs, e, e.start, e.end));
        st.member_entry = e;
        return st.member != nullptr;
    }

    // The range's first frame lies f output frames into the list: whole
    // members before it are passed over, and the member holding it is opened
    // again starting f frames in.
    bool skip_to_first(FrameSource& fs) {
        FrameSourceState& st = *fs.state;
        uint32_t f = st.first_frame;
        while (f >= st.member->output_frame_count) {
            f -= st.member->output_frame_count;
            st.member.reset();
            if (!open_next(fs)) return false;
        }
        if (f == 0) return true;
        const ListEntry e = st.member_entry;
        st.member.reset(open_member(fs, e, std::max<uint32_t>(e.start, 1) + f, e.end));
        return st.member != nullptr;
    }
};

}  // namespace

std::unique_ptr<InputReader> make_list_reader() { return std::make_unique<ListInput>(); }

}  // namespace fw::input
