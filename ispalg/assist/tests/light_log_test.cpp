// The day/night log: console lines at every non-zero level, and at level 2
// the same lines appended to "/mnt/sd/CDS.txt" (a tmpfs of a private mount
// namespace here).
#include <gtest/gtest.h>

#include <stdio.h>

#include "capture.h"
#include "isp_light_log.h"
#include "light_rig.h"
#include "sd_card.h"

namespace {

class LightLog : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(sd_card::ready()) << "no private mount namespace for /mnt/sd"; }
};

const char *const kInitLines = "[sw_cds]Corvel SW CDS API ver 1.3\n"
			       "[sw_cds]night_ev_th = 200, day_ev_th=250, sensitive=5\n";

} // namespace

TEST_F(LightLog, LevelTwoAppendsEveryLineToTheCard)
{
	sw_cds_set_dbg_out(2);
	std::string out = console([] {
		rig::init();
		rig::play({rig::uniform(100)});
		EXPECT_EQ(sw_cds_check_env_night(), 0);
	});
	std::string lines = std::string(kInitLines) + "[sw_cds]curr_ev = 1000, TH=200\n";
	EXPECT_EQ(sd_card::log(), "CDS_LOG\r\n" + lines);
	EXPECT_EQ(out, "[sw_cds]cds start!\n" + lines);

	// The stream is closed and cleared after each line; the line stays in
	// the buffer.
	auto *lib_fp = static_cast<FILE **>(sd_card::library_object("fp"));
	auto *lib_str = static_cast<char *>(sd_card::library_object("str"));
	ASSERT_NE(lib_fp, nullptr);
	ASSERT_NE(lib_str, nullptr);
	EXPECT_EQ(*lib_fp, nullptr);
	EXPECT_STREQ(lib_str, "[sw_cds]curr_ev = 1000, TH=200\n");

	// A second start appends.
	console([] { rig::init(); });
	EXPECT_EQ(sd_card::log(), "CDS_LOG\r\n" + lines + "CDS_LOG\r\n" + kInitLines);
}

TEST_F(LightLog, LevelOneWritesNoFile)
{
	sw_cds_set_dbg_out(1);
	std::string out = console([] { rig::init(); });
	EXPECT_EQ(out, std::string("[sw_cds]cds start!\n") + kInitLines);
	EXPECT_FALSE(sd_card::log_exists());
	sw_cds_set_dbg_out(0);
	EXPECT_EQ(console([] { rig::init(); }), "");
}

TEST_F(LightLog, CardThatCannotBeOpenedIsReportedAndTheChecksGoOn)
{
	ASSERT_TRUE(sd_card::write_protect());
	sw_cds_set_dbg_out(2);
	std::string out = console([] {
		rig::init();
		rig::play({rig::uniform(10)});
		EXPECT_EQ(sw_cds_check_env_night(), 1);
	});
	const std::string fail = "open SD fail, path is not /mnt/sd/ \n";
	EXPECT_EQ(out, "[sw_cds]cds start!\n"
		       "[sw_cds]" + fail + "[sw_cds]" + fail + fail +
		       "[sw_cds]Corvel SW CDS API ver 1.3\n" + fail +
		       "[sw_cds]night_ev_th = 200, day_ev_th=250, sensitive=5\n" + fail +
		       "[sw_cds]curr_ev = 100, TH=200\n" + fail +
		       "[sw_cds]<<Set night mode>>\n" + fail);
	EXPECT_FALSE(sd_card::log_exists());
}
