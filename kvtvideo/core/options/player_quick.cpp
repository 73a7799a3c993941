// Quick-play settings in the profile.
#include "kvtvideo/core/options/player_quick.h"

#include "kvtutil/util/profile.h"
#include "kvtvideo/core/settings.h"

namespace kvt {

namespace {
// Saves and loads the quick-play option string of either player under its own key in the program's
// profile section. Reads pass kOptionBytes as the size limit and "" as the fallback.
constexpr size_t kOptionBytes = 255;
const char* key(bool zembra) { return zembra ? "ZembQuickPlay" : "OrvoQuickPlay"; }
}  // namespace

bool save_quick_play(bool zembra, const QString& options) {
    return fw::profile_set_string(kProfileSection, key(zembra), options.toStdString());
}

QString quick_play(bool zembra) {
    return QString::fromStdString(fw::profile_get_string(kProfileSection, key(zembra), "", kOptionBytes));
}

}  // namespace kvt
