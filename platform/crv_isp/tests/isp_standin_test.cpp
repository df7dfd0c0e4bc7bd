// The ISP driver stand-in itself: the motor and lens model the AF tests
// lean on, the statistics it draws from the curve, and its configuration
// parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "crv_isp_sim.h"
#include "kstub.h"
#include "kstub_fixture.h"

namespace {

class IspStandin : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		ASSERT_EQ(kstub_module_load("crv_isp"), 0);
		crv_isp_sim_default_lens(&lens_);
	}
	void TearDown() override
	{
		kstub_module_unload("crv_isp");
		// The log is read only after the unload, because the message looked for here belongs to
		// that step. The base TearDown comes last, once the log has been checked.
		EXPECT_EQ(kstub_printk_count("unloaded with"), 0) << kstub_printk_log();
		KstubTest::TearDown();
	}
	// The driver call itself must return 0 even for a refused move; out[0] carries the verdict, 1
	// for accepted and 0 for refused. EXPECT is used because gtest's ASSERT macros need a function
	// returning void.
	static int move(uint32_t id, int32_t to)
	{
		ISP_MTR_REC r = {};
		r.in = to;
		EXPECT_EQ(isp_dev_get_mtr_drv_tab(id, 0)->set(id, MTR_SET_POSITION, &r), 0);
		return r.out[0];
	}
	static int get(uint32_t id, uint32_t item, int word = 0)
	{
		ISP_MTR_REC r = {};
		EXPECT_EQ(isp_dev_get_mtr_drv_tab(id, 0)->get(id, item, &r), 0);
		return r.out[word];
	}
	struct crv_isp_lens lens_;
};

TEST_F(IspStandin, MotorRefusesOutsideItsRangeAndIsBusyAfterAMove)
{
	lens_.min = 10;
	lens_.max = 200;
	lens_.start = 50;
	lens_.busy_frames = 2;
	// The request to refuse uses up the move to 60, which lies inside 10..200, so the later
	// refusals of 201 and 9 can only come from the range.
	lens_.refuse_next = 1;
	ASSERT_EQ(crv_isp_sim_set_lens(1, &lens_), 0);
	EXPECT_EQ(get(1, MTR_GET_RANGE, 0), 10);
	EXPECT_EQ(get(1, MTR_GET_RANGE, 1), 200);
	EXPECT_EQ(move(1, 60), 0) << "the first move is refused on request";
	EXPECT_EQ(move(1, 201), 0);
	EXPECT_EQ(move(1, 9), 0);
	EXPECT_EQ(get(1, MTR_GET_POSITION), 50);
	// The upper limit itself belongs to the range: 200 is accepted where 201 was refused.
	EXPECT_EQ(move(1, 200), 1);
	EXPECT_EQ(get(1, MTR_GET_POSITION), 200);
	// Busy for two frames (no AF module: the frame still happens).
	EXPECT_EQ(get(1, MTR_GET_BUSY), 1);
	EXPECT_EQ(crv_isp_sim_frame(1), -ENODEV);
	EXPECT_EQ(get(1, MTR_GET_BUSY), 1);
	crv_isp_sim_frame(1);
	EXPECT_EQ(get(1, MTR_GET_BUSY), 0);
	struct crv_isp_motor_log log;
	crv_isp_sim_motor_log(1, &log);
	EXPECT_EQ(log.moves, 1u);
	// Three refusals are 60, 201 and 9; only the last two left the range, so refused_outside is
	// one less.
	EXPECT_EQ(log.refused, 3u);
	EXPECT_EQ(log.refused_outside, 2u);
	EXPECT_EQ(log.highest, 200);
	EXPECT_EQ(crv_isp_sim_frames(1), 2u);
	// A frame whose trigger record comes back instead of going to a module.
	EXPECT_EQ(move(1, 100), 1);
	af_trig_info t;
	// crv_isp_sim_frame_record advances the same model as crv_isp_sim_frame: two calls use up the
	// two busy frames, and the frame count goes on from 2 to 4.
	ASSERT_EQ(crv_isp_sim_frame_record(1, &t), 0);
	ASSERT_EQ(crv_isp_sim_frame_record(1, &t), 0);
	EXPECT_EQ(get(1, MTR_GET_BUSY), 0);
	EXPECT_EQ(t.frame_cnt, 4u);
	EXPECT_EQ(t.event, (uint32_t)AF_TRIG_EVENT_FRAME);
	EXPECT_EQ(crv_isp_sim_frames(1), 4u);
	EXPECT_EQ(crv_isp_sim_frame_record(6, &t), -EINVAL);
	lens_.start = 5;
	EXPECT_EQ(crv_isp_sim_set_lens(1, &lens_), -EINVAL) << "a start outside the range";
}

TEST_F(IspStandin, LensTrailsTheMotorByThePlayWhenMovingUp)
{
	lens_.start = 100;
	lens_.backlash = 4;
	ASSERT_EQ(crv_isp_sim_set_lens(0, &lens_), 0);
	// With a play of 4, an upward move takes the lens to the motor less 4, but never back: 102
	// would give 98, so it stays at 100, and 110 gives 106. Downward the lens waits until the
	// motor reaches it: 108 leaves it at 106, 104 takes it to 104.
	struct {
		int32_t to, lens;
	} steps[] = { { 102, 100 }, { 110, 106 }, { 108, 106 }, { 104, 104 }, { 106, 104 }, { 120, 116 } };
	for (auto s : steps) {
		ASSERT_EQ(move(0, s.to), 1);
		EXPECT_EQ(crv_isp_sim_lens_position(0), s.lens) << "motor at " << s.to;
	}
	struct crv_isp_motor_log log;
	crv_isp_sim_motor_log(0, &log);
	// The directions are up, up, down, down, up, up, which is two changes; the first move from the
	// start position does not count as one.
	EXPECT_EQ(log.reversals, 2);
}

TEST_F(IspStandin, CurvesPeakWhereTheySayAndStatisticsFollowTheLens)
{
	struct Case {
		uint32_t curve;
		int32_t peak2;
		uint32_t height2, plateau;
	} cases[] = { { CRV_ISP_GAUSS, 0, 0, 0 },
		      { CRV_ISP_TWO_PEAKS, 200, 2000, 0 },
		      { CRV_ISP_PLATEAU, 0, 0, 30 } };
	for (const Case &c : cases) {
		lens_.curve = c.curve;
		lens_.peak2 = c.peak2;
		lens_.height2 = c.height2;
		lens_.plateau = c.plateau;
		ASSERT_EQ(crv_isp_sim_set_lens(0, &lens_), 0);
		// This holds for the two-peak curve as well, since the peak at 200 lies five widths away
		// and adds 2000 * exp(-12.5), far less than 1.
		EXPECT_EQ(crv_isp_sim_sharpness(0, 500), lens_.base + lens_.height);
		// Falling on both sides of the main peak (beyond the plateau).
		for (int x = 501 + (int)c.plateau; x < 1000; x++)
			EXPECT_LE(crv_isp_sim_sharpness(0, x), crv_isp_sim_sharpness(0, x - 1)) << x;
		// With a second peak at 200 the curve rises again further down, so the descent is followed
		// only to just above 380 in that case.
		for (int x = 499 - (int)c.plateau; x > (c.peak2 ? 380 : 0); x--)
			EXPECT_LE(crv_isp_sim_sharpness(0, x), crv_isp_sim_sharpness(0, x + 1)) << x;
		if (c.plateau) {
			// 470 and 530 are the two edges of the plateau, 500 - 30 and 500 + 30.
			EXPECT_EQ(crv_isp_sim_sharpness(0, 470), crv_isp_sim_sharpness(0, 530));
		}
		if (c.peak2) {
			EXPECT_GT(crv_isp_sim_sharpness(0, 200), crv_isp_sim_sharpness(0, 300));
			EXPECT_LT(crv_isp_sim_sharpness(0, 200), crv_isp_sim_sharpness(0, 500));
		}
	}
	// One sigma down: exp(-1/2) of the height, to a fraction of a percent.
	lens_.curve = CRV_ISP_GAUSS;
	// Without the base, the readings can be compared directly with height times the exponential.
	// 560 is one width of 60 from the peak, 380 is two, hence exp(-2) = 0.13534.
	lens_.base = 0;
	ASSERT_EQ(crv_isp_sim_set_lens(0, &lens_), 0);
	EXPECT_NEAR(crv_isp_sim_sharpness(0, 560), 4000 * 0.60653, 8);
	EXPECT_NEAR(crv_isp_sim_sharpness(0, 380), 4000 * 0.13534, 8);

	// The statistics of a frame: every focus pair sums to the sharpness
	// at the lens, brightness in planes 4 to 7.
	lens_.start = 440;
	// Setting up the lens again places it at 440, so no move is needed before the frame. The
	// frame's return value is ignored because no AF module is registered; the statistics are taken
	// all the same.
	ASSERT_EQ(crv_isp_sim_set_lens(0, &lens_), 0);
	crv_isp_sim_frame(0);
	ISP_VA_RSLT *va = isp_dev_get_ipe_va(0);
	uint32_t s = crv_isp_sim_sharpness(0, 440);
	for (int i = 0; i < 64; i++) {
		ASSERT_EQ(va->va[0][i] + va->va[1][i], s);
		ASSERT_EQ(va->va[2][i] + va->va[3][i], s);
		ASSERT_EQ(va->va[6][i], lens_.brightness);
	}
	EXPECT_EQ(isp_dev_get_ipe_va_indep(0)->va[0][4] + isp_dev_get_ipe_va_indep(0)->va[1][4], s);
}

TEST_F(IspStandin, NoiseIsSeededAndBounded)
{
	lens_.curve = CRV_ISP_NOISE;
	lens_.noise_pct = 10;
	lens_.seed = 7;
	lens_.start = 500;
	// Each run sets the lens up again, which restarts the noise from the seed; without that the
	// second run would continue the sequence and the strings would differ.
	auto run = [&] {
		std::string seen;
		EXPECT_EQ(crv_isp_sim_set_lens(2, &lens_), 0);
		for (int i = 0; i < 50; i++) {
			crv_isp_sim_frame(2);
			// Half of the sharpness sits in plane 0, so doubling it recovers the cell's value to
			// within rounding. At the peak this is 4040, and 10 percent of noise gives 3636 to
			// 4444; the extra 2 on either side absorbs the rounding.
			uint32_t v = isp_dev_get_ipe_va(2)->va[0][0] * 2;
			EXPECT_GE(v, 4040 * 90 / 100 - 2);
			EXPECT_LE(v, 4040 * 110 / 100 + 2);
			seen += std::to_string(v) + " ";
		}
		return seen;
	};
	std::string a = run(), b = run();
	EXPECT_EQ(a, b);
	EXPECT_NE(a.find(' '), a.rfind(' ')) << "the values vary";
}

TEST_F(IspStandin, SyncItemsFrameRateAndMotorTables)
{
	// The odd starting value shows that the read really stores something, as 9 is neither of the
	// busy states.
	uint32_t v = 9;
	crv_isp_sim_set_ae_busy(0, 2);
	crv_isp_sim_set_scene_lv(0, 1234);
	EXPECT_EQ(isp_dev_get_sync_item(0, 0, ISP_SYNC_AE_BUSY, &v), 0);
	EXPECT_EQ(v, 1u);
	// The busy count falls by frames and not by reads: the read above left it alone, and these two
	// frames use it up.
	crv_isp_sim_frame(0);
	crv_isp_sim_frame(0);
	EXPECT_EQ(isp_dev_get_sync_item(0, 0, ISP_SYNC_AE_BUSY, &v), 0);
	EXPECT_EQ(v, 0u);
	EXPECT_EQ(isp_dev_get_sync_item(0, 0, ISP_SYNC_SCENE_LV, &v), 0);
	EXPECT_EQ(v, 1234u);
	crv_isp_sim_fail_sync(0, 1);
	EXPECT_LT(isp_dev_get_sync_item(0, 0, ISP_SYNC_SCENE_LV, &v), 0);
	crv_isp_sim_fail_sync(0, 0);

	// Id 0 has had no crv_isp_sim_set_lens in this test, so this is the rate an id has after
	// loading: 3000 hundredths, or 30 fps.
	EXPECT_EQ(isp_api_get_chg_fps(0, &v), 0);
	EXPECT_EQ(v, 3000u);
	lens_.fps = 0;
	lens_.motor = CRV_ISP_MOTOR_NONE;
	ASSERT_EQ(crv_isp_sim_set_lens(3, &lens_), 0);
	EXPECT_LT(isp_api_get_chg_fps(3, &v), 0);
	EXPECT_EQ(isp_dev_get_mtr_drv_tab(3, 0), nullptr);
	lens_.motor = CRV_ISP_MOTOR_NO_SET;
	ASSERT_EQ(crv_isp_sim_set_lens(3, &lens_), 0);
	ASSERT_NE(isp_dev_get_mtr_drv_tab(3, 0), nullptr);
	EXPECT_EQ(isp_dev_get_mtr_drv_tab(3, 0)->set, nullptr);
	EXPECT_EQ(isp_dev_get_mtr_drv_tab(6, 0), nullptr);
	EXPECT_EQ(isp_dev_get_ipe_va(6), nullptr);
}

// Parser tests work on real files; each one written is remembered in paths_ and removed in
// TearDown, also when the test stopped at a failed ASSERT.
class IspCfg : public IspStandin {
protected:
	std::string write(const std::string &text)
	{
		// mkstemp replaces the X characters in place, so the template has to be a writable array.
		char path[] = "/tmp/isp_cfg_XXXXXX";
		int fd = mkstemp(path);
		EXPECT_GE(fd, 0);
		// The global qualifier is needed because this member function hides the POSIX call of the
		// same name.
		EXPECT_EQ(::write(fd, text.data(), text.size()), (ssize_t)text.size());
		close(fd);
		paths_.push_back(path);
		return path;
	}
	void TearDown() override
	{
		for (auto &p : paths_)
			unlink(p.c_str());
		IspStandin::TearDown();
	}
	std::vector<std::string> paths_;
};

TEST_F(IspCfg, SectionsKeysAndValueLists)
{
	// The text mixes padded section names, a CRLF ending, keys with and without blanks around the
	// equals sign, and the key thres_x, which must not be taken for thres.
	std::string path = write("# a comment\n"
				 "[INFO]\n"
				 "af_version = 0x01000000\n"
				 "  [CRV_AF]  \n"
				 "thres = 20, 80,95 ,60\r\n"
				 "step_size=-6 3 1\n"
				 "thres_x = 1\n"
				 "empty =\n"
				 "[OTHER]\n"
				 "thres = 1\n");
	ISP_CFG_FILE *f = isp_cfg_open(path.c_str(), 0);
	ASSERT_NE(f, nullptr);
	char scratch[ISP_CFG_TEXT_SIZE];
	ISP_CFG_SECTION_MAP map;
	EXPECT_EQ(isp_cfg_build_section_map(f, scratch, &map), 3);
	char text[ISP_CFG_TEXT_SIZE];
	EXPECT_GT(isp_cfg_get_field_str(&map, "CRV_AF", "thres", text, f, 0), 0);
	EXPECT_STREQ(text, "20, 80,95 ,60");
	uint32_t u[5] = {};
	// The result is the number of values converted, 4 here although the table has room for 5.
	EXPECT_EQ(isp_cfg_str2tab_u32(text, u, 5), 4);
	EXPECT_EQ(u[2], 95u);
	EXPECT_GT(isp_cfg_get_field_str(&map, "CRV_AF", "step_size", text, f, 0), 0);
	int32_t s[3];
	EXPECT_EQ(isp_cfg_str2tab_s32(text, s, 3), 3);
	EXPECT_EQ(s[0], -6);
	EXPECT_EQ(isp_cfg_str2tab_u32(text, u, 3), 0) << "a sign in an unsigned list";
	EXPECT_GT(isp_cfg_get_field_str(&map, "INFO", "af_version", text, f, 0), 0);
	EXPECT_EQ(isp_cfg_str2tab_u32(text, u, 1), 1);
	EXPECT_EQ(u[0], 0x01000000u);
	// The returned length includes the terminating NUL, so a key with an empty value gives 1, and
	// 0 is left to mean that the key was not found.
	EXPECT_EQ(isp_cfg_get_field_str(&map, "CRV_AF", "empty", text, f, 0), 1);
	EXPECT_STREQ(text, "");
	EXPECT_EQ(isp_cfg_get_field_str(&map, "INFO", "thres", text, f, 0), 0) << "not in that section";
	EXPECT_EQ(isp_cfg_get_field_str(&map, "NONE", "thres", text, f, 0), 0);
	EXPECT_GT(isp_cfg_get_field_str(&map, "OTHER", "thres", text, f, 0), 0);
	EXPECT_STREQ(text, "1");
	isp_cfg_close(f);

	// Conversion stops at the first bad item and returns how many came before it. In "1,256,3" the
	// 256 does not fit a byte, so only the 1 counts; "12x" is bad as a whole and gives 0.
	struct Case {
		const char *text;
		int n;
	} u8_cases[] = { { "1,2,255", 3 }, { "1,256,3", 1 }, { "1 x 3", 1 }, { "12x", 0 }, { "", 0 },
			 { "0x10,0XfF", 2 }, { "99999999999999999999", 0 } };
	for (auto c : u8_cases) {
		uint8_t b[3];
		EXPECT_EQ(isp_cfg_str2tab_u8(c.text, b, 3), c.n) << c.text;
	}
}

TEST_F(IspCfg, RefusesWhatItCannotHoldAndStaysInsideItsFile)
{
	EXPECT_EQ(isp_cfg_open("/nonexistent/af.cfg", 0), nullptr);
	// The size limit is 64 KiB inclusive: one byte more is refused, while exactly that size opens
	// below.
	EXPECT_EQ(isp_cfg_open(write(std::string(64 * 1024 + 1, '#')).c_str(), 0), nullptr);
	ISP_CFG_FILE *big = isp_cfg_open(write(std::string(64 * 1024, '#')).c_str(), 0);
	EXPECT_NE(big, nullptr);
	isp_cfg_close(big);

	// A long value is cut to the text buffer.
	ISP_CFG_FILE *f = isp_cfg_open(write("[S]\nk = " + std::string(2000, '7') + "\n").c_str(), 0);
	ASSERT_NE(f, nullptr);
	// The 16 bytes beyond the parser's limit are filled with X, so a write past ISP_CFG_TEXT_SIZE
	// would show at the first of them.
	char scratch[ISP_CFG_TEXT_SIZE], text[ISP_CFG_TEXT_SIZE + 16];
	memset(text, 'X', sizeof(text));
	ISP_CFG_SECTION_MAP map;
	isp_cfg_build_section_map(f, scratch, &map);
	// The count again includes the NUL, so a full buffer returns ISP_CFG_TEXT_SIZE and holds one
	// character less.
	EXPECT_EQ(isp_cfg_get_field_str(&map, "S", "k", text, f, 0), ISP_CFG_TEXT_SIZE);
	EXPECT_EQ(strlen(text), ISP_CFG_TEXT_SIZE - 1u);
	EXPECT_EQ(text[ISP_CFG_TEXT_SIZE], 'X');

	// The map of a longer file used with a short one reads nothing past it.
	ISP_CFG_FILE *small = isp_cfg_open(write("[S]\n").c_str(), 0);
	ASSERT_NE(small, nullptr);
	// The map still describes the file of about 2000 bytes, while this one has 4; the lookup has
	// to be bounded by the file it is given and report the key as missing.
	EXPECT_EQ(isp_cfg_get_field_str(&map, "S", "k", text, small, 0), 0);
	isp_cfg_close(small);
	isp_cfg_close(f);
}

} // namespace
