// Scene-classifier adjustment: score checks, thresholds and hysteresis,
// the multi-scene boost, the outputs, test mode and the scene-change
// detector on synthetic statistics planes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "isp_nnsc.h"

namespace {

// Matches a substring, so the other lines a calculation prints do not matter.
bool has(const std::string &out, const std::string &line)
{
	return out.find(line) != std::string::npos;
}

// Slots: backlight, backlight, foggy, grass, grass, skin, other, snowfield.
nnsc_score scores(uint32_t bl, uint32_t fog, uint32_t grass, uint32_t skin, uint32_t snow, uint32_t other)
{
	// Backlight and grass each own two slots. The second takes the remainder, so 45 splits into 22
	// and 23 and the total stays what the caller passed.
	return nnsc_score{{bl / 2, bl - bl / 2, fog, grass / 2, grass - grass / 2, skin, other, snow}};
}

// Switches the scene-change detector off, so that a stable verdict cannot end a calculation with
// NNSC_ERR_NO_UPDATE while a test looks at the scores alone.
void off_scd()
{
	scd_control c = {0, 1, 0};
	nnsc_set_scd_control(&c);
}

// Changes only the sensitivity: strength 150 for skin and 100 for the rest are the defaults that
// the dump test prints.
void all_sensitive(uint32_t s)
{
	nnsc_param p;
	for (int t = 0; t < NNSC_TYPE_NUM; t++)
		p.type[t] = nnsc_type_param{s, t == NNSC_TYPE_SKIN_COLOR ? 150u : 100u};
	ASSERT_EQ(nnsc_set_param(&p), 0);
}

// Feeds one score set and runs one calculation on it. The set has to come first, because a second
// calculation on the same scores is refused. The result starts zeroed, so it is readable even when
// `expect` is an error.
nnsc_adj_result frame(const nnsc_score &s, int32_t expect = 0)
{
	EXPECT_EQ(nnsc_set_score(&s), 0);
	nnsc_adj_result r = {};
	EXPECT_EQ(nnsc_adj_cal(&r), expect);
	return r;
}

// A statistics plane set with some structure: a brighter centre.
nnsc_scd_statistic stats(uint16_t r, uint16_t g, uint16_t b)
{
	nnsc_scd_statistic s;
	for (int i = 0; i < NNSC_STAT_W * NNSC_STAT_H; i++) {
		int x = i % 32, y = i / 32;
		// The centre is 16 x 16 = 256 of the 1024 cells. With r = 100 the red total is 768 x 100 +
		// 256 x 200 = 128000, the figure the dark-plane check expects. All three planes double in
		// the same cells, so the colour ratios are equal everywhere.
		bool centre = x >= 8 && x < 24 && y >= 8 && y < 24;
		s.r[i] = static_cast<uint16_t>(centre ? 2 * r : r);
		s.g[i] = static_cast<uint16_t>(centre ? 2 * g : g);
		s.b[i] = static_cast<uint16_t>(centre ? 2 * b : b);
	}
	return s;
}

} // namespace

TEST(NnscSetters, ScoreSumBand)
{
	nnsc_set_dbg_out(NNSC_DBG_GENERAL);
	// Totals of 91 to 109 pass. The cases sit on both sides of each limit: 90 and 91, then 50 + 59
	// = 109 and 50 + 60 = 110.
	struct {
		nnsc_score s;
		int32_t rc;
	} cases[] = {
		{scores(0, 0, 0, 0, 0, 90), NNSC_ERR_SCORE},
		{scores(0, 0, 0, 0, 0, 91), 0},
		{scores(50, 0, 0, 0, 0, 59), 0},
		{scores(50, 0, 0, 0, 0, 60), NNSC_ERR_SCORE},
		// 2^32 - 1 + 101 wraps a 32-bit sum to 100.
		{nnsc_score{{0xFFFFFFFFu, 0, 101, 0, 0, 0, 0, 0}}, NNSC_ERR_SCORE},
	};
	for (auto &c : cases)
		EXPECT_EQ(nnsc_set_score(&c.s), c.rc);
	std::string out = console([] {
		nnsc_score s = scores(0, 0, 0, 0, 0, 110);
		nnsc_set_score(&s);
	});
	EXPECT_EQ(out, "NNSC get score error, total sum = 110 !! \r\n");
	EXPECT_EQ(nnsc_get_version(), 256);
}

TEST(NnscSetters, RangesAreCheckedBeforeAnythingIsStored)
{
	nnsc_set_dbg_out(NNSC_DBG_GENERAL);
	nnsc_param p;
	for (int t = 0; t < NNSC_TYPE_NUM; t++)
		p.type[t] = nnsc_type_param{10, 200};
	// Both fields of type 2 are out of range, and the sensitivity is the one reported. Types 0 and
	// 1 sit exactly on the limits 10 and 200 and are passed over, so the limits themselves are
	// allowed.
	p.type[2].sensitive = 11;
	p.type[2].adj_strength = 201;
	std::string out = console([&] { EXPECT_EQ(nnsc_set_param(&p), NNSC_ERR_RANGE); });
	EXPECT_EQ(out, "NNSC param sensitive[2] = 11, out of range(0~10) !! \r\n");
	// 0 is a valid sensitivity, so the check now gets as far as the strength.
	p.type[2].sensitive = 0;
	out = console([&] { EXPECT_EQ(nnsc_set_param(&p), NNSC_ERR_RANGE); });
	EXPECT_EQ(out, "NNSC param adj_strength[2] = 201, out of range(0~200) !! \r\n");

	// The limit of 1024 equals the number of cells in a 32 x 32 plane.
	scd_param sp = {10, 10, 1025};
	EXPECT_EQ(nnsc_set_scd_param(&sp), NNSC_ERR_RANGE);
	sp.g_diff_num_th = 1024;
	EXPECT_EQ(nnsc_set_scd_param(&sp), 0);

	nnsc_scd_statistic st = stats(100, 200, 100);
	// A single cell above 4095 refuses the whole set. Cell 5 is in row 0, outside the bright
	// centre, so the message shows plain 100 for red and blue.
	st.g[5] = 4096;
	nnsc_set_dbg_out(NNSC_DBG_SCD);
	out = console([&] { EXPECT_EQ(nnsc_set_scd_statistic(&st), NNSC_ERR_RANGE); });
	EXPECT_EQ(out, "NNSC SCD statis out of range, statis[5] = {100, 4096, 100} !! \r\n");
	st.g[5] = 4095;
	EXPECT_EQ(nnsc_set_scd_statistic(&st), 0);

	// Nothing of the refused parameter set was stored: the thresholds
	// still come from sensitivity 5 (70).
	off_scd();
	nnsc_set_dbg_out(NNSC_DBG_GENERAL);
	out = console([] { frame(scores(0, 0, 0, 0, 0, 100)); });
	// Had the refused set been stored, type 0 would have sensitivity 10 and print a threshold of
	// 50.
	EXPECT_TRUE(has(out, "NNSC NNSC_TYPE_BACKLIGHT    (sensitive =  5, score th =  70) \r\n")) << out;
	EXPECT_TRUE(has(out, "NNSC NNSC_TYPE_SKIN_COLOR   (sensitive =  5, score th =  70) \r\n")) << out;
}

TEST(NnscCalc, ThresholdsPerSensitivity)
{
	off_scd();
	nnsc_set_dbg_out(NNSC_DBG_GENERAL);
	// The threshold falls by 6 per step up to sensitivity 5 and by 4 after it: 100 - 3 x 6 = 82 at
	// 3, and 70 - 3 x 4 = 58 at 8.
	const int th[] = {100, 94, 88, 82, 76, 70, 66, 62, 58, 54, 50};
	for (uint32_t s = 0; s <= 10; s++) {
		all_sensitive(s);
		std::string out = console([] { frame(scores(0, 0, 0, 0, 0, 100)); });
		char line[96];
		snprintf(line, sizeof(line), "NNSC NNSC_TYPE_FOGGY        (sensitive = %2d, score th = %3d) \r\n",
			 static_cast<int>(s), th[s]);
		EXPECT_TRUE(has(out, line)) << out;
	}
}

// Sensitivity 5 (threshold 70, hysteresis 10): a type switches on only
// above 80 and off only below 60.
TEST(NnscCalc, SmoothingAndHysteresis)
{
	off_scd();
	nnsc_set_dbg_out(NNSC_DBG_GENERAL);
	// Each row starts from the smoothed score the previous one left, so the rows only work in this
	// order. The step is a quarter when the new score is 30 or more away (69 to 77) and an eighth
	// when it is nearer (77 to 80). Rising steps round up, otherwise the score would stick short
	// of its target: (7 * 93 + 100) / 8 is 93 again, but with + 7 it is 94.
	struct {
		uint32_t backlight;
		int smooth, remap;
	} steps[] = {
		{100, 25, 0},  // jumps take 1/4 steps: (0 * 3 + 100 + 3) / 4
		{100, 44, 0}, {100, 58, 0}, {100, 69, 0}, {100, 77, 0},
		{100, 80, 0},  // (7 * 77 + 100 + 7) / 8: exactly 80 stays off
		{100, 83, 100},
		{0, 62, 100},  // falling: (3 * 83) / 4, within 10 of 70 stays on
		{0, 46, 0},
		{40, 45, 0},   // falling by less than 30: (7 * 46 + 40) / 8
	};
	for (auto &st : steps) {
		SCOPED_TRACE(st.smooth);
		nnsc_adj_result r;
		std::string out = console([&] { r = frame(scores(st.backlight, 0, 0, 0, 0, 100 - st.backlight)); });
		char line[96];
		snprintf(line, sizeof(line), "NNSC NNSC_TYPE_BACKLIGHT    remap score = %3d (smooth score = %3d) \r\n",
			 st.remap, st.smooth);
		EXPECT_TRUE(has(out, line)) << out;
		EXPECT_EQ(r.dark_enh_ratio, st.remap ? 50u : 0u); // 100 * (100 * 50 / 100) / 100
	}
}

TEST(NnscCalc, MultiSceneBoost)
{
	off_scd();
	nnsc_set_dbg_out(NNSC_DBG_GENERAL);
	// The two highest scores are boosted together. Both above 30 gives 1.6 times (45 to 72, 40 to
	// 64). With only the top one above 30, a second score of 25 or 30 still gives 1.3 times (25 to
	// 32, truncated). The pairs 30 with 25 and 80 with 20 stay as they are. The printed value is
	// taken before smoothing, so the rows do not depend on each other.
	struct {
		nnsc_score s;
		const char *first_line, *second_line;
	} cases[] = {
		{scores(0, 45, 40, 0, 0, 15), "NNSC NNSC_TYPE_FOGGY        addition score =  72 (ori score =  45) \r\n",
		 "NNSC NNSC_TYPE_GRASS        addition score =  64 (ori score =  40) \r\n"},
		{scores(0, 25, 40, 0, 0, 35), "NNSC NNSC_TYPE_FOGGY        addition score =  32 (ori score =  25) \r\n",
		 "NNSC NNSC_TYPE_GRASS        addition score =  52 (ori score =  40) \r\n"},
		{scores(0, 25, 30, 0, 0, 45), "NNSC NNSC_TYPE_FOGGY        addition score =  25 (ori score =  25) \r\n",
		 "NNSC NNSC_TYPE_GRASS        addition score =  30 (ori score =  30) \r\n"},
		// 30 is not above 30: the smaller boost.
		{scores(0, 0, 0, 70, 30, 0), "NNSC NNSC_TYPE_SKIN_COLOR   addition score =  91 (ori score =  70) \r\n",
		 "NNSC NNSC_TYPE_SNOWFIELD    addition score =  39 (ori score =  30) \r\n"},
		{scores(0, 0, 0, 80, 20, 0), "NNSC NNSC_TYPE_SKIN_COLOR   addition score =  80 (ori score =  80) \r\n",
		 "NNSC NNSC_TYPE_SNOWFIELD    addition score =  20 (ori score =  20) \r\n"},
		{scores(40, 0, 0, 0, 0, 60), "NNSC NNSC_TYPE_BACKLIGHT    addition score =  40 (ori score =  40) \r\n",
		 "Multi Scene detection, (0 and 0) \r\n"},
	};
	for (auto &c : cases) {
		std::string out = console([&] { frame(c.s); });
		EXPECT_TRUE(has(out, c.first_line)) << out;
		EXPECT_TRUE(has(out, c.second_line)) << out;
	}
	// Equal top scores: the lower type index comes first.
	std::string out = console([] { frame(scores(0, 40, 40, 0, 0, 20)); });
	EXPECT_TRUE(has(out, "Multi Scene detection, (1 and 2) \r\n")) << out;
	out = console([] { frame(scores(0, 0, 0, 0, 0, 100)); });
	EXPECT_TRUE(has(out, "Multi Scene detection, (0 and 0) \r\n")) << out;
}

TEST(NnscCalc, ExposureFromSnowfieldBeforeFoggy)
{
	off_scd();
	all_sensitive(6); // threshold 66: a boosted 80 gets there
	nnsc_adj_result r = {};
	// Rising to 80 in shrinking steps (20, 35, 47, 56, 59 and so on), the smoothed score passes 76
	// only on the 15th frame, so a much shorter loop would leave both types off.
	for (int n = 0; n < 20; n++) // boosted to 80 each, smoothed up past 76
		r = frame(scores(0, 50, 0, 0, 50, 0));
	EXPECT_EQ(r.exp_ratio, 75u);          // 100 * 50 / 200 + 50
	EXPECT_EQ(r.contrast_enh_ratio, 50u); // foggy is on too
	EXPECT_EQ(r.skin_enh_ratio, 50u);
	// Snowfield falls from 80 to 60, which still holds it on, then to 45, below 66 - 10, so it is
	// off from the second of these frames.
	for (int n = 0; n < 4; n++)
		r = frame(scores(0, 100, 0, 0, 0, 0));
	EXPECT_EQ(r.exp_ratio, 62u);          // foggy alone: 100 * 50 / 400 + 50
	EXPECT_EQ(r.skin_enh_ratio, 50u);
	EXPECT_EQ(r.green_remove, 0u);
	EXPECT_EQ(r.skin_remove, 0u);
}

TEST(NnscCalc, EachScoreSetServesOneCalculation)
{
	off_scd();
	nnsc_adj_result r;
	EXPECT_EQ(nnsc_adj_cal(&r), 0); // the initial set (100 in the other slot)
	// An exposure ratio of 50 is the neutral result, given when neither snowfield nor foggy is on.
	EXPECT_EQ(r.exp_ratio, 50u);
	nnsc_set_dbg_out(NNSC_DBG_GENERAL);
	std::string out = console([&] { EXPECT_EQ(nnsc_adj_cal(&r), NNSC_ERR_NO_UPDATE); });
	EXPECT_EQ(out, "NNSC score does not update !! \r\n");
}

TEST(NnscCalc, TestModeForcesOneType)
{
	test_mode tm = {1, NNSC_TYPE_GRASS};
	ASSERT_EQ(nnsc_set_test_mode(&tm), 0);
	nnsc_adj_result r = {};
	for (int n = 0; n < 2; n++) { // no new scores needed in test mode
		// The forced type has its full effect on the first call, without the frames that smoothing
		// would need.
		ASSERT_EQ(nnsc_adj_cal(&r), 0);
		EXPECT_EQ(r.green_remove, 1u);
		EXPECT_EQ(r.green_enh_ratio, 50u);
		EXPECT_EQ(r.exp_ratio, 50u);
		EXPECT_EQ(r.dark_enh_ratio, 0u);
	}
	// 7 matches none of the five types. It is stored without an error and the calculation runs
	// with every type off.
	tm.mode_type = 7;
	ASSERT_EQ(nnsc_set_test_mode(&tm), 0);
	ASSERT_EQ(nnsc_adj_cal(&r), 0);
	EXPECT_EQ(r.green_remove, 0u);
	EXPECT_EQ(r.green_enh_ratio, 0u);
	EXPECT_EQ(r.skin_enh_ratio, 50u);
	// Leaving test mode resumes with the new-scores flag set.
	tm.enable = 0;
	nnsc_set_test_mode(&tm);
	// With the detector off, the return value below depends on the new-scores flag alone.
	off_scd();
	EXPECT_EQ(nnsc_adj_cal(&r), 0);
}

// With a type on, a stable scene keeps the adjustments (-14) until the
// detector has seen 10 - change_sensitive changed frames.
TEST(NnscScd, StableSceneHoldsTheAdjustments)
{
	// Sensitivity 6 puts the switch-on point at 76, which scores of 100 pass on the fifth frame
	// (25, 44, 58, 69, 77). The default of 5 would need more than 80 and delay it to the seventh.
	all_sensitive(6);
	nnsc_set_dbg_out(NNSC_DBG_SCD);
	nnsc_scd_statistic a = stats(100, 200, 100), b = stats(100, 212, 100); // G/R and G/B up 6 % (5 after truncation)
	ASSERT_EQ(nnsc_set_scd_statistic(&a), 0);
	// The first four frames return 0 although the scene counts as stable, because no type is on
	// yet. After the reference is taken, stability needs 10 - 7 = 3 matching frames, 7 being the
	// default stable_sensitive, so the hold begins at s_cnt = 3.
	struct {
		int32_t rc;
		const char *line;
	} steps[] = {
		// No reference yet: changed, but held for 5 frames; the 5th
		// becomes the reference. Backlight turns on at the 5th.
		{0, "auto : final scene_stable = 1 (s_cnt = 0, c_cnt = 1)\r\n"},
		{0, "auto : final scene_stable = 1 (s_cnt = 0, c_cnt = 2)\r\n"},
		{0, nullptr}, {0, nullptr},
		{0, "auto : final scene_stable = 0 (s_cnt = 0, c_cnt = 5)\r\n"},
		{0, "temp scene_stable = 1, (ca_g2r = 100, ca_g2b = 100) (ac_cnt = 0)\r\n"},
		{0, "auto : final scene_stable = 0 (s_cnt = 2, c_cnt = 0)\r\n"},
		{NNSC_ERR_NO_UPDATE, "auto : final scene_stable = 1 (s_cnt = 3, c_cnt = 0)\r\n"},
		{NNSC_ERR_NO_UPDATE, "auto : final scene_stable = 1 (s_cnt = 4, c_cnt = 0)\r\n"},
	};
	for (auto &st : steps) {
		std::string out = console([&] { frame(scores(100, 0, 0, 0, 0, 0), st.rc); });
		if (st.line) {
			EXPECT_TRUE(has(out, st.line)) << out;
		}
	}
	ASSERT_EQ(nnsc_set_scd_statistic(&b), 0);
	// The default change_sensitive of 5 asks for 10 - 5 = 5 changed frames: four are still held
	// and the fifth is calculated.
	for (int n = 1; n <= 5; n++) {
		std::string out = console([&] { frame(scores(100, 0, 0, 0, 0, 0), n < 5 ? NNSC_ERR_NO_UPDATE : 0); });
		if (n == 1) {
			EXPECT_TRUE(has(out, "temp scene_stable = 0, (ca_g2r = 105, ca_g2b = 105) (ac_cnt = 0)\r\n")) << out;
		}
	}
	nnsc_set_dbg_out(NNSC_DBG_GENERAL);
	// As after the first reference, one matching frame is not enough to make the scene stable
	// again, so this calculation runs too.
	std::string out = console([] { frame(scores(100, 0, 0, 0, 0, 0), 0); });
	EXPECT_FALSE(has(out, "scene does not change")) << out;
}

TEST(NnscScd, StructureChangeAndManualVerdict)
{
	all_sensitive(6);
	// With both sensitivities at 10 the wait is 10 - 10 = 0 frames, and 100 is the count of
	// differing cells to exceed.
	scd_param sp = {10, 10, 100}; // stable and changed verdicts at once
	ASSERT_EQ(nnsc_set_scd_param(&sp), 0);
	nnsc_scd_statistic a = stats(100, 200, 100), moved = a;
	// The same totals with the bright block moved: the colour ratios stay,
	// the structure does not (512 cells differ by 100 %).
	for (int i = 0; i < 1024; i++) {
		int x = i % 32, y = i / 32;
		bool centre = x < 16 && y >= 8 && y < 24;
		moved.r[i] = centre ? 200 : 100;
		moved.g[i] = centre ? 400 : 200;
		moved.b[i] = centre ? 200 : 100;
	}
	ASSERT_EQ(nnsc_set_scd_statistic(&a), 0);
	// Backlight comes on at the fifth frame (n = 4), so the sixth is the first that a stable
	// verdict can hold back.
	for (int n = 0; n < 6; n++)
		frame(scores(100, 0, 0, 0, 0, 0), n == 0 ? 0 : n < 5 ? 0 : NNSC_ERR_NO_UPDATE);
	nnsc_set_dbg_out(NNSC_DBG_SCD);
	ASSERT_EQ(nnsc_set_scd_statistic(&moved), 0);
	std::string out = console([] { frame(scores(100, 0, 0, 0, 0, 0), 0); });
	// Both ratios stay at 100, so the cell count alone decides. The block moves from columns 8-23
	// to 0-15 over 16 rows, which alters columns 0-7 and 16-23: 16 x 16 = 256 cells, above the
	// threshold of 100.
	EXPECT_TRUE(has(out, "temp scene_stable = 0, (ca_g2r = 100, ca_g2b = 100) (ac_cnt = 256)\r\n")) << out;

	// With auto_enable at 0 the verdict is manual_stable itself, and the captured text has no line
	// from a plane comparison.
	scd_control manual = {1, 0, 1};
	ASSERT_EQ(nnsc_set_scd_control(&manual), 0);
	out = console([] { frame(scores(100, 0, 0, 0, 0, 0), NNSC_ERR_NO_UPDATE); });
	EXPECT_EQ(out, "manual : final scene_stable = 1\r\n");
	// Only 1 holds the adjustments: any other value, unchecked as it is
	// stored, lets the calculation run.
	for (int32_t verdict : {0, -1, 2}) {
		SCOPED_TRACE(verdict);
		manual.manual_stable = verdict;
		ASSERT_EQ(nnsc_set_scd_control(&manual), 0);
		nnsc_adj_result r = frame(scores(100, 0, 0, 0, 0, 0), 0);
		EXPECT_EQ(r.skin_enh_ratio, 50u);
	}

	// A plane without light stops the calculation.
	scd_control autod = {1, 1, 0};
	ASSERT_EQ(nnsc_set_scd_control(&autod), 0);
	// Only blue is cleared, which leaves the G/B ratio without a divisor. The setter accepts such
	// a plane; the error comes from the calculation.
	nnsc_scd_statistic dark = a;
	for (auto &v : dark.b)
		v = 0;
	ASSERT_EQ(nnsc_set_scd_statistic(&dark), 0);
	nnsc_set_dbg_out(NNSC_DBG_SCD | NNSC_DBG_GENERAL);
	out = console([] { frame(scores(100, 0, 0, 0, 0, 0), NNSC_ERR_SCORE); });
	EXPECT_TRUE(has(out, "total_ca_r = 128000, total_ca_g = 256000, total_ca_b = 0 \r\nnnsc_scd error !! \r\n"))
		<< out;
}

TEST(NnscDebug, DumpPrintsOnceAndSilencesTheRest)
{
	// The text matches only while every setting is at its default, so settings from another test
	// must not carry over into this one. Other tests build on these defaults too, such as
	// threshold 70 from sensitivity 5.
	std::string out = console([] { nnsc_set_dbg_out(NNSC_DBG_DUMP); });
	EXPECT_EQ(out, "nnsc_param : \r\n"
		       "  NNSC_TYPE_BACKLIGHT  : sensitive = 5, adj_strength = 100 \r\n"
		       "  NNSC_TYPE_FOGGY      : sensitive = 5, adj_strength = 100 \r\n"
		       "  NNSC_TYPE_GRASS      : sensitive = 5, adj_strength = 100 \r\n"
		       "  NNSC_TYPE_SKIN_COLOR : sensitive = 5, adj_strength = 150 \r\n"
		       "  NNSC_TYPE_SNOWFIELD  : sensitive = 5, adj_strength = 100 \r\n"
		       "test_mode : \r\n"
		       "  enable            = 0 \r\n"
		       "  mode_type         = 0 \r\n"
		       "scd_control : \r\n"
		       "  enable            = 1 \r\n"
		       "  auto_enable       = 1 \r\n"
		       "  manual_stable     = 0 \r\n"
		       "scd_param : \r\n"
		       "  stable_sensitive  = 7 \r\n"
		       "  change_sensitive  = 5 \r\n"
		       "  g_diff_num_th     = 200 \r\n");
	off_scd();
	out = console([] { frame(scores(100, 0, 0, 0, 0, 0)); });
	EXPECT_EQ(out, "");
}
