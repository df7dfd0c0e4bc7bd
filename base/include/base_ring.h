/*
 * Keyed frame rings of libbase: one writer, any number of readers in the
 * same process, no copies.
 *
 * A ring is a data area of fixed size and a fixed table of unit
 * descriptors. The writer reserves a region (ringbuffer_get_empty_buffer),
 * fills it in place and publishes it as the next unit (ringbuffer_push_unit).
 * Readers attach by key with a cursor, take the latest unit or the one after
 * the unit they read last, and hold it until ringbuffer_put_unit. A
 * reservation never overlaps a region that a reader holds; units whose
 * regions it reuses are invalidated, which readers see by their sequence.
 *
 * Push callbacks run in the writer's thread under the ring mutex (they must
 * not call operations of the same ring); latest callbacks run in the
 * reader's thread, after the ring mutex has been released, when a reader
 * asked for the latest unit and none was valid.
 */
#ifndef BASE_RING_H
#define BASE_RING_H

#include <stdint.h>
#include "base_export.h"
#include "base_list.h"

BASE_BEGIN_DECLS

#define RINGBUFFER_EINVAL   (-10086) /* NULL argument, zero length, unit index out of range */
#define RINGBUFFER_ENONEW   (-10087) /* nothing newer than the cursor */
#define RINGBUFFER_ESTALE   (-10088) /* unit not valid any more */
#define RINGBUFFER_ENOSPACE (-10089) /* request too large or no free region */
#define RINGBUFFER_EDEAD    (-10090) /* ring destroyed */

typedef struct ringbuffer ringbuffer;

typedef struct ringbuffer_unit {
	uint16_t valid;
	uint16_t readers;
	uint32_t offset;
	uint32_t length;
	uint32_t sequence;
	int64_t time;
} ringbuffer_unit;

/* The writer's reservation. */
typedef struct ringbuffer_region {
	uint8_t *data;
	uint32_t length;
	uint32_t offset;
} ringbuffer_region;

/* A reader's position; owned by the reader. */
typedef struct cursor {
	ringbuffer *rb;
	uint32_t sequence;
	uint16_t index;
} cursor;

/* A reader's view of one held unit. */
typedef struct ringbuffer_frame {
	uint32_t length;
	uint8_t *data;
	int64_t time;
	uint16_t index;
} ringbuffer_frame;

typedef void (*ringbuffer_cb_fn)(void *user);

typedef struct ringbuffer_callback {
	struct list_head link;
	ringbuffer_cb_fn fn;
	void *user;
} ringbuffer_callback;

BASE_API ringbuffer *ringbuffer_create(int key, uint32_t size, uint32_t count);
BASE_API void ringbuffer_destroy(ringbuffer *rb);
BASE_API int ringbuffer_register_push_cb(ringbuffer *rb, ringbuffer_cb_fn fn, void *user);
BASE_API int ringbuffer_unregister_push_cb(ringbuffer *rb, ringbuffer_cb_fn fn);
BASE_API int ringbuffer_register_latest_cb(ringbuffer *rb, ringbuffer_cb_fn fn, void *user);
BASE_API int ringbuffer_unregister_latest_cb(ringbuffer *rb, ringbuffer_cb_fn fn);
BASE_API int ringbuffer_get_empty_buffer(ringbuffer *rb, uint32_t length, ringbuffer_region *region);
BASE_API void ringbuffer_push_unit(ringbuffer *rb, const ringbuffer_region *region);
BASE_API int ringbuffer_attach(int key, cursor *c);
BASE_API void ringbuffer_detach(cursor *c);
BASE_API int ringbuffer_get_latest_unit(cursor *c, ringbuffer_frame *frame);
BASE_API int ringbuffer_get_next_unit(cursor *c, ringbuffer_frame *frame);
BASE_API int ringbuffer_get_current_unit(cursor *c, ringbuffer_frame *frame);
BASE_API int ringbuffer_put_unit(cursor *c, const ringbuffer_frame *frame);

BASE_END_DECLS

#endif
