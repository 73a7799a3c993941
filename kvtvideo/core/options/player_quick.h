// The quick-play settings: the player options used when a movie is opened
// straight from the desktop ("OrvoQuickPlay", "ZembQuickPlay").
#pragma once

#include <QString>

namespace kvt {

bool save_quick_play(bool zembra, const QString& options);
QString quick_play(bool zembra);

}  // namespace kvt
