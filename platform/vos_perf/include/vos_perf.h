/* The performance timer: vos_perf_mark stores the current time in
 * microseconds into the signed 32-bit slot it is given. */
#ifndef VOS_PERF_H
#define VOS_PERF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void vos_perf_mark(int32_t *slot);

#ifdef __cplusplus
}
#endif

#endif
