#ifndef KVT_FILE_H
#define KVT_FILE_H

#include "fw_api.h"

FW_BEGIN_DECLS

FW_END_DECLS

#endif
