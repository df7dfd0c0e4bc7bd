// The character device's ioctls: register access to the CONV window with
// offsets checked against the window, the version, the list commands and
// their bound, user copies that fail, and the self-test's results.
#include "ai_fixture.h"

namespace ai_test {
namespace {

using AiIoctl = AiTest;

// A command number the driver does not know is answered with 0 and a single log line, not with an
// error, so a caller cannot tell it from a no-op by the result alone.
TEST_F(AiIoctl, FixedCommandsAndUnknownOnes)
{
	struct {
		unsigned int cmd;
		long result;
		const char *line;
	} cases[] = {
		{ AI_IOC_NOP, 0, nullptr },
		{ AI_IOC_NOP2, 0, nullptr },
		{ 0x4D09, 0, "unknown ai ioctl cmd: 00004d09" },
		{ 0xC0104D03, 0, "unknown ai ioctl cmd: c0104d03" },	// _IOWR of the record: not ours
	};
	// Sixteen bytes is the size 0xC0104D03 encodes (0x10 in its size bits), so even a handler that
	// copied the record would stay inside the buffer.
	uint8_t rec[16] = {};
	kstub_mmio_log_clear();
	for (const auto &c : cases) {
		EXPECT_EQ(ioctl(c.cmd, rec), c.result) << std::hex << c.cmd;
		if (c.line) {
			EXPECT_EQ(logged(c.line), 1) << c.line;
		}
	}
	EXPECT_TRUE(accesses().empty());

	char ver[AI_VERSION_LEN];
	// Filled first so that a byte the ioctl leaves unwritten shows up as 'x' in the comparison.
	memset(ver, 'x', sizeof(ver));
	EXPECT_EQ(ioctl(AI_IOC_GET_VERSION, ver), 0);
	// The explicit lengths keep the terminating NUL in the comparison: 15 characters and the NUL
	// make 16 bytes, all of which must arrive.
	EXPECT_EQ(std::string(ver, sizeof(ver)), std::string("01.06.240514.00\0", 16));
}

TEST_F(AiIoctl, RegisterAccessStaysInsideTheWindow)
{
	// The window is 0x1000 bytes, so 0xFFC is its last register. 0x100000000 becomes 0 when cut to
	// 32 bits, so it is refused only if the check looks at the full 64-bit offset.
	struct {
		uint64_t offset;
		long result;
	} cases[] = {
		{ 0x100, 0 }, { 0x474, 0 }, { 0xFFC, 0 },
		{ 0x1000, -EINVAL },			// the next window's first register
		{ 0x002, -EINVAL },			// not 4-aligned
		{ 0xFFFFFFFFFFFFFFFCull, -EINVAL },	// window + offset wraps to any address
		{ 0x100000000ull, -EINVAL },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.offset);
		AI_REG_ACCESS ra = { c.offset, 0x12345678, 0 };
		kstub_mmio_log_clear();
		EXPECT_EQ(ioctl(AI_IOC_REG_WRITE, &ra), c.result);
		// Cleared so that the value checked below can only have come back through the read ioctl.
		ra.value = 0;
		EXPECT_EQ(ioctl(AI_IOC_REG_READ, &ra), c.result);
		if (c.result == 0) {
			// The whole log is compared, so one extra access, or the read ahead of the write,
			// fails the case.
			EXPECT_EQ(accesses(), (std::vector<Access>{ W(ai_accel::CONV, c.offset, 0x12345678),
								    R(ai_accel::CONV, c.offset, 0x12345678) }));
			EXPECT_EQ(ra.value, 0x12345678u);
		} else {
			EXPECT_TRUE(accesses().empty()) << "a refused offset touches no register";
		}
	}
}

TEST_F(AiIoctl, ListsTouchNothingBeyondTheirBoundOrWithABadOffset)
{
	AI_REG_LIST l = {};
	l.count = 3;
	for (uint32_t i = 0; i < 3; i++)
		l.reg[i] = { 0x100 + 4 * i, 0xA0 + i, 0 };
	kstub_mmio_log_clear();
	EXPECT_EQ(ioctl(AI_IOC_REG_LIST_WRITE, &l), 0);
	// The values are wiped but offsets and count stay, so the list read has to fetch 0xA0 to 0xA2
	// from the registers again.
	for (auto &r : l.reg)
		r.value = 0;
	EXPECT_EQ(ioctl(AI_IOC_REG_LIST_READ, &l), 0);
	EXPECT_EQ(l.reg[2].value, 0xA2u);
	EXPECT_EQ(accesses(true), (std::vector<Access>{ W(ai_accel::CONV, 0x100, 0xA0),
							W(ai_accel::CONV, 0x104, 0xA1),
							W(ai_accel::CONV, 0x108, 0xA2) }));

	// The bound lies between 10 and 11. A count above it still returns 0; the message is the only
	// sign, and it appears twice because the read and the write each print it.
	struct {
		uint32_t count;
		uint64_t bad_offset;	// 0: none
		long result;
		int bound_lines;
	} cases[] = {
		{ 0, 0, 0, 0 }, { 10, 0, 0, 0 }, { 11, 0, 0, 2 }, { 0xFFFFFFFF, 0, 0, 2 },
		{ 5, 0x2000, -EINVAL, 0 }, { 5, 0x101, -EINVAL, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.count);
		AI_REG_LIST in = {}, rd;
		in.count = c.count;
		// Every entry gets a valid offset, whatever the count, so a refusal comes from the count
		// or from the one offset spoiled below.
		for (uint32_t i = 0; i < AI_REG_LIST_MAX; i++)
			in.reg[i] = { 0x200 + 4 * i, 0x55, 0 };
		// Entry 4 is the last of the five in use. With four good entries ahead of it, an empty
		// access log shows that all offsets are checked before the first register is touched.
		if (c.bad_offset)
			in.reg[4].offset = c.bad_offset;
		rd = in;
		kstub_printk_clear();
		kstub_mmio_log_clear();
		EXPECT_EQ(ioctl(AI_IOC_REG_LIST_READ, &rd), c.result);
		EXPECT_EQ(ioctl(AI_IOC_REG_LIST_WRITE, &in), c.result);
		EXPECT_EQ(logged("ERR:crv_ai_drv_ioctl() Loop bound error!"), c.bound_lines);
		if (c.result || c.count > AI_REG_LIST_MAX) {
			EXPECT_TRUE(accesses().empty());
			EXPECT_EQ(memcmp(&rd, &in, sizeof(in)), 0) << "the caller's record comes back unchanged";
		} else {
			// One read and one write per entry: a count of 10 gives 20 accesses, a count of 0
			// none.
			EXPECT_EQ(accesses().size(), 2u * c.count);
		}
	}
}

// A copy that fails is a fault the caller sees (-EFAULT), not a count of bytes.
TEST_F(AiIoctl, FailedUserCopiesAreFaults)
{
	struct {
		unsigned int cmd;
		int copy;	// which copy fails: 0 in, 1 out
	} cases[] = {
		{ AI_IOC_REG_READ, 0 }, { AI_IOC_REG_READ, 1 }, { AI_IOC_REG_WRITE, 0 },
		{ AI_IOC_REG_LIST_READ, 0 }, { AI_IOC_REG_LIST_READ, 1 },
		{ AI_IOC_REG_LIST_WRITE, 0 }, { AI_IOC_GET_VERSION, 0 }, { AI_IOC_SELF_TEST, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.cmd) + " copy " + std::to_string(c.copy));
		AI_REG_LIST rec = {};	// offset 0 and an empty list: nothing else fails
		kstub_user_fail_after(c.copy);
		EXPECT_EQ(ioctl(c.cmd, &rec), -EFAULT);
		// Disarmed before the next case, and before the bad pointer below, which has to fail
		// because of its address alone.
		kstub_user_fail_after(-1);
	}
	EXPECT_EQ(ioctl(AI_IOC_REG_READ, kstub_user_bad_ptr()), -EFAULT);
	// The log is not cleared between the cases, so this count covers all of them: a single failed
	// copy prints this line.
	EXPECT_EQ(logged("[AI test] copy_from_user fail"), 1);
}

// Job list A runs on the model, whose CONV checksum is the list's.
class AiSelfTest : public AiTest {
protected:
	// The list is allocated after the base set-up because contiguous memory comes from the OS
	// wrapper, which is loaded there.
	void SetUp() override
	{
		AiTest::SetUp();
		list_.reset(new Contig(4096));
		for (int i = 0; i < 64; i++)
			list_->va()[i] = uint8_t(i * 7 + 1);
		golden_ = ai_accel::Model::job_checksum(list_->va(), 64);
	}
	void TearDown() override
	{
		// The list has to go first: the base tear-down unloads the OS wrapper and then compares
		// the resource ledger, where a list still held would count as left behind.
		list_.reset();
		AiTest::TearDown();
	}
	long run(uint32_t golden, uint32_t runs, uint32_t interval)
	{
		AI_TEST_PARAM tp = { golden, 0, list_->pa(), runs, interval };
		return ioctl(AI_IOC_SELF_TEST, &tp);
	}
	std::unique_ptr<Contig> list_;
	uint32_t golden_ = 0;
};

// An interval of 0 prints nothing; otherwise a line appears at each multiple of it, so 4 runs at
// interval 2 report runs 2 and 4.
TEST_F(AiSelfTest, CountedRunsPassAndPrintAtTheirInterval)
{
	struct {
		uint32_t runs, interval;
		std::vector<std::string> lines;
	} cases[] = {
		{ 3, 0, {} },
		{ 1, 1, { "[AI test] run 1/1 pass" } },
		{ 4, 2, { "[AI test] run 2/4 pass", "[AI test] run 4/4 pass" } },
	};
	for (const auto &c : cases) {
		// The model counts starts over the whole test, so each case takes the difference.
		unsigned before = model_->starts(ai_accel::JOBM, 0);
		kstub_printk_clear();
		EXPECT_EQ(run(golden_, c.runs, c.interval), 0);
		EXPECT_EQ(model_->starts(ai_accel::JOBM, 0) - before, c.runs) << "runs done";
		EXPECT_EQ(logged("pass"), (int)c.lines.size()) << log_text();
		for (const auto &l : c.lines) {
			EXPECT_EQ(logged(l.c_str()), 1) << l;
		}
		EXPECT_EQ(lldev_comm_srams_powered(), 0) << "the test's uninit closed the engines";
	}
	EXPECT_EQ(logged("JOBM waitdone error"), 0);
}

TEST_F(AiSelfTest, AMismatchFailsTheTest)
{
	EXPECT_EQ(run(golden_ ^ 1, 3, 1), -EIO);
	char line[128];
	snprintf(line, sizeof(line), "[AI test] run 0 cmp fail! emu = 0x%08X, golden = 0x%08X",
		 golden_, golden_ ^ 1);
	EXPECT_EQ(logged(line), 1) << log_text();
	// Three runs were asked for but list A started once: the first mismatch ends the test.
	EXPECT_EQ(model_->starts(ai_accel::JOBM, 0), 1u);
}

// A list the job manager cannot reach ends in its error bit: the wait
// times out (on the virtual clock) and the checksum is left as it was.
TEST_F(AiSelfTest, AListOutsideMemoryTimesOutAndMismatches)
{
	// The golden value is the right one here, so the failure comes from the address, which belongs
	// to no allocated list.
	AI_TEST_PARAM tp = { golden_, 0, 0x123456000ull, 1, 0 };
	int64_t t0 = kstub_monotonic_ns();
	EXPECT_EQ(ioctl(AI_IOC_SELF_TEST, &tp), -EIO);
	EXPECT_GE(kstub_monotonic_ns() - t0, 10000000000ll) << "the 10 s frame-end wait";
	EXPECT_EQ(logged("ERR:jobm_eng_isr_hw_reg() jobm_eng_isr_hw_reg: JLA error..., please check command"),
		  1);
	EXPECT_EQ(logged("ERR:jobm_eng_wait_framend() JOBM waitdone error"), 1);
}

TEST_F(AiSelfTest, AnEngineThatCannotOpenFailsTheInit)
{
	kstub_fail_call("clk_enable", 0);
	kstub_mmio_log_clear();
	// A failed init gives -1, which keeps it apart from the -EIO of a checksum mismatch.
	EXPECT_EQ(run(golden_, 1, 0), -1);
	for (const auto &a : accesses()) {
		EXPECT_NE(a.block, ai_accel::CONV) << a << ": a block whose clock never ran is not touched";
	}
	EXPECT_EQ(logged("ERR:conv_eng_open() enable CONV clk fail"), 1);
	EXPECT_EQ(logged("[AI test] init fail"), 1);
	EXPECT_EQ(lldev_comm_srams_powered(), 0) << "what the failed init opened is closed again";
}

}  // namespace
}  // namespace ai_test
