#ifndef KVT_STATUS_H
#define KVT_STATUS_H

#include "fw_api.h"

FW_BEGIN_DECLS

FW_END_DECLS

#endif
