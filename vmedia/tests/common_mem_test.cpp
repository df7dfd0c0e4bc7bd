// Common memory: the memory-pool device requests byte by byte, their
// results, relayout packing and its descriptor rule, fixed pools, cache
// maintenance, and the buffer configuration and size calculation.
#include "support.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>

#include "vendor_common.h"

namespace {

// Prefixes of the library's coloured console lines, red for errors and yellow for warnings. The
// function name is printed in colour as well, so the reset sequence is added by the helpers below,
// after the name.
constexpr const char *kErr = "\33[31mvendor_comm ERR:";
constexpr const char *kWrn = "\33[33mvendor_comm WRN:";

std::string err_line(const char *fn, const std::string &text)
{
	return std::string(kErr) + fn + "(): \33[0m" + text;
}

std::string wrn_line(const char *fn, const std::string &text)
{
	return std::string(kWrn) + fn + "(): \33[0m" + text;
}

// Writes v at byte off of the request's record.
template <typename T>
void put(void *arg, size_t off, T v)
{
	// Copied bytewise, so any offset works whatever its alignment. The offset is not checked: the
	// caller must keep it inside the record of the request being answered.
	memcpy(static_cast<uint8_t *>(arg) + off, &v, sizeof(v));
}

// Gives the tests an open descriptor in the global crvmpp_hdl, which the calls under test use and
// sometimes close, and puts the global buffer configuration back afterwards. Without that, a test
// that changes the configuration would alter the sizes computed in later ones.
class CommonMem : public VmediaTest {
protected:
	void SetUp() override
	{
		VmediaTest::SetUp();
		saved_ = vendor_common_max_buf_cfg;
		crvmpp_hdl = open("/dev/crvmpp", O_RDWR);
		ASSERT_GE(crvmpp_hdl, 0);
	}
	void TearDown() override
	{
		// Relayout failures leave the handle at -1, and some tests close it themselves and store
		// -1, so only a handle that is still open is closed here.
		if (crvmpp_hdl >= 0)
			close(crvmpp_hdl);
		vendor_common_max_buf_cfg = saved_;
		VmediaTest::TearDown();
	}
	// Hides the fixture's own respond, which answers for the flow device, so that the tests below
	// script the memory-pool device with the same short call.
	void respond(fakedev::responder r) { fakedev::respond(fakedev::crvmpp, std::move(r)); }
	std::vector<fakedev::request> sent() const { return fakedev::requests_to(fakedev::crvmpp); }

	VENDOR_COMMON_MAX_BUF_CFG saved_;
};

// ---- golden requests ----

struct golden_case {
	// One call paired with the single request it must produce. The bytes are those recorded by the
	// fake device, so they also cover reserved words and padding that the caller cannot set.
	const char *name;
	std::function<int()> call;
	unsigned long req;
	std::vector<uint8_t> bytes;
};

TEST_F(CommonMem, EachCallSendsItsRequestByteForByte)
{
	// Static, so that the lambdas without captures can still fill these records and pass them to
	// the call.
	static VENDOR_COMMON_MEM_BRIDGE bridge;
	static VENDOR_COMMON_MEM_FREE_BLK free_blk;
	static VENDOR_COMMON_MEM_POOL_RANGE range;
	static VENDOR_COMMON_MEM_VA2PA va2pa;
	// Bits 16 to 29 of a Linux ioctl number hold the record size, which checks the rows against
	// themselves: 0xC0305004 says 0x30 = 48 bytes, and the pool record is 24 + 4 * 4 + 8 = 48. The
	// value 77 preset in free_blk must not travel, since the size word is sent as 0. A pool
	// without a name is sent as "user".
	const golden_case cases[] = {
		{"create pool", [] { return (int)vendor_common_mem_create_pool("vdo_pool", 0x2000, 3, 1); }, 0xC0305004,
		 bytes().text("vdo_pool", 24).u32(0x2000).u32(3).u32(1).u32(0).u64(0)},
		{"create pool, long name cut to 23", [] { return (int)vendor_common_mem_create_pool("abcdefghijklmnopqrstuvwxyz", 8, 1, 0); },
		 0xC0305004, bytes().text("abcdefghijklmnopqrstuvw", 24).u32(8).u32(1).u32(0).u32(0).u64(0)},
		{"create pool, no name", [] { return (int)vendor_common_mem_create_pool(nullptr, 8, 1, 0); }, 0xC0305004,
		 bytes().text("user", 24).u32(8).u32(1).u32(0).u32(0).u64(0)},
		{"destroy pool", [] { return vendor_common_mem_destroy_pool(0x12345678); }, 0xC0105005,
		 bytes().u64(0x12345678).i32(0).zeros(4)},
		{"lock block", [] { return vendor_common_mem_lock_block(0x1122334455667788ull); }, 0xC010501A,
		 bytes().u64(0x1122334455667788ull).i32(0).zeros(4)},
		{"bridge memory", [] { return vendor_common_mem_get(1, &bridge); }, 0xC010500F, bytes().zeros(16)},
		{"largest free block",
		 [] {
			 free_blk = {2, 77};
			 return vendor_common_mem_get(2, &free_blk);
		 },
		 0xC0085010, bytes().u32(2).u32(0)},
		{"common pool range",
		 [] {
			 range = {};
			 range.ddr_id = 1;
			 return vendor_common_mem_get(3, &range);
		 },
		 0xC0185012, bytes().u32(1).u32(0).u64(0).u32(0).i32(0)},
		{"second largest free block",
		 [] {
			 free_blk = {3, 77};
			 return vendor_common_mem_get(4, &free_blk);
		 },
		 0xC0085018, bytes().u32(3).u32(0)},
		{"virtual to physical",
		 [] {
			 va2pa = {};
			 va2pa.virt_addr = 0xAABBCCDD11223344ull;
			 return vendor_common_mem_get(5, &va2pa);
		 },
		 0xC018500C, bytes().u64(0xAABBCCDD11223344ull).u64(0).u32(0).i32(0)},
		{"cache sync",
		 [] {
			 fakedev::script_affinity({0, 1, 3});
			 return vendor_common_mem_cache_sync_all(reinterpret_cast<void *>(0x7000), 0x400, 2);
		 },
		 0xC0185017, bytes().u64(0x7000).u32(0x400).u32(2).u16(3).u16(1).u32(0)},
	};
	for (const golden_case &c : cases) {
		SCOPED_TRACE(c.name);
		fakedev::reset();
		// Keeps printed lines out of the test output and drops the call's result, because only the
		// request matters here. Results and messages have tests of their own further down.
		stdout_of(c.call);
		auto s = sent();
		ASSERT_EQ(s.size(), 1u);
		EXPECT_EQ(s[0].req, c.req);
		EXPECT_EQ(s[0].bytes, c.bytes);
	}
}

TEST_F(CommonMem, RelayoutPacksTheEntriesInUseWithTheirFirstWordsSwapped)
{
	// An entry is in use when its third word is nonzero. Entries 0, 5 and 127 lie apart to prove
	// that they are packed into slots 0, 1 and 2, and the 0xEE fill shows that the reserved part
	// is not forwarded.
	VENDOR_COMMON_POOL_LAYOUT table[VENDOR_COMMON_POOL_TABLE_NUM] = {};
	const int used[] = {0, 5, 127};
	for (int i : used) {
		table[i].word[0] = 0x100 + i;
		table[i].word[1] = 0x200 + i;
		table[i].word[2] = 0x300 + i;
		table[i].word[3] = 0x400 + i;
		memset(table[i].reserved, 0xEE, sizeof(table[i].reserved)); // not read
	}
	table[9].word[0] = 1; // third word 0: not in use
	EXPECT_EQ(vendor_common_mem_relayout(table), 0);

	bytes expect;
	// The count word is 32 although three entries are in use; the remaining slots go out as zeros.
	// Each slot takes four words and a 64-bit zero, 24 bytes, so the record is 8 + 32 * 24 + 8 =
	// 784 bytes, the 0x310 in the request number.
	expect.u32(32).u32(0);
	for (int i : used)
		expect.u32(0x200 + i).u32(0x100 + i).u32(0x300 + i).u32(0x400 + i).u64(0);
	expect.zeros(24 * (32 - 3)).i32(0).zeros(4);
	auto s = sent();
	// Two requests make one relayout: the table first, then a commit carrying only a result word.
	// Neither alone completes the operation.
	ASSERT_EQ(s.size(), 2u);
	EXPECT_EQ(s[0].req, 0xC3105000u);
	EXPECT_EQ(s[0].bytes, std::vector<uint8_t>(expect));
	EXPECT_EQ(s[1].req, 0xC004500Eu);
	EXPECT_EQ(s[1].bytes, std::vector<uint8_t>(bytes().i32(0)));
	EXPECT_EQ(fakedev::open_count(fakedev::crvmpp), 1) << "success keeps the descriptor";
}

TEST_F(CommonMem, RelayoutTakesThirtyTwoPoolsAndRefusesTheThirtyThird)
{
	VENDOR_COMMON_POOL_LAYOUT table[VENDOR_COMMON_POOL_TABLE_NUM] = {};
	// Every third entry is used, up to index 93, so index 127 is still free to become the
	// thirty-third pool below.
	for (int i = 0; i < 32; i++)
		table[i * 3].word[2] = i + 1;
	EXPECT_EQ(vendor_common_mem_relayout(table), 0);
	ASSERT_EQ(sent().size(), 2u);
	uint32_t last;
	// Byte 760 is the third word of the last slot: 8 for the header, 31 * 24 = 744 for the slots
	// before it, and 8 within the slot.
	memcpy(&last, &sent()[0].bytes[8 + 31 * 24 + 8], 4);
	EXPECT_EQ(last, 32u);

	fakedev::reset();
	// The limit is found while the table is packed, so nothing may reach the device. The
	// descriptor is nevertheless closed and the global set to -1, just as after a driver failure.
	table[127].word[2] = 99;
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_relayout(table), -36); });
	EXPECT_EQ(out, err_line("vendor_common_mem_relayout", "exceeds vb pool limit 32\r\n"));
	EXPECT_TRUE(sent().empty());
	EXPECT_EQ(crvmpp_hdl, -1);
	EXPECT_EQ(fakedev::open_count(fakedev::crvmpp), 0);
}

TEST_F(CommonMem, RelayoutFailuresCloseTheDescriptor)
{
	struct failure {
		const char *name;
		fakedev::responder respond;
		int code;
		size_t requests;
	};
	// An ioctl that fails answers -11, and a negative result word after a successful ioctl answers
	// -34. The table's result word sits at byte 776, right behind the 32 slots; the commit has its
	// own at byte 0. The request count shows that no commit follows a refused table.
	const failure cases[] = {
		{"relayout refused by the ioctl", fakedev::fail_with(EINVAL), -11, 1},
		{"relayout result negative",
		 [](unsigned long req, void *arg) {
			 if (req == 0xC3105000)
				 put<int32_t>(arg, 776, -1);
			 return 0;
		 },
		 -34, 1},
		{"commit refused by the ioctl",
		 [](unsigned long req, void *) {
			 errno = EIO;
			 return req == 0xC004500E ? -1 : 0;
		 },
		 -11, 2},
		{"commit result negative",
		 [](unsigned long req, void *arg) {
			 if (req == 0xC004500E)
				 put<int32_t>(arg, 0, -3);
			 return 0;
		 },
		 -34, 2},
	};
	VENDOR_COMMON_POOL_LAYOUT table[VENDOR_COMMON_POOL_TABLE_NUM] = {};
	table[0].word[2] = 1;
	for (const failure &c : cases) {
		SCOPED_TRACE(c.name);
		fakedev::reset();
		// The previous round has left the handle at -1, so each round needs a newly opened
		// descriptor. In the first round the one from SetUp is closed beforehand, or the open
		// count of 0 below could not hold.
		if (crvmpp_hdl >= 0)
			close(crvmpp_hdl);
		crvmpp_hdl = open("/dev/crvmpp", O_RDWR);
		respond(c.respond);
		EXPECT_EQ(vendor_common_mem_relayout(table), c.code);
		EXPECT_EQ(sent().size(), c.requests);
		EXPECT_EQ(crvmpp_hdl, -1);
		EXPECT_EQ(fakedev::open_count(fakedev::crvmpp), 0);
	}

	crvmpp_hdl = open("/dev/crvmpp", O_RDWR);
	EXPECT_EQ(vendor_common_mem_relayout(nullptr), -37);
	EXPECT_EQ(crvmpp_hdl, -1) << "a NULL table closes it too";

	// The null-table call above has closed the descriptor, so this valid table meets the state of
	// a library that was not initialised and answers -20.
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_relayout(table), -20); });
	EXPECT_EQ(out, err_line("vendor_common_mem_relayout", "Please init mdx_common_mem firstly\r\n"));
}

// ---- queries ----

TEST_F(CommonMem, QueriesFillTheCallersRecords)
{
	// Writes only the output words of a record and leaves the result word at 0, which the calls
	// take as success. The two free-block requests get different sizes, so mixing up items 2 and 4
	// would show.
	respond([](unsigned long req, void *arg) {
		switch (req) {
		case 0xC010500F: // bridge memory
			put<uint64_t>(arg, 0, 0x80000000);
			put<uint32_t>(arg, 8, 0x100000);
			break;
		case 0xC0085010:
		case 0xC0085018:
			put<uint32_t>(arg, 4, req == 0xC0085010 ? 0x5000 : 0x6000);
			break;
		case 0xC0185012:
			put<uint64_t>(arg, 8, 0x90000000);
			put<uint32_t>(arg, 16, 0x2000000);
			break;
		case 0xC018500C:
			put<uint64_t>(arg, 8, 0x9ABC0000);
			put<uint32_t>(arg, 16, 0x4000);
			break;
		}
		return 0;
	});
	VENDOR_COMMON_MEM_BRIDGE b{};
	EXPECT_EQ(vendor_common_mem_get(1, &b), 0);
	EXPECT_EQ(b.phy_addr, 0x80000000u);
	EXPECT_EQ(b.size, 0x100000u);
	VENDOR_COMMON_MEM_FREE_BLK f{0, 0};
	EXPECT_EQ(vendor_common_mem_get(2, &f), 0);
	EXPECT_EQ(f.size, 0x5000u);
	EXPECT_EQ(vendor_common_mem_get(4, &f), 0);
	EXPECT_EQ(f.size, 0x6000u);
	VENDOR_COMMON_MEM_POOL_RANGE r{};
	EXPECT_EQ(vendor_common_mem_get(3, &r), 0);
	EXPECT_EQ(r.phy_addr, 0x90000000u);
	EXPECT_EQ(r.size, 0x2000000u);
	VENDOR_COMMON_MEM_VA2PA v{};
	v.virt_addr = 0x1234;
	// Whether the address belongs to the media library is asked of that library, with the
	// translated address and length and not with the caller's virtual address. The queued 0 is its
	// verdict and ends up in is_medial.
	medial_standin_push_result("mdx_common_chk_if_medial_mem", 0);
	EXPECT_EQ(vendor_common_mem_get(5, &v), 0);
	EXPECT_EQ(v.phy_addr, 0x9ABC0000u);
	EXPECT_EQ(v.word, 0x4000u);
	EXPECT_EQ(v.is_medial, 0u);
	EXPECT_EQ(calls(), "mdx_common_chk_if_medial_mem 0x9abc0000 0x4000\n");
}

TEST_F(CommonMem, QueryFailures)
{
	struct failure {
		uint32_t id;
		fakedev::responder respond;
		int code;
		const char *line;
	};
	// Builds a responder for the second kind of failure: the ioctl succeeds, but the record's
	// result word is negative. The word's offset differs by request, 12 for bridge memory and 20
	// for the 24-byte records.
	auto result_at = [](size_t off) {
		return [off](unsigned long, void *arg) {
			put<int32_t>(arg, off, -1);
			return 0;
		};
	};
	// Items 1 to 4 answer -19 with a printed line whichever way they fail. Item 5 is silent and
	// keeps the two apart: -11 for the ioctl, -35 for the driver's result.
	const failure cases[] = {
		{1, fakedev::fail_with(EIO), -19, "get bridge mem failed.\r\n"},
		{1, result_at(12), -19, "get bridge mem failed.\r\n"},
		{2, fakedev::fail_with(EIO), -19, "get maxfreeblk failed.\r\n"},
		{3, fakedev::fail_with(EIO), -19, "get comm pool range failed.\r\n"},
		{3, result_at(20), -19, "get comm pool range failed.\r\n"},
		{4, fakedev::fail_with(EIO), -19, "get maxfreeblk failed.\r\n"},
		{5, fakedev::fail_with(EIO), -11, nullptr},
		{5, result_at(20), -35, nullptr},
		{7, nullptr, -1, "Not Support parm id 0x7\r\n"},
	};
	for (const failure &c : cases) {
		SCOPED_TRACE(c.id);
		respond(c.respond);
		// Large enough for the largest of these records, 24 bytes, so one buffer can stand for any
		// item's record.
		uint8_t rec[24] = {};
		std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_get(c.id, rec), c.code); });
		EXPECT_EQ(out, c.line ? err_line("vendor_common_mem_get", c.line) : "");
	}
	EXPECT_EQ(vendor_common_mem_get(1, nullptr), -37);
	EXPECT_EQ(calls(), "") << "no verdict asked for a failed translation";
}

// ---- pools and blocks ----

TEST_F(CommonMem, CreatePoolAnswersTheHandleOrMinusOne)
{
	// The handle comes back as 64 bits at byte 40, behind the 24-byte name and four words. The
	// call returns 32 bits, and 0xFFFFFFFF is its failure value.
	respond([](unsigned long, void *arg) {
		put<uint64_t>(arg, 40, 0x42);
		return 0;
	});
	EXPECT_EQ(vendor_common_mem_create_pool("p", 0x100, 2, 0), 0x42u);

	set_level(MDX_DBG_COMMON, 3);
	struct failure {
		const char *name;
		fakedev::responder respond;
		const char *trace;
	};
	// Both failures print the same console line; only the trace tells a failed ioctl from a handle
	// of all ones. The trace shows the name as NULL, although the request itself would carry
	// "user".
	const failure cases[] = {
		{"ioctl fails", fakedev::fail_with(ENOMEM), "    ioctl create pool fail\r\n"},
		{"handle -1",
		 [](unsigned long, void *arg) {
			 put<uint64_t>(arg, 40, ~0ull);
			 return 0;
		 },
		 "    create pool fail\r\n"},
	};
	for (const failure &c : cases) {
		SCOPED_TRACE(c.name);
		// The log keeps growing over the rounds, so its length is noted first and only the part
		// added by this call is compared.
		size_t before = flow_log().size();
		respond(c.respond);
		std::string out = stdout_of([] { EXPECT_EQ(vendor_common_mem_create_pool(nullptr, 0x100, 2, 1), 0xFFFFFFFFu); });
		EXPECT_EQ(out, err_line("vendor_common_mem_create_pool", "cre_pool_fail\r\n"));
		EXPECT_EQ(flow_log().substr(before),
			  std::string("vendor_common_mem_create_pool:\r\n    ddr(1), blk_size(0x00000100), blk_cnt(2), "
				      "name(NULL)\r\n") +
				  c.trace);
	}

	// Size 0 is refused with a message, a missing descriptor without one. The reset empties the
	// request list first, so the final check covers both refusals.
	fakedev::reset();
	std::string out = stdout_of([] { EXPECT_EQ(vendor_common_mem_create_pool("p", 0, 2, 0), 0xFFFFFFFFu); });
	EXPECT_EQ(out, err_line("vendor_common_mem_create_pool", "blk_size is 0\r\n"));
	close(crvmpp_hdl);
	crvmpp_hdl = -1;
	out = stdout_of([] { EXPECT_EQ(vendor_common_mem_create_pool("p", 0x100, 2, 0), 0xFFFFFFFFu); });
	EXPECT_EQ(out, "");
	EXPECT_TRUE(sent().empty());
}

TEST_F(CommonMem, DestroyPoolAndLockBlockResults)
{
	struct result_case {
		const char *name;
		std::function<int()> call;
		fakedev::responder respond;
		int code;
		std::string line;
	};
	// Both records start with a 64-bit value, which puts the driver's result word at byte 8 and
	// lets one responder serve destroy and lock.
	auto negative = [](unsigned long, void *arg) {
		put<int32_t>(arg, 8, -2);
		return 0;
	};
	// The same driver refusal becomes -34 for destroy but -35 for lock, and only destroy prints,
	// and then only when the ioctl itself fails.
	const result_case cases[] = {
		{"destroy", [] { return vendor_common_mem_destroy_pool(7); }, nullptr, 0, ""},
		{"destroy, ioctl fails", [] { return vendor_common_mem_destroy_pool(7); }, fakedev::fail_with(EIO), -11,
		 err_line("vendor_common_mem_destroy_pool", "destroy pool fail, pool = 0x7\r\n")},
		{"destroy, driver refuses", [] { return vendor_common_mem_destroy_pool(7); }, negative, -34, ""},
		{"lock", [] { return vendor_common_mem_lock_block(9); }, nullptr, 0, ""},
		{"lock, ioctl fails", [] { return vendor_common_mem_lock_block(9); }, fakedev::fail_with(EIO), -11, ""},
		{"lock, driver refuses", [] { return vendor_common_mem_lock_block(9); }, negative, -35, ""},
	};
	for (const result_case &c : cases) {
		SCOPED_TRACE(c.name);
		respond(c.respond);
		std::string out = stdout_of([&] { EXPECT_EQ(c.call(), c.code); });
		EXPECT_EQ(out, c.line);
	}
	// These two calls answer -21 for a closed descriptor, whereas relayout and the cache sync
	// answer -20; callers that compare codes must know which one they called.
	close(crvmpp_hdl);
	crvmpp_hdl = -1;
	fakedev::reset();
	EXPECT_EQ(vendor_common_mem_destroy_pool(7), -21);
	EXPECT_EQ(vendor_common_mem_lock_block(9), -21);
	EXPECT_TRUE(sent().empty());
}

// ---- fixed pools ----

TEST_F(CommonMem, FixedPoolIsCreatedOnItsOwnDescriptorAndMapped)
{
	int mine = -1;
	// The number of open descriptors is sampled while the request is being served, because the
	// second one is gone again by the time the call returns.
	respond([&mine](unsigned long, void *arg) {
		put<uint64_t>(arg, 40, 0x50000000);
		mine = fakedev::open_count(fakedev::crvmpp);
		return 0;
	});
	uint64_t pa = 0;
	void *va = nullptr;
	EXPECT_EQ(vendor_common_mem_alloc_fixed_pool("fixed", &pa, &va, 0x3000, 1), 0);
	EXPECT_EQ(mine, 2) << "opened beside the media library's descriptor";
	EXPECT_EQ(pa, 0x50000000u);
	EXPECT_NE(va, nullptr);
	auto s = sent();
	ASSERT_EQ(s.size(), 1u);
	EXPECT_EQ(s[0].req, 0xC030500Du);
	EXPECT_EQ(s[0].bytes, std::vector<uint8_t>(bytes().text("fixed", 24).u32(0x3000).u32(1).u32(1).u32(0).u64(0)));
	ASSERT_EQ(fakedev::mappings().size(), 1u);
	const fakedev::mapping &m = fakedev::mappings()[0];
	EXPECT_EQ(m.len, 0x3000u);
	EXPECT_EQ(m.offset, 0x50000000);
	EXPECT_EQ(m.prot, PROT_READ | PROT_WRITE);
	EXPECT_EQ(m.flags, MAP_SHARED);
	// A shared mapping outlives the descriptor it was made from, so the address handed to the
	// caller stays valid after this close.
	EXPECT_EQ(fakedev::open_count(fakedev::crvmpp), 1) << "its own descriptor is closed";
}

TEST_F(CommonMem, FixedPoolFailuresClearTheOutputs)
{
	const char *fn = "vendor_common_mem_alloc_fixed_pool";
	auto answer_pa = [](uint64_t pa) {
		return [pa](unsigned long, void *arg) {
			put<uint64_t>(arg, 40, pa);
			return 0;
		};
	};
	struct failure {
		const char *name;
		fakedev::responder respond;
		uint32_t size;
		int mmap_error;
		std::string out;
	};
	// The first two rows fail before mapping and print one line. The others fail in the mapping
	// step, which prints its own reason before the pool call adds address and size. 0x50000800
	// lies half a 4096-byte page past a boundary. All of them answer -51.
	const failure cases[] = {
		{"ioctl fails", fakedev::fail_with(ENOMEM), 0x1000, 0, err_line(fn, "cre_fixedpool_fail\r\n")},
		{"no address", answer_pa(0), 0x1000, 0, err_line(fn, "cre_fixedpool_fail\r\n")},
		{"size 0", answer_pa(0x50000000), 0, 0,
		 err_line("vendor_common_mem_mmap", "size is 0\r\n") +
			 err_line(fn, "mmap fail, pa = 0x50000000, size = 0x0\r\n")},
		{"not page aligned", answer_pa(0x50000800), 0x1000, 0,
		 err_line("vendor_common_mem_mmap", "phy_addr 0x50000800 not page align\r\n") +
			 err_line(fn, "mmap fail, pa = 0x50000800, size = 0x1000\r\n")},
		{"mmap fails", answer_pa(0x50000000), 0x1000, ENOMEM,
		 err_line("vendor_common_mem_mmap", "mmap fail phy_addr 0x50000000, size 0x1000\r\n") +
			 err_line(fn, "mmap fail, pa = 0x50000000, size = 0x1000\r\n")},
	};
	for (const failure &c : cases) {
		SCOPED_TRACE(c.name);
		respond(c.respond);
		// Set in every round, including to 0, so that an mmap error scripted for one case does not
		// carry over to another.
		fakedev::fail_mmap(c.mmap_error);
		// Both outputs start out nonzero, otherwise the checks for 0 and nullptr below would pass
		// even if the call never touched them.
		uint64_t pa = 1;
		void *va = &pa;
		std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_alloc_fixed_pool("f", &pa, &va, c.size, 0), -51); });
		EXPECT_EQ(out, c.out);
		EXPECT_EQ(pa, 0u);
		EXPECT_EQ(va, nullptr);
		EXPECT_EQ(fakedev::open_count(fakedev::crvmpp), 1);
	}

	uint64_t pa;
	void *va;
	fakedev::fail_open(fakedev::crvmpp, EACCES);
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_alloc_fixed_pool("f", &pa, &va, 0x1000, 0), -11); });
	EXPECT_EQ(out, err_line(fn, "open /dev/crvmpp error\r\n"));
	out = stdout_of([&] {
		EXPECT_EQ(vendor_common_mem_alloc_fixed_pool(nullptr, &pa, &va, 0x1000, 0), -37);
		EXPECT_EQ(vendor_common_mem_alloc_fixed_pool("f", nullptr, &va, 0x1000, 0), -37);
		EXPECT_EQ(vendor_common_mem_alloc_fixed_pool("f", &pa, nullptr, 0x1000, 0), -37);
	});
	EXPECT_EQ(out, err_line(fn, "name is NULL\r\n") + err_line(fn, "phy_addr is NULL\r\n") +
			       err_line(fn, "virt_addr is NULL\r\n"));
}

// ---- cache maintenance ----

TEST_F(CommonMem, CacheSyncAllCountsTheCallersCpus)
{
	struct cpus_case {
		std::vector<int> cpus;
		uint16_t count, id;
	};
	// The count is the number of CPUs in the caller's affinity set. In these cases the id is 1
	// when CPU 1 belongs to the set and 0 when it does not: {2, 3} gives count 2 and id 0.
	const cpus_case cases[] = {{{0}, 1, 0}, {{1}, 1, 1}, {{0, 1, 2, 3}, 4, 1}, {{2, 3}, 2, 0}};
	for (const cpus_case &c : cases) {
		fakedev::reset();
		fakedev::script_affinity(c.cpus);
		EXPECT_EQ(vendor_common_mem_cache_sync_all(reinterpret_cast<void *>(0x1000), 64, 1), 0);
		ASSERT_EQ(sent().size(), 1u);
		uint16_t count, id;
		memcpy(&count, &sent()[0].bytes[16], 2);
		memcpy(&id, &sent()[0].bytes[18], 2);
		EXPECT_EQ(count, c.count);
		EXPECT_EQ(id, c.id);
	}

	set_level(MDX_DBG_COMMON, 4);
	fakedev::script_affinity({0, 1});
	EXPECT_EQ(vendor_common_mem_cache_sync_all(reinterpret_cast<void *>(0x1000), 64, 1), 0);
	EXPECT_EQ(flow_log(), "vendor_common_mem_cache_sync_all:\r\n    virt_addr(0x00001000), size(0x00000040), dir(1), "
			      "cpu_count(2), cpu_id(1)\r\n");
}

TEST_F(CommonMem, CacheSyncAllRefusals)
{
	const char *fn = "vendor_common_mem_cache_sync_all";
	void *va = reinterpret_cast<void *>(0x1000);
	// Size 0 is refused before the affinity is read, and a failing affinity query stops the call
	// before any request. The 22 in the second message is errno EINVAL on Linux.
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_cache_sync_all(va, 0, 1), -35); });
	EXPECT_EQ(out, err_line(fn, "size is 0\r\n"));
	fakedev::script_affinity({}, true);
	out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_cache_sync_all(va, 64, 1), -11); });
	EXPECT_EQ(out, err_line(fn, "sched_getaffinity fail 22\r\n"));
	EXPECT_TRUE(sent().empty());

	fakedev::script_affinity({0});
	respond(fakedev::fail_with(EIO));
	EXPECT_EQ(vendor_common_mem_cache_sync_all(va, 64, 1), -11);

	close(crvmpp_hdl);
	crvmpp_hdl = -1;
	out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_cache_sync_all(va, 64, 1), -20); });
	EXPECT_EQ(out, err_line(fn, "Please init mdx_common_mem firstly\r\n"));
}

TEST_F(CommonMem, CacheSyncIsTheMediaLibrarys)
{
	int x;
	// The call only forwards its three arguments and hands back the library's result, here -3. It
	// needs no request of its own, unlike the variant for all CPUs.
	medial_standin_push_result("mdx_common_mem_cache_sync", -3);
	EXPECT_EQ(vendor_common_mem_cache_sync(&x, 0x40, 2), -3);
	EXPECT_EQ(calls(), "mdx_common_mem_cache_sync " + hex(&x) + " 0x40 0x2\n");
	EXPECT_TRUE(sent().empty());
}

TEST_F(CommonMem, SetRefusesWhatItDoesNotServe)
{
	uint32_t v = 0;
	EXPECT_EQ(vendor_common_mem_set(0, nullptr), -37);
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_set(1, &v), -1); });
	EXPECT_EQ(out, err_line("vendor_common_mem_set", "Not Support parm id 0x1\r\n"));
	// Starts at 5 so that the answer 0 is seen to be written and not merely left over.
	uint32_t ddr = 5;
	EXPECT_EQ(vendor_common_get_ddrid(1, 2, &ddr), 0);
	EXPECT_EQ(ddr, 0u);
	EXPECT_EQ(vendor_common_get_ddrid(1, 2, nullptr), -37);
}

// ---- buffer configuration and sizes ----

TEST_F(CommonMem, ConfigurationIsStoredWithinItsLimits)
{
	// Compares the configuration saved in SetUp, which is the initial one only as long as every
	// earlier test has restored it.
	const VENDOR_COMMON_MAX_BUF_CFG initial = {1, 3840, 2160, 0, 32, 41};
	EXPECT_EQ(memcmp(&saved_, &initial, sizeof(initial)), 0) << "initial configuration";
	const char *fn = "vendor_common_mem_set";
	struct limit_case {
		uint32_t gyro, ratio;
		uint32_t stored_gyro, stored_ratio;
		std::string out;
	};
	// Out-of-range values are corrected and the call still answers 0, so callers learn of it from
	// the printed line alone. The gyro count is capped at 256, and the ratio is held within 41 to
	// 59. A ratio of 0 is treated as unset: it also becomes 41, but its line lacks the warning
	// prefix.
	const limit_case cases[] = {
		{300, 70, 256, 59,
		 wrn_line(fn, "gyro_max_num 300 exceeds limit, reduce to 256\r\n") +
			 wrn_line(fn, "raw_compress_ratio 70 larger than max, set to 59\r\n")},
		{256, 59, 256, 59, ""},
		{0, 41, 0, 41, ""},
		{32, 0, 32, 41, "raw_compress_ratio 0, set to default 41\r\n"},
		{32, 1, 32, 41, wrn_line(fn, "raw_compress_ratio 1 smaller than min, set to 41\r\n")},
		{32, 40, 32, 41, wrn_line(fn, "raw_compress_ratio 40 smaller than min, set to 41\r\n")},
		{32, 60, 32, 59, wrn_line(fn, "raw_compress_ratio 60 larger than max, set to 59\r\n")},
	};
	for (const limit_case &c : cases) {
		SCOPED_TRACE(c.gyro * 1000 + c.ratio);
		VENDOR_COMMON_MAX_BUF_CFG cfg = {0, 1920, 1080, 1, c.gyro, c.ratio};
		std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_set(6, &cfg), 0); });
		EXPECT_EQ(out, c.out);
		EXPECT_EQ(vendor_common_max_buf_cfg.md_func, 0u);
		EXPECT_EQ(vendor_common_max_buf_cfg.vprc_max_in_w, 1920u);
		EXPECT_EQ(vendor_common_max_buf_cfg.eis_func, 1u);
		EXPECT_EQ(vendor_common_max_buf_cfg.gyro_max_num, c.stored_gyro);
		EXPECT_EQ(vendor_common_max_buf_cfg.raw_compress_ratio, c.stored_ratio);
	}

	set_level(MDX_DBG_COMMON, 3);
	// Six different values, so that a field traced in the wrong place would show. The ratio 50
	// lies within its limits, which keeps a correction out of the picture.
	VENDOR_COMMON_MAX_BUF_CFG cfg = {1, 2, 3, 4, 5, 50};
	EXPECT_EQ(vendor_common_mem_set(6, &cfg), 0);
	EXPECT_EQ(flow_log(), "vendor_common_mem_set CFG_MAX_BUF\r\n    md_func(1) vprc_max_in_w(2) vprc_max_in_h(3)\r\n"
			      "    eis_func(4) gyro_max_num(5)\r\n    raw_compress_ratio(50)\r\n");
}

TEST_F(CommonMem, EisExtrasFollowTheGyroSampleCount)
{
	// Both extras grow by 28 bytes per gyro sample on a fixed part. With the initial 32 samples,
	// 32 * 28 = 896, plus 12 gives 908, and plus 17792 gives 18688.
	EXPECT_EQ(_vendor_common_mem_calc_vcap_extra_size_for_eis(), 908u);
	EXPECT_EQ(_vendor_common_mem_calc_vprc_extra_size_for_eis(), 18688u);
	vendor_common_max_buf_cfg.gyro_max_num = 256;
	EXPECT_EQ(_vendor_common_mem_calc_vcap_extra_size_for_eis(), 256u * 28 + 12);
	EXPECT_EQ(_vendor_common_mem_calc_vprc_extra_size_for_eis(), 256u * 28 + 17792);
}

TEST_F(CommonMem, MaxBufferSizeOverTheFormatGroups)
{
	struct size_case {
		const char *name;
		VENDOR_COMMON_MAX_BUF_CFG cfg;
		uint32_t w, h, fmt;
		uint32_t bytes;
	};
	const VENDOR_COMMON_MAX_BUF_CFG def = {1, 3840, 2160, 0, 32, 41};
	const VENDOR_COMMON_MAX_BUF_CFG eis = {1, 3840, 2160, 1, 32, 41};
	const VENDOR_COMMON_MAX_BUF_CFG no_md = {0, 3840, 2160, 0, 32, 41};
	// md extra with 3840 x 2160: ceil(3840/512) 8 * 4 * ceil(2160/16) 135 = 4320 -> 4352, + 64
	const size_case cases[] = {
		{"YUV 4:2:0, the worked example", def, 1920, 1080, 0x520C0420, 3114816},
		{"Y8, line rounded up to 4", def, 101, 10, 0x51080400, (104 * 10 + 4416 + 63) / 64 * 64},
		{"YUV without motion data", no_md, 1920, 1080, 0x520C0420, 3110400},
		{"YUV with stabilisation data", eis, 1920, 1080, 0x520C0420, (3110400 + 4416 + 18688 + 63) / 64 * 64},
		{"YUV 4:4:4 of the third group", def, 640, 480, 0x53180444, (1920 * 480 + 4416 + 63) / 64 * 64},
		{"compressed YUV", def, 1920, 1080, 0x610C0420, (3110400 * 75 / 100 + 4416 + 63) / 64 * 64},
		{"compressed YUV 4:2:2", no_md, 1280, 720, 0x61103422, (2560 * 720 * 75 / 100 + 63) / 64 * 64},
		{"RAW 12", def, 1920, 1080, 0x410C0000, 3110400 + 23040},
		{"RAW 10 of the last group", def, 1920, 1080, 0x440A0000, (2400 * 1080 + 23040 + 63) / 64 * 64},
		{"RAW 16 with stabilisation data", eis, 1920, 1080, 0x42100000, (3840 * 1080 + 23040 + 908 + 63) / 64 * 64},
		// (41 * 24 + 99) / 100 = 10 words per 64 pixels
		{"compressed RAW", def, 1920, 1080, 0xF10C0000, 10 * 30 * 1080 * 4 + 23040},
		{"compressed RAW at ratio 59", {1, 3840, 2160, 0, 32, 59}, 1920, 1080, 0xF40C0000,
		 15 * 30 * 1080 * 4 + 23040},
	};
	for (const size_case &c : cases) {
		SCOPED_TRACE(c.name);
		vendor_common_max_buf_cfg = c.cfg;
		EXPECT_EQ(vendor_common_mem_calc_max_buf_size(c.w, c.h, c.fmt), c.bytes);
	}
}

TEST_F(CommonMem, MaxBufferSizeRefusesUnknownFormatsAndSizesBeyond32Bits)
{
	const char *fn = "vendor_common_mem_calc_max_buf_size";
	// Near misses of accepted formats: a changed last digit, a depth of 9 bits, and the values
	// just past the last RAW and compressed RAW groups. Size 0 is the error answer, so callers
	// must test for it before allocating.
	const uint32_t unknown[] = {0x520C0421, 0x41090000, 0x45080000, 0xF50C0000, 0};
	for (uint32_t fmt : unknown) {
		char text[64];
		snprintf(text, sizeof(text), "Not Support pxlfmt 0x%x\r\n", fmt);
		std::string out = stdout_of([&] { EXPECT_EQ(vendor_common_mem_calc_max_buf_size(1920, 1080, fmt), 0u); });
		EXPECT_EQ(out, err_line(fn, text));
	}
	// 60,000,000 data bytes times 75 wrap a 32-bit product; the size itself fits.
	EXPECT_EQ(vendor_common_mem_calc_max_buf_size(8000, 5000, 0x610C0420), 45004416u);
	// About 12.9 billion bytes cannot be returned in 32 bits, so the answer is 0 with a message
	// instead of a wrapped and much too small size.
	std::string out = stdout_of([] { EXPECT_EQ(vendor_common_mem_calc_max_buf_size(65535, 65535, 0x53180444), 0u); });
	EXPECT_EQ(out, err_line(fn, "size of 65535x65535 pxlfmt 0x53180444 exceeds 32 bits\r\n"));
	// Rounding this width up to a multiple of 4 would wrap to 0 in 32 bits and could pass as a
	// tiny image, so the refusal has to hold for the line length as well as for the total.
	out = stdout_of([] { EXPECT_EQ(vendor_common_mem_calc_max_buf_size(0xFFFFFFFF, 2, 0x51080400), 0u); });
	EXPECT_NE(out, "");
}

} // namespace
