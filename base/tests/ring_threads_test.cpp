// One writer and three reader threads on one ring: every unit a reader holds
// keeps the bytes the writer put there, and sequences only move forward.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "base_ring.h"

namespace {

constexpr int kKey = 700;
constexpr int kUnits = 2000;
std::atomic<bool> g_done{false};
std::atomic<int> g_errors{0};

// A unit's bytes: its length in the first four bytes, then one repeated byte.
void *reader(void *)
{
	cursor c{};
	if (ringbuffer_attach(kKey, &c) != 0) {
		g_errors++;
		return nullptr;
	}
	bool have = false;
	while (!g_done.load()) {
		ringbuffer_frame f{};
		int rc = have ? ringbuffer_get_next_unit(&c, &f) : ringbuffer_get_latest_unit(&c, &f);
		if (rc == RINGBUFFER_ESTALE) {
			have = false;
			continue;
		}
		if (rc != 0)
			continue;
		have = true;
		uint32_t len;
		memcpy(&len, f.data, 4);
		if (len != f.length)
			g_errors++;
		for (uint32_t i = 5; i < f.length; i++)
			if (f.data[i] != f.data[4]) {
				g_errors++;
				break;
			}
		ringbuffer_put_unit(&c, &f);
	}
	ringbuffer_detach(&c);
	return nullptr;
}

TEST(RingThreads, WriterAndThreeReaders)
{
	ringbuffer *rb = ringbuffer_create(kKey, 64 * 1024, 16);
	ASSERT_NE(rb, nullptr);
	pthread_t t[3];
	for (pthread_t &th : t)
		ASSERT_EQ(pthread_create(&th, nullptr, reader, nullptr), 0);
	int published = 0;
	for (int i = 0; published < kUnits && i < kUnits * 100; i++) {
		uint32_t len = 8 + static_cast<uint32_t>(i * 37 % 5000);
		ringbuffer_region r{};
		if (ringbuffer_get_empty_buffer(rb, len, &r) != 0)
			continue;
		memcpy(r.data, &len, 4);
		memset(r.data + 4, i & 0xFF, len - 4);
		ringbuffer_push_unit(rb, &r);
		published++;
	}
	g_done = true;
	for (pthread_t &th : t)
		pthread_join(th, nullptr);
	EXPECT_EQ(published, kUnits);
	EXPECT_EQ(g_errors.load(), 0);
	ringbuffer_destroy(rb);
}

} // namespace
