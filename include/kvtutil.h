/* kvtutil: media and file services of Framewright (public C interface).
 * Each family has its own header; this one brings them all in.
 *
 * Each header states what of its family is thread-safe. */
#ifndef KVTUTIL_H
#define KVTUTIL_H

#include "fw_api.h"
#include "kvt_audio.h"
#include "kvt_audio_compressor.h"
#include "kvt_file.h"
#include "kvt_flic.h"
#include "kvt_huff.h"
#include "kvt_imagekit.h"
#include "kvt_input.h"
#include "kvt_output.h"
#include "kvt_reader.h"
#include "kvt_runtime.h"
#include "kvt_sound.h"
#include "kvt_status.h"
#include "kvt_strings.h"
#include "kvt_zembra.h"

#endif
