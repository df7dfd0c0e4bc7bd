// The exported engine API on the model: the register writes of every
// trigger, set and get of every parameter id, utilisation and busy
// counts, the reset order, the DMA-idle time-out of every unit, the clock
// parents and rates units choose, and the calls without effect.
#include "ai_fixture.h"

namespace ai_test {
namespace {

using ai_accel::CAL;
using ai_accel::CONV;
using ai_accel::JMISP;
using ai_accel::JOBM;
using ai_accel::LSU;
using ai_accel::NUE2;
using ai_accel::PPU;
using ai_accel::ROU;
using ai_accel::UTIL;

// Judges calls by the traces they leave in a modelled device: the ordered register writes,
// registers read back, and lines in the kernel log. A typical test presets registers, clears the
// access log, makes one call and compares. AiApi gives each test an initialised module and an
// empty access log, while AiClockRate sets up and tears down inside its loop because each case
// needs its own clock configuration. Tests that compare trigger writes turn automatic completion
// off first, so that a finished job does not disturb the registers.
constexpr uint64_t kAddr = 0x912345000ull;	// bits 32 to 35: 9
// kAddr as the address registers take it: the low 32 bits, then the bits above them. The part
// above 32 bits is not 0, so a lost upper half would show.
constexpr uint32_t kLo = 0x12345000, kHi = 9;

class AiApi : public AiTest {
protected:
	void SetUp() override
	{
		AiTest::SetUp();
		ASSERT_EQ(init(), 0);
		// Drops the accesses made by init(), so a test sees only its own.
		kstub_mmio_log_clear();
	}
};

// Each engine id's trigger from fresh engines: the writes, in order.
TEST_F(AiApi, TriggersWriteTheEnableThenTheAddressThenTheStart)
{
	// Writes of a single engine: enable, low address, high address, then start at 0x000. The start
	// comes last because the engine must find its address already in place.
	auto eng = [](Block b, uint32_t en_off, uint32_t en, uint32_t lo_off, uint32_t hi_off,
		      uint32_t start) {
		return std::vector<Access>{ W(b, en_off, en), W(b, lo_off, kLo), W(b, hi_off, kHi),
					    W(b, 0x000, start) };
	};
	// Lists lie 0x90 apart: list 2 has its address at 0x240 and 0x244 and starts with 0x40000.
	// Enabling list k alone sets bit k in bytes 0, 1 and 3, which for k = 2 gives 0x04000404.
	auto jobm = [](uint32_t k, uint32_t en) {
		return std::vector<Access>{ W(JOBM, 0x008, en), W(JOBM, 0x004, en),
					    W(JOBM, 0x120 + 0x90 * k, kLo), W(JOBM, 0x124 + 0x90 * k, kHi),
					    W(JOBM, 0x000, 0x10000u << k) };
	};
	// Paths lie 0x300 apart: path 3 has its address at 0xA20 and 0xA24 and starts with 0x80000.
	// The job manager's enable is written to 0 before the path is touched.
	auto path = [](uint32_t p) {
		return std::vector<Access>{ W(JOBM, 0x004, 0), W(JMISP, 0x008, 1u << p),
					    W(JMISP, 0x004, 0xFF000F), W(JMISP, 0x300 * p + 0x120, kLo),
					    W(JMISP, 0x300 * p + 0x124, kHi), W(JMISP, 0x000, 0x10000u << p) };
	};
	// An empty list marks an id that is accepted with result 0 but writes nothing. Ids 19 and 23
	// use the address registers of ids 10 and 14, but enable five lists at once: 0x1F in each
	// byte.
	struct {
		uint32_t id;
		std::vector<Access> writes;
	} cases[] = {
		{ 0, eng(CONV, 0x004, 0x1000000, 0x040, 0x044, 0x10000000) },
		{ 1, eng(CONV, 0x004, 0x1000000, 0x4D0, 0x4D4, 0x40000000) },
		{ 2, {} },
		{ 3, {} },
		{ 4, eng(LSU, 0x004, 0x1000000, 0x040, 0x044, 0x10000000) },
		{ 5, eng(UTIL, 0x004, 0x1000000, 0x040, 0x044, 0x10000000) },
		{ 6, eng(ROU, 0x004, 0x1000000, 0x040, 0x044, 0x10000000) },
		{ 7, eng(CAL, 0x004, 0x1000000, 0x040, 0x044, 0x10000000) },
		{ 8, eng(NUE2, 0x03C, 0x100, 0x014, 0x154, 0x10000000) },
		{ 9, eng(PPU, 0x004, 0x1000000, 0x040, 0x044, 0x10000000) },
		{ 10, jobm(0, 0x01000101) },
		{ 12, jobm(2, 0x04000404) },
		{ 14, jobm(4, 0x10001010) },
		{ 15, path(0) },
		{ 18, path(3) },
		{ 19, jobm(0, 0x1F1F1F1F) },
		{ 23, jobm(4, 0x1F1F1F1F) },
		{ 24, eng(UTIL, 0x004, 0x1000000, 0x4D0, 0x4D4, 0x40000000) },
		{ 25, eng(ROU, 0x004, 0x1000000, 0x4D0, 0x4D4, 0x40000000) },
		{ 26, eng(CAL, 0x004, 0x1000000, 0x4D0, 0x4D4, 0x40000000) },
		{ 27, {} },
		{ 0xFFFFFFFF, {} },
	};
	// The trigger writes alone are wanted here, not what a completed job would add.
	model_->set_auto_complete(false);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		// Engines are set up anew for each case, so that bits left by an earlier trigger cannot
		// mix into the next enable word.
		uninit();
		ASSERT_EQ(init(), 0);
		kstub_mmio_log_clear();
		EXPECT_EQ(lldev_ai_trigger(AI_ENG_ID(c.id), kAddr), 0);
		EXPECT_EQ(accesses(true), c.writes);
	}
	kstub_mmio_log_clear();
	EXPECT_EQ(lldev_ai_trigger(AI_ENG_CONV_LL0, 0), -1);
	EXPECT_TRUE(accesses().empty()) << "address 0 touches nothing";
}

TEST_F(AiApi, ControlBitsOutsideTheStartMaskSurviveAJobManagerTrigger)
{
	model_->set_auto_complete(false);
	set_reg(JOBM, 0x000, 0xFFFFFFFF);
	kstub_mmio_log_clear();
	lldev_ai_trigger(AI_ENG_JOBM_JLC, kAddr);
	// From a register full of ones only 0x1B0 (bits 4, 5, 7 and 8) stays. 0x40000 is the start bit
	// of list 2; writing the other start bits back would start lists nobody asked for.
	EXPECT_EQ(accesses(true).back(), W(JOBM, 0x000, 0x401B0));
	set_reg(CONV, 0x000, 0x40000002);	// link list 1 running, bit 1 set
	lldev_ai_trigger(AI_ENG_CONV_LL0, kAddr);
	// 0x40000000 of the running link list 1 is kept, 0x10000000 starts link list 0, and bit 1 is
	// dropped.
	EXPECT_EQ(accesses(true).back(), W(CONV, 0x000, 0x50000000));
}

// lldev_ai_set of every parameter id: its result and its registers.
TEST_F(AiApi, SetOfEveryParameterId)
{
	// The fields are deliberately wider than the registers take: 0x1FF arrives as 0x7F, 7 as 3 in
	// bits 8 and 9, and 0x1F as 0xF.
	AI_JOBLIST_PRI pri = { 0x1FF, 7, 0x1F };
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JOBLIST_PRI_C, &pri), 0);
	EXPECT_EQ(reg(JOBM, 0x140 + 0x90 * 2), 0x37Fu);
	EXPECT_EQ(reg(JOBM, 0x144 + 0x90 * 2), 0xFu);

	// Engine id and base index, with the register expected for the low half. Rows with offset 0
	// are combinations the unit refuses, yet the call still returns 0.
	struct {
		uint32_t eng, idx;
		Block block;
		uint32_t lo_off;	// 0: nothing written
	} bases[] = {
		{ 0, 4, CONV, 0x048 }, { 1, 0, CONV, 0x4B0 }, { 25, 3, ROU, 0x4C8 },
		{ 8, 1, NUE2, 0x174 }, { 8, 0, NUE2, 0x09C }, { 4, 2, LSU, 0x030 },
		{ 11, 1, JOBM, 0x108 + 0x90 }, { 17, 4, JMISP, 0x600 + 0x128 },
		{ 6, 5, ROU, 0 }, { 2, 0, CONV, 0 }, { 19, 0, JOBM, 0 },
	};
	for (const auto &b : bases) {
		SCOPED_TRACE(std::to_string(b.eng) + "/" + std::to_string(b.idx));
		AI_DMA_BASE d = { b.eng, b.idx, kAddr };
		kstub_mmio_log_clear();
		EXPECT_EQ(lldev_ai_set(AI_PARAM_DMA_BASE, &d), 0) << "a unit's refusal is only logged";
		if (b.lo_off) {
			// The high half normally follows 4 bytes after the low one. NUE2's base 0 is the
			// exception: low at 0x09C, high at 0x164.
			uint32_t hi_off = b.block == NUE2 && b.idx == 0 ? 0x164 : b.lo_off + 4;
			EXPECT_EQ(accesses(true), (std::vector<Access>{ W(b.block, b.lo_off, kLo),
									W(b.block, hi_off, kHi) }));
		} else {
			EXPECT_TRUE(accesses(true).empty());
		}
	}
	EXPECT_EQ(logged("ERR:rou_eng_set_dma_base_addr() ROU not support base address 5"), 1);

	uint32_t v = 2;
	kstub_mmio_log_clear();
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JMISP_PATH_CTRL, &v), 0);
	// Path 2 gives bit 8 + 2 (0x400) in 0x008, then bit 24 + 2 (0x4000000) in 0x000.
	EXPECT_EQ(accesses(true), (std::vector<Access>{ W(JMISP, 0x008, 0x400), W(JMISP, 0x000, 0x4000000) }));
	// Paths run from 0 to 3, so 4 is the first one refused.
	v = 4;
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JMISP_PATH_CTRL, &v), -1);

	AI_LL_SETTING ll = { 25, { 0xAA, 3, 0x11, 0x22, 0x33 } };
	EXPECT_EQ(lldev_ai_set(AI_PARAM_LL_SETTING, &ll), 0) << "ROU's 1 is not passed on";
	// Of the value 3 only bit 0 reaches the register.
	EXPECT_EQ(reg(ROU, 0x4E8), 1u);
	EXPECT_EQ(reg(ROU, 0x4EC), 0x11u);
	EXPECT_EQ(reg(ROU, 0x4FC), 0x33u);
	// Bits set beforehand show that CONV merges: 0xF0 with bit 0 of the 3 gives 0xF1.
	set_reg(CONV, 0x4E8, 0xF0);
	ll = { 1, { 0xAA, 3, 0x11, 0x22, 0x33 } };
	EXPECT_EQ(lldev_ai_set(AI_PARAM_LL_SETTING, &ll), 0);
	EXPECT_EQ(reg(CONV, 0x4AC), 0xAAu);
	EXPECT_EQ(reg(CONV, 0x4E8), 0xF1u) << "CONV keeps the other bits";
	ll = { 4, { 1, 1, 1, 1, 1 } };
	kstub_mmio_log_clear();
	EXPECT_EQ(lldev_ai_set(AI_PARAM_LL_SETTING, &ll), 0);
	EXPECT_TRUE(accesses().empty()) << "LSU has no link-list statistics";

	// The same CONV counter in both banks, set to a value that a clearing would change.
	set_reg(JOBM, 0x9E4, 5);
	set_reg(JOBM, 0xCE4, 5);
	// Bit 6 stands for ROU, whose counter is shared with UTIL and CAL and has control bit 5, hence
	// 0x20 in both banks.
	uint32_t mask = 0x40;
	EXPECT_EQ(lldev_ai_set(AI_PARAM_BUSY_CNT, &mask), 0);
	EXPECT_EQ(reg(JOBM, 0x9E0), 0x20u);
	EXPECT_EQ(reg(JOBM, 0xCE0), 0x20u);
	EXPECT_EQ(reg(JOBM, 0x9E4), 5u) << "the CONV counter is not in the mask";
	EXPECT_EQ(lldev_ai_set(AI_PARAM_UTILIZATION, &mask), 0);
	// 0x31 adds bit 0 for CONV and bit 4 for LSU to the shared bit 5, so this time the CONV
	// counters are cleared as well.
	EXPECT_EQ(reg(JOBM, 0x9E0), 0x31u);
	EXPECT_EQ(reg(JOBM, 0x9E4), 0u);
	EXPECT_EQ(reg(JOBM, 0xCE4), 0u);

	// An unknown id is only logged and still returns 0, unlike a null record, which gives -1.
	for (int id : { 15, 16, 20, 100, -1 }) {
		uint32_t rec[64] = {};
		EXPECT_EQ(lldev_ai_set(AI_PARAM_ID(id), rec), 0);
		EXPECT_EQ(logged(("ERR:lldev_ai_set() unknown param_id : " + std::to_string(id)).c_str()), 1);
	}
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JOBM_DBG, nullptr), -1);
	EXPECT_EQ(lldev_ai_get(AI_PARAM_UTILIZATION, nullptr), -1);
}

TEST_F(AiApi, GetOfEveryParameterId)
{
	uint32_t rec[64];
	for (int id : { 0, 4, 6, 7 }) {
		// The fill pattern makes any write to the first word visible.
		memset(rec, 0x5a, sizeof(rec));
		EXPECT_EQ(lldev_ai_get(AI_PARAM_ID(id), rec), 0);
		EXPECT_EQ(rec[0], 0x5a5a5a5au) << id << ": no effect";
	}
	for (int id : { 9, 10, 11, 17, 19, 20, -5 }) {
		EXPECT_EQ(lldev_ai_get(AI_PARAM_ID(id), rec), 0);
		EXPECT_EQ(logged(("ERR:lldev_ai_get() unknown param_id : " + std::to_string(id)).c_str()), 1);
	}

	set_reg(JOBM, 0x018, 0x5A0000);		// arbitration status bits 16 to 23
	EXPECT_EQ(lldev_ai_get(AI_PARAM_ARB_STATUS, rec), 0);
	// Bits 16 to 23 are unpacked lowest first: 0x5A is binary 01011010 and reads 0, 1, 0, 1, 1, 0,
	// 1, 0.
	EXPECT_EQ(std::vector<uint32_t>(rec, rec + 8), (std::vector<uint32_t>{ 0, 1, 0, 1, 1, 0, 1, 0 }));
	set_reg(JOBM, 0x018, 0xC50000);		// bit 23: the mode decides the top bits
	set_reg(JOBM, 0x850, 3u << 20);
	EXPECT_EQ(lldev_ai_get(AI_PARAM_ARB_STATUS, rec), 0);
	// Plain unpacking of 0xC5 would end in 1, 1. With bit 23 set and 3 in the field at bit 20 of
	// 0x850, the last two entries are 1, 0 instead.
	EXPECT_EQ(std::vector<uint32_t>(rec, rec + 8), (std::vector<uint32_t>{ 1, 0, 1, 0, 0, 0, 1, 0 }));

	// The three results are bits 8 to 19, 24 to 27 and 28 to 31: 0xA3ABC100 gives 0xBC1, 3 and
	// 0xA. Engines 5 and 7 both read register 5.
	set_reg(JOBM, 0x800 + 16 * 5, 0xA3ABC100);
	set_reg(JOBM, 0x800 + 16 * 2, 0x12345600);
	struct {
		uint32_t engine;
		uint32_t info[3];
	} arb[] = { { 2, { 0x456, 0x2, 0x1 } }, { 7, { 0xBC1, 0x3, 0xA } }, { 5, { 0xBC1, 0x3, 0xA } } };
	for (const auto &a : arb) {
		AI_ARB_INFO ai = { a.engine, {} };
		EXPECT_EQ(lldev_ai_get(AI_PARAM_ARB_INFO, &ai), 0);
		EXPECT_EQ(std::vector<uint32_t>(ai.info, ai.info + 3), std::vector<uint32_t>(a.info, a.info + 3));
	}
	AI_ARB_INFO bad = { 8, { 9, 9, 9 } };
	EXPECT_EQ(lldev_ai_get(AI_PARAM_ARB_INFO, &bad), 0);
	EXPECT_EQ(logged("ERR:lldev_ai_get() unknown engine : 8"), 1);
	// An unknown engine leaves the caller's record as it was.
	EXPECT_EQ(bad.info[0], 9u);
}

// One byte per path; any byte other than 0 masks its path (bit p clear).
TEST_F(AiApi, ImagePathInterruptMask)
{
	// in is what the caller sets, out what it reads back: any nonzero byte returns as 1. Masking
	// paths 0 and 2 clears bits 0 and 2 of the low nibble, turning 0xF into 0xA.
	struct {
		uint8_t in[4];
		uint32_t enable;	// JMISP enable written by a path-0 trigger
		uint8_t out[4];
	} cases[] = {
		{ { 0, 0, 0, 0 }, 0xFF000F, { 0, 0, 0, 0 } },
		{ { 1, 0, 1, 0 }, 0xFF000A, { 1, 0, 1, 0 } },
		{ { 2, 0, 0, 0xFF }, 0xFF0006, { 1, 0, 0, 1 } },	// not 1 - 2 shifted: no high bits
	};
	model_->set_auto_complete(false);
	for (const auto &c : cases) {
		uint8_t bytes[4];
		memcpy(bytes, c.in, 4);
		EXPECT_EQ(lldev_ai_set(AI_PARAM_JMISP_INT_MASK, bytes), 0);
		// Filled with 7, a value the get must not return, so that a byte it failed to write would
		// show.
		memset(bytes, 7, 4);
		EXPECT_EQ(lldev_ai_get(AI_PARAM_JMISP_INT_MASK, bytes), 0);
		EXPECT_EQ(memcmp(bytes, c.out, 4), 0);
		// The trigger writes the enable register, which is where the mask can be observed.
		lldev_ai_trigger(AI_ENG_JMISP_PL0, kAddr);
		EXPECT_EQ(reg(JMISP, 0x004), c.enable);
	}
}

TEST_F(AiApi, DebugSteppingOfListsAndPaths)
{
	// Mode 1 single-steps one list, here list 2; mode 2 steps by arbitration and uses the third
	// field.
	AI_DBG_PARAM d = { 1, 2, 0 };
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JOBM_DBG, &d), 0);
	for (uint32_t k = 0; k < 5; k++) {
		EXPECT_EQ(reg(JOBM, 0x168 + 0x90 * k), k == 2 ? 0x69010000u : 0u) << k;
	}
	EXPECT_EQ(lldev_ai_jm_dbg_run_next(d), 0);
	// Running the next step sets bit 0 and keeps the single-step word 0x69010000.
	EXPECT_EQ(reg(JOBM, 0x168 + 0x90 * 2), 0x69010001u);
	d = { 2, 0, 0xF1 };
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JOBM_DBG, &d), 0);
	EXPECT_EQ(reg(JOBM, 0x168 + 0x90 * 2), 0u) << "single-step off for every list";
	// 0xF1 arrives as 0x31: bits 6 and 7 are dropped.
	EXPECT_EQ(reg(JOBM, 0x018), 0x31u);
	d.arb = 0x21;
	lldev_ai_jm_dbg_run_next(d);
	EXPECT_EQ(reg(JOBM, 0x01C), 0x21u);
	d.arb = 0x10;
	lldev_ai_jm_dbg_run_next(d);
	EXPECT_EQ(reg(JOBM, 0x01C), 0x10u);

	d = { 1, 3, 0 };
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JMISP_DBG, &d), 0);
	// Path step registers lie 48 bytes apart, so path 3 has its own at 0x0E0.
	EXPECT_EQ(reg(JMISP, 0x050 + 48 * 3), 0x69010000u);
	lldev_ai_jmisp_dbg_run_next(d);
	EXPECT_EQ(reg(JMISP, 0x050 + 48 * 3), 0x69010001u);
	d = { 2, 0, 3 };
	EXPECT_EQ(lldev_ai_set(AI_PARAM_JMISP_DBG, &d), 0);
	// Of the value 3 only bit 0 is taken for the image paths, both here and when stepping on.
	EXPECT_EQ(reg(JMISP, 0x018), 1u);
	lldev_ai_jmisp_dbg_run_next(d);
	EXPECT_EQ(reg(JMISP, 0x01C), 1u);
	kstub_mmio_log_clear();
	d = { 3, 0, 0 };
	EXPECT_EQ(lldev_ai_jm_dbg_run_next(d), 0);
	EXPECT_TRUE(accesses().empty()) << "other modes do nothing";
}

// Busy cycles at 600 MHz from 240 MHz counts, in 64 bits: a count of
// 0.1 s of busy time (24,000,000) must not wrap.
TEST_F(AiApi, UtilizationFromThePresetCounters)
{
	set_reg(JOBM, 0x9E4, 1000);		// CONV, bank 0
	// 24,000,000 x 600 is 14,400,000,000, more than 32 bits hold; divided by 240 it gives the
	// 60,000,000 expected below.
	set_reg(JOBM, 0xCE4, 24000000);		// CONV, bank 1
	set_reg(JOBM, 0x9F4, 4);		// LSU
	set_reg(JOBM, 0x9F8, 8);		// UTIL/ROU/CAL, bank 0
	set_reg(JOBM, 0xCF8, 0xFFFFFFFF);	// and bank 1: held at the top
	// With its own statistics on, ROU is read from 0x4F4 and 0x4F8 instead of the shared counter:
	// 40 gives 100 where UTIL and CAL get 20 from the shared 8. 41 gives 102, since 102.5 is cut
	// off.
	set_reg(ROU, 0x4EC, 1);			// ROU's own statistics on
	set_reg(ROU, 0x4F4, 40);
	set_reg(ROU, 0x4F8, 41);
	AI_UTILIZATION u;
	// Engines without a counter must keep this fill, which the last three rows check.
	memset(&u, 0x77, sizeof(u));
	EXPECT_EQ(lldev_ai_get(AI_PARAM_UTILIZATION, &u), 0);
	const struct {
		int id;
		uint32_t busy;
	} expect[] = {
		{ AI_ENG_CONV_LL0, 2500 }, { AI_ENG_CONV_LL1, 60000000 }, { AI_ENG_LSU, 10 },
		{ AI_ENG_UTIL_LL0, 20 }, { AI_ENG_ROU_LL0, 100 }, { AI_ENG_CAL_LL0, 20 },
		{ AI_ENG_UTIL_LL1, 0xFFFFFFFF }, { AI_ENG_ROU_LL1, 102 }, { AI_ENG_CAL_LL1, 0xFFFFFFFF },
		{ AI_ENG_CONV2, 0x77777777 }, { AI_ENG_NUE2, 0x77777777 }, { AI_ENG_JOBM_JLA, 0x77777777 },
	};
	for (const auto &e : expect) {
		EXPECT_EQ(u.busy[e.id], e.busy) << e.id;
	}

	// bit is 1 shifted by the engine number: 16 for LSU (4), 128 for CAL (7). The value 3 has two
	// bits set and names no engine.
	struct {
		uint32_t bit, count;
		const char *line;
	} busy[] = {
		{ 1, 2500, nullptr }, { 16, 10, nullptr }, { 32, 20, nullptr }, { 128, 20, nullptr },
		{ 2, 0, "ERR:jobm_eng_get_conv1_busy_cnt() get conv1 busy cnt not support in current IC" },
		{ 8, 0, "ERR:jobm_eng_get_conv3_busy_cnt() get conv3 busy cnt not support in current IC" },
		{ 3, 0, "ERR:lldev_ai_get() unknown engine : 3" },
	};
	for (const auto &b : busy) {
		// 123 shows that a refused request still overwrites the count with 0.
		AI_BUSY_CNT bc = { b.bit, 123 };
		EXPECT_EQ(lldev_ai_get(AI_PARAM_BUSY_CNT, &bc), 0);
		EXPECT_EQ(bc.count, b.count) << b.bit;
		if (b.line) {
			EXPECT_EQ(logged(b.line), 1) << b.line;
		}
	}
}

TEST_F(AiApi, ACompletedJobAddsToTheCountersTheCallbacksRead)
{
	Contig ll(4096);
	// Automatic completion is left on here, so each trigger runs to its end and the second finds
	// the engine free.
	EXPECT_EQ(lldev_ai_trigger(AI_ENG_ROU_LL0, ll.pa()), 0);
	EXPECT_EQ(lldev_ai_trigger(AI_ENG_ROU_LL0, ll.pa()), 0);
	EXPECT_EQ(reg(ROU, 0x428), 2u) << "counter";
	EXPECT_EQ(reg(ROU, 0x424), 2000u) << "link-list 0 cycles";
	// 64 is bit 6, ROU. The two jobs add up to 2000 cycles, which times 600 / 240 gives 5000.
	AI_BUSY_CNT bc = { 64, 0 };
	lldev_ai_get(AI_PARAM_BUSY_CNT, &bc);
	EXPECT_EQ(bc.count, 5000u);
}

// Job lists and paths reset the engines they drive, in a fixed order.
TEST_F(AiApi, ResetOrderAndTheFirstFailure)
{
	// Reduces a reset to the order of its blocks: a write of 1 to offset 0x000 counts as a
	// software reset, and repeats for the same block in a row count once.
	auto reset_blocks = [this](uint32_t id) {
		kstub_mmio_log_clear();
		int r = lldev_ai_engine_reset(AI_ENG_ID(id));
		std::vector<Block> order;
		for (const auto &a : accesses(true)) {
			bool is_reset = a.offset == 0x000 && a.value == 1;	// software reset
			if (is_reset && (order.empty() || order.back() != a.block))
				order.push_back(a.block);
		}
		return std::make_pair(r, order);
	};
	using V = std::vector<Block>;
	// Ids with an empty order are accepted and reset nothing.
	struct {
		uint32_t id;
		V order;
	} cases[] = {
		{ 0, V{ CONV } }, { 1, V{ CONV } }, { 4, V{ LSU } }, { 24, V{ UTIL } },
		{ 6, V{ ROU } }, { 26, V{ CAL } }, { 8, V{ NUE2 } }, { 9, V{ PPU } },
		{ 10, V{ CONV, LSU, UTIL, CAL, ROU, JOBM } },
		{ 14, V{ CONV, LSU, UTIL, CAL, ROU, JOBM } },
		{ 15, V{ CONV, LSU, UTIL, CAL, ROU, JOBM, PPU, JMISP } },
		{ 2, V{} }, { 3, V{} }, { 19, V{} }, { 20, V{} }, { 27, V{} },
	};
	for (const auto &c : cases) {
		auto r = reset_blocks(c.id);
		EXPECT_EQ(r.first, 0) << c.id;
		EXPECT_EQ(r.second, c.order) << c.id;
	}

	// Simulated time moves in steps of 1 ms, so the 3 s time-out passes without a real wait. -1
	// means that CAL's DMA never becomes idle.
	kstub_set_clock_step_ns(1000000);
	model_->set_dma_idle_after(CAL, -1);
	int64_t t0 = kstub_monotonic_ns();
	auto r = reset_blocks(17);
	EXPECT_EQ(r.first, -1);
	// CAL itself is absent too, because the wait for an idle DMA comes before the software reset.
	EXPECT_EQ(r.second, (V{ CONV, LSU, UTIL })) << "nothing after the failing unit";
	EXPECT_GE(kstub_monotonic_ns() - t0, 3000000000ll);
	EXPECT_EQ(logged("ERR:cal_eng_platform_dma_idle() CAL wait DMA idle time out\n\r"), 1);
	EXPECT_EQ(logged("ERR:lldev_ai_engine_reset() reset cal fail"), 1);
	EXPECT_EQ(reg(CAL, 0x224) & 1, 1u) << "the channel stays disabled";
}

TEST_F(AiApi, EveryUnitTimesOutOnADmaThatNeverGoesIdle)
{
	struct {
		uint32_t id;
		Block block;
		const char *line;
	} cases[] = {
		{ 0, CONV, "ERR:conv_eng_platform_dma_idle() CONV wait DMA idle time out" },
		{ 8, NUE2, "ERR:nue2_eng_platform_dma_idle() NUE2 wait DMA idle time out" },
		{ 9, PPU, "ERR:ppu_eng_platform_dma_idle() PPU wait DMA idle time out" },
		{ 4, LSU, "ERR:lsu_eng_platform_dma_idle() LSU wait DMA idle time out" },
		{ 5, UTIL, "ERR:util_eng_platform_dma_idle() UTIL wait DMA idle time out" },
		{ 6, ROU, "ERR:rou_eng_platform_dma_idle() ROU wait DMA idle time out" },
		{ 7, CAL, "ERR:cal_eng_platform_dma_idle() CAL wait DMA idle time out" },
		{ 10, JOBM, "ERR:jobm_eng_platform_dma_idle() JOBM wait DMA idle time out" },
		{ 15, JMISP, "ERR:jmisp_eng_platform_dma_idle() JMISP wait DMA idle time out" },
	};
	kstub_set_clock_step_ns(1000000);
	for (const auto &c : cases) {
		// Sets every block again for each case: the one from the previous case must go idle, or a
		// list or path reset would stop there before reaching its own unit.
		for (int b = 0; b < ai_accel::BLOCKS; b++)
			model_->set_dma_idle_after(Block(b), Block(b) == c.block ? -1 : 0);
		// Cleared for each case, so that the count of 1 covers this reset only.
		kstub_printk_clear();
		EXPECT_EQ(lldev_ai_engine_reset(AI_ENG_ID(c.id)), -1) << c.line;
		EXPECT_EQ(logged(c.line), 1) << log_text();
	}
	// Relies on JMISP being the last case, as the log still holds that case's lines.
	EXPECT_EQ(logged("ERR:jmisp_eng_reset() JMISP wait DMA idle fail"), 1);
}

TEST_F(AiApi, CapsAndTheCallsWithoutEffect)
{
	for (uint32_t id = 0; id < 40; id++) {
		// Only ids 2 and 3 report no capability; ids beyond the known engines also give 1.
		EXPECT_EQ(lldev_ai_get_eng_caps(AI_ENG_ID(id)), id == 2 || id == 3 ? 0 : 1) << id;
	}
	kstub_mmio_log_clear();
	EXPECT_EQ(lldev_ai_conv_ll_trig(), 0);
	EXPECT_EQ(lldev_ai_conv_ll_done(), 0);
	EXPECT_EQ(lldev_ai_nue2_ll_trig(), 0);
	EXPECT_EQ(lldev_ai_nue2_ll_done(), 0);
	EXPECT_EQ(lldev_ai_dma_abort(), 0);
	EXPECT_TRUE(accesses().empty());
	long live = kstub_alloc_live();
	void *p = lldev_ai_vmalloc(100000);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(kstub_alloc_live(), live + 1);
	lldev_ai_vfree(p);
	lldev_ai_vfree(nullptr);
	// Back at the starting count: the block was freed once, and freeing a null pointer changed
	// nothing.
	EXPECT_EQ(kstub_alloc_live(), live);
}

TEST_F(AiApi, GatingThroughTheParameterSetsTheClockPhase)
{
	// Order matters: clock 0 is switched on first, so the request of 2 that follows shows that
	// only exactly 1 gives phase 1. Index 7 is the first beyond the seven clocks.
	struct {
		uint32_t on, idx;
		int phase;	// of the clock afterwards; -1: refused
	} cases[] = { { 1, 0, 1 }, { 2, 0, 0 }, { 1, 6, 1 }, { 0, 6, 0 }, { 1, 7, -1 }, { 1, 1000, -1 } };
	for (const auto &c : cases) {
		AI_GATING g = { c.on, c.idx };
		kstub_printk_clear();
		// The call returns 0 even for a refused index; the log line is the only sign of the
		// refusal.
		EXPECT_EQ(lldev_ai_set(AI_PARAM_GATING, &g), 0);
		if (c.phase < 0) {
			EXPECT_EQ(logged("ERR:lldev_ai_set() [lldev_ai_set_gating] Did not get clock source."), 1);
		} else {
			EXPECT_EQ(kstub_clk_phase(ai_accel::Model::clock_name(c.idx).c_str()), c.phase);
		}
	}
}

// The parent and rate each unit gives its clock, by the node's
// "current_rate" and the chip.
class AiClockRate : public AiTest {
protected:
	// Left empty because the clock rates and the chip must be set before the module starts, which
	// the loop does for each case.
	void SetUp() override {}
	void TearDown() override {}
};

TEST_F(AiClockRate, UnitsPickParentAndRateByTheLadder)
{
	struct {
		int clk;	// the clock index whose node has the rate
		uint32_t mhz;
		uint32_t chip;
		const char *parent;
		long pll10_hz;	// -1: not checked
		const char *line;	// nullptr: no message of the ladder
	} cases[] = {
		{ 6, 550, 0x5A21, "pll10", 540000000,
		  "ERR:rou_eng_platform_set_clk_rate() rou_eng_platform_set_clk_rate: input frequency 550 round to 540" },
		{ 6, 600, 0x5A21, "pll10", 600000000, nullptr },
		{ 6, 100, 0x5A21, "fix240m", -1,
		  "ERR:rou_eng_platform_set_clk_rate() rou_eng_platform_set_clk_rate: illegal input frequency 100, set as 240" },
		{ 6, 500, 0x5A21, "fix480m", -1,
		  "ERR:util_eng_platform_set_clk_rate() util_eng_platform_set_clk_rate: input frequency 500 utilnd to 480" },
		{ 6, 320, 0x5A21, "fix320m", -1, nullptr },
		{ 6, 500, 0x5A20, "pll10", -1,	// UTIL's ladder still runs; ROU and CAL keep pll10
		  "ERR:util_eng_platform_set_clk_rate() util_eng_platform_set_clk_rate: input frequency 500 utilnd to 480" },
		{ 0, 100, 0x5A21, "pll10", -1,
		  "ERR:conv_eng_platform_set_clk_rate() conv_eng_platform_set_clk_rate: illegal input frequency 100, set as 600" },
		{ 0, 700, 0x5A21, "pll10", -1,
		  "ERR:conv_eng_platform_set_clk_rate() conv_eng_platform_set_clk_rate: input frequency 700 convnd to 600" },
		{ 3, 250, 0x5A21, "fix240m", -1,
		  "ERR:lsu_eng_platform_set_clk_rate() lsu_eng_platform_set_clk_rate: input frequency 250 round to 240" },
		{ 3, 250, 0x1234, "pll10", -1, nullptr },
		{ 1, 250, 0x5A21, "pll10", -1, nullptr },	// NUE2: always pll10 as it runs
		{ 2, 0, 0x5A21, "pll10", -1, nullptr },		// no node property: 600 MHz
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.clk) + ": " + std::to_string(c.mhz) + " MHz");
		ai_accel::Config cfg;
		cfg.current_rate_hz[c.clk] = c.mhz * 1000000;
		char chip[16];
		snprintf(chip, sizeof(chip), "%#x", c.chip);
		// Set before init(), where the units choose parent and rate.
		ASSERT_EQ(kstub_param_set("lldev_comm", "chip_id", chip), 0);
		SetUpWith(cfg);
		ASSERT_EQ(init(), 0);
		std::string name = ai_accel::Model::clock_name(c.clk);
		EXPECT_STREQ(kstub_clk_parent(name.c_str()), c.parent);
		// Clock 6 is shared by UTIL, ROU and CAL, which each prepare and enable it, hence 3.
		EXPECT_EQ(kstub_clk_prepared(name.c_str()), c.clk == 6 ? 3 : 1);
		EXPECT_EQ(kstub_clk_enabled(name.c_str()), c.clk == 6 ? 3 : 1);
		if (c.pll10_hz > 0) {
			EXPECT_EQ(kstub_clk_rate("pll10"), c.pll10_hz);
		}
		if (c.line) {
			EXPECT_EQ(logged(c.line), 1) << log_text();
		} else {
			// The ladder's messages contain either "to " or "illegal input", so a sum of 0 means
			// that it stayed silent.
			EXPECT_EQ(logged("to ") + logged("illegal input"), 0) << log_text();
		}
		// Ends this case's setup before the next one builds its own.
		AiTest::TearDown();
	}
	// The chip id outlives the loop, so it is put back for tests that run later.
	kstub_param_set("lldev_comm", "chip_id", "0x5A21");
}

}  // namespace
}  // namespace ai_test
