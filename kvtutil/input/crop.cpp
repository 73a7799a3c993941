// The crop window against the scaled picture, one axis at a time. A window
// that starts before the picture gets a black border; one that reaches past it
// gets a black pad; one entirely outside shows nothing of the picture.
#include "geometry.h"

namespace fw::input {

CropAxis crop_axis(int32_t origin, uint32_t window, uint32_t scaled) {
    CropAxis a;
    const int64_t x = origin, w = window, s = scaled;
    if (x < 0) {
        if (x + w < 0) {
            a.destination = -static_cast<int32_t>(scaled);
        } else if (x + w > s) {
            a.copy = scaled;
            a.destination = origin;
            a.pad = static_cast<uint32_t>(x + w - s);
        } else {
            a.copy = static_cast<uint32_t>(x + w);
            a.destination = origin;
        }
        return a;
    }
    a.source_origin = static_cast<uint32_t>(origin);
    if (x + w <= s) {
        a.copy = window;
    } else if (x > s) {
        a.pad = scaled;
    } else {
        a.copy = static_cast<uint32_t>(s - x);
        a.pad = static_cast<uint32_t>(x + w - s);
    }
    return a;
}

void apply_crop(FrameSource& fs) {
    const CropAxis across = crop_axis(fs.requested_crop_x, fs.output_width, fs.scaled_width);
    const CropAxis down = crop_axis(fs.requested_crop_y, fs.output_height, fs.scaled_height);
    fs.crop_x = across.source_origin;
    fs.copy_width = across.copy;
    fs.right_pad = across.pad;
    fs.destination_x = across.destination;
    fs.crop_y = down.source_origin;
    fs.copy_height = down.copy;
    fs.bottom_pad = down.pad;
    fs.destination_y = down.destination;
}

}  // namespace fw::input
