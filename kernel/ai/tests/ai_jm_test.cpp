// The job manager and the image-path job manager: register images after
// open, start masks, path records written and read back (a property
// test), ring limits, frame-update records and frame addresses.
#include <random>

#include "ai_fixture.h"

namespace ai_test {
namespace {

using ai_accel::CONV;
using ai_accel::JMISP;
using ai_accel::JOBM;
using ai_accel::ROU;

// Addresses are 36 bits wide, split over two registers: the low 32 bits in one and the upper 4 in
// the next.
constexpr uint64_t kMask36 = (1ull << 36) - 1;

// Each test starts with the engines already up; init() counts the call, so tear-down undoes it.
class AiJm : public AiTest {
protected:
	void SetUp() override
	{
		AiTest::SetUp();
		ASSERT_EQ(init(), 0);
	}
	int set_path(JMISP_PATH_INFO *info) { return lldev_ai_set(AI_PARAM_JMISP_PATH_INFO, info); }
	int get_path(JMISP_PATH_INFO *info) { return lldev_ai_get(AI_PARAM_JMISP_PATH_INFO, info); }
	// Path banks lie 0x300 apart, so path 1's registers run from 0x400 to 0x6CC. The registers at
	// 0x00C and 0x010 are shared by the paths and are left alone here.
	void clear_path_regs(uint32_t p)
	{
		for (uint32_t off = 0x300 * p + 0x100; off < 0x300 * p + 0x3D0; off += 4)
			set_reg(JMISP, off, 0);
	}
};

TEST_F(AiJm, OpenLeavesTheBlocksQuietResetAndCounting)
{
	// The fixture has already opened the engines, so they go down first to let the test log a
	// complete open. The values set next are ones the open must change.
	uninit();
	set_reg(JOBM, 0x0F0, 0x3F);
	set_reg(JMISP, 0x0F0, 0x1F);
	set_reg(CONV, 0x3B4, 1);
	set_reg(CONV, 0x404, 1);
	set_reg(ROU, 0x404, 1);	// ROU's DMA control also holds its counting bit
	kstub_mmio_log_clear();
	ASSERT_EQ(init(), 0);
	EXPECT_EQ(reg(JOBM, 0x0F0), 0x100u);
	EXPECT_EQ(reg(JMISP, 0x0F0), 0x300u);
	EXPECT_EQ(reg(CONV, 0x3B4), 0u);
	EXPECT_EQ(reg(CONV, 0x404), 0u);
	EXPECT_EQ(reg(CONV, 0x3B8), 0x2u);
	EXPECT_EQ(reg(ROU, 0x404), 0x100u);
	std::vector<Access> jobm_writes, conv_writes;
	for (const auto &a : accesses(true)) {
		// Only offsets 0x000 to 0x008 are kept, to check the order there: interrupt enable off,
		// status cleared, then a 1 and a 0 to the control register.
		if (a.block == JOBM && a.offset <= 0x008)
			jobm_writes.push_back(a);
		if (a.block == CONV && a.offset <= 0x008)
			conv_writes.push_back(a);
	}
	EXPECT_EQ(jobm_writes, (std::vector<Access>{ W(JOBM, 0x004, 0), W(JOBM, 0x008, 0x1F1F1F1F),
						     W(JOBM, 0x000, 1), W(JOBM, 0x000, 0) }));
	EXPECT_EQ(conv_writes, (std::vector<Access>{ W(CONV, 0x004, 0), W(CONV, 0x008, 0x77000001),
						     W(CONV, 0x000, 1), W(CONV, 0x000, 0) }));
	for (uint32_t id : { 224u, 192u, 193u, 194u, 11u }) {
		EXPECT_EQ(lldev_comm_sram_powered(id), 1) << id;
	}
	// The total matches the five ids above, so nothing else was powered.
	EXPECT_EQ(lldev_comm_srams_powered(), 5) << "JOBM and JMISP have no SRAM of their own";
}

TEST_F(AiJm, PathStartsKeepOnlyTheirMaskOfTheControl)
{
	model_->set_auto_complete(false);
	// Path p keeps bit 16 + p and bits 4 to 7 without bit 4 + p: for path 2 that is 0x40000 and
	// 0xF0 less 0x40, together 0x400B0.
	struct {
		uint32_t p, ctrl;
	} cases[] = { { 0, 0x100E0 }, { 1, 0x200D0 }, { 2, 0x400B0 }, { 3, 0x80070 } };
	for (const auto &c : cases) {
		// All ones, so each bit the start should drop is there to be dropped.
		set_reg(JMISP, 0x000, 0xFFFFFFFF);
		kstub_mmio_log_clear();
		EXPECT_EQ(lldev_ai_trigger(AI_ENG_ID(AI_ENG_JMISP_PL0 + c.p), 0x123456780ull), 0);
		// The control write has to come last, once the list address is in place; 0x124 in the
		// path's bank holds that address's upper bits, here 1.
		EXPECT_EQ(accesses(true).back(), W(JMISP, 0x000, c.ctrl)) << c.p;
		EXPECT_EQ(reg(JMISP, 0x300 * c.p + 0x124), 1u);
	}
}

JMISP_PATH_INFO random_path(std::mt19937 &rng, uint32_t p)
{
	JMISP_PATH_INFO r;
	auto u32 = [&rng] { return uint32_t(rng()); };
	auto u64 = [&rng] { return uint64_t(rng()) << 32 | rng(); };
	// Records are compared with memcmp, so padding bytes need a known value too.
	memset(&r, 0, sizeof(r));
	for (auto &f : r.frame) {
		f.frame_addr = rng() % 4 ? u64() : 0;	// some entries left out
		// About one entry in three asks for a ring, with an arbitrary odd value, which must read
		// back as plain 1.
		f.ring_en = rng() % 3 ? 0 : u32() | 1;
		f.reserved = u32();
		f.ring_addr_a = u64();
		f.ring_addr_b = u64();
		for (auto &w : f.word)
			w = u32();
	}
	for (auto &x : r.extra) {
		x.addr1 = rng() % 4 ? u64() : 0;
		x.addr2 = u64();
		for (auto &w : x.word)
			w = u32();
	}
	// Values 16 to 19 do not fit the 4-bit field and are held as 0 to 3.
	r.mode = u32() % 20;	// also the modes above 8, which have no frame-update bit
	r.w484 = u32();
	r.w488 = u32();
	r.flag = u32();
	r.w496 = u32();
	r.w500 = u32();
	r.w504 = u32();
	r.w508 = u32();
	r.w512 = u32();
	r.w516 = u32();
	for (auto &w : r.word)
		w = u32();
	r.mode2 = u32();
	r.frm_upd_en = u32();
	r.reserved = u32();
	r.path_id = p;
	return r;
}

// What the registers hold of a record: the listed bits of each field,
// 36-bit addresses, rings for the first two framed entries that ask.
JMISP_PATH_INFO as_held(const JMISP_PATH_INFO &r)
{
	JMISP_PATH_INFO e = r;
	int rings = 0;
	for (auto &f : e.frame) {
		// An entry without an address is not written, so it reads back as zeros from the cleared
		// bank. Its reserved word survives because the read leaves the caller's value there.
		if (!f.frame_addr) {
			uint32_t reserved = f.reserved;
			memset(&f, 0, sizeof(f));
			f.reserved = reserved;
			continue;
		}
		f.frame_addr &= kMask36;
		// Entries without an address were skipped above and use up no ring. If entries 0, 1 and 3
		// have addresses and ask, 0 and 1 get rings and 3 keeps only its frame.
		bool ring = f.ring_en && rings < 2;
		rings += ring;
		f.ring_en = ring;
		f.ring_addr_a = ring ? f.ring_addr_a & kMask36 : 0;
		f.ring_addr_b = ring ? f.ring_addr_b & kMask36 : 0;
		f.word[0] &= 0xFFFF;
		f.word[1] &= 0xFFFF;
		f.word[4] &= 0xFFFF;
		f.word[5] &= 0xFFFF;
	}
	for (auto &x : e.extra) {
		if (!x.addr1) {
			memset(&x, 0, sizeof(x));
			continue;
		}
		x.addr1 &= kMask36;
		x.addr2 &= kMask36;
		x.word[0] &= 0xFFFF;
		x.word[1] &= 0xFFFF;
	}
	e.mode &= 0xF;
	e.w484 &= 0xF;
	e.w488 &= 0x3FF;
	e.flag &= 1;
	e.w496 &= 0x1FF;
	e.w500 &= 0x1FF;
	e.w504 &= 0x1FF;
	e.w508 &= 0x3FF;
	e.w512 &= 0x3FF;
	e.w516 &= 0x3FF;
	e.mode2 &= 0xF;
	// The frame-update bits come in groups of four, one group per mode from 1 up: path 2 in mode 3
	// has bit 2 + 4 * 2 = 10. Path 3 in mode 8 has bit 31, the last; mode 0 and modes above 8 have
	// none and read back 0.
	uint32_t bit = r.path_id + 4 * (e.mode - 1);
	e.frm_upd_en = e.mode && bit < 32 ? r.frm_upd_en & 1 : 0;
	return e;
}

TEST_F(AiJm, APathRecordReadsBackAsTheRegistersHoldIt)
{
	// A fixed seed makes each run use the same records, so a failing iteration can be repeated.
	std::mt19937 rng(20240514);
	// Both registers are shared by the four paths, so they start with a mixed pattern in which a
	// change to a neighbour's bits would show.
	set_reg(JMISP, 0x010, 0xA5A5A5A5);
	set_reg(JMISP, 0x00C, 0xA);
	for (int i = 0; i < 300; i++) {
		uint32_t p = rng() % 4;
		// The output starts as a copy of the input because the read takes path_id from it and
		// leaves the reserved words as they are.
		JMISP_PATH_INFO in = random_path(rng, p), out = in, again;
		clear_path_regs(p);
		uint32_t modes = reg(JMISP, 0x010), flags = reg(JMISP, 0x00C);
		kstub_printk_clear();
		ASSERT_EQ(set_path(&in), 0);
		ASSERT_EQ(get_path(&out), 0);
		JMISP_PATH_INFO expect = as_held(in);
		ASSERT_EQ(memcmp(&out, &expect, sizeof(out)), 0) << "iteration " << i << ", path " << p;
		again = out;
		ASSERT_EQ(set_path(&out), 0);
		ASSERT_EQ(get_path(&again), 0);
		ASSERT_EQ(memcmp(&again, &out, sizeof(out)), 0) << "a read-back record sets the same";
		// Each path owns one byte of the mode register: for path 2 the mask is 0xFF00FFFF. The
		// flag register has one bit per path.
		uint32_t keep = ~(0xFFu << (8 * p));
		EXPECT_EQ(reg(JMISP, 0x010) & keep, modes & keep) << "other paths' modes kept";
		EXPECT_EQ(reg(JMISP, 0x00C) & ~(1u << p), flags & ~(1u << p));
	}
}

TEST_F(AiJm, AThirdRingIsRefusedButItsFrameStays)
{
	JMISP_PATH_INFO in;
	memset(&in, 0, sizeof(in));
	in.path_id = 1;
	for (int j = 0; j < 3; j++) {
		in.frame[j].frame_addr = 0x900000000ull + 0x1000 * j;
		in.frame[j].ring_en = 1;
		in.frame[j].ring_addr_a = 0xA00000000ull + j;
		in.frame[j].ring_addr_b = 0xB00000000ull + j;
	}
	// The call still succeeds; only the third ring is dropped, with a message.
	EXPECT_EQ(set_path(&in), 0);
	EXPECT_EQ(logged("ERR:jmisp_eng_set_path_info() path id 1 setting invalid: too many ring enable, skip frame2 ring setting"),
		  1);
	EXPECT_EQ(reg(JMISP, 0x300 + 0x13C), 0x3u);
	EXPECT_EQ(reg(JMISP, 0x300 + 0x140 + 16), 1u) << "ring 1 from entry 1";
	EXPECT_EQ(reg(JMISP, 0x300 + 0x160 + 16), 0x2000u) << "entry 2's frame";
	EXPECT_EQ(reg(JMISP, 0x300 + 0x164 + 16), 9u);
}

TEST_F(AiJm, RecordsWithABadPathOrNoneTouchNothing)
{
	JMISP_PATH_INFO path;
	JMISP_FRM_UPD_PATH_INFO upd;
	JMISP_FRAME_ADDR fa;
	memset(&path, 0, sizeof(path));
	memset(&upd, 0, sizeof(upd));
	memset(&fa, 0, sizeof(fa));
	// Paths run from 0 to 3, so 4 is the first bad id. The non-zero frame addresses below give the
	// set calls an entry to write if the id were not checked.
	path.path_id = upd.path_id = fa.path_id = 4;
	path.frame[0].frame_addr = upd.frame[0].frame_addr = 1;
	kstub_mmio_log_clear();
	EXPECT_EQ(set_path(&path), -1);
	EXPECT_EQ(get_path(&path), -1);
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JMISP_FRM_UPD_PATH_INFO, &upd), -1);
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JMISP_FRAME_ADDR, &fa), -1);
	EXPECT_TRUE(accesses().empty());
	EXPECT_EQ(logged("ERR:jmisp_eng_set_path_info() invalid path id"), 1);
	EXPECT_EQ(logged("ERR:jmisp_eng_get_path_info() invalid path id"), 1);
	EXPECT_EQ(logged("ERR:jmisp_eng_set_frm_upd_path_info() invalid path id"), 1);
	EXPECT_EQ(logged("ERR:jmisp_eng_set_frame_addr() invalid path id"), 1);
}

TEST_F(AiJm, FrameUpdateRecordsAndFrameAddresses)
{
	JMISP_FRM_UPD_PATH_INFO in, out;
	memset(&in, 0, sizeof(in));
	in.path_id = 3;
	// Several values are wider than their fields: 0x11112222 and 0x33334444 keep their low 16 bits
	// and share one register, the second in the upper half.
	in.frame[1] = { 1, 0, 0x1A0000000ull, 0x1B0000000ull, 0xF12345678ull, 0x11112222, 0x33334444,
			0x55, 0x66 };
	in.extra[2] = { 0x200000000ull, 0x300000010ull, { 0xABCD1, 0x2, 0x3, 0x4 } };
	in.word[3] = 0x77;
	ASSERT_EQ(lldev_ai_set(AI_PARAM_JMISP_FRM_UPD_PATH_INFO, &in), 0);
	uint32_t pb = 0x900;
	EXPECT_EQ(reg(JMISP, pb + 0x238 + 16), 0x44442222u) << "w32 and w36, 16 bits each";
	EXPECT_EQ(reg(JMISP, pb + 0x230 + 16), 0x55u);
	EXPECT_EQ(reg(JMISP, pb + 0x234 + 16), 0x66u);
	EXPECT_EQ(reg(JMISP, pb + 0x168), 0x12345678u);
	EXPECT_EQ(reg(JMISP, pb + 0x16C), 0xFu);
	// Only entry 1 asks for a ring, and it is bit 1 that is set, not bit 0.
	EXPECT_EQ(reg(JMISP, pb + 0x13C), 0x2u);
	EXPECT_EQ(reg(JMISP, pb + 0x3CC), 0x77u);
	// The fill exposes fields the read does not write; path_id is set afterwards because it
	// selects the path to read.
	memset(&out, 0xEE, sizeof(out));
	out.path_id = 3;
	ASSERT_EQ(lldev_ai_get(AI_PARAM_JMISP_FRM_UPD_PATH_INFO, &out), 0);
	EXPECT_EQ(out.frame[1].frame_addr, 0xF12345678ull);
	EXPECT_EQ(out.frame[1].ring_en, 1u);
	EXPECT_EQ(out.frame[1].ring_addr_b, 0x1B0000000ull);
	EXPECT_EQ(out.frame[1].w32, 0x2222u);
	EXPECT_EQ(out.frame[1].w36, 0x4444u);
	EXPECT_EQ(out.extra[2].addr2, 0x300000010ull);
	EXPECT_EQ(out.extra[2].word[0], 0xBCD1u);
	EXPECT_EQ(out.word[3], 0x77u);

	JMISP_FRAME_ADDR fa;
	memset(&fa, 0, sizeof(fa));
	fa.path_id = 2;
	// The upper address part is deliberately too wide: 0xF5 must reach its register as 5. The
	// expected log is twelve writes, low then high for each frame.
	for (uint32_t j = 0; j < 6; j++)
		fa.frame[j] = { 0x1000u * (j + 1), 0xF0 | j };
	kstub_mmio_log_clear();
	ASSERT_EQ(lldev_ai_set(AI_PARAM_JMISP_FRAME_ADDR, &fa), 0);
	std::vector<Access> expect;
	for (uint32_t j = 0; j < 6; j++) {
		expect.push_back(W(JMISP, 0x600 + 0x160 + 8 * j, 0x1000u * (j + 1)));
		expect.push_back(W(JMISP, 0x600 + 0x164 + 8 * j, j));
	}
	EXPECT_EQ(accesses(true), expect);
}

}  // namespace
}  // namespace ai_test
