// The ring record, shared with the ring's tests (callers see it opaque).
#ifndef BASE_RING_INTERNAL_H
#define BASE_RING_INTERNAL_H

#include <pthread.h>

#include "base_ring.h"

struct ringbuffer {
	struct list_head link;
	uint8_t *data;
	uint32_t size;
	pthread_mutex_t mutex;
	// Held while the latest callbacks are walked outside the ring mutex, so
	// an unregistration waits until no walk can still call the function.
	pthread_mutex_t latest_mutex;
	struct list_head push_cbs;
	struct list_head latest_cbs;
	int32_t key;
	int32_t readers;
	uint16_t write_index;
	uint16_t count;
	uint16_t alive;
	ringbuffer_unit units[];
};

#endif
