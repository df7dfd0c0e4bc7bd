// /proc "medial/vendor/eis": the command table of "cmd" and the "help" text.
#include "eis_fixture.h"

namespace {

using EisProc = EisTest;

// Heading used as the marker that a dump ran. HelpTextAndLimits counts it, so a refused line must
// leave it at 0.
constexpr const char *kDump = "---- IN USED LIST ----";

// Rows cover how the first word is matched: a prefix of a command is enough ("d"), but a word
// longer than the command is not ("dumpx").
TEST_F(EisProc, CommandTable)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	const std::string help_line = "           dump : dump queue\r\n";
	// The last byte of a write is dropped as the line end, so "du" is seen as "d". In
	// "dbg\r5\r\r6\n" the double separator makes an empty second argument, which reads as 0, and
	// the 6 is ignored.
	struct Case {
		std::string line;
		bool dump, help, invalid;
		const char *dbg;	// the "eis rsc dbg cmd" line, if any
	} cases[] = {
		{ "dump\n", true, false, false, nullptr },
		{ "d\n", true, false, false, nullptr },
		{ "du", true, false, false, nullptr },	// the last byte is the line end
		{ "\n", true, false, false, nullptr },	// the empty word is a prefix of "dump"
		{ "", true, false, false, nullptr },	// nothing written: the empty line
		{ "dump extra words here\n", true, false, false, nullptr },
		{ "?\n", false, true, false, nullptr },
		{ "? x\n", false, true, false, nullptr },
		{ "?x\n", false, true, true, nullptr },
		{ "dumpx\n", false, true, true, nullptr },
		{ "dbg 5 7\n", false, false, false, "eis rsc dbg cmd 5, 7" },
		{ "db -3\n", false, false, false, "eis rsc dbg cmd -3, 0" },
		{ "dbg\n", false, false, false, "eis rsc dbg cmd 0, 0" },
		{ "dbg x 9\n", false, false, false, "eis rsc dbg cmd 0, 9" },
		{ "dbg\r5\r\r6\n", false, false, false, "eis rsc dbg cmd 5, 0" },	// empty words count
		{ "hello\n", false, true, true, nullptr },
	};
	for (const Case &c : cases) {
		kstub_printk_clear();
		// The writer gets the full length back even for an invalid command; the failure shows up
		// in the log alone.
		EXPECT_EQ(kstub_proc_write(kCmd, c.line.data(), c.line.size()), (long)c.line.size())
			<< c.line;
		std::string log = kstub_printk_log();
		EXPECT_EQ(log.find(kDump) != std::string::npos, c.dump) << c.line << log;
		EXPECT_EQ(log.find("idx gyro_in(") != std::string::npos, c.dump) << c.line;
		EXPECT_EQ(log.find(help_line) != std::string::npos, c.help) << c.line << log;
		EXPECT_EQ(log.find("ERR:eis_cmd_execute() Invalid CMD !!") != std::string::npos, c.invalid)
			<< c.line;
		// A row without a debug line must also prove that none was logged, so a misparsed word
		// cannot reach the debug path unnoticed.
		if (c.dbg)
			EXPECT_NE(log.find(c.dbg), std::string::npos) << c.line << log;
		else
			EXPECT_EQ(log.find("eis rsc dbg cmd"), std::string::npos) << c.line;
	}
}

TEST_F(EisProc, HelpTextAndLimits)
{
	kstub_printk_clear();
	ASSERT_EQ(kstub_proc_write(kCmd, "?\n", 2), 2);
	// Compares the whole log, so an extra line or a changed line ending fails too.
	EXPECT_STREQ(kstub_printk_log(),
		     "---------------------------------------------------------------------\r\n"
		     "  eis\n"
		     "---------------------------------------------------------------------\r\n"
		     "           dump : dump queue\r\n"
		     "            dbg : debug cmd for eis rsc lib\r\n");

	// "dump\n" followed by 95 spaces: the same buffer is refused at 100 bytes and runs as a dump
	// at 99.
	std::string line(100, ' ');
	line.replace(0, 5, "dump\n");
	kstub_printk_clear();
	EXPECT_EQ(kstub_proc_write(kCmd, line.data(), 100), -1);
	EXPECT_EQ(kstub_printk_count("Command length is too long!"), 1);
	EXPECT_EQ(kstub_printk_count(kDump), 0);
	// The log is not cleared after the refusal, so the count going from 0 to 1 belongs to this
	// write.
	EXPECT_EQ(kstub_proc_write(kCmd, line.data(), 99), 99) << "99 bytes is a line";
	EXPECT_EQ(kstub_printk_count(kDump), 1);
	EXPECT_EQ(kstub_proc_write(kCmd, kstub_user_bad_ptr(), 10), -1) << "a faulting write";

	char buf[512];
	EXPECT_EQ(kstub_proc_read(kCmd, buf, sizeof(buf)), 0) << "cmd reads empty";
	long n = kstub_proc_read("medial/vendor/eis/help", buf, sizeof(buf) - 1);
	// Must stop the test on failure, since n indexes buf below.
	ASSERT_GT(n, 0);
	buf[n] = '\0';
	EXPECT_STREQ(buf, "=====================================================================\n"
			  " Add message here\n"
			  "=====================================================================\n");
}

TEST_F(EisProc, DumpShowsNodesWithoutKernelAddressesAndNotOpenFirst)
{
	kstub_printk_clear();
	ASSERT_EQ(kstub_proc_write(kCmd, "dump\n", 5), 5);
	EXPECT_EQ(kstub_printk_count("ERR:_eis_msg_dump() vendor_eis NOT opened!"), 1);
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	ASSERT_EQ(trigger(42), 0);
	ASSERT_EQ(put_table(43), 0);
	kstub_printk_clear();
	ASSERT_EQ(kstub_proc_write(kCmd, "dump\n", 5), 5);
	std::string log = kstub_printk_log();
	// Matching starts at the count column, so the content of info_addr is not compared.
	EXPECT_NE(log.find("          42           1           0\n"), std::string::npos) << log;
	EXPECT_NE(log.find("          43           1           0\n"), std::string::npos) << log;
	EXPECT_NE(log.find(" info_addr       count      rev[0]      rev[1]"), std::string::npos) << log;
	EXPECT_NE(log.find("---- USED LIST[0] ----"), std::string::npos);
	// Order is messages used and free, then tables used and free. Dumping leaves both nodes
	// queued.
	EXPECT_EQ(pools(), (EisPools{ 1, 9, 1, 9 }));
}

} // namespace
