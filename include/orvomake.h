/* orvomake: the Orvo encoder and audio-track mixer (public C interface). */
#ifndef ORVOMAKE_H
#define ORVOMAKE_H

#include "fw_api.h"

FW_BEGIN_DECLS

/* Milliseconds since the first call; orvomake keeps its own clock state. */
FW_API uint32_t KVTTimerRead(void);

FW_END_DECLS

#endif
