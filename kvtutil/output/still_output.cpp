// Numbered still output: one file per frame, named from the output name with
// a frame number before the extension.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kvtutil/util/profile.h"
#include "output_file.h"
#include "output_record.h"
#include "still/still_encode.h"

namespace fw::output {

namespace {

// Maps an upper-case extension to an output kind; needs_8bit marks formats offered only when the
// writer is not true colour.
struct StillKind {
    const char* extension;
    uint32_t kind;
    bool needs_8bit;
};
constexpr StillKind kStillKinds[] = {
    {".BMP", OUTPUT_BMP, false}, {".JPG", OUTPUT_JPEG, false}, {".PNG", OUTPUT_PNG, false},
    {".TGA", OUTPUT_TGA, false}, {".TIF", OUTPUT_TIFF, false}, {".PCX", OUTPUT_PCX, true},
    {".GIF", OUTPUT_GIF, true},
};

// Width of the frame number: enough for frame_count - 1 in the usual cases,
// none for a single still.
int number_digits(uint32_t frame_count) {
    // Example: 250 frames give 3 digits and names numbered 000 to 249; a single frame gives 0, so
    // its name carries no number.
    if (frame_count >= 10000) return 5;
    if (frame_count >= 1000) return 4;
    if (frame_count >= 100) return 3;
    if (frame_count >= 10) return 2;
    if (frame_count >= 2) return 1;
    return 0;
}

std::string still_name(const OutputWriterState& s, uint32_t number) {
    // Numbers are zero-padded to still_digits but never cut, so 123456 keeps all six digits at a
    // width of 5.
    if (s.still_digits == 0) return s.still_prefix + s.still_extension;
    std::string digits = std::to_string(number);
    if (digits.size() < static_cast<size_t>(s.still_digits))
        digits.insert(0, s.still_digits - digits.size(), '0');
    return s.still_prefix + digits + s.still_extension;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fills the picture from the caller's frame: 32-bit 0x00RRGGBB pixels become
// blue, green, red bytes; 8-bit rows are copied with their palette.
void load_picture(OutputWriterState& s, const uint8_t* pixels, const uint8_t* palette) {
    // Rows are read input_pitch pixels apart; true-colour input takes 4 bytes per pixel, of which
    // the first three are kept in order.
    const OutputWriter& w = s.record;
    still::Picture& p = s.picture;
    if (w.true_colour) {
        for (uint32_t y = 0; y < w.height; ++y) {
            const uint8_t* src = pixels + size_t{y} * w.input_pitch * 4;
            uint8_t* dst = p.pixels.data() + size_t{y} * w.width * 3;
            for (uint32_t x = 0; x < w.width; ++x, src += 4, dst += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
        return;
    }
    for (uint32_t y = 0; y < w.height; ++y)
        std::memcpy(p.pixels.data() + size_t{y} * w.width, pixels + size_t{y} * w.input_pitch, w.width);
    // Without a palette argument, the previous frame's palette stays in the picture.
    if (palette) std::memcpy(p.palette.data(), palette, 768);
}

bool encode(const OutputWriterState& s, still::Bytes& out) {
    const still::Picture& p = s.picture;
    // Unknown kinds fail, which still_put treats like a failed encode.
    switch (s.record.kind) {
        case OUTPUT_BMP:
            return still::bmp_encode(p, out);
        case OUTPUT_JPEG:
            return still::jpeg_encode(p, static_cast<int>(s.record.jpeg_quality), out);
        case OUTPUT_TGA:
            return still::tga_encode(p, out);
        case OUTPUT_TIFF:
            return still::tiff_encode(p, out);
        case OUTPUT_PCX:
            return still::pcx_encode(p, out);
        case OUTPUT_GIF:
            return still::gif_encode(p, out);
        case OUTPUT_PNG:
            return still::png_encode(p, out);
        default:
            return false;
    }
}

}  // namespace

// Sets up numbered stills from an output name: picks the kind by extension and colour depth,
// allocates one picture reused for every frame, splits the name around its extension, and checks
// that the first file may be written. It must run before still_put.
bool still_create(OutputWriterState& s, const std::string& name, const std::string& upper_ext,
                  uint32_t flags) {
    OutputWriter& w = s.record;
    const StillKind* kind = nullptr;
    for (const StillKind& k : kStillKinds)
        if (upper_ext == k.extension && (!k.needs_8bit || !w.true_colour)) kind = &k;
    if (!kind) {
        if (!(flags & OGFILE_QUIET_UNSUPPORTED))
            report(w, "Unsupported output file type or color depth.", MESSAGE_ERROR);
        return false;
    }
    w.kind = kind->kind;
    if (w.kind == OUTPUT_TGA) w.depth = 24;
    if (w.kind == OUTPUT_JPEG)
        w.jpeg_quality =
            static_cast<uint32_t>(std::clamp(profile_get_int("Framewright", "JPEGLevel", 100), 1, 100));

    s.picture.width = w.width;
    s.picture.height = w.height;
    s.picture.bits = w.true_colour ? 24 : 8;
    s.picture.colours = s.picture.bits == 8 ? 256 : 0;
    if (!still::size_allowed(w.width, w.height) || !still::allocate(s.picture)) {
        report(w, "Out of memory.", MESSAGE_ERROR);
        return false;
    }
    // The name is cut where the whole remainder is the extension.
    size_t cut = name.size() - upper_ext.size();
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        if (strcasecmp(name.c_str() + dot, upper_ext.c_str()) == 0) {
            cut = dot;
            break;
        }
    }
    s.still_prefix = name.substr(0, cut);
    s.still_extension = name.substr(cut);
    s.still_digits = number_digits(w.frame_count);
    // The record keeps the naming pattern for callers that show it.
    const std::string pattern =
        s.still_digits ? s.still_prefix + "%0" + std::to_string(s.still_digits) + "i" + s.still_extension
                       : name;
    // A pattern too long for w.name leaves it as it was.
    if (pattern.size() < sizeof w.name) std::strcpy(w.name, pattern.c_str());
    // Only the name of frame 0 is checked here.
    return may_write(still_name(s, 0).c_str(), flags, w.callback);
}

void still_put(OutputWriterState& s, const uint8_t* pixels, const uint8_t* palette) {
    OutputWriter& w = s.record;
    // The frame number advances before encoding, so a failed frame still uses up its number.
    const std::string name = still_name(s, w.frame_number++);
    load_picture(s, pixels, palette);
    still::Bytes bytes;
    // A failure sets the error flag and leaves the byte count and the description unchanged.
    if (!encode(s, bytes) || !publish_bytes(name, bytes)) {
        w.error = 1;
        return;
    }
    w.bytes_written += bytes.size();
    const std::string shown = base_name(name);
    // After the first frame the description runs from the first name to the latest, e.g.
    // shot000.png to shot004.png.
    if (w.frame_number == 1) {
        std::snprintf(w.first_still, sizeof w.first_still, "%s", shown.c_str());
        std::snprintf(w.description, sizeof w.description, "%s", shown.c_str());
    } else {
        std::snprintf(w.description, sizeof w.description, "%s to %s", w.first_still, shown.c_str());
    }
}

}  // namespace fw::output
