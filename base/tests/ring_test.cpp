// Frame rings: the documented cases, the two protection faults, a
// model-based random run and one writer with three reader threads.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "base_ring.h"
#include "ring_internal.h"

namespace {

// Drives a frame ring from both ends: the writer reserves a region, fills it and pushes it as a
// unit, while readers attach by key, take units through a cursor and put them back. Most tests use
// this fixture, which destroys the ring at the end, and each picks its own key because a key in
// use is refused. Some look into the unit table to see which units stay valid. The central rule is
// that a unit's bytes and description stay unchanged while a reader holds it; the random run
// checks it against the test's own list of holds.
struct RingTest : testing::Test {
	ringbuffer *rb = nullptr;
	// If creation fails, rb stays null, which ringbuffer_destroy accepts in TearDown.
	void make(int key, uint32_t size, uint32_t count)
	{
		rb = ringbuffer_create(key, size, count);
		ASSERT_NE(rb, nullptr);
	}
	void TearDown() override { ringbuffer_destroy(rb); }

	// Reserves, fills with `fill` and publishes; returns the region.
	ringbuffer_region publish(uint32_t len, uint8_t fill)
	{
		ringbuffer_region r{};
		EXPECT_EQ(ringbuffer_get_empty_buffer(rb, len, &r), 0);
		memset(r.data, fill, len);
		ringbuffer_push_unit(rb, &r);
		return r;
	}
};

int g_calls;
// The count goes to the int behind user, so a test sees only the calls made for its own
// registration.
void count_call(void *user)
{
	g_calls++;
	*static_cast<int *>(user) += 1;
}
// A second function, distinct from count_call, for asking to remove a callback that was not
// registered.
void other_call(void *) {}

TEST(Ring, CreateRefusals)
{
	ringbuffer *a = ringbuffer_create(1, 100, 4);
	ASSERT_NE(a, nullptr);
	// The key is still taken by a, so no second ring may be made under it.
	EXPECT_EQ(ringbuffer_create(1, 100, 4), nullptr);
	EXPECT_EQ(ringbuffer_create(2, 0, 4), nullptr);
	EXPECT_EQ(ringbuffer_create(2, 100, 0), nullptr);
	EXPECT_EQ(ringbuffer_create(2, 100, 65536), nullptr);
	ringbuffer_destroy(a);
	a = ringbuffer_create(1, 100, 4); // the key is free again
	EXPECT_NE(a, nullptr);
	ringbuffer_destroy(a);
	ringbuffer_destroy(nullptr);
}

TEST_F(RingTest, ReservationsFollowThePublishedUnits)
{
	make(10, 100, 4);
	ringbuffer_region r{};
	EXPECT_EQ(ringbuffer_get_empty_buffer(rb, 0, &r), RINGBUFFER_EINVAL);
	EXPECT_EQ(ringbuffer_get_empty_buffer(rb, 101, &r), RINGBUFFER_ENOSPACE);
	EXPECT_EQ(ringbuffer_get_empty_buffer(nullptr, 10, &r), RINGBUFFER_EINVAL);
	EXPECT_EQ(publish(30, 1).offset, 0u);
	EXPECT_EQ(publish(30, 2).offset, 30u);
	EXPECT_EQ(publish(30, 3).offset, 60u);
	// 40 bytes do not fit before the end: back to 0, giving up units 0 and 1.
	ASSERT_EQ(ringbuffer_get_empty_buffer(rb, 40, &r), 0);
	// The last unit ends at 90, and 90 + 40 is past 100. The new region 0..40 touches units 0..30
	// and 30..60 but not 60..90, so unit 2 stays valid.
	EXPECT_EQ(r.offset, 0u);
	EXPECT_EQ(rb->units[0].valid, 0);
	EXPECT_EQ(rb->units[1].valid, 0);
	EXPECT_EQ(rb->units[2].valid, 1);
}

TEST_F(RingTest, HeldUnitsBlockTheTailAndTheRestart)
{
	make(11, 100, 4);
	publish(40, 1);
	publish(40, 2);
	cursor c{};
	ASSERT_EQ(ringbuffer_attach(11, &c), 0);
	ringbuffer_frame f1{};
	ASSERT_EQ(ringbuffer_get_latest_unit(&c, &f1), 0); // unit at 40..80
	ringbuffer_region r{};
	// 30 bytes: no room after 80, the restart at 0 is free (unit 0 unheld).
	ASSERT_EQ(ringbuffer_get_empty_buffer(rb, 30, &r), 0);
	EXPECT_EQ(r.offset, 0u);
	ringbuffer_push_unit(rb, &r);
	// 50 bytes: 30..80 and, after the restart, 0..50 meet the held 40..80.
	EXPECT_EQ(ringbuffer_get_empty_buffer(rb, 50, &r), RINGBUFFER_ENOSPACE);
	// Unit 2 is the region 0..30 just pushed. A restart at 0 would have run over it, so it shows
	// that the refusal came before anything was given up.
	EXPECT_EQ(rb->units[2].valid, 1); // a refused reservation changes nothing
	EXPECT_EQ(ringbuffer_put_unit(&c, &f1), 0);
	// With 40..80 released nothing is held any more, so the same request now succeeds.
	EXPECT_EQ(ringbuffer_get_empty_buffer(rb, 50, &r), 0);
	ringbuffer_detach(&c);
}

TEST_F(RingTest, ReadersFollowAndFallBehind)
{
	make(12, 1000, 4);
	cursor c{};
	ASSERT_EQ(ringbuffer_attach(12, &c), 0);
	int hits = 0;
	ASSERT_EQ(ringbuffer_register_latest_cb(rb, count_call, &hits), 0);
	ringbuffer_frame f{};
	// Nothing has been published yet, so the request fails, but the callback has run all the same:
	// it answers the request, not its success.
	EXPECT_EQ(ringbuffer_get_latest_unit(&c, &f), RINGBUFFER_ESTALE);
	EXPECT_EQ(hits, 1);

	publish(10, 1);
	ASSERT_EQ(ringbuffer_get_latest_unit(&c, &f), 0);
	EXPECT_EQ(f.length, 10u);
	EXPECT_EQ(f.data[0], 1);
	EXPECT_EQ(ringbuffer_put_unit(&c, &f), 0);
	EXPECT_EQ(ringbuffer_get_next_unit(&c, &f), RINGBUFFER_ENONEW);
	publish(10, 2);
	ASSERT_EQ(ringbuffer_get_next_unit(&c, &f), 0);
	EXPECT_EQ(f.data[0], 2);
	EXPECT_EQ(ringbuffer_put_unit(&c, &f), 0);
	// Takes the unit the cursor already stands on once more, without moving on.
	ASSERT_EQ(ringbuffer_get_current_unit(&c, &f), 0);
	EXPECT_EQ(f.data[0], 2);
	EXPECT_EQ(ringbuffer_put_unit(&c, &f), 0);
	EXPECT_EQ(ringbuffer_put_unit(&c, &f), RINGBUFFER_EINVAL); // released twice
	// The refused second release must not have pushed the reader count below zero.
	EXPECT_EQ(rb->units[f.index].readers, 0);

	// Five pushes into four slots replace every unit, the cursor's own included; the fills run
	// from 3 to 7.
	for (int i = 0; i < 5; i++) // lap the cursor
		publish(10, static_cast<uint8_t>(3 + i));
	// A failed step must leave the cursor where it was. Only asking for the latest unit gets a
	// lapped reader going again, here at fill 7.
	const cursor before = c;
	EXPECT_EQ(ringbuffer_get_next_unit(&c, &f), RINGBUFFER_ESTALE);
	EXPECT_EQ(c.index, before.index);
	EXPECT_EQ(c.sequence, before.sequence);
	EXPECT_EQ(ringbuffer_get_current_unit(&c, &f), RINGBUFFER_ESTALE);
	ASSERT_EQ(ringbuffer_get_latest_unit(&c, &f), 0);
	EXPECT_EQ(f.data[0], 7);
	ringbuffer_frame bad = f;
	// Index 4 is one past the last of the four slots. The refusal must not use up the real hold,
	// which is released right after.
	bad.index = 4;
	EXPECT_EQ(ringbuffer_put_unit(&c, &bad), RINGBUFFER_EINVAL);
	EXPECT_EQ(ringbuffer_put_unit(&c, &f), 0);
	EXPECT_EQ(ringbuffer_unregister_latest_cb(rb, count_call), 0);
	EXPECT_EQ(ringbuffer_unregister_latest_cb(rb, count_call), -1);
	ringbuffer_detach(&c);
}

TEST_F(RingTest, SequenceWrapsBelow0x7fffffff)
{
	make(13, 100, 4);
	publish(10, 1);
	// Set by hand, since counting this far would take some two billion pushes. The next push gets
	// 0x7ffffffe, the highest number used, and the one after it gets 0.
	rb->units[rb->write_index].sequence = 0x7ffffffd;
	publish(10, 2);
	EXPECT_EQ(rb->units[rb->write_index].sequence, 0x7ffffffeu);
	cursor c{};
	ASSERT_EQ(ringbuffer_attach(13, &c), 0);
	ringbuffer_frame f{};
	ASSERT_EQ(ringbuffer_get_latest_unit(&c, &f), 0);
	ringbuffer_put_unit(&c, &f);
	publish(10, 3);
	EXPECT_EQ(rb->units[rb->write_index].sequence, 0u);
	ASSERT_EQ(ringbuffer_get_next_unit(&c, &f), 0); // the reader follows the wrap
	EXPECT_EQ(f.data[0], 3);
	ringbuffer_put_unit(&c, &f);
	ringbuffer_detach(&c);
}

TEST_F(RingTest, CallbackRegistration)
{
	make(14, 100, 4);
	int pushes = 0;
	EXPECT_EQ(ringbuffer_register_push_cb(rb, count_call, &pushes), 0);
	EXPECT_EQ(ringbuffer_register_push_cb(rb, count_call, &pushes), -1);
	EXPECT_EQ(ringbuffer_register_push_cb(rb, nullptr, &pushes), -1);
	EXPECT_EQ(ringbuffer_register_push_cb(nullptr, count_call, &pushes), -1);
	EXPECT_EQ(ringbuffer_unregister_push_cb(rb, other_call), -1);
	publish(10, 1);
	publish(10, 1);
	// Two pushes give two calls, so the refused second registration added none.
	EXPECT_EQ(pushes, 2);
	EXPECT_EQ(ringbuffer_unregister_push_cb(rb, count_call), 0);
	publish(10, 1);
	EXPECT_EQ(pushes, 2);
	// Left registered on purpose: destroy frees the registrations.
	EXPECT_EQ(ringbuffer_register_latest_cb(rb, other_call, nullptr), 0);
}

TEST(Ring, DestroyWithAReaderAttached)
{
	// Made without the fixture, because the test destroys the ring itself and TearDown would do so
	// again.
	ringbuffer *rb = ringbuffer_create(15, 100, 4);
	ASSERT_NE(rb, nullptr);
	cursor c{};
	ASSERT_EQ(ringbuffer_attach(15, &c), 0);
	ringbuffer_destroy(rb);
	ringbuffer_frame f{};
	// The ring's memory outlives the destroy while a cursor is attached, so its readers get a
	// clear error.
	EXPECT_EQ(ringbuffer_get_latest_unit(&c, &f), RINGBUFFER_EDEAD);
	EXPECT_EQ(ringbuffer_get_next_unit(&c, &f), RINGBUFFER_EDEAD);
	EXPECT_EQ(ringbuffer_get_current_unit(&c, &f), RINGBUFFER_EDEAD);
	cursor d{};
	// The key is gone at once, although the ring itself lasts until the detach.
	EXPECT_EQ(ringbuffer_attach(15, &d), -1);
	EXPECT_EQ(ringbuffer_attach(15, nullptr), RINGBUFFER_EINVAL);
	ringbuffer_detach(&c); // frees the ring (ASan checks)
	cursor empty{};
	testing::internal::CaptureStdout();
	ringbuffer_detach(&empty);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "[WARNING][ringbuffer_detach]cursor->rb is null\n");
}

// A held unit keeps its descriptor: the writer laps the ring while a reader
// holds the oldest unit, and the held bytes and their description survive.
TEST_F(RingTest, PushNeverRedescribesAHeldUnit)
{
	// The eleven units take 110 of 1000 bytes, so the data area never wraps. What runs short is
	// the slots: with one of three held, the ten pushes have to share the other two.
	make(16, 1000, 3);
	cursor c{};
	ASSERT_EQ(ringbuffer_attach(16, &c), 0);
	publish(10, 0xAA);
	ringbuffer_frame held{};
	ASSERT_EQ(ringbuffer_get_latest_unit(&c, &held), 0);
	const uint32_t offset = rb->units[held.index].offset;
	for (int i = 0; i < 10; i++)
		publish(10, static_cast<uint8_t>(i));
	EXPECT_EQ(rb->units[held.index].offset, offset);
	EXPECT_EQ(rb->units[held.index].valid, 1);
	for (uint32_t i = 0; i < held.length; i++)
		ASSERT_EQ(held.data[i], 0xAA) << i;
	// Readers of the other slots still get the newest unit.
	cursor d{};
	ASSERT_EQ(ringbuffer_attach(16, &d), 0);
	ringbuffer_frame f{};
	ASSERT_EQ(ringbuffer_get_latest_unit(&d, &f), 0);
	// The last push filled its unit with 9.
	EXPECT_EQ(f.data[0], 9);
	ringbuffer_put_unit(&d, &f);
	ringbuffer_put_unit(&c, &held);
	ringbuffer_detach(&d);
	ringbuffer_detach(&c);
}

TEST_F(RingTest, EverySlotHeldRefusesTheReservation)
{
	// Both slots end up held with most of the 1000 bytes free, so the refusal comes from the lack
	// of a slot.
	make(17, 1000, 2);
	cursor c{};
	ASSERT_EQ(ringbuffer_attach(17, &c), 0);
	ringbuffer_frame a{}, b{};
	publish(10, 1);
	ASSERT_EQ(ringbuffer_get_latest_unit(&c, &a), 0);
	publish(10, 2);
	// The cursor moves on while its first frame is still held: one cursor may hold several units.
	ASSERT_EQ(ringbuffer_get_next_unit(&c, &b), 0);
	ringbuffer_region r{};
	EXPECT_EQ(ringbuffer_get_empty_buffer(rb, 10, &r), RINGBUFFER_ENOSPACE);
	ringbuffer_put_unit(&c, &a);
	EXPECT_EQ(ringbuffer_get_empty_buffer(rb, 10, &r), 0);
	ringbuffer_put_unit(&c, &b);
	ringbuffer_detach(&c);
}

// A zero-length unit held by a reader holds no bytes: the reservation
// passes it instead of restarting at its end for ever.
TEST_F(RingTest, HeldZeroLengthUnitDoesNotStallTheReservation)
{
	make(18, 100, 4);
	publish(20, 1);
	// Zero bytes at offset 20, just where the first unit ends and the next reservation starts to
	// look.
	ringbuffer_region empty{nullptr, 0, 20};
	empty.data = nullptr;
	ringbuffer_push_unit(rb, &empty);
	cursor c{};
	ASSERT_EQ(ringbuffer_attach(18, &c), 0);
	ringbuffer_frame f{};
	ASSERT_EQ(ringbuffer_get_latest_unit(&c, &f), 0);
	EXPECT_EQ(f.length, 0u);
	ringbuffer_region r{};
	ASSERT_EQ(ringbuffer_get_empty_buffer(rb, 30, &r), 0);
	// The empty unit takes no room, so the new region starts at the very offset it has.
	EXPECT_EQ(r.offset, 20u);
	ringbuffer_put_unit(&c, &f);
	ringbuffer_detach(&c);
}

// Random writer and reader steps against a model of the held regions: no
// reservation overlaps a held region, and held bytes never change.
TEST_F(RingTest, ModelNoReservationOverlapsAHeldRegion)
{
	// Lengths go up to 1500, so as few as two units fill the ring, and restarts and refusals come
	// up during the run.
	constexpr uint32_t kSize = 4096;
	make(19, kSize, 8);
	// The fixed seed repeats the same steps, so the step number in a failure can be reached again.
	std::mt19937 rng(1234);
	// A frame goes back through the cursor that took it, so both are kept, with the byte it was
	// filled with.
	struct held {
		cursor *c;
		ringbuffer_frame f;
		uint8_t fill;
	};
	std::vector<held> holds;
	cursor cursors[3];
	for (cursor &c : cursors)
		ASSERT_EQ(ringbuffer_attach(19, &c), 0);
	uint8_t stamp = 0;
	for (int step = 0; step < 20000; step++) {
		// 0 and 1 write, 2 to 4 take a unit, 5 releases one. Takes are drawn three times as often
		// as releases, so holds tend to pile up and get in the writer's way.
		int op = static_cast<int>(rng() % 6);
		if (op <= 1) {
			uint32_t len = 1 + rng() % 1500;
			ringbuffer_region r{};
			int rc = ringbuffer_get_empty_buffer(rb, len, &r);
			// A proper answer when the holds leave no room; nothing was written, so the step ends
			// here.
			if (rc == RINGBUFFER_ENOSPACE)
				continue;
			ASSERT_EQ(rc, 0);
			ASSERT_LE(r.offset + len, kSize);
			for (const held &h : holds) {
				uint32_t ho = static_cast<uint32_t>(h.f.data - rb->data);
				// Ranges exclude their end, so neighbours may touch: 0..100 and 100..200 are
				// apart.
				bool apart = r.offset + len <= ho || ho + h.f.length <= r.offset;
				ASSERT_TRUE(apart) << "step " << step;
			}
			// A new fill for every push makes a stray write visible. The stamp wraps after 256
			// pushes, so equal fills can recur, but only that far apart.
			memset(r.data, ++stamp, len);
			ringbuffer_push_unit(rb, &r);
		} else if (op <= 4) {
			cursor *c = &cursors[rng() % 3];
			ringbuffer_frame f{};
			int rc = op == 2 ? ringbuffer_get_latest_unit(c, &f)
				 : op == 3 ? ringbuffer_get_next_unit(c, &f)
					   : ringbuffer_get_current_unit(c, &f);
			// Other results, such as a stale cursor or no newer unit, are normal in a random run
			// and add no hold.
			if (rc == 0)
				holds.push_back({c, f, f.data[0]});
		} else if (!holds.empty()) {
			size_t i = rng() % holds.size();
			ASSERT_EQ(ringbuffer_put_unit(holds[i].c, &holds[i].f), 0);
			holds.erase(holds.begin() + static_cast<long>(i));
		}
		// Runs after each step that gets this far, not only after writes. Looking at every 97th
		// byte keeps it cheap: at most 16 samples for a unit of 1500 bytes.
		for (const held &h : holds)
			for (uint32_t k = 0; k < h.f.length; k += 97)
				ASSERT_EQ(h.f.data[k], h.fill) << "step " << step;
	}
	// Every hold goes back while its cursor is still attached; the detaches follow.
	for (held &h : holds)
		ringbuffer_put_unit(h.c, &h.f);
	for (cursor &c : cursors)
		ringbuffer_detach(&c);
}

} // namespace
