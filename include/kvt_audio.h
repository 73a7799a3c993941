#ifndef KVT_AUDIO_H
#define KVT_AUDIO_H

#include "fw_api.h"

FW_BEGIN_DECLS

FW_END_DECLS

#endif
