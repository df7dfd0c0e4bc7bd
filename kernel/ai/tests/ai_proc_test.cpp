// The /proc tree "lldev_ai": command lines of "cmd", the number parser of
// "gating_en" and "dbglevel", the clock-gating switch and the inert
// entries.
#include <unistd.h>

#include "ai_fixture.h"

namespace ai_test {
namespace {

using AiProc = AiTest;

// Register 0x100 keeps its value from row to row, so the rows depend on their order: a refused
// line must leave what the last good write stored.
TEST_F(AiProc, CommandLines)
{
	struct {
		std::string line;
		// Only a line whose command is not recognized, or whose length is out of bounds, gives -1.
		// Bad arguments to a known command are logged, yet the write still reports its full
		// length.
		long result;	// -2: the line's length
		const char *log;	// nullptr: nothing logged
		uint32_t conv100;	// CONV 0x100 afterwards
	} cases[] = {
		{ "r version\n", -2, "lldev_ai_version:01.06.240514.00", 0 },
		{ "w reg 0x100 0xABC\n", -2, nullptr, 0xABC },
		{ "w reg 256 2748\n", -2, nullptr, 0xABC },
		{ "w  reg\t0x100 7\r", -1, "Invalid CMD \"w\"", 0xABC },	// a tab splits nothing
		{ "w  reg 0x100 7\r", -2, nullptr, 7 },
		{ "r reg 0x100\n", -2, nullptr, 7 },
		{ "r\n", -1, "Invalid CMD \"r\"", 7 },
		{ "x reg 1\n", -1, "Invalid CMD \"x\"", 7 },
		{ "r lldev\n", -1, "Invalid CMD \"r\"", 7 },
		{ "\n", -1, "Invalid CMD \"\"", 7 },
		{ "w reg 0x100\n", -2, "wrong argument:1", 7 },
		{ "w reg 1 2 3 4 5 6 7\n", -2, "wrong argument:4", 7 },	// six words at most
		{ "w reg zz 1\n", -2, "invalid reg addr:zz", 7 },
		{ "w reg 0x100 zz\n", -2, "invalid reg value:zz", 7 },
		{ "w reg 0x1000 1\n", -2, "invalid reg addr:0x1000", 7 },	// outside the window
		{ "w reg 0x102 1\n", -2, "invalid reg addr:0x102", 7 },
		{ "w reg 4294967296 1\n", -2, "invalid reg addr:4294967296", 7 },
		{ "r reg\n", -2, "wrong argument:0", 7 },
		{ "w lldev a b c\n", -2, nullptr, 7 },
		{ "w pattern /nowhere/file\n", -2, "failed in file open:/nowhere/file", 7 },
		{ "", -1, "Command length is zero!", 7 },
		{ std::string(30, ' '), -1, "Command length is too long!", 7 },
		{ "w reg 0x100 1" + std::string(15, ' ') + "\n", -2, nullptr, 1 },	// 29 bytes
	};
	for (const auto &c : cases) {
		SCOPED_TRACE("\"" + c.line + "\"");
		kstub_printk_clear();
		// Cleared for each row so that the check for accesses below sees this command's alone.
		kstub_mmio_log_clear();
		long want = c.result == -2 ? (long)c.line.size() : c.result;
		EXPECT_EQ(proc_write("cmd", c.line), want);
		if (c.log) {
			EXPECT_EQ(logged(c.log), 1) << log_text();
		} else {
			EXPECT_EQ(log_text(), "");
		}
		EXPECT_EQ(reg(ai_accel::CONV, 0x100), c.conv100);
		if (c.log && strstr(c.log, "invalid reg addr")) {
			// A refused address must not reach the hardware at all. 4294967296 is the telling row:
			// cut to 32 bits it would become 0, an aligned offset inside the window.
			EXPECT_TRUE(accesses().empty());
		}
	}
	EXPECT_EQ(proc_read("cmd"), "");
	// From here even a well-formed line is refused, because fetching it from the writer fails.
	kstub_user_fail_after(0);
	EXPECT_EQ(proc_write("cmd", "r version\n"), -1);
}

TEST_F(AiProc, NumbersForGatingAndDebugLevel)
{
	struct {
		std::string text;
		long result;	// -2: the text's length
		const char *log;
		// Positive numbers switch gating on, 0 and negative ones off: 7 gives 1 and -5 gives 0. A
		// refused text leaves the state as it was.
		int gating;	// gating_en afterwards
	} cases[] = {
		{ "1\n", -2, nullptr, 1 },
		{ "0\n", -2, nullptr, 0 },
		{ "0x1\n", -2, nullptr, 1 },
		{ "-5\n", -2, nullptr, 0 },
		{ "   7   \n", -2, nullptr, 1 },
		{ "0\r", -2, nullptr, 0 },
		{ "1 2\n", -1, "input parameter error", 0 },
		{ "\n", -1, "cmd length(1) must <100 and >2", 0 },
		{ std::string(101, '1'), -1, "cmd length(101) must <100 and >2", 0 },
		{ std::string(99, '0') + "\n", -2, nullptr, 0 },
		{ "abc\n", -1, "convert fail2", 0 },
		{ "0x\n", -1, "convert fail2", 0 },
		{ "0xfg\n", -1, "convert fail2", 0 },
		{ "99999999999\n", -1, "convert fail2", 0 },
		{ " \n", -1, "input parameter error", 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE("\"" + c.text + "\"");
		kstub_printk_clear();
		long want = c.result == -2 ? (long)c.text.size() : c.result;
		EXPECT_EQ(proc_write("gating_en", c.text), want);
		// Takes the same text but must not disturb the gating state, which is read back only after
		// this write.
		EXPECT_EQ(proc_write("dbglevel", c.text), want) << "the same parser";
		if (c.log) {
			// At least one, since both entries may log the same complaint.
			EXPECT_GE(logged(c.log), 1) << log_text();
		}
		EXPECT_EQ(proc_read("gating_en"), "command: echo <1:enable, 0:disable>\ngating_en = " +
							 std::to_string(c.gating) + "\n");
		// The switch acts on all the clocks together, so each one's phase must follow it.
		for (int k = 0; k < ai_accel::kClocks; k++) {
			EXPECT_EQ(kstub_clk_phase(ai_accel::Model::clock_name(k).c_str()), c.gating) << k;
		}
	}
	kstub_user_fail_after(0);
	EXPECT_EQ(proc_write("dbglevel", "1\n"), -1);
	// A failed fetch has its own message, apart from the "convert fail2" of text that is no
	// number.
	EXPECT_EQ(logged("convert fail1"), 1);
	for (const char *e : { "dbglevel", "utilization", "help" }) {
		EXPECT_EQ(proc_read(e), "") << e;
	}
}

// The pattern command reads the file's first 0x12000 bytes into 6 MiB of
// contiguous memory and gives it back.
TEST_F(AiProc, ThePatternCommandReadsIntoContiguousMemory)
{
	char dir[] = "/tmp/ai_proc_XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	std::string file = std::string(dir) + "/p.bin";
	FILE *f = fopen(file.c_str(), "w");
	ASSERT_NE(f, nullptr);
	// 0x1000 bytes longer than what the command reads, so the file does not end before the read
	// does.
	std::vector<char> data(0x13000, 'a');
	fwrite(data.data(), 1, data.size(), f);
	fclose(f);
	long pages = kstub_pages_live();
	// The short mount name is needed: with the real directory the line would take 10 + 25 + 1 = 36
	// bytes and be refused for its length.
	ASSERT_EQ(kstub_fs_map("/sd", dir), 0);	// a command holds 29 bytes
	std::string line = "w pattern //sd//p.bin\n";
	EXPECT_EQ(proc_write("cmd", line), (long)line.size());
	// The count taken before the command must be reached again, or the contiguous block has
	// leaked.
	EXPECT_EQ(kstub_pages_live(), pages);
	EXPECT_EQ(log_text(), "");
	kstub_fail_alloc(1);	// the block behind the record
	// As with bad arguments, the failure shows only in the log and the write still returns the
	// line's length.
	EXPECT_EQ(proc_write("cmd", line), (long)line.size());
	EXPECT_EQ(logged("ERR:crv_ai_api_write_pattern() get buffer fail\nget buffer fail"), 1);
	unlink(file.c_str());
	rmdir(dir);
}

}  // namespace
}  // namespace ai_test
