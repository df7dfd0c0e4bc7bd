// Debug flag of the stitch module, set by stitch_set_dbg_out().
#ifndef ISPALG_ASSIST_STITCH_DEBUG_H
#define ISPALG_ASSIST_STITCH_DEBUG_H

#include <stdint.h>

int32_t stitch_debug_flag();

#endif
