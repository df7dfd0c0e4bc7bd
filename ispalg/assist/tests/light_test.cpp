// Day/night decision: EV readings on fixtures with exact values, the
// settling wait and stability test, the day-count state machine, the
// infrared ratio and the lamp brackets.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "capture.h"
#include "light_rig.h"

using rig::lit;
using rig::scene;
using rig::uniform;

namespace {

// The number after `key` in the last line that holds it, or -999.
int last_value(const std::string &out, const std::string &key)
{
	// The last hit counts because a check may log a key several times, and "ratio=" also matches
	// the tail of "ir_ratio=". stoi stops at the first character after the number and throws if no
	// number follows the key. -999 stays apart from real results such as -4.
	size_t at = out.rfind(key);
	return at == std::string::npos ? -999 : std::stoi(out.substr(at + key.size()));
}

// On the 32 x 32 grid this fills the 28 x 28 windows from 2 to 29 with inner and leaves a frame
// two windows wide. Give the two different values, or a reading that strays into the frame would
// go unnoticed.
scene bordered(uint16_t inner, uint16_t border)
{
	scene s = uniform(border);
	for (int y = 2; y < 30; y++)
		for (int x = 2; x < 30; x++) {
			int i = y * SW_CDS_WIN_MAX + x;
			s.ca.r[i] = s.ca.g[i] = s.ca.b[i] = inner;
		}
	return s;
}

// Works on a copy, so the caller's fixture keeps its exposure. The expected EVs below fit
// luminance x F / 2800 with F = ap x 10^10 / (iso x expt): the default scene has F = 28000, so
// luminance 100 gives 1000.
scene exposure(scene s, uint32_t iso, uint32_t expt, uint32_t ap)
{
	s.iso = iso;
	s.expt = expt;
	s.ap = ap;
	return s;
}

} // namespace

TEST(LightEv, FixturesGiveExactValues)
{
	// Half of the inner windows hold 100 and half 200, so the mean is 150 and the EV 1500. The
	// 9999 in the frame would lift it far above that.
	scene checker = bordered(100, 9999);
	for (int y = 2; y < 30; y++)
		for (int x = 2; x < 30; x++) {
			int i = y * SW_CDS_WIN_MAX + x;
			checker.ca.r[i] = checker.ca.g[i] = checker.ca.b[i] = (x + y) % 2 ? 200 : 100;
		}
	scene mixed = uniform(0);
	for (int i = 0; i < SW_CDS_WIN_MAX * SW_CDS_WIN_MAX; i++) {
		mixed.ca.r[i] = 10;
		mixed.ca.g[i] = 20;
		// The exact quotient is 20.25; cutting it per window gives EV 200, while cutting only at
		// the end would give 202.
		mixed.ca.b[i] = 31; // (10 + 40 + 31) / 4 = 20 per window
	}
	scene five = uniform(5000, 5, 5);
	// Rows stay 32 entries apart even when the grid is 5 wide, so the centre window (2, 2) is
	// entry 66. With two windows dropped on each side it is the only one left, hence 77 x 10 =
	// 770.
	five.ca.r[2 * 32 + 2] = five.ca.g[2 * 32 + 2] = five.ca.b[2 * 32 + 2] = 77;
	struct {
		const char *what;
		scene s;
		int32_t ev;
	} cases[] = {
		{"uniform grid", uniform(100), 1000},
		{"bright border is not read", bordered(100, 65535), 1000},
		{"inner checkerboard averages", checker, 1500},
		{"luminance (r + 2g + b) / 4 per window", mixed, 200},
		{"5 x 5 grid reads its centre window", five, 770},
		{"win_y below 5", uniform(100, 32, 4), 0},
		{"win_x below 5", uniform(100, 4, 32), 0},
		{"window counts above 32 count as 32", uniform(100, 40, 99), 1000},
		{"ISO 0: factor 102400", exposure(uniform(100), 0, 1000, 28), 3657},
		{"exposure 0: factor 102400", exposure(uniform(100), 10000, 0, 28), 3657},
		// 3436 x 1.25e7 wraps 32 bits to an EV of 116: night in daylight.
		{"bright sun does not wrap", exposure(uniform(3436), 100, 8, 1), 15339285},
		{"beyond 64 bits saturates", exposure(uniform(65535), 1, 1, 4000000000u), INT32_MAX},
	};
	rig::init();
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Must follow rig::init, which loads a script of its own. A single scene repeats, so the
		// settling wait sees two equal readings at once.
		rig::play({c.s});
		EXPECT_EQ(sw_cds_get_curr_ev(), c.ev);
	}
}

TEST(LightEv, BrightSunIsNoNight)
{
	rig::init();
	rig::play({exposure(uniform(3436), 100, 8, 1)});
	EXPECT_EQ(sw_cds_check_env_night(), 0);
	rig::play({uniform(19)}); // EV 190, below 200
	EXPECT_EQ(sw_cds_check_env_night(), 1);
}

TEST(LightWait, SettlesOnlyWhenTwoReadingsAgree)
{
	rig::init();
	// Both recorders are shared by the whole process, so whatever earlier calls left in them has
	// to go before counting.
	rig::sleeps().clear();
	rig::calls() = 0;
	// Pairs (a, b): 1000/2000 and 2000/2100 move (32 |a - b| > a + 1),
	// 2100/2110 agrees; then one more reading.
	rig::play({uniform(100), uniform(200), uniform(200), uniform(210), uniform(210), uniform(211), uniform(250)});
	EXPECT_EQ(sw_cds_get_curr_ev(), 2500);
	// Three pairs and the final reading make seven calls, with one sleep of 200000 microseconds
	// for each pair. The last pair agrees because 32 x 10 = 320 is not above 2101.
	EXPECT_EQ(rig::calls(), 7);
	EXPECT_EQ(rig::sleeps(), std::vector<useconds_t>(3, 200000));
}

TEST(LightWait, HasNoUpperBound)
{
	rig::init();
	std::vector<scene> moving;
	for (int i = 0; i < 400; i++)
		moving.push_back(uniform(static_cast<uint16_t>(i % 2 ? 100 : 300)));
	// The 400 scenes form 200 pairs of 3000/1000 that never agree. This scene then repeats, so
	// pair 201 agrees and the final reading is 3000 as well.
	moving.push_back(uniform(300));
	rig::play(moving);
	rig::sleeps().clear();
	EXPECT_EQ(sw_cds_get_curr_ev(), 3000);
	EXPECT_EQ(rig::sleeps().size(), 201u);
}

TEST(LightWait, FailuresOfTheReadings)
{
	rig::init();
	scene fail = uniform(100);
	fail.rc = -7;
	scene no_ca = uniform(100);
	no_ca.null_ca = true;
	// The EV getter waits for a moving exposure to settle, but the night check gives up with -3. A
	// failed last reading is -1 from the getter and -2 from the check. In the steady case 32 x 100
	// = 3200 is just within 3201.
	struct {
		const char *what;
		std::vector<scene> s;
		int32_t curr_ev, night;
	} cases[] = {
		{"callback fails in the wait", {fail}, -2, -2},
		{"callback fails on the last reading", {uniform(100), uniform(100), fail}, -1, -2},
		{"no statistics block", {no_ca}, -2, -2},
		{"exposure still moving", {uniform(100), uniform(200), uniform(200), uniform(200)}, 2000, -3},
		{"steady within 1/32", {uniform(320), uniform(330), uniform(330)}, 3300, 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		rig::play(c.s);
		EXPECT_EQ(sw_cds_get_curr_ev(), c.curr_ev);
		// Every reading advances the script, so it has to be rewound before the second call can
		// see the same sequence.
		rig::play(c.s);
		EXPECT_EQ(sw_cds_check_env_night(), c.night);
	}
}

// Needs a process in which nothing has initialised the module yet: a callback left by an earlier
// init would turn the -2 below into a real EV.
TEST(LightSetup, RefusesUntilInitialised)
{
	rig::play({uniform(100)});
	rig::calls() = 0;
	// Start values that differ from the module's settings, so that a refused getter writing to its
	// outputs would show.
	int32_t n = 1, d = 2, s = 3;
	EXPECT_EQ(sw_cds_check_env_night(), -1);
	EXPECT_EQ(sw_cds_check_env_day(), -1);
	EXPECT_EQ(sw_cds_get_parameter(&n, &d, &s), -1);
	EXPECT_EQ(sw_cds_set_parameter(1, 2, 3), -1);
	sw_cds_night_pre_cb();
	sw_cds_night_post_cb();
	EXPECT_EQ(rig::calls(), 0);
	EXPECT_EQ(n, 1);
	EXPECT_EQ(sw_cds_get_curr_ev(), -2); // no callback registered

	sw_cds_cfg bad = rig::config();
	bad.isp_id = -1;
	EXPECT_EQ(sw_cds_init(0, &bad), -1);
	EXPECT_EQ(sw_cds_check_env_night(), -1);

	// A valid isp_id is stored even when the callback is missing: the
	// checks then get as far as the reading.
	sw_cds_cfg no_cb = rig::config(1, 2, 3);
	no_cb.light_info_cb = nullptr;
	EXPECT_EQ(sw_cds_init(0, &no_cb), -1);
	// -1 means that no valid isp_id is stored, -2 that the reading itself failed; the change from
	// one to the other shows how far the check now gets.
	EXPECT_EQ(sw_cds_check_env_night(), -2);
	EXPECT_EQ(sw_cds_get_parameter(&n, &d, &s), 0);
	// This also shows that the sw_cds_set_parameter(1, 2, 3) refused above left nothing behind.
	EXPECT_EQ(n, 200); // the settings were not taken
	EXPECT_EQ(d, 250);
	EXPECT_EQ(s, 5);
	EXPECT_EQ(rig::calls(), 0);
	EXPECT_EQ(sw_cds_exit(), 0);
}

TEST(LightSetup, Parameters)
{
	rig::init(rig::config(300, 400, 7));
	int32_t n, d, s;
	ASSERT_EQ(sw_cds_get_parameter(&n, &d, &s), 0);
	EXPECT_EQ(n, 300);
	EXPECT_EQ(d, 400);
	EXPECT_EQ(s, 7);
	// A day threshold below the night one and a sensitivity of 99 are stored as given. The -5 is
	// never read back, since set_night_ev_th replaces it first.
	EXPECT_EQ(sw_cds_set_parameter(-5, 1, 99), 0);
	set_night_ev_th(123456);
	ASSERT_EQ(sw_cds_get_parameter(&n, &d, &s), 0);
	EXPECT_EQ(n, 123456);
	EXPECT_EQ(d, 1);
	EXPECT_EQ(s, 99);
	rig::play({uniform(12345)});
	EXPECT_EQ(sw_cds_check_env_night(), 1); // 123450 < 123456
}

// The day pair: a day verdict needs predicted EV >= day_ev_th and an
// infrared ratio under 50; the third in a row switches.
TEST(LightDay, ThirdDayVerdictSwitches)
{
	rig::init(); // g_ev_delta 500: EV 1000 predicts 500
	// With the default day_ev_th of 250, day predicts 1000 - 500 = 500 and passes, while dark
	// predicts 700 - 500 = 200 and fails. The infrared values 50, 200 and 114 give ratios of 0,
	// 100 and 50.
	scene day = lit(100, 50), ir = lit(100, 200), mixed = lit(100, 114), dark = lit(70, 50);
	struct step {
		const char *what;
		scene s;
		int32_t day, night;
	} steps[] = {
		{"first day verdict", day, 0, -9},
		{"second", day, 0, -9},
		{"third switches", day, 1, -9},
		{"fourth too", day, 1, -9},
		{"main light infrared resets", ir, 0, -9},
		{"first again", day, 0, -9},
		{"second again", day, 0, -9},
		{"ratio 50 neither counts nor resets", mixed, 0, -9},
		{"third switches", day, 1, -9},
		{"too dark without the lamp resets", dark, 0, -9},
		{"first", day, 0, -9},
		{"second", day, 0, -9},
		{"third", day, 1, -9},
		{"a night verdict clears the count only", uniform(10), -9, 1},
		{"counts one at once", day, 0, -9},
		{"and switches on the next", day, 1, -9},
	};
	for (auto &st : steps) {
		SCOPED_TRACE(st.what);
		rig::play({st.s});
		// -9 marks the check that a step does not call.
		if (st.night != -9) {
			EXPECT_EQ(sw_cds_check_env_night(), st.night);
		} else {
			EXPECT_EQ(sw_cds_check_env_day(), st.day);
		}
	}
	// A second init keeps the pair (and resets the lamp rise to 500).
	for (const scene &sc : {ir, day, day}) {
		rig::play({sc});
		EXPECT_EQ(sw_cds_check_env_day(), 0);
	}
	// The loop above resets the pair and then counts two day verdicts. If init cleared them, the
	// next check would return 0 instead of 1.
	rig::init();
	rig::play({day});
	EXPECT_EQ(sw_cds_check_env_day(), 1);
}

TEST(LightDay, InfraredRatioBands)
{
	// The ratios are visible only in the log. Level 1 prints it on the console without touching
	// the card file.
	sw_cds_set_dbg_out(1);
	// One step of sensitive moves the bands by one: ratio 50 starts at 113 for 5 and at 105 for
	// -3, and 20 has 127 still below it and 132 above.
	struct {
		int32_t sensitive;
		uint32_t ir;
		int ratio;
	} cases[] = {
		{5, 112, 45}, {5, 113, 50}, {5, 115, 50}, {5, 116, 50}, {5, 117, 55}, {5, 135, 100}, {5, 60, 0},
		{-3, 104, 45}, {-3, 105, 50}, {-3, 109, 55}, {20, 127, 45}, {20, 132, 55},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "s " << c.sensitive << " IR " << c.ir);
		rig::init(rig::config(200, 250, c.sensitive));
		// The previous value outlives init. Without this step, 113 after 112 would be averaged to
		// 112 and land in the wrong band.
		rig::play({lit(100, 0)}); // IR 0: the next value is far, so it is taken as it is
		console([] { sw_cds_check_env_day(); });
		rig::play({lit(100, c.ir)});
		std::string out = console([] { sw_cds_check_env_day(); });
		EXPECT_EQ(last_value(out, "[sw_cds]IR="), static_cast<int>(c.ir));
		EXPECT_EQ(last_value(out, "ratio="), c.ratio);
	}
	// Within 19 of the previous value the two are averaged.
	rig::play({lit(100, 127)});
	std::string out = console([] { sw_cds_check_env_day(); });
	EXPECT_EQ(last_value(out, "[sw_cds]IR="), 129); // (132 + 127) / 2
	sw_cds_set_dbg_out(0);
}

TEST(LightDay, ColourRatiosFromTheStatistics)
{
	sw_cds_set_dbg_out(1);
	rig::init();
	scene s = uniform(100);
	s.use_ca = 1;
	for (int i = 0; i < SW_CDS_WIN_MAX * SW_CDS_WIN_MAX; i++) {
		// Windows without green can't give a ratio and must be skipped; their 9999 in red and blue
		// would spoil the expected 96 and 64 if they counted. Window 0 is one of them, which
		// produces the CB[0][0] line.
		bool zero = i % 3 == 0;
		s.ca.g[i] = zero ? 0 : 100;
		s.ca.r[i] = zero ? 9999 : 75;  // 128 * 75 / 100 = 96
		s.ca.b[i] = zero ? 9999 : 50;  // 128 * 50 / 100 = 64
	}
	rig::play({s});
	std::string out = console([] { sw_cds_check_env_day(); });
	EXPECT_NE(out.find("[sw_cds]CB[0][0] = 0!\n"), std::string::npos);
	EXPECT_NE(out.find("[sw_cds]ration0=96, ratio1=64\n"), std::string::npos);

	// No usable window: ratio -4, and the check decides on the EV alone.
	for (int i = 0; i < SW_CDS_WIN_MAX * SW_CDS_WIN_MAX; i++)
		s.ca.g[i] = 0;
	rig::play({s});
	out = console([] { sw_cds_check_env_day(); });
	EXPECT_NE(out.find("[sw_cds]WARNNING win_cnt = 0 fail\n[sw_cds]get ir_ratio fail!\n"), std::string::npos);
	EXPECT_EQ(last_value(out, "ir_ratio="), -4);
	EXPECT_NE(out.find("<<Set DAY mode>>"), std::string::npos);

	scene no_gain = lit(100, 50);
	// This scene has use_ca 0, so its ratios come from the gains instead of the windows; a zero
	// gain ends in the same -4.
	no_gain.b_gain = 0;
	rig::play({no_gain});
	out = console([] { sw_cds_check_env_day(); });
	EXPECT_NE(out.find("[sw_cds]Error RB gain = 0!"), std::string::npos);
	EXPECT_EQ(last_value(out, "ir_ratio="), -4);
	sw_cds_set_dbg_out(0);
}

TEST(LightLamp, RiseIsClippedToMaxIrEv)
{
	sw_cds_set_dbg_out(1);
	rig::init();
	struct {
		int32_t max_ir_ev;
		uint16_t before, after; // EV / 10
		int rise, clipped;
	} cases[] = {
		{1200, 100, 400, 3000, 1200}, // the default
		{10, 100, 400, 3000, 50},     // stored as 50
		{30000, 100, 3200, 31000, 20000},
		{30000, 100, 150, 500, 500},
		{30000, 100, 50, -500, 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.rise);
		// The first case leaves the limit alone to test the module's own default, so it has to run
		// before the others change it.
		if (c.max_ir_ev != 1200) {
			EXPECT_EQ(sw_cds_set_max_ir_ev(c.max_ir_ev), 0);
		}
		// The pre call records the EV without the lamp and the post call measures the rise against
		// it, so their order matters. In the first case 4000 - 1000 = 3000 is clipped to 1200, and
		// the day check then predicts 2800.
		rig::play({uniform(c.before)});
		std::string out = console([] { sw_cds_night_pre_cb(); });
		EXPECT_EQ(last_value(out, "g_non_ir_ev = "), c.before * 10);
		rig::play({uniform(c.after)});
		out = console([] { sw_cds_night_post_cb(); });
		EXPECT_EQ(last_value(out, "EV delta = "), c.rise);
		EXPECT_EQ(last_value(out, "clip to "), c.clipped);
		// The day check subtracts the rise from the EV it reads.
		rig::play({lit(c.after, 50)});
		out = console([] { sw_cds_check_env_day(); });
		EXPECT_EQ(last_value(out, "predicted_ev="), c.after * 10 - c.clipped);
	}
	sw_cds_set_dbg_out(0);
}

TEST(LightLamp, SceneChangeResetNeverGoesNegative)
{
	sw_cds_set_dbg_out(1);
	rig::init(); // g_ev_delta 500
	// Each row starts from the lamp rise the previous one left: 500, then 400 after the first
	// reset, so EV 30 predicts 30 - 400 = -370. A reset of -1 means that no reset line is
	// expected, as 0 is a real result.
	struct {
		uint16_t ev10;
		int predicted, reset;
	} cases[] = {
		{60, 100, -1},  // 600 - 500
		{45, -50, 400}, // reset to 450 - 50; this call still decides on -50
		{45, 50, -1},
		{3, -370, 0},   // 30 - 50 would make the lamp rise negative
		{3, 30, -1},    // and the predicted EV above the EV read
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.ev10);
		rig::play({lit(c.ev10, 50)});
		std::string out = console([] { sw_cds_check_env_day(); });
		EXPECT_EQ(last_value(out, "predicted_ev="), c.predicted);
		if (c.reset >= 0) {
			EXPECT_EQ(last_value(out, "Reset g_ev_delta "), c.reset);
		} else {
			EXPECT_EQ(out.find("Reset g_ev_delta"), std::string::npos);
		}
	}
	// The debug level belongs to the whole process, so it is put back for the tests that follow.
	sw_cds_set_dbg_out(0);
}
