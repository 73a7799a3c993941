#ifndef KVT_STRINGS_H
#define KVT_STRINGS_H

#include "fw_api.h"

FW_BEGIN_DECLS

FW_END_DECLS

#endif
