// Still images through the image kit: one frame at 15 frames per second,
// loaded from the file each time the frame is read.
#include <cstring>

#include <strings.h>

#include "kvt_imagekit.h"
#include "kvt_strings.h"
#include "probes.h"

namespace fw::input {

namespace {

// Probes whose StillKind passes this refuse pictures wider or taller than it.
constexpr uint32_t kMaxProbeSide = 4096;
// JPEG probing refuses files of this many bytes or more.
constexpr uint64_t kMaxJpegBytes = 1500000;
constexpr const char* kCrashWarning =
    "Crashed while reading this file (possibly corrupted)!!\n\nThe Framewright will attempt to work around "
    "the "
    "crash.";
// Starts true and is shared by every StillInput; it is the flag handed to warn_once when a load
// fails.
std::atomic<bool> g_warn_still{true};

using Loader = int32_t (*)(const char*, ImageDescriptor*);
using AlphaLoader = int32_t (*)(const char*, ImageDescriptor*, ImageDescriptor*);

// Releases the kit's pixel storage with freeimage, then deletes the descriptor itself.
struct PictureFree {
    void operator()(ImageDescriptor* d) const {
        freeimage(d);
        delete d;
    }
};
using PicturePtr = std::unique_ptr<ImageDescriptor, PictureFree>;

// Returns null when allocimage reports anything but success, so callers detect out-of-memory by
// testing the pointer.
PicturePtr new_picture(uint32_t width, uint32_t height, uint32_t bits) {
    PicturePtr p(new ImageDescriptor{});
    if (allocimage(p.get(), width, height, bits) != IMAGEKIT_OK) return nullptr;
    return p;
}

// Keeps one picture buffer, plus an alpha mask when needed, allocated on the first read and
// reused. Every read reloads the file through the kit loader chosen at probe time.
class StillInput final : public InputReader {
public:
    StillInput(Loader loader, AlphaLoader alpha_loader) : loader_(loader), alpha_loader_(alpha_loader) {}

    ReadResult read(FrameSource& fs, CurrentFrame& frame, bool) override {
        FrameSourceState& st = *fs.state;
        // Alpha is read only when it is wanted and the probe supplied an alpha loader; the buffer
        // is then 32-bit. Otherwise it is 8-bit for an 8-bit source and 24-bit for anything else.
        const bool with_alpha = fs.alpha_wanted && alpha_loader_;
        const uint32_t bits = with_alpha ? 32 : fs.source_depth == 8 ? 8 : 24;
        if (!picture_) picture_ = new_picture(fs.source_width + 1, fs.source_height, bits);
        if (!picture_) {
            send(fs, "Out of memory", MESSAGE_ERROR);
            return ReadResult::failed;
        }
        // Gives each frame's share of the file size, or zero when the total frame count is zero.
        fs.frame_data_size = static_cast<uint32_t>(fs.total_frames ? fs.file_size / fs.total_frames : 0);
        int32_t rc = IMAGEKIT_OK;
        if (with_alpha) {
            if (!alpha_) alpha_ = new_picture(fs.source_width, fs.source_height, 8);
            // The alpha loader fills the colour picture and a separate 8-bit mask; on success the
            // mask is folded into the colour pixels.
            rc = alpha_ ? alpha_loader_(fs.file_name, picture_.get(), alpha_.get()) : IMAGEKIT_NO_MEMORY;
            if (rc == IMAGEKIT_OK) merge_alpha();
        } else {
            rc = loader_(fs.file_name, picture_.get());
        }
        // A failed load is not fatal. The reader asks for the previous output, warns once, posts a
        // progress notice and reports the palette unchanged.
        if (rc != IMAGEKIT_OK) {
            // The last delivered picture (black before the first) stands in.
            frame.reuse_output = true;
            warn_once(fs, g_warn_still, kCrashWarning);
            send(fs, kCrashNotice, MESSAGE_PROGRESS);
            return ReadResult::same_palette;
        }
        frame.reuse_output = false;
        frame.depth = picture_->bits;
        frame.pitch = static_cast<int32_t>(picture_->pitch);
        // Points at the crop's top-left pixel. With crop (10, 2) on a 24-bit picture, that is 2
        // rows of pitch plus 30 bytes in.
        frame.pixels =
            picture_->pixels + size_t{fs.crop_y} * picture_->pitch + size_t{fs.crop_x} * (bits / 8);
        if (bits != 8) return ReadResult::same_palette;
        // For 8-bit pictures the palette is copied into the source state on every read.
        // new_palette is returned only when those 768 bytes differ from what the state held.
        const bool changed = std::memcmp(st.source_palette.data(), picture_->palette, 768) != 0;
        std::memcpy(st.source_palette.data(), picture_->palette, 768);
        return changed ? ReadResult::new_palette : ReadResult::same_palette;
    }

private:
    // The colour picture takes the alpha mask into its top bytes.
    void merge_alpha() {
        // Called only when picture_ is 32-bit, so byte 3 of each 4-byte pixel is alpha. The loop
        // follows the mask's own size.
        for (uint32_t y = 0; y < alpha_->height; ++y) {
            uint8_t* row = picture_->pixels + size_t{y} * picture_->pitch;
            const uint8_t* a = alpha_->pixels + size_t{y} * alpha_->pitch;
            for (uint32_t x = 0; x < alpha_->width; ++x) row[x * 4 + 3] = a[x];
        }
    }

    Loader loader_;
    AlphaLoader alpha_loader_;
    PicturePtr picture_, alpha_;
};

// What the probes of the seven kit formats share: the information query, the
// size limit, and the record's fields.
struct StillKind {
    FrameSourceKind kind;
    const char* type_name;
    int32_t (*info)(const char*, ImageInfo*);
    Loader loader;
    uint32_t max_side;  // 0: no limit of the probe's own
};

// Refuses an empty picture or one past the kind's side limit. Otherwise it describes a single
// frame at 15/1 and installs a StillInput built from the kind's loader.
bool open_still(Probe& p, const StillKind& k, const ImageInfo& info, AlphaLoader alpha_loader) {
    if (info.width == 0 || info.height == 0) return false;
    if (k.max_side && (info.width > k.max_side || info.height > k.max_side)) return false;
    FrameSource& fs = p.fs;
    fs.kind = k.kind;
    set_type_name(fs, k.type_name);
    fs.frame_count = 1;
    fs.source_num = 15, fs.source_den = 1;
    fs.source_width = info.width;
    fs.source_height = info.height;
    // Pictures of 8 bits or fewer are delivered as 8-bit and others as 24-bit. They become 32-bit
    // when an alpha loader exists and alpha is wanted.
    fs.depth = info.bits <= 8 ? 8 : 24;
    if (alpha_loader) {
        fs.has_alpha = 1;
        if (fs.alpha_wanted) fs.depth = 32;
    }
    set_file_name(fs, p.candidate);
    p.state.reader = std::make_unique<StillInput>(k.loader, alpha_loader);
    return true;
}

// alpha_for, when given, inspects the info to decide whether an alpha loader applies.
bool probe_still(Probe& p, const StillKind& k, AlphaLoader (*alpha_for)(const ImageInfo&) = nullptr) {
    ImageInfo info{};
    if (k.info(p.candidate.c_str(), &info) != IMAGEKIT_OK) return false;
    return open_still(p, k, info, alpha_for ? alpha_for(info) : nullptr);
}

// Alpha applies only to 32-bit pixels declaring 8 attribute bits, the same test the TGA decoder
// uses to keep alpha.
AlphaLoader tga_alpha(const ImageInfo& i) {
    return i.bits == 32 && i.attribute_bits == 8 ? loadtgawithalpha : nullptr;
}

// In TIFF, photometric 2 is RGB and 0 and 1 are the two grey kinds, so this means RGB plus one
// sample or grey plus one.
AlphaLoader tif_alpha(const ImageInfo& i) {
    const bool rgb_alpha = i.samples == 4 && i.photometric == 2;
    const bool grey_alpha = i.samples == 2 && (i.photometric == 0 || i.photometric == 1);
    return rgb_alpha || grey_alpha ? loadtifwithalpha : nullptr;
}

// The comparison ignores case, so .MOV matches too.
bool has_movie_extension(const std::string& name) {
    const char* ext = HasExtension(name.c_str());
    return ext && (strcasecmp(ext, ".mov") == 0 || strcasecmp(ext, ".qt") == 0);
}

}  // namespace

bool probe_bmp(Probe& p) {
    return probe_still(p, {FRAME_SOURCE_BMP, "BMP still image", bmpinfo, loadbmp, kMaxProbeSide});
}
bool probe_pcx(Probe& p) {
    return probe_still(p, {FRAME_SOURCE_PCX, "PCX still image", pcxinfo, loadpcx, kMaxProbeSide});
}
bool probe_tga(Probe& p) {
    return probe_still(p, {FRAME_SOURCE_TGA, "TGA still image", tgainfo, loadtga, kMaxProbeSide}, tga_alpha);
}
bool probe_png(Probe& p) {
    return probe_still(p, {FRAME_SOURCE_PNG, "PNG still image", pnginfo, loadpng, kMaxProbeSide});
}
// TIFF and GIF pass 0, so the probe sets no side limit of its own for them.
bool probe_tif(Probe& p) {
    return probe_still(p, {FRAME_SOURCE_TIF, "TIF still image", tiffinfo, loadtif, 0}, tif_alpha);
}
bool probe_gif(Probe& p) {
    return probe_still(p, {FRAME_SOURCE_GIF, "GIF still image", gifinfo, loadgif, 0});
}

bool probe_jpeg(Probe& p) {
    // Cheap checks come first: names ending .mov or .qt, and files of kMaxJpegBytes or more, are
    // refused before jpeginfo runs. Info reporting frame_type -1 is refused after it.
    if (has_movie_extension(p.candidate) || kvtfilesize(p.candidate.c_str()) >= kMaxJpegBytes) return false;
    ImageInfo info{};
    if (jpeginfo(p.candidate.c_str(), &info) != IMAGEKIT_OK || info.frame_type == -1) return false;
    return open_still(p, {FRAME_SOURCE_JPEG, "JPEG still image", jpeginfo, loadjpg, kMaxProbeSide}, info,
                      nullptr);
}

}  // namespace fw::input
