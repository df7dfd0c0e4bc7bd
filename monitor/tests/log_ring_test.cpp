// The log ring: entry text, eviction of whole entries, the notice every
// 2048 bytes, clearing, and the semaphore shared with an outside reader.
#include "fixture.h"

#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include "log_ring.h"
#include "msgbus_wire.h"

using namespace mon;

namespace {

// Builds a 208-byte record: level at 0, line at 4, time at 8, function name at 16 and text at 48.
// Text of 160 bytes or more fills its field and leaves no terminating zero.
std::vector<uint8_t> record(int32_t level, int64_t when, const char *func, const char *text)
{
	std::vector<uint8_t> r(208, 0);
	int32_t line = 12;
	memcpy(r.data(), &level, 4);
	memcpy(r.data() + 4, &line, 4);
	memcpy(r.data() + 8, &when, 8);
	memcpy(r.data() + 16, func, strnlen(func, 32));
	memcpy(r.data() + 48, text, strnlen(text, 160));
	return r;
}

// Lays entries of the given lengths (with their zeros) from offset 0.
uint32_t fill(std::vector<char> &area, const std::vector<uint32_t> &lens)
{
	uint32_t off = 0;
	char c = 'a';
	for (uint32_t n : lens) {
		// Each entry gets its own letter, so the first byte of the area later shows which entry
		// became the oldest.
		memset(area.data() + off, c++, n - 1);
		area[off + n - 1] = '\0';
		off += n;
	}
	return off;
}

// Adds a real shared memory segment and semaphore to the fixture, for tests that go through the
// message callbacks. The RingEntry and RingPlace tests need neither, as they work on local
// buffers.
class Ring : public Monitor {
protected:
	void SetUp() override
	{
		Monitor::SetUp();
		// Keys of this test process only, never the product's.
		shm_key_ = 0x4d000000 | (getpid() & 0xffffff);
		// Flipping one bit keeps the two keys different while both still depend on the pid.
		sem_key_ = shm_key_ ^ 0x00800000;
		ASSERT_EQ(log_ring_create(shm_key_, sem_key_), 0);
	}
	void TearDown() override
	{
		// The ring goes first; the lookups after it pass no IPC_CREAT, so they fail once the
		// objects are gone.
		log_ring_remove();
		EXPECT_LT(shmget(shm_key_, 0, 0), 0) << "segment removed";
		EXPECT_LT(semget(sem_key_, 0, 0), 0) << "semaphore removed";
		Monitor::TearDown();
	}
	key_t shm_key_, sem_key_;
};

} // namespace

TEST(RingEntry, FormatOfOneRecord)
{
	auto r = record(4, 1700000000, "fn", "[LOG][INFO]up");
	// The returned length leaves out the zero: 3 + 10 + 13 = 26 characters here, which take 27
	// bytes in the ring.
	char out[kEntryMax + 1];
	EXPECT_EQ(format_entry(r.data(), out), 26u);
	EXPECT_STREQ(out, "<4>1700000000[LOG][INFO]up");

	// The time is printed as a signed 32-bit number; an unterminated text
	// stops at its 160 bytes.
	auto big = record(1, 0x100000001LL, "fn", "");
	memset(big.data() + 48, 'x', 160);
	EXPECT_EQ(format_entry(big.data(), out), 3u + 1 + 160);
	EXPECT_EQ(strncmp(out, "<1>1x", 5), 0);
}

TEST(RingPlace, EvictsOldestWholeEntriesOnly)
{
	const uint32_t usable = 65535;
	std::vector<char> area(usable + 1, 0);
	// Entries of 10, 20, 30 bytes, then filler up to 65,530.
	uint32_t woff = fill(area, {10, 20, 30});
	// The three small entries take 60 bytes, so the filler is 65470 and leaves 5 bytes free.
	uint32_t filler = 65530 - woff;
	memset(area.data() + woff, 'z', filler - 1);
	woff += filler;
	area[woff - 1] = '\0';
	ASSERT_EQ(woff, 65530u);

	std::string e(26, 'N');
	// Evicting the 10-byte entry would make only 15 bytes free, too few for 27. Dropping the
	// 20-byte one as well gives 35, and the third entry moves to offset 0.
	uint32_t ev = ring_place(area.data(), usable, &woff, e.c_str(), 27);
	EXPECT_EQ(ev, 30u) << "27 bytes reach into the second entry: the first two go";
	EXPECT_EQ(area[0], 'c');
	EXPECT_EQ(woff, 65530u - 30 + 27);
	EXPECT_STREQ(area.data() + woff - 27, e.c_str());
	// The bytes behind the last entry must be cleared up to the end of the area, or remains of
	// moved entries would look like text.
	for (uint32_t i = woff; i <= usable; i++)
		ASSERT_EQ(area[i], 0) << i;
}

TEST(RingPlace, EntryEndingExactlyOnAZeroAndAppendWithoutEviction)
{
	const uint32_t usable = 100;
	std::vector<char> area(usable + 1, 0);
	uint32_t woff = fill(area, {27, 40, 30});	// 97
	std::string e(26, 'N');
	// Only 3 bytes are free, and the oldest entry is exactly as long as the new one. Just that
	// entry may go, so the offset returns to 97 - 27 + 27 = 97.
	EXPECT_EQ(ring_place(area.data(), usable, &woff, e.c_str(), 27), 27u);
	EXPECT_EQ(area[0], 'b');
	EXPECT_EQ(woff, 97u);

	woff = fill(area, {10});
	// 10 + 27 = 37 fits into 100, so nothing is evicted.
	EXPECT_EQ(ring_place(area.data(), usable, &woff, e.c_str(), 27), 0u);
	EXPECT_EQ(woff, 37u);
}

TEST(RingPlace, ScanStaysInsideTheRingWhenTerminatorsAreGone)
{
	// Anyone may write the segment: with no zero anywhere the scan must
	// stop at the write offset and the ring stays usable.
	const uint32_t usable = 100;
	// The 64 bytes behind the area are a guard that shows a write past its end.
	std::vector<char> area(usable + 1 + 64, 'Q');
	uint32_t woff = 90;
	std::string e(19, 'N');
	// 90 + 20 exceeds 100, and with no zero to find, all 90 bytes count as one entry and go.
	uint32_t ev = ring_place(area.data(), usable, &woff, e.c_str(), 20);
	EXPECT_EQ(ev, 90u);
	EXPECT_EQ(woff, 20u);
	EXPECT_STREQ(area.data(), e.c_str());
	EXPECT_EQ(area[usable], 0);
	EXPECT_EQ(area[usable + 1], 'Q') << "nothing written past the area";

	// An offset beyond the area, as a damaged segment could hold, must come back within range.
	uint32_t bogus = 5000;
	ring_place(area.data(), usable, &bogus, e.c_str(), 20);
	EXPECT_LE(bogus, usable);
}

TEST_F(Ring, RecordsLandInTheRingAndNoticeEvery2048Bytes)
{
	auto r = record(4, 1700000000, "fn", "[LOG][INFO]up");
	EXPECT_EQ(on_log_record(r.data(), 208, nullptr), 0);
	EXPECT_EQ(log_ring_woff_for_test(), 27u);

	// A reader attaching by key sees the same text.
	int id = shmget(shm_key_, 0, 0);
	ASSERT_GE(id, 0);
	const char *seen = static_cast<const char *>(shmat(id, nullptr, SHM_RDONLY));
	ASSERT_NE(seen, (const char *)-1);
	EXPECT_STREQ(seen, "<4>1700000000[LOG][INFO]up");
	shmdt(seen);

	// 27-byte entries: the 76th brings the total to 2052.
	for (int i = 2; i <= 75; i++)
		on_log_record(r.data(), 208, nullptr);
	EXPECT_EQ(count_sent(LOG_NOTIFY_MSG), 0);
	on_log_record(r.data(), 208, nullptr);
	ASSERT_EQ(count_sent(LOG_NOTIFY_MSG), 1);
	const auto &n = world_.sent.back().payload;
	ASSERT_EQ(n.size(), 12u);
	uint32_t words[3];
	memcpy(words, n.data(), 12);
	EXPECT_EQ(words[0], 2052u);
	EXPECT_EQ(words[1], 2052u);
	EXPECT_EQ(words[2], 0u);
	on_log_record(r.data(), 208, nullptr);
	EXPECT_EQ(count_sent(LOG_NOTIFY_MSG), 1) << "counters were zeroed";

	EXPECT_EQ(on_log_record(r.data(), 207, nullptr), -1);
}

// Fills the ring until the next record no longer fits, 65394 + 173 = 65567, and then checks the
// third word of the notice, which counts evicted bytes.
TEST_F(Ring, EvictionIsCountedInTheNotice)
{
	auto r = record(4, 1700000000, "fn", "");
	memset(r.data() + 48, 'x', 159);
	// "<4>" + 10 digits + 159 + zero = 173 bytes; 378 fill the ring to 65,394.
	testing::internal::CaptureStdout();
	for (int i = 0; i < 378; i++)
		ASSERT_EQ(on_log_record(r.data(), 208, nullptr), 0);
	// Drops the notices sent while filling, so that only those caused by evicting records are
	// counted.
	world_.sent.clear();
	EXPECT_EQ(log_ring_woff_for_test(), 378u * 173);
	// A notice needs 12 records, as 11 make 1903 bytes and 12 make 2076. The 378 before left 6
	// pending, so the sixth record here sends one and the last six stay below the limit.
	for (int i = 0; i < 12; i++)
		on_log_record(r.data(), 208, nullptr);
	ASSERT_EQ(count_sent(LOG_NOTIFY_MSG), 1);
	uint32_t words[3];
	memcpy(words, world_.sent.back().payload.data(), 12);
	EXPECT_EQ(words[2] % 173, 0u) << "whole entries only";
	EXPECT_GT(words[2], 0u);
	EXPECT_LE(log_ring_woff_for_test(), kRingUsable);
	testing::internal::GetCapturedStdout();
}

// Only a 4-byte payload holding 0 clears the ring; a 1 is refused and leaves the text in place.
TEST_F(Ring, CleanWithZeroOnly)
{
	auto r = record(2, 5, "fn", "[LOG][ERR]x");
	on_log_record(r.data(), 208, nullptr);
	auto one = i32s({1});
	EXPECT_EQ(on_log_clean(one.data(), 4, nullptr), -1);
	EXPECT_NE(log_ring_woff_for_test(), 0u);
	auto zero = i32s({0});
	EXPECT_EQ(on_log_clean(zero.data(), 4, nullptr), 0);
	EXPECT_EQ(log_ring_woff_for_test(), 0u);
	// A zero in the first byte makes the ring read as an empty string.
	EXPECT_EQ(log_ring_area_for_test()[0], 0);
	EXPECT_EQ(on_log_clean(zero.data(), 3, nullptr), -1);
}

TEST_F(Ring, ReaderHoldingTheSemaphoreCostsOneRecordNotTheMainThread)
{
	int sem = semget(sem_key_, 1, 0);
	ASSERT_GE(sem, 0);
	EXPECT_EQ(semctl(sem, 0, GETVAL), 1);
	// Takes the value from 1 to 0, as a reader in another process would. No SEM_UNDO is set, so
	// the test has to give it back itself.
	struct sembuf take = {0, -1, 0};
	ASSERT_EQ(semop(sem, &take, 1), 0);

	auto r = record(4, 1, "fn", "dropped");
	testing::internal::CaptureStdout();
	// The append must give up and drop this record instead of blocking. The clear below needs the
	// same semaphore and fails as well.
	EXPECT_EQ(on_log_record(r.data(), 208, nullptr), -1);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("wait for semaphore failed.\n"), std::string::npos);
	EXPECT_EQ(log_ring_woff_for_test(), 0u);
	EXPECT_EQ(log_ring_clear(), -1);

	struct sembuf give = {0, 1, 0};
	ASSERT_EQ(semop(sem, &give, 1), 0);
	EXPECT_EQ(on_log_record(r.data(), 208, nullptr), 0);
	EXPECT_EQ(semctl(sem, 0, GETVAL), 1) << "given back after the append";
}
