// Frame rings: reservation around held regions, publication, reader cursors.
#include "ring_internal.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "mutex_guard.h"

namespace {

// Passes frames from a producer to cursors through one circular byte area per ring and a circle of
// unit descriptors. The producer calls ringbuffer_get_empty_buffer, fills the region and hands it
// to ringbuffer_push_unit; a cursor attaches by key, takes frames and returns them with
// ringbuffer_put_unit. Frames point straight into the ring, so a unit's readers count is what
// keeps reservations off its bytes. g_rings_mutex guards the list and the cursor counts, the ring
// mutex guards units and alive; g_rings_mutex or latest_mutex is taken before the ring mutex.
LIST_HEAD(g_rings);
pthread_mutex_t g_rings_mutex = PTHREAD_MUTEX_INITIALIZER;

// Sequences run from 0 to 0x7ffffffe, then start at 0 again. Push and get_next must wrap alike, or
// cursors would see a gap there.
constexpr uint32_t kSeqModulo = 0x7fffffff;

// The caller holds g_rings_mutex. A destroyed ring has already left the list, so a match is alive.
ringbuffer *find_live(int key)
{
	list_head *p;
	list_for_each(p, &g_rings) {
		ringbuffer *rb = list_entry(p, ringbuffer, link);
		if (rb->key == key)
			return rb;
	}
	return nullptr;
}

void free_callbacks(list_head *head)
{
	list_head *p = head->next;
	while (p != head) {
		// Read before the free, since the link lies inside the freed record.
		list_head *next = p->next;
		free(list_entry(p, ringbuffer_callback, link));
		p = next;
	}
}

// Needs a ring that is off the list, without cursors and with its mutexes unlocked. The
// descriptors are part of the record and go with it.
void free_ring(ringbuffer *rb)
{
	free_callbacks(&rb->push_cbs);
	free_callbacks(&rb->latest_cbs);
	pthread_mutex_destroy(&rb->mutex);
	pthread_mutex_destroy(&rb->latest_mutex);
	free(rb->data);
	free(rb);
}

ringbuffer_callback *find_cb(list_head *head, ringbuffer_cb_fn fn)
{
	list_head *p;
	list_for_each(p, head) {
		auto *cb = list_entry(p, ringbuffer_callback, link);
		if (cb->fn == fn)
			return cb;
	}
	return nullptr;
}

// The function alone identifies an entry: registering it again fails even with another user
// pointer.
int register_cb(ringbuffer *rb, list_head *head, ringbuffer_cb_fn fn, void *user)
{
	if (!rb || !fn)
		return -1;
	mutex_guard g(&rb->mutex);
	if (find_cb(head, fn))
		return -1;
	auto *cb = static_cast<ringbuffer_callback *>(malloc(sizeof(ringbuffer_callback)));
	if (!cb)
		return -1;
	cb->fn = fn;
	cb->user = user;
	list_add(&cb->link, head);
	return 0;
}

int unregister_cb(ringbuffer *rb, list_head *head, ringbuffer_cb_fn fn)
{
	if (!rb || !fn)
		return -1;
	mutex_guard g(&rb->mutex);
	ringbuffer_callback *cb = find_cb(head, fn);
	if (!cb)
		return -1;
	list_del(&cb->link);
	free(cb);
	return 0;
}

// A unit overlaps [s, s + len) unless it lies wholly before or wholly after
// it; a zero-length unit at either edge counts as overlapping.
bool overlaps(const ringbuffer_unit &u, uint32_t s, uint32_t len)
{
	// The sums are 64-bit because offset + length can pass 32 bits. Against [150, 200), a unit at
	// 100 of 50 bytes lies before and one at 200 of 10 bytes lies after.
	uint64_t o = u.offset, e = o + u.length, end = static_cast<uint64_t>(s) + len;
	bool before = s > o && s >= e;
	bool after = o >= end && e > end;
	return !before && !after;
}

// The caller holds the ring mutex and has found the unit valid. The raised count pins the bytes
// until ringbuffer_put_unit.
void fill_frame(ringbuffer *rb, uint16_t index, ringbuffer_frame *frame)
{
	ringbuffer_unit &u = rb->units[index];
	u.readers++;
	frame->length = u.length;
	frame->data = rb->data + u.offset;
	frame->time = u.time;
	frame->index = index;
}

// The checks every cursor read shares: arguments and a live ring; then
// body runs under the ring mutex.
template <typename Body>
int with_live_ring(cursor *c, ringbuffer_frame *frame, Body body)
{
	if (!c || !frame || !c->rb)
		return RINGBUFFER_EINVAL;
	// An attached cursor counts in rb->readers, so the record is still allocated here even after
	// ringbuffer_destroy; alive tells the two states apart.
	ringbuffer *rb = c->rb;
	mutex_guard g(&rb->mutex);
	if (!rb->alive)
		return RINGBUFFER_EDEAD;
	return body(rb);
}

} // namespace

ringbuffer *ringbuffer_create(int key, uint32_t size, uint32_t count)
{
	auto units = static_cast<uint16_t>(count);
	if (size == 0 || units == 0)
		return nullptr;
	// Held to the end, so two creators cannot both find the key free.
	mutex_guard g(&g_rings_mutex);
	if (find_live(key))
		return nullptr;
	auto *rb = static_cast<ringbuffer *>(calloc(1, sizeof(ringbuffer) + units * sizeof(ringbuffer_unit)));
	if (!rb)
		return nullptr;
	rb->data = static_cast<uint8_t *>(calloc(1, size));
	if (!rb->data) {
		free(rb);
		return nullptr;
	}
	rb->size = size;
	pthread_mutex_init(&rb->mutex, nullptr);
	pthread_mutexattr_t attr;
	pthread_mutexattr_init(&attr);
	// Recursive, so a latest callback can register or unregister during the walk that calls it.
	pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(&rb->latest_mutex, &attr);
	pthread_mutexattr_destroy(&attr);
	INIT_LIST_HEAD(&rb->push_cbs);
	INIT_LIST_HEAD(&rb->latest_cbs);
	rb->key = key;
	rb->count = units;
	// The first push then lands in slot 0, and this last slot, given offset = size below, makes
	// the first reservation start at size % size = 0.
	rb->write_index = static_cast<uint16_t>(units - 1);
	rb->alive = 1;
	rb->units[units - 1].offset = size;
	list_add(&rb->link, &g_rings);
	return rb;
}

// The key is free for a new ring at once. With cursors still attached the memory stays, and the
// last detach frees it.
void ringbuffer_destroy(ringbuffer *rb)
{
	if (!rb)
		return;
	mutex_guard g(&g_rings_mutex);
	{
		// This guard ends before free_ring, which destroys the mutex.
		mutex_guard r(&rb->mutex);
		rb->alive = 0;
	}
	list_del_init(&rb->link);
	if (rb->readers == 0)
		free_ring(rb);
}

int ringbuffer_register_push_cb(ringbuffer *rb, ringbuffer_cb_fn fn, void *user)
{
	return rb ? register_cb(rb, &rb->push_cbs, fn, user) : -1;
}

int ringbuffer_unregister_push_cb(ringbuffer *rb, ringbuffer_cb_fn fn)
{
	return rb ? unregister_cb(rb, &rb->push_cbs, fn) : -1;
}

int ringbuffer_register_latest_cb(ringbuffer *rb, ringbuffer_cb_fn fn, void *user)
{
	if (!rb)
		return -1;
	mutex_guard w(&rb->latest_mutex);
	return register_cb(rb, &rb->latest_cbs, fn, user);
}

int ringbuffer_unregister_latest_cb(ringbuffer *rb, ringbuffer_cb_fn fn)
{
	if (!rb)
		return -1;
	mutex_guard w(&rb->latest_mutex);
	return unregister_cb(rb, &rb->latest_cbs, fn);
}

// Nothing records a reservation: before the push, a second call can return the same bytes, so
// reserve and push in turn.
int ringbuffer_get_empty_buffer(ringbuffer *rb, uint32_t length, ringbuffer_region *region)
{
	if (!rb || !region || length == 0)
		return RINGBUFFER_EINVAL;
	if (length > rb->size)
		return RINGBUFFER_ENOSPACE;
	mutex_guard g(&rb->mutex);
	// A publication needs a descriptor that no reader holds (see push).
	bool free_slot = false;
	for (uint16_t i = 0; i < rb->count && !free_slot; i++)
		free_slot = rb->units[i].readers == 0;
	if (!free_slot)
		return RINGBUFFER_ENOSPACE;

	const ringbuffer_unit &last = rb->units[rb->write_index];
	// The search starts behind the newest unit: with size 100 and a unit at 60 of 30 bytes, s is
	// 90.
	uint32_t s = static_cast<uint32_t>((static_cast<uint64_t>(last.offset) + last.length) % rb->size);
	bool wrapped = false;
	bool search = true;
	while (search) {
		// A region is never split. From s = 90 a length of 20 does not fit, so s becomes 0; a held
		// unit at 0 of 15 bytes then moves it to 15. Held units only move s forward and one wrap
		// is allowed, so the loop ends.
		if (rb->size - s < length) {
			if (wrapped)
				return RINGBUFFER_ENOSPACE;
			s = 0;
			wrapped = true;
		}
		search = false;
		for (uint16_t i = 0; i < rb->count; i++) {
			const ringbuffer_unit &u = rb->units[i];
			// A held unit of no bytes protects nothing; moving past it
			// would leave the start where it is and search forever.
			if (!u.valid || !u.readers || u.length == 0 || !overlaps(u, s, length))
				continue;
			uint64_t end = static_cast<uint64_t>(u.offset) + u.length;
			s = static_cast<uint32_t>(end > rb->size ? rb->size : end);
			search = true;
			break;
		}
	}
	// These units go invalid before the caller writes, so a cursor gets RINGBUFFER_ESTALE and not
	// half-written bytes.
	for (uint16_t i = 0; i < rb->count; i++)
		if (rb->units[i].readers == 0 && overlaps(rb->units[i], s, length))
			rb->units[i].valid = 0;
	region->data = rb->data + s;
	region->length = length;
	region->offset = s;
	return 0;
}

void ringbuffer_push_unit(ringbuffer *rb, const ringbuffer_region *region)
{
	if (!rb || !region)
		return;
	mutex_guard g(&rb->mutex);
	// A descriptor that a reader holds keeps describing the held region, so
	// the slot is passed over; readers following with get_next then see a
	// gap and resynchronise with get_latest. With every slot held (which a
	// reservation refuses) the unit cannot be described and is dropped.
	uint16_t next = rb->write_index;
	bool found = false;
	for (uint16_t n = 0; n < rb->count && !found; n++) {
		next = static_cast<uint16_t>((next + 1) % rb->count);
		found = rb->units[next].readers == 0;
	}
	if (!found)
		return;
	ringbuffer_unit &u = rb->units[next];
	// Computed while write_index still names the previous unit.
	u.sequence = (rb->units[rb->write_index].sequence + 1) % kSeqModulo;
	u.valid = 1;
	u.offset = region->offset;
	u.length = region->length;
	u.time = time(nullptr);
	rb->write_index = next;
	list_head *p;
	// These run under the ring mutex, which is not recursive: a push callback must not call
	// functions that lock this ring.
	list_for_each(p, &rb->push_cbs) {
		auto *cb = list_entry(p, ringbuffer_callback, link);
		cb->fn(cb->user);
	}
}

int ringbuffer_attach(int key, cursor *c)
{
	if (!c)
		return RINGBUFFER_EINVAL;
	mutex_guard g(&g_rings_mutex);
	ringbuffer *rb = find_live(key);
	if (!rb)
		return -1;
	c->rb = rb;
	// Only a placeholder position: if the first push put sequence 1 in slot 0, get_next looks for
	// 1 in slot 1 and returns RINGBUFFER_ESTALE. With several slots, begin with
	// ringbuffer_get_latest_unit.
	c->sequence = 0;
	c->index = 0;
	rb->readers++;
	return 0;
}

// Return held frames first: on a destroyed ring the last detach frees the bytes they point to.
void ringbuffer_detach(cursor *c)
{
	if (!c)
		return;
	if (!c->rb) {
		printf("[WARNING][ringbuffer_detach]cursor->rb is null\n");
		return;
	}
	mutex_guard g(&g_rings_mutex);
	ringbuffer *rb = c->rb;
	rb->readers--;
	bool alive;
	{
		mutex_guard r(&rb->mutex);
		alive = rb->alive;
	}
	if (rb->readers <= 0 && !alive)
		free_ring(rb);
}

int ringbuffer_get_latest_unit(cursor *c, ringbuffer_frame *frame)
{
	int rc = with_live_ring(c, frame, [&](ringbuffer *rb) {
		const ringbuffer_unit &u = rb->units[rb->write_index];
		if (!u.valid)
			return RINGBUFFER_ESTALE;
		c->sequence = u.sequence;
		c->index = rb->write_index;
		fill_frame(rb, rb->write_index, frame);
		return 0;
	});
	if (rc != RINGBUFFER_ESTALE)
		return rc;
	// The ring mutex is released by now, so a callback may push. The result stays
	// RINGBUFFER_ESTALE even then, and the caller has to ask again.
	ringbuffer *rb = c->rb;
	mutex_guard w(&rb->latest_mutex);
	list_head *p, *n;
	// The next entry is saved first, so a callback may unregister itself.
	list_for_each_safe(p, n, &rb->latest_cbs) {
		auto *cb = list_entry(p, ringbuffer_callback, link);
		cb->fn(cb->user);
	}
	return RINGBUFFER_ESTALE;
}

int ringbuffer_get_next_unit(cursor *c, ringbuffer_frame *frame)
{
	return with_live_ring(c, frame, [&](ringbuffer *rb) {
		if (c->index >= rb->count)
			return RINGBUFFER_EINVAL;
		// Tested first, as the slot after the newest unit holds older data or none and would look
		// like a gap.
		if (c->sequence == rb->units[rb->write_index].sequence)
			return RINGBUFFER_ENONEW;
		auto next = static_cast<uint16_t>((c->index + 1) % rb->count);
		uint32_t want = (c->sequence + 1) % kSeqModulo;
		const ringbuffer_unit &u = rb->units[next];
		if (!u.valid || u.sequence != want)
			return RINGBUFFER_ESTALE;
		// The cursor moves only on success; a gap leaves it where it was.
		c->index = next;
		c->sequence = want;
		fill_frame(rb, next, frame);
		return 0;
	});
}

// Reads the cursor's unit again without moving. Each success adds a hold that needs its own
// ringbuffer_put_unit.
int ringbuffer_get_current_unit(cursor *c, ringbuffer_frame *frame)
{
	return with_live_ring(c, frame, [&](ringbuffer *rb) {
		if (c->index >= rb->count)
			return RINGBUFFER_EINVAL;
		const ringbuffer_unit &u = rb->units[c->index];
		if (!u.valid || u.sequence != c->sequence)
			return RINGBUFFER_ESTALE;
		fill_frame(rb, c->index, frame);
		return 0;
	});
}

// Does not test alive, so frames can still be returned after ringbuffer_destroy.
int ringbuffer_put_unit(cursor *c, const ringbuffer_frame *frame)
{
	if (!c || !frame || !c->rb)
		return RINGBUFFER_EINVAL;
	ringbuffer *rb = c->rb;
	if (frame->index >= rb->count)
		return RINGBUFFER_EINVAL;
	mutex_guard g(&rb->mutex);
	// A second release of the same unit would wrap the count and pin the
	// region for good.
	if (rb->units[frame->index].readers == 0)
		return RINGBUFFER_EINVAL;
	rb->units[frame->index].readers--;
	return 0;
}
