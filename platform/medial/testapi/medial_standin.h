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

#ifdef __cplusplus
}
#endif

#endif
