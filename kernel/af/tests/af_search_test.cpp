// The search methods on the simulated lens: convergence across methods,
// peaks, directions, shot modes and brightness; the small cases each
// method states exactly; the ends every search must reach; and the
// hybrid's five-point pick and cubic fit.
#include "af_fixture.h"

namespace {

// A range of 0..400 with the peak well inside, 25 steps wide, starting at 0.
struct crv_isp_lens test_lens(int32_t peak, uint32_t brightness)
{
	struct crv_isp_lens l;
	crv_isp_sim_default_lens(&l);
	l.max = 400;
	l.width = 25;
	l.peak = peak;
	l.brightness = brightness;
	return l;
}

constexpr uint32_t kBright = 2000, kDark = 30;	// E about 437 and 6

class AfSearch : public AfTest {
protected:
	void SetUp() override
	{
		AfTest::SetUp();
		ASSERT_EQ(load(), 0);
		info_ = af_get_info(0);
		mem_ = crv_afalg_mem(0);
	}
	void method(uint32_t m, uint32_t shot = AF_MODE_SINGLE, uint32_t dir = 0)
	{
		ASSERT_EQ(set_u32(0, AF_ITEM_ALG_METHOD, m), 0);
		ASSERT_EQ(set_u32(0, AF_ITEM_SHOT_MODE, shot), 0);
		ASSERT_EQ(set_u32(0, AF_ITEM_SEARCH_DIR, dir), 0);
	}
	// Statistics of one focus value in every cell, and a brightness.
	static void stats(uint32_t va, uint32_t bright = kBright)
	{
		ISP_VA_RSLT r = {};
		for (int i = 0; i < 64; i++) {
			r.va[0][i] = va / 2;
			r.va[1][i] = va - va / 2;
			for (int p = 4; p < 8; p++)
				r.va[p][i] = bright;
		}
		crv_isp_sim_set_stats(0, &r, nullptr);
	}
	// A lens that answers at once and a search that steps on every frame.
	void prompt(struct crv_isp_lens l)
	{
		l.busy_frames = 0;
		set_lens(0, l);
		ASSERT_EQ(set_u32(0, AF_ITEM_SKIP_FRAME, 0), 0);
		// the frame that starts a search counts down with the old value
		info_->skip_frame = 0;
		info_->skip_cnt = 0;
	}
	struct crv_isp_motor_log motor()
	{
		struct crv_isp_motor_log m;
		crv_isp_sim_motor_log(0, &m);
		return m;
	}
	// Frames until the motor has not moved for a few of them.
	void settle()
	{
		for (int quiet = 0, n = 0; quiet < 4 && n < 400; n++) {
			uint32_t before = motor().moves;
			int32_t pos = crv_isp_sim_motor_position(0);
			frame(0);
			quiet = motor().moves == before || crv_isp_sim_motor_position(0) == pos ? quiet + 1 : 0;
		}
	}

	AF_INFO *info_ = nullptr;
	struct afalg_mem *mem_ = nullptr;
};

struct ConvergeCase {
	uint32_t method;
	int tol_bright, tol_dark;	// |lens - peak| at the end
	uint32_t sts_bright, sts_dark;
	int frames_bright, frames_dark;	// at most
	int32_t step_final;
};

std::ostream &operator<<(std::ostream &os, const ConvergeCase &c)
{
	return os << "method " << c.method;
}

class AfConverge : public AfSearch, public testing::WithParamInterface<ConvergeCase> {};

// Peaks across the range, both directions, single and continuous, a
// bright and a dark scene: where the lens ends, the status, how long it
// took, and that every accepted move stayed inside the range.
TEST_P(AfConverge, OnTheSimulatedLens)
{
	const ConvergeCase &m = GetParam();
	for (int32_t peak : { 80, 200, 320 }) {
		for (uint32_t dir : { 0u, 1u }) {
			for (uint32_t shot : { AF_MODE_SINGLE, AF_MODE_CONTINUOUS }) {
				for (uint32_t bright : { kBright, kDark }) {
					SCOPED_TRACE(testing::Message() << "peak " << peak << " dir " << dir
						     << " shot " << shot << " brightness " << bright);
					struct crv_isp_lens l = test_lens(peak, bright);
					if (m.method == AF_SWEEP_SEARCH)
						l.busy_frames = 0;
					set_lens(0, l);
					method(m.method, shot, dir);
					struct af_item_step st = { 0, 6, 3, m.step_final };
					ASSERT_EQ(set(AF_ITEM_STEP_SIZE, &st), 0);
					int n = search(0, 2000);
					settle();
					bool dark = bright == kDark;
					EXPECT_LE(std::abs(crv_isp_sim_lens_position(0) - peak),
						  dark ? m.tol_dark : m.tol_bright);
					EXPECT_EQ(info_->exec_sts, dark ? m.sts_dark : m.sts_bright);
					EXPECT_LE(n, dark ? m.frames_dark : m.frames_bright);
					if (shot == AF_MODE_CONTINUOUS && m.method != AF_SWEEP_SEARCH) {
						EXPECT_EQ(info_->state, (uint32_t)AF_STE_SCENE_CHG_DET);
						EXPECT_EQ(info_->alg_cmd, (uint32_t)AF_ALG_CMD_RUN);
					} else {
						EXPECT_EQ(info_->alg_cmd, (uint32_t)AF_ALG_CMD_HOLD);
					}
					struct crv_isp_motor_log log = motor();
					EXPECT_GE(log.lowest, 0);
					EXPECT_LE(log.highest, 400);
					// from 0 towards smaller positions the step search asks
					// below the range and turns at the refusal
					if (m.method == AF_STEP_SEARCH && dir == 1) {
						EXPECT_GE(log.refused_outside, 1u);
					}
				}
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Methods, AfConverge, testing::Values(
	// step: the dark scene has no early stage switches and runs out of steps
	ConvergeCase{ AF_STEP_SEARCH, 2, 3, AF_EXEC_DONE, AF_EXEC_OVER_MAX, 260, 420, 1 },
	// hybrid: the fitted peak, from a smoothed and rescaled pick
	ConvergeCase{ AF_HYBRID_SEARCH, 10, 3, AF_EXEC_DONE, AF_EXEC_OVER_MAX, 400, 420, 1 },
	// sweep: every other position (final steps of 2, a frame skipped after each)
	ConvergeCase{ AF_SWEEP_SEARCH, 1, 1, 0, 0, 410, 410, 2 },
	// ratio-step: better only beyond 120 % of the best, so it stops on the flank
	ConvergeCase{ AF_RATIO_SEARCH, 16, 16, 0, 0, 300, 300, 1 }));

// The focus value of a frame: the plane pair or the divided sum va_opt
// names, weighted by the window grid (every weight counts as 1 in a
// continuous search from the converge state on), divided by the weight
// sum unless va_opt is 0; or the sum of the independent windows. Cell 0
// is ten times as sharp as the others and weighs 9.
TEST_F(AfSearch, FocusValueOfAFrame)
{
	ISP_VA_RSLT r = {};
	ISP_VA_INDEP_RSLT w = {};
	const uint32_t planes[8] = { 100, 100, 30, 10, 5, 6, 7, 8 };
	for (int i = 0; i < 64; i++)
		for (int p = 0; p < 8; p++)
			r.va[p][i] = planes[p] * (i == 0 && p < 4 ? 10 : 1);
	for (int p = 0; p < 4; p++)
		for (int j = 0; j < 5; j++)
			w.va[p][j] = 10 * (p + 1) + j;
	crv_isp_sim_set_stats(0, &r, &w);
	struct Case {
		uint32_t va_opt, shot, state, win_mode;
		uint32_t va, bright, cell0;
	} cases[] = {
		// (2000 x 9 + 200 x 63) / 72 and (2000 + 200 x 63) / 64
		{ 1, AF_MODE_SINGLE, AF_STE_CONVERGE, 0, 425, 704, 2000 },
		{ 1, AF_MODE_CONTINUOUS, AF_STE_FINAL_STAGE, 0, 425, 704, 2000 },
		{ 1, AF_MODE_CONTINUOUS, AF_STE_CONVERGE, 0, 228, 704, 2000 },
		{ 1, AF_MODE_CONTINUOUS, AF_STE_SCENE_CHG_DET, 0, 228, 704, 2000 },
		// planes 2 and 3: (400 x 9 + 40 x 63) / 72
		{ 2, AF_MODE_SINGLE, AF_STE_INIT, 0, 85, 960, 400 },
		// all four planes over div_factor 20, not divided by the weights
		{ 0, AF_MODE_SINGLE, AF_STE_INIT, 0, 120 * 9 + 12 * 63, 1664, 120 },
		// windows 0 and 1 of planes 0 and 1: 30 + 32
		{ 1, AF_MODE_SINGLE, AF_STE_ROUGH_STAGE, 1, 62, 704, 2000 },
	};
	AF_INFO *info = info_;	// its thread is idle: no frame is sent
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "va_opt " << c.va_opt << " shot " << c.shot << " state "
			     << c.state << " windows " << c.win_mode);
		info->va_opt = c.va_opt;
		info->shot_mode = c.shot;
		info->state = c.state;
		info->win_mode = c.win_mode;
		info->win_cnt = 2;
		info->div_factor = 20;
		memset(info->win_weight, 1, sizeof(info->win_weight));
		info->win_weight[0] = 9;
		EXPECT_EQ(af_get_va(0), c.va);
		EXPECT_EQ(info->bright_total, c.bright);
		EXPECT_EQ(info->va_tab[0], c.cell0);
	}
}

TEST_F(AfSearch, PolyMethodOnlySetsItsStateAndNeverMoves)
{
	for (uint32_t shot : { AF_MODE_SINGLE, AF_MODE_CONTINUOUS }) {
		set_lens(0, test_lens(200, kBright));
		method(AF_POLY_SEARCH, shot);
		ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
		frames(0, 20);
		EXPECT_EQ(info_->state, shot ? (uint32_t)AF_STE_SCENE_CHG_DET : (uint32_t)AF_STE_CONVERGE);
		EXPECT_EQ(motor().moves, 0u);
		EXPECT_EQ(motor().refused, 0u);
	}
}

TEST_F(AfSearch, SearchDirectionOneStartsTowardsSmallerPositions)
{
	struct crv_isp_lens l = test_lens(200, kBright);
	l.start = 150;
	prompt(l);
	method(AF_STEP_SEARCH, AF_MODE_SINGLE, 1);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frames(0, 2);	// init, then the first rough step
	EXPECT_EQ(crv_isp_sim_motor_position(0), 144);
}

// With skip_frame 1 every second frame steps; at 10 fps the late stages
// skip nothing.
TEST_F(AfSearch, SkipFrameAndTheLowFrameRate)
{
	struct Case {
		uint32_t fps;
		uint32_t state;		// stage the search is held in
		uint32_t steps;		// of 8 frames
	} cases[] = { { 3000, AF_STE_ROUGH_STAGE, 4 }, { 3000, AF_STE_FINE_STAGE, 4 },
		      { 1000, AF_STE_ROUGH_STAGE, 4 }, { 1000, AF_STE_FINE_STAGE, 8 },
		      { 1499, AF_STE_FINE_STAGE, 8 }, { 1500, AF_STE_FINE_STAGE, 4 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.fps << " fps, state " << c.state);
		struct crv_isp_lens l = test_lens(200, kBright);
		l.fps = c.fps;
		l.busy_frames = 0;
		l.max = 4000;
		set_lens(0, l);
		method(AF_STEP_SEARCH);
		ASSERT_EQ(set_u32(0, AF_ITEM_SKIP_FRAME, 1), 0);
		stats(1000);
		ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
		frame(0);	// init
		frame(0);	// skipped
		if (c.state == AF_STE_FINE_STAGE) {
			stats(1300);	// a rise of 30 %: fine steps from here
			frame(0);
			frame(0);
			stats(1300);
		}
		ASSERT_EQ(info_->state, c.state);
		uint32_t before = mem_->step_cnt;
		frames(0, 8);
		EXPECT_EQ(mem_->step_cnt - before, c.steps);
		EXPECT_EQ(info_->state, c.state);
	}
}

TEST_F(AfSearch, RoughStageSwitchesOnARiseBeyondThePercentOrAnyFall)
{
	struct Case {
		uint32_t va;
		bool fine;
	} cases[] = { { 1201, true }, { 1200, false }, { 1150, false }, { 1000, false }, { 999, true } };
	for (const Case &c : cases) {
		prompt(test_lens(200, kBright));
		method(AF_STEP_SEARCH);
		stats(1000);
		ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
		frame(0);
		ASSERT_EQ(info_->state, (uint32_t)AF_STE_ROUGH_STAGE);
		ASSERT_EQ(info_->crv_af_var.va_prev, 1000u);
		stats(c.va);
		frame(0);
		EXPECT_EQ(info_->state, c.fine ? (uint32_t)AF_STE_FINE_STAGE : (uint32_t)AF_STE_ROUGH_STAGE)
			<< c.va;
		EXPECT_EQ(motor().last_target, c.fine ? 3 : 6) << c.va;	// from 0
	}
	// Dark, the rise does not count.
	prompt(test_lens(200, kDark));
	stats(1000, kDark);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frame(0);
	stats(2000, kDark);
	frame(0);
	EXPECT_EQ(info_->state, (uint32_t)AF_STE_ROUGH_STAGE);
}

TEST_F(AfSearch, ThreeRefusedRoughMovesSwitchToFineSteps)
{
	struct crv_isp_lens l = test_lens(100, kBright);
	l.min = l.max = l.start = 100;	// nowhere to go
	l.peak = 100;
	prompt(l);
	method(AF_STEP_SEARCH);
	stats(1000);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frame(0);
	for (int i = 1; i <= 3; i++) {
		frame(0);
		EXPECT_EQ(info_->state, i < 3 ? (uint32_t)AF_STE_ROUGH_STAGE : (uint32_t)AF_STE_FINE_STAGE) << i;
	}
	// the last attempt went by a fine step, the way the direction now points
	EXPECT_EQ(motor().last_target, 97);
	EXPECT_EQ(motor().moves, 0u);
}

// Backlash compensation ends between the final and the fine best,
// approached a final step at a time.
TEST_F(AfSearch, BacklashCompensationTarget)
{
	struct Case {
		int32_t fine, final, target;
	} cases[] = { { 103, 100, 102 }, { 100, 100, 101 }, { 150, 100, 135 }, { 101, 100, 100 },
		      { 99, 100, 100 }, { 64, 100, 65 }, { 40, 100, 65 } };
	for (const Case &c : cases) {
		struct crv_isp_lens l = test_lens(200, kBright);
		l.start = 120;
		prompt(l);
		method(AF_STEP_SEARCH);
		ASSERT_EQ(set_u32(0, AF_ITEM_BACKLASH_COMP_STS, 1), 0);
		info_->state = AF_STE_CONVERGE;
		info_->alg_cmd = AF_ALG_CMD_RUN;
		info_->crv_af_var.fine_max_pos = c.fine;
		info_->crv_af_var.final_max_pos = c.final;
		mem_->done = false;
		mem_->bl_started = false;
		mem_->step_cnt = 0;
		settle();
		EXPECT_EQ(crv_isp_sim_motor_position(0), c.target) << c.fine << " " << c.final;
		EXPECT_TRUE(mem_->bl_started);
		EXPECT_EQ(info_->exec_sts, (uint32_t)AF_EXEC_DONE);
	}
	EXPECT_EQ(logged("backlash_comp_enable = 1\r\n"), 7);
}

// max_search_cnt 200: a fine stage that never sees the drop ends on step
// 201, and the search converges with status 32.
TEST_F(AfSearch, FineStageEndsAfterMaxSearchCount)
{
	struct crv_isp_lens l = test_lens(200, kBright);
	l.max = 1000;
	prompt(l);
	method(AF_STEP_SEARCH);
	ASSERT_EQ(set_u32(0, AF_ITEM_DBG_MSG, AF_DBG_STATE), 0);
	stats(1000);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frame(0);
	stats(1300);
	uint32_t ended = 0;
	for (int i = 0; i < 300 && info_->state != AF_STE_CONVERGE; i++) {
		frame(0);
		ended = mem_->step_cnt;
	}
	EXPECT_EQ(ended, 201u);
	EXPECT_EQ(logged("AF time out at fine search stage!\r\n"), 1);
	frame(0);
	EXPECT_EQ(info_->exec_sts, (uint32_t)AF_EXEC_OVER_MAX);
	EXPECT_EQ(logged("search over max times 202!\r\n"), 1);
}

TEST_F(AfSearch, ContinuousSearchRestartsWhenTheSceneChangesAndSettles)
{
	for (uint32_t m : { AF_STEP_SEARCH, AF_HYBRID_SEARCH }) {
		SCOPED_TRACE(m);
		prompt(test_lens(120, kBright));
		method(m, AF_MODE_CONTINUOUS);
		crv_isp_sim_set_scene_lv(0, 1000);
		mem_->scene_ref = 0;	// a re-trigger keeps the last search's reference
		int n = search(0, 1000);
		ASSERT_EQ(info_->state, (uint32_t)AF_STE_SCENE_CHG_DET) << n;
		ASSERT_EQ(set_u32(0, AF_ITEM_DBG_MSG, AF_DBG_STATE), 0);
		frames(0, 5);	// the reference is taken, the parameters load
		kstub_printk_clear();
		// within thres_restart (60): nothing
		crv_isp_sim_set_scene_lv(0, 1060);
		frames(0, 8);
		EXPECT_EQ(info_->state, (uint32_t)AF_STE_SCENE_CHG_DET);
		crv_isp_sim_set_scene_lv(0, 1000);
		frames(0, 8);
		// a jump, then four frames within 24 of each other
		crv_isp_sim_set_scene_lv(0, 1100);
		frame(0);
		EXPECT_EQ(logged("start change 100/100 EV (1100/1000)\r\n"), 1) << log();
		const uint32_t lv[] = { 1110, 1120, 1105, 1100 };
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(info_->state, (uint32_t)AF_STE_SCENE_CHG_DET) << i;
			crv_isp_sim_set_scene_lv(0, lv[i]);
			frame(0);
		}
		EXPECT_EQ(info_->state, (uint32_t)AF_STE_INIT);
		EXPECT_EQ(logged("====== scene changed restart ======\r\n"), 1);
		EXPECT_EQ(info_->crv_af_var.va_prev, AF_VA_PREV_NONE);
		ASSERT_EQ(set_u32(0, AF_ITEM_DBG_MSG, 0), 0);
		// and it searches again
		for (int i = 0; i < 600 && info_->state != AF_STE_SCENE_CHG_DET; i++)
			frame(0);
		EXPECT_LE(std::abs(crv_isp_sim_lens_position(0) - 120), 10);
	}
}

TEST_F(AfSearch, WithoutAMotorNothingMoves)
{
	struct Case {
		uint32_t motor;
		const char *line;
		bool va;	// the focus value is still taken
	} cases[] = { { CRV_ISP_MOTOR_NONE, "crv_afalg_process:motor drv is null!\r\n", false },
		      { CRV_ISP_MOTOR_NO_SET, "crv_afalg_process:motor drv register NG!\r\n", true } };
	for (const Case &c : cases) {
		struct crv_isp_lens l = test_lens(200, kBright);
		l.motor = c.motor;
		prompt(l);
		memset(info_->va_tab, 0, sizeof(info_->va_tab));
		info_->mtr_ready = 0;
		info_->mtr_tab = nullptr;
		kstub_printk_clear();
		ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
		frames(0, 6);
		EXPECT_EQ(logged(c.line), 6);
		EXPECT_EQ(logged("motor drv register OK"), 0);
		EXPECT_EQ(info_->state, (uint32_t)AF_STE_INIT);
		EXPECT_EQ(info_->va_tab[0] != 0, c.va);
		EXPECT_EQ(motor().moves + motor().refused, 0u);
	}
	// A motor that turns up later is taken.
	prompt(test_lens(200, kBright));
	kstub_printk_clear();
	frames(0, 3);
	EXPECT_EQ(logged("motor drv register OK\r\n"), 1);
	EXPECT_GE(motor().moves, 1u);
}

// A search that stops moving (steps of 0 set through the item, which has
// no limits) still ends, at its best position, with status 32.
TEST_F(AfSearch, EverySearchEndsEvenWhenItCannotMove)
{
	struct Case {
		uint32_t method;
		int frames;	// at most
	} cases[] = { { AF_STEP_SEARCH, 2 * 210 }, { AF_HYBRID_SEARCH, 2 * 210 },
		      { AF_SWEEP_SEARCH, 2 * 4 * 101 + 10 }, { AF_RATIO_SEARCH, 2 * 4 * 101 + 10 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		struct crv_isp_lens l = test_lens(50, kBright);
		l.max = 100;
		l.start = 50;	// away from the range ends, which end a ratio-step search
		set_lens(0, l);
		method(c.method);
		struct af_item_step st = { 0, 0, 0, 0 };
		ASSERT_EQ(set(AF_ITEM_STEP_SIZE, &st), 0);
		int n = search(0, 8000);
		EXPECT_LE(n, c.frames);
		EXPECT_EQ(info_->alg_cmd, (uint32_t)AF_ALG_CMD_HOLD);
		EXPECT_EQ(info_->exec_sts, (uint32_t)AF_EXEC_OVER_MAX);
		struct af_item_step back = { 0, 6, 3, 1 };
		ASSERT_EQ(set(AF_ITEM_STEP_SIZE, &back), 0);
	}
	// A sweep whose moves are all refused ends the same way.
	struct crv_isp_lens l = test_lens(50, kBright);
	l.max = 100;
	l.start = 50;
	l.refuse_next = 100000;
	set_lens(0, l);
	method(AF_SWEEP_SEARCH);
	EXPECT_LE(search(0, 8000), 2 * 4 * 101 + 10);
	EXPECT_EQ(info_->exec_sts, (uint32_t)AF_EXEC_OVER_MAX);
}

// Step sizes come from items without limits: the largest ones ask for
// moves far outside the range, which the motor refuses; nothing wraps
// round into the range, and every search still ends.
TEST_F(AfSearch, HugeStepsAskBeyondTheRangeAndNeverWrap)
{
	for (uint32_t m : { AF_STEP_SEARCH, AF_HYBRID_SEARCH, AF_SWEEP_SEARCH, AF_RATIO_SEARCH }) {
		for (int32_t step : { INT32_MAX, INT32_MIN }) {
			SCOPED_TRACE(testing::Message() << "method " << m << " step " << step);
			struct crv_isp_lens l = test_lens(50, kBright);
			l.max = 100;
			l.start = 60;
			set_lens(0, l);
			method(m);
			struct af_item_step st = { 0, step, step, step };
			ASSERT_EQ(set(AF_ITEM_STEP_SIZE, &st), 0);
			EXPECT_LE(search(0, 8000), 2 * 4 * 101 + 10);
			EXPECT_EQ(info_->alg_cmd, (uint32_t)AF_ALG_CMD_HOLD);
			struct crv_isp_motor_log log = motor();
			if (log.moves) {
				EXPECT_GE(log.lowest, 0);
				EXPECT_LE(log.highest, 100);
			}
		}
	}
}

// thres_rough 20: between 80 and 120 percent of the best is neither.
TEST_F(AfSearch, RatioStepJudgesFramesByABandAroundTheBest)
{
	struct crv_isp_lens l = test_lens(200, kBright);
	l.start = 200;
	prompt(l);
	method(AF_RATIO_SEARCH);
	stats(1000);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frame(0);	// the best is 1000; the first step goes down
	EXPECT_EQ(crv_isp_sim_motor_position(0), 194);
	struct Step {
		uint32_t va;
		uint32_t state;
		int32_t best_pos;
		int32_t motor;
	} steps[] = {
		{ 1190, AF_STE_ROUGH_STAGE, 200, 188 },	// neither: on
		{ 810, AF_STE_ROUGH_STAGE, 200, 182 },	// neither
		{ 1210, AF_STE_ROUGH_STAGE, 182, 176 },	// better: the best moves here
		{ 1000, AF_STE_ROUGH_STAGE, 182, 170 },	// within 80..120 % of 1210
		{ 960, AF_STE_FINE_STAGE, 182, 185 },	// worse: turn, fine steps from the best
		{ 960, AF_STE_FINE_STAGE, 182, 188 },	// worse once in the fine stage: on
		{ 960, AF_STE_CONVERGE, 182, 182 },	// the second time ends it at the best
	};
	for (const Step &s : steps) {
		stats(s.va);
		frame(0);
		EXPECT_EQ(info_->state, s.state) << s.va;
		EXPECT_EQ(info_->crv_af_var.final_max_pos, s.best_pos) << s.va;
		EXPECT_EQ(crv_isp_sim_motor_position(0), s.motor) << s.va;
	}
}

TEST_F(AfSearch, RatioStepDoublesItsRoughStepAfterAStrongSceneChange)
{
	struct crv_isp_lens l = test_lens(200, kBright);
	l.start = 150;
	prompt(l);
	method(AF_RATIO_SEARCH, AF_MODE_CONTINUOUS);
	search(0, 1000);
	ASSERT_EQ(info_->state, (uint32_t)AF_STE_SCENE_CHG_DET);
	uint32_t best = mem_->best;
	stats(best * 15 / 100);	// the held value falls to 15 % of the best
	frame(0);
	EXPECT_EQ(mem_->chg_ratio, 85u);
	crv_isp_sim_set_stats(0, nullptr, nullptr);
	int32_t from = crv_isp_sim_motor_position(0);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frame(0);
	EXPECT_EQ(crv_isp_sim_motor_position(0), from - 12) << "twice the rough step of 6";
}

// The held value of a scene with no focus value at all: the ratio line
// must not divide by the zero best.
TEST_F(AfSearch, RatioStepSceneLineWithAZeroBest)
{
	prompt(test_lens(200, kBright));
	method(AF_RATIO_SEARCH, AF_MODE_CONTINUOUS);
	stats(0);
	ASSERT_EQ(set_u32(0, AF_ITEM_DBG_MSG, AF_DBG_STATE), 0);
	search(0, 4000);
	ASSERT_EQ(info_->state, (uint32_t)AF_STE_SCENE_CHG_DET);
	kstub_printk_clear();
	frame(0);
	EXPECT_EQ(logged("scene_lv = 0, 600000, scene_va (16) = 0, 30\r\n"), 1) << log();
}

// A hybrid search whose samples give no usable peak (five rising linearly)
// goes to the best fine position, approached from the far side of it.
TEST_F(AfSearch, HybridWithoutAFitGoesToTheBestFinePosition)
{
	struct crv_isp_lens l = test_lens(200, kBright);
	l.start = 100;
	prompt(l);
	method(AF_HYBRID_SEARCH);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frame(0);
	info_->state = AF_STE_FINAL_STAGE;
	memset(mem_->hist, 0, sizeof(mem_->hist));
	for (int i = 0; i < 5; i++)
		crv_afalg_push_sample(&mem_->hist[0], 60 + 6 * i, 100 * (i + 1));
	info_->crv_af_var.fine_max_pos = 77;
	info_->crv_af_var.fine_dir = 1;
	frame(0);
	EXPECT_EQ(info_->state, (uint32_t)AF_STE_CONVERGE);
	EXPECT_EQ(info_->crv_af_var.final_max_pos, 77);
	EXPECT_EQ(mem_->final_dir, -1);
	frame(0);
	EXPECT_EQ(crv_isp_sim_motor_position(0), 77 - 24) << "24 steps short, on the far side";
	frame(0);
	EXPECT_EQ(crv_isp_sim_motor_position(0), 77);
}

// The hybrid's histories: in order, the oldest dropped when full.
TEST(AfHybridHistory, KeepsTheLast128InArrivalOrder)
{
	struct afalg_hist h = {};
	for (int i = 0; i < 130; i++)
		crv_afalg_push_sample(&h, i, 1000 + i);
	EXPECT_EQ(h.cnt, 128u);
	EXPECT_EQ(h.pos[0], 2);
	EXPECT_EQ(h.va[127], 1129u);
	EXPECT_EQ(h.pos[127], 129);
}

struct afalg_hist history(const std::vector<uint32_t> &va, int32_t first = 0, int32_t step = 6)
{
	struct afalg_hist h = {};
	for (size_t i = 0; i < va.size(); i++)
		crv_afalg_push_sample(&h, first + step * (int32_t)i, va[i]);
	return h;
}

TEST(AfHybridPick, FivePointsAroundTheBestSmoothedValue)
{
	struct Case {
		const char *what;
		std::vector<uint32_t> va;
		bool fits;
		int64_t base;
		std::vector<int64_t> x, y;
	} cases[] = {
		{ "a hump: three-sample averages around it",
		  { 100, 200, 400, 800, 1000, 800, 400, 200, 100 }, true, 24,
		  { -12, -6, 0, 6, 12 }, { 466, 733, 866, 733, 466 } },
		{ "best smoothed at index 1 (a zero inside): the first five raw samples",
		  { 500, 600, 700, 100, 0, 50 }, true, 12, { -12, -6, 0, 6, 12 }, { 500, 600, 700, 100, 0 } },
		{ "best past n - 3 (zeros inside): the raw samples at n - 5 .. n - 1",
		  { 100, 200, 0, 300, 900, 1000 }, true, 24, { -24, -18, -12, -6, 0 }, { 100, 200, 0, 300, 900 } },
		{ "a low end beside a high plateau: the first point moves out to k - 3",
		  { 100, 900, 1000, 1000, 990, 1000, 1000, 200, 100 }, true, 18,
		  { -12, 0, 6, 12, 18 }, { 900, 996, 996, 996, 733 } },
		{ "large values are scaled below 40,000",
		  { 10000, 40000, 80000, 90000, 80000, 40000, 10000 }, true, 18,
		  { -12, -6, 0, 6, 12 }, { 10833, 17500, 20833, 17500, 10833 } },
		{ "five linear samples: the averages would reach beyond them", { 100, 200, 300, 400, 500 },
		  false, 0, {}, {} },
		{ "fewer than five samples", { 300, 900, 500 }, false, 0, {}, {} },
		{ "rising to the last sample", { 100, 200, 300, 400, 500, 600, 700, 800, 900 }, false, 0, {}, {} },
		{ "an empty history", {}, false, 0, {}, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		struct afalg_hist h = history(c.va);
		struct afalg_fit fit;
		ASSERT_EQ(crv_afalg_polyfit_pick(&h, &fit), c.fits);
		if (!c.fits)
			continue;
		EXPECT_EQ(fit.base, c.base);
		for (int j = 0; j < 5; j++) {
			EXPECT_EQ(fit.x[j], c.x[j]) << j;
			EXPECT_EQ(fit.y[j], c.y[j]) << j;
		}
	}
	// A full history whose best lies at its end must not read past it.
	std::vector<uint32_t> ramp(128);
	for (int i = 0; i < 128; i++)
		ramp[i] = 100 + 10 * i;
	struct afalg_hist full = history(ramp);
	struct afalg_fit fit;
	EXPECT_FALSE(crv_afalg_polyfit_pick(&full, &fit));
}

// The cubic fit in exact integers: values from big-integer arithmetic of
// the same steps (the 64-bit products of the largest spreads would
// overflow; the cofactors and numerators take 128 bits).
TEST(AfHybridFit, PeakOfTheLeastSquaresCubic)
{
	struct Case {
		std::vector<int64_t> x, y;
		int64_t base;
		bool usable;
		int64_t a, b, c, peak;
	} cases[] = {
		{ { -12, -6, 0, 6, 12 }, { 17750, 19190, 19910, 19910, 19190 }, 100, true,
		  1, -1000003005, 6000018033, 103 },
		{ { -800, -400, 0, 400, 800 }, { 18750, 32750, 38750, 36750, 26750 }, 500, true,
		  -1000000, -352253055, 70636285714, 576 },
		{ { -9, -6, -3, 0, 3 }, { 19713, 25752, 29019, 30000, 29181 }, 50, true,
		  1000048, -33334942, 0, 50 },
		{ { -100, -50, 0, 50, 100 }, { 17200, 28200, 29200, 20200, 1200 }, 300, true,
		  207742, -1000012299, -40000778220, 281 },
		// a straight line has no extremum
		{ { -24, -18, -12, -6, 0 }, { 100, 200, 300, 400, 500 }, 24, false, 1, 0, 1004668770461, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.base);
		struct afalg_fit fit = {};
		fit.base = c.base;
		for (int j = 0; j < 5; j++) {
			fit.x[j] = c.x[j];
			fit.y[j] = c.y[j];
			fit.r = std::max<int64_t>(fit.r, std::abs(c.x[j]));
		}
		crv_afalg_polyfit(&fit);
		EXPECT_EQ(fit.usable, c.usable);
		EXPECT_EQ(fit.a, c.a);
		EXPECT_EQ(fit.b, c.b);
		EXPECT_EQ(fit.c, c.c);
		if (c.usable) {
			EXPECT_EQ(fit.peak, c.peak);
		}
	}
	// Wider than 800 steps the products no longer fit: no fit at all.
	struct afalg_fit wide = {};
	int64_t xs[5] = { -801, -400, 0, 400, 800 };
	for (int j = 0; j < 5; j++) {
		wide.x[j] = xs[j];
		wide.y[j] = 30000;
	}
	wide.r = 801;
	crv_afalg_polyfit(&wide);
	EXPECT_FALSE(wide.usable);
}

} // namespace
