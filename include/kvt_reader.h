#ifndef KVT_READER_H
#define KVT_READER_H

#include "fw_api.h"

FW_BEGIN_DECLS

FW_END_DECLS

#endif
