// Profile values of the front end.
#include "kvtvideo/core/settings.h"

#include "kvtutil/util/profile.h"

namespace kvt {

namespace {

// Option strings keep the 256-byte buffers of the dialogs; the date 14.
constexpr size_t kTextBytes = 255;
// The folder path may be far longer than an option line, so it gets a separate read cap of 4095
// bytes.
constexpr size_t kDateBytes = 14;
constexpr size_t kPathBytes = 4095;

// Reads one key from the front end's section and falls back when the key is missing; max_bytes is
// passed on as the read limit, so each value type keeps its own cap.
QString get(const char* key, const QString& fallback, size_t max_bytes = kTextBytes) {
    return QString::fromStdString(
        fw::profile_get_string(kProfileSection, key, fallback.toStdString(), max_bytes));
}

bool put(const char* key, const QString& value) {
    return fw::profile_set_string(kProfileSection, key, value.toStdString());
}

}  // namespace

// d holds the member defaults, so every missing key falls back to exactly what a fresh Settings
// would carry.
Settings Settings::load() {
    const Settings d;
    Settings s;
    s.orvo_comp = get("OrvoComp", d.orvo_comp);
    s.zemb_comp = get("ZembComp", d.zemb_comp);
    s.orvo_conv = get("OrvoConv", d.orvo_conv);
    s.orvo_mix = get("OrvoMix", d.orvo_mix);
    s.zemb_mix = get("ZembMix", d.zemb_mix);
    s.orvo_play = get("OrvoPlay", d.orvo_play);
    s.zemb_play = get("ZembPlay", d.zemb_play);
    s.path = get("Path", d.path, kPathBytes);
    // The geometry is read with the integer getter, while save stores it as decimal text through
    // put.
    s.x = fw::profile_get_int(kProfileSection, "X", d.x);
    s.y = fw::profile_get_int(kProfileSection, "Y", d.y);
    s.w = fw::profile_get_int(kProfileSection, "W", d.w);
    s.h = fw::profile_get_int(kProfileSection, "H", d.h);
    s.last_version_check = get("LastVersionCheckDate", d.last_version_check, kDateBytes);
    return s;
}

bool Settings::save() const {
    // ok &= keeps writing after a failed key, so one unwritable value does not stop the rest; the
    // result is false if any put failed.
    bool ok = true;
    ok &= put("OrvoComp", orvo_comp);
    ok &= put("ZembComp", zemb_comp);
    ok &= put("OrvoConv", orvo_conv);
    ok &= put("OrvoMix", orvo_mix);
    ok &= put("ZembMix", zemb_mix);
    ok &= put("OrvoPlay", orvo_play);
    ok &= put("ZembPlay", zemb_play);
    ok &= put("Path", path);
    ok &= put("X", QString::number(x));
    ok &= put("Y", QString::number(y));
    ok &= put("W", QString::number(w));
    ok &= put("H", QString::number(h));
    ok &= put("LastVersionCheckDate", last_version_check);
    return ok;
}

// Writes this one key on its own, independent of any later save.
bool save_version_check_date(const QString& date) { return put("LastVersionCheckDate", date); }

}  // namespace kvt
