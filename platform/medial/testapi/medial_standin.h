/* Test controls of the media-memory stand-in: an arena whose physical
 * addresses differ from its virtual ones, with a table of live allocations. */
#ifndef MEDIAL_STANDIN_H
#define MEDIAL_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every allocation (tests start from a clean arena). */
void medial_standin_reset(void);
/* Allocations (named and pool blocks) still live. */
int medial_standin_live_count(void);
/* Name of the live allocation with index i in allocation order, or NULL. */
const char *medial_standin_live_name(int i);
/* Size asked for by the live allocation with index i, or 0. */
uint32_t medial_standin_live_size(int i);
/* Makes the n-th next allocation (1 = the next one) fail. */
void medial_standin_fail_alloc(int nth);
/* Makes the n-th next cache flush fail. */
void medial_standin_fail_flush(int nth);
/* Number of flushes and of refused frees or flushes since the reset. */
int medial_standin_flush_count(void);
int medial_standin_refused_count(void);
/* 1 when [va, va + size) lies inside one live, mapped allocation and pa is
 * the physical address of va. */
int medial_standin_is_live(uint64_t pa, const void *va, size_t size);

/* ---- the vendor-facing calls and objects ----
 * Every call a vendor extension makes is written to a call log, one line
 * each: the call's name, then its arguments as hex numbers separated by
 * spaces; a record the call reads is shown as its bytes in hex (two digits
 * each, in memory order) in place of its address. Results are 0 unless a
 * test scripted them. */

/* Forgets calls, trace lines and scripted results; the flow device and the
 * memory-pool descriptor are closed (-1), every debug level unset. */
void medial_standin_reset_vendor(void);
/* The descriptor _mdx_common_get_fd answers. */
void medial_standin_set_flow_fd(int fd);
/* Call lines since the reset, each ending in a new line. */
const char *medial_standin_calls(void);
void medial_standin_clear_calls(void);
/* The next call of the named function returns result (in the order
 * pushed; a call with nothing scripted returns its default). */
void medial_standin_push_result(const char *call, int result);
/* Text written through medial_flow_log_p since the reset. */
const char *medial_standin_flow_log(void);
/* The 24 bytes _mdx_get_struct_param answers. */
void medial_standin_set_struct_param(const void *bytes);

#ifdef __cplusplus
}
#endif

#endif
