// Stitch calibration on flat fields per sensor with known sensitivity and
// white balance, and the luma ratios of the seams on synthetic warp tables
// and statistics.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "isp_stitch.h"
#include "raw_fixture.h"

using fixture::falloff;
using fixture::raw16;

namespace {

std::unique_ptr<stitch_ecs_param> ecs_param(const std::vector<raw16> &frames, std::vector<std::vector<uint16_t>> *outs)
{
	auto p = std::make_unique<stitch_ecs_param>();
	*p = {};
	p->frame_num = static_cast<uint32_t>(frames.size());
	p->width = frames[0].w;
	p->height = frames[0].h;
	p->bayer_start = frames[0].code;
	p->blur_level = 1;
	p->lum_min = 0;
	p->lum_max = 65535;
	outs->resize(frames.size());
	for (size_t k = 0; k < frames.size(); k++) {
		p->raw_in[k] = frames[k].px.data();
		(*outs)[k].assign(frames[k].px.size(), 0);
		p->raw_out[k] = (*outs)[k].data();
	}
	return p;
}

stitch_ecs_ctrl flat_target()
{
	stitch_ecs_ctrl c = {28, 36, 28, 36, {}};
	for (uint32_t &w : c.col_weight)
		w = 1000;
	return c;
}

} // namespace

// Four sensors: sensitivity 1.0, 0.8, 0.9, 0.7 and white balances of their
// own over one lens fall-off. Calibrated and simulated, every sensor has
// the level and the G/R and G/B of the others over the reference area, and
// the flat target evens each frame.
TEST(StitchEcs, SensorsMatchInLevelAndWhiteBalance)
{
	const double sens[] = {1.0, 0.8, 0.9, 0.7}, red[] = {0.6, 0.7, 0.5, 0.65}, blue[] = {0.8, 0.6, 0.7, 0.9};
	for (uint32_t code : {0u, 1u}) {
		SCOPED_TRACE(code);
		std::vector<raw16> frames;
		for (int k = 0; k < 4; k++) {
			double g = 2000 * sens[k];
			frames.push_back(fixture::flat_field(640, 480, code,
							     falloff{{g * red[k], g, g * blue[k]}, {0.3, 0.3, 0.3}, 320, 240}));
		}
		std::vector<std::vector<uint16_t>> outs;
		auto p = ecs_param(frames, &outs);
		stitch_ecs_ctrl ctrl = flat_target();
		std::string out = console([&] { ASSERT_EQ(stitch_ecs_calibrate(p.get(), &ctrl), 0); });
		EXPECT_NE(out.find("calc_sensi_compensate_dgain:"), std::string::npos);
		ASSERT_EQ(stitch_ecs_simulate(p.get()), 0);
		double g0 = 0, gr0 = 0, gb0 = 0;
		for (int k = 0; k < 4; k++) {
			SCOPED_TRACE(k);
			double R = fixture::window_mean(frames[k], outs[k], 0, 288, 208, 64, 64);
			double G = fixture::window_mean(frames[k], outs[k], 1, 288, 208, 64, 64);
			double B = fixture::window_mean(frames[k], outs[k], 2, 288, 208, 64, 64);
			if (k == 0) {
				g0 = G;
				gr0 = G / R;
				gb0 = G / B;
			}
			EXPECT_NEAR(G / g0, 1.0, 0.02);
			EXPECT_NEAR((G / R) / gr0, 1.0, 0.02);
			EXPECT_NEAR((G / B) / gb0, 1.0, 0.02);
			double corner = fixture::window_mean(frames[k], outs[k], 1, 16, 16, 32, 32);
			EXPECT_NEAR(corner / G, 1.0, 0.04);
		}
	}
}

// 16-bit flat fields over the whole grid as reference: the sensitivity
// sums reach 10^11. The darker sensor's digital gain doubles its gains.
TEST(StitchEcs, WideSumsOverTheWholeGrid)
{
	std::vector<raw16> frames = {raw16(512, 384, 0, 60000), raw16(512, 384, 0, 30000)};
	std::vector<std::vector<uint16_t>> outs;
	auto p = ecs_param(frames, &outs);
	stitch_ecs_ctrl ctrl = flat_target();
	ctrl.ref_row0 = ctrl.ref_col0 = 0;
	ctrl.ref_row1 = ctrl.ref_col1 = 64;
	console([&] { ASSERT_EQ(stitch_ecs_calibrate(p.get(), &ctrl), 0); });
	for (uint32_t i = 0; i < ECS_TBL_SIZE; i++) {
		ASSERT_EQ(p->ecs_tbl[0][i], ECS_ENTRY(256, 256, 256)) << i;
		ASSERT_EQ(p->ecs_tbl[1][i], ECS_ENTRY(512, 512, 512)) << i;
	}
}

TEST(StitchEcs, BlurLevelsAboveFourActAsOne)
{
	std::vector<raw16> frames = {fixture::flat_field(512, 384, 2, falloff{{1200, 2000, 1500}, {0.4, 0.3, 0.2}, 250, 200})};
	for (uint32_t y = 0; y < 384; y += 7)
		for (uint32_t x = 0; x < 512; x += 5)
			frames[0].at(x, y) = static_cast<uint16_t>(frames[0].at(x, y) + (x * 31 + y * 17) % 200);
	std::vector<std::vector<uint16_t>> outs;
	auto one = ecs_param(frames, &outs), seven = ecs_param(frames, &outs), zero = ecs_param(frames, &outs);
	one->blur_level = 1;
	seven->blur_level = 7;
	zero->blur_level = 0;
	stitch_ecs_ctrl ctrl = flat_target();
	console([&] {
		ASSERT_EQ(stitch_ecs_calibrate(one.get(), &ctrl), 0);
		ASSERT_EQ(stitch_ecs_calibrate(seven.get(), &ctrl), 0);
		ASSERT_EQ(stitch_ecs_calibrate(zero.get(), &ctrl), 0);
	});
	EXPECT_EQ(memcmp(one->ecs_tbl[0], seven->ecs_tbl[0], sizeof(one->ecs_tbl[0])), 0);
	EXPECT_NE(memcmp(one->ecs_tbl[0], zero->ecs_tbl[0], sizeof(one->ecs_tbl[0])), 0);
}

TEST(StitchEcs, PeakAtTheEdgeGivesNoLuminance)
{
	// Brightest in node column 1 (pixels 4..8): no 5 x 5 neighbourhood,
	// L = 0. All rows tie: row 0.
	raw16 r(640, 480, 0);
	for (uint32_t y = 0; y < 480; y++)
		for (uint32_t x = 0; x < 640; x++)
			r.at(x, y) = static_cast<uint16_t>(x >= 4 && x < 9 ? 3000 : 1000);
	std::vector<raw16> frames = {r};
	std::vector<std::vector<uint16_t>> outs;
	auto p = ecs_param(frames, &outs);
	p->lum_min = 100;
	p->lum_max = 200;
	stitch_ecs_ctrl ctrl = flat_target();
	std::string out = console([&] { ASSERT_EQ(stitch_ecs_calibrate(p.get(), &ctrl), 0); });
	EXPECT_NE(out.find("[STITCH_ERR] max X & Y coordinate position are un-reasonable: (1,0)!\n"), std::string::npos)
		<< out;
	// The fall-off gains stay at 1.0; the digital and colour gains of a
	// single sensor are 1.0 too.
	for (uint32_t e : p->ecs_tbl[0])
		ASSERT_EQ(e, ECS_ENTRY(256, 256, 256));

	// A reasonable peak outside the expected range is reported and used.
	raw16 lens = fixture::flat_field(640, 480, 0, falloff{{1000, 1000, 1000}, {0.3, 0.3, 0.3}, 320, 240});
	frames = {lens};
	p = ecs_param(frames, &outs);
	p->lum_min = 100;
	p->lum_max = 200;
	out = console([&] { ASSERT_EQ(stitch_ecs_calibrate(p.get(), &ctrl), 0); });
	EXPECT_NE(out.find("calc_65x65_max_luminance: 999 is out of range (100 ~ 200)\n"), std::string::npos) << out;
}

TEST(StitchEcs, AveragesTakeTheColoursByStartCode)
{
	stitch_set_dbg_out(1);
	for (uint32_t code = 0; code < 4; code++) {
		raw16 r(256, 256, code);
		for (uint32_t y = 0; y < 256; y++)
			for (uint32_t x = 0; x < 256; x++) {
				int c = fixture::colour(x, y, code);
				r.at(x, y) = c == 0 ? 100 : c == 1 ? 200 : 300;
			}
		std::vector<raw16> frames = {r};
		std::vector<std::vector<uint16_t>> outs;
		auto p = ecs_param(frames, &outs);
		stitch_ecs_ctrl ctrl = flat_target();
		std::string out = console([&] { ASSERT_EQ(stitch_ecs_calibrate(p.get(), &ctrl), 0); });
		EXPECT_NE(out.find("avg_r:100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100\n"),
			  std::string::npos);
		EXPECT_NE(out.find("avg_g:200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200\n"),
			  std::string::npos);
		EXPECT_NE(out.find("avg_b:300,300,300,300,300,300,300,300,300,300,300,300,300,300,300,300\n"),
			  std::string::npos);
	}
	stitch_set_dbg_out(0);
}

TEST(StitchEcs, RefusalsAndLimits)
{
	std::string out = console([] { EXPECT_EQ(stitch_ecs_calibrate(nullptr, nullptr), -1); });
	EXPECT_EQ(out, "[STITCH_ERR] NULL data structure pointer!\n");
	std::vector<raw16> frames = {fixture::flat_field(256, 192, 0, falloff{{800, 1000, 900}, {0.2, 0.2, 0.2}, 128, 96})};
	std::vector<std::vector<uint16_t>> outs;
	auto p = ecs_param(frames, &outs);
	stitch_ecs_ctrl ctrl = flat_target();
	p->frame_num = 9;
	EXPECT_EQ(stitch_ecs_calibrate(p.get(), &ctrl), -1);
	EXPECT_EQ(stitch_ecs_simulate(p.get()), -1);
	p->frame_num = 0;
	EXPECT_EQ(stitch_ecs_simulate(p.get()), 0);
	// Reference indices beyond the grid are held to it, and a reversed
	// range is the same range.
	p->frame_num = 1;
	stitch_ecs_ctrl wide = ctrl, reversed = ctrl;
	wide.ref_row1 = wide.ref_col1 = 1000;
	reversed.ref_row0 = 36;
	reversed.ref_row1 = 28;
	auto q = ecs_param(frames, &outs);
	console([&] {
		EXPECT_EQ(stitch_ecs_calibrate(p.get(), &wide), 0);
		EXPECT_EQ(stitch_ecs_calibrate(q.get(), &reversed), 0);
	});
	auto r = ecs_param(frames, &outs);
	console([&] { EXPECT_EQ(stitch_ecs_calibrate(r.get(), &ctrl), 0); });
	EXPECT_EQ(memcmp(q->ecs_tbl[0], r->ecs_tbl[0], sizeof(q->ecs_tbl[0])), 0);
}

namespace {

// n x n warp-table grid over the sensor frame, rows of 260 entries.
struct sensor_rig {
	std::vector<uint32_t> lut;
};

stitch_luma_param *luma_param(std::vector<sensor_rig> &rigs, uint32_t n, const std::vector<std::pair<uint16_t, uint16_t>> &sides,
			      uint16_t max_ratio)
{
	static stitch_luma_param p;
	p = {};
	p.frame_num = static_cast<uint32_t>(sides.size());
	p.src_w = 1920;
	p.src_h = 1080;
	p.lut_size = n;
	p.max_ratio = max_ratio;
	rigs.resize(sides.size());
	for (size_t j = 0; j < sides.size(); j++) {
		p.frm_w[j] = 1920;
		p.frm_h[j] = 1080;
		p.ovl_w[j] = 480; // a quarter of the frame on each side
		rigs[j].lut.assign(STITCH_LUT_PITCH * n, 0);
		for (uint32_t r = 0; r < n; r++)
			for (uint32_t c = 0; c < n; c++) {
				uint32_t x = c * 1919 / (n - 1), y = r * 1079 / (n - 1);
				rigs[j].lut[r * STITCH_LUT_PITCH + c] = (x * 4) | (y * 4) << 16;
			}
		p.lut[j] = rigs[j].lut.data();
		// Statistics: the left quarter at one level, the right quarter
		// at another, the middle at their mean.
		for (int cy = 0; cy < 32; cy++)
			for (int cx = 0; cx < 32; cx++)
				p.la[j][cy * 32 + cx] = cx < 8 ? sides[j].first : cx >= 24 ? sides[j].second
										 : (sides[j].first + sides[j].second) / 2;
	}
	return &p;
}

std::vector<uint32_t> ratios(const stitch_luma_param *p)
{
	return std::vector<uint32_t>(p->luma_ratio, p->luma_ratio + p->frame_num);
}

using sides_t = std::vector<std::pair<uint16_t, uint16_t>>;

} // namespace

TEST(StitchLuma, OverlapMeansFromTheWarpTables)
{
	std::vector<sensor_rig> rigs;
	stitch_luma_param *p = luma_param(rigs, 9, {{100, 300}}, 512);
	uint32_t luma[2];
	// 9 columns: 0 and 1 lie in the left quarter of the frame, 7 and 8 in
	// the right one.
	ASSERT_EQ(calc_overlap_luma(0, p, 2, 7, luma), 0);
	EXPECT_EQ(luma[0], 100u);
	EXPECT_EQ(luma[1], 300u);
	// Columns 0..2: 18 points of 100 and 9 of 200 (column 2 at x 479: cell 7).
	ASSERT_EQ(calc_overlap_luma(0, p, 3, 9, luma), 0);
	EXPECT_EQ(luma[0], (18u * 100 + 9u * 100) / 27);
	EXPECT_EQ(luma[1], 0u); // no points
	// Points beyond the sensor frame are not read.
	p->lut[0] = rigs[0].lut.data();
	rigs[0].lut[0] = (3000u * 4) | (10u * 4) << 16;
	ASSERT_EQ(calc_overlap_luma(0, p, 1, 9, luma), 0);
	EXPECT_EQ(luma[0], 100u);
	// src_w 0 reads statistics column 0.
	p->src_w = 0;
	ASSERT_EQ(calc_overlap_luma(0, p, 9, 0, luma), 0);
	EXPECT_EQ(luma[0], 100u);
	EXPECT_EQ(luma[1], 100u);
	p->lut_size = 0;
	ASSERT_EQ(calc_overlap_luma(0, p, 9, 0, luma), 0);
	EXPECT_EQ(luma[0] + luma[1], 0u);
	p->lut_size = 261;
	EXPECT_EQ(calc_overlap_luma(0, p, 9, 0, luma), -1);
	p->lut_size = 9;
	EXPECT_EQ(calc_overlap_luma(8, p, 9, 0, luma), -1);
	p->lut[0] = nullptr;
	EXPECT_EQ(calc_overlap_luma(0, p, 9, 0, luma), -1);
}

TEST(StitchLuma, SeamsRaiseTheDarkerSide)
{
	struct {
		const char *what;
		sides_t sides; // (left, right) level of each sensor
		uint16_t max_ratio;
		std::vector<uint32_t> want;
	} cases[] = {
		{"equal seams", {{200, 200}, {200, 200}, {200, 200}}, 512, {256, 256, 256}},
		{"right side 20 % brighter", {{200, 240}, {200, 200}}, 512, {256, 307}},
		{"capped by max_ratio", {{200, 240}, {200, 200}}, 300, {256, 300}},
		{"left side brighter raises all before", {{200, 200}, {200, 200}, {250, 200}}, 512, {320, 320, 256}},
		{"one sensor", {{100, 900}}, 512, {256}},
		// 100 / 50 / 25: each seam compares the sides as corrected so far.
		{"corrections chain", {{100, 100}, {50, 50}, {25, 25}}, 1024, {256, 512, 1024}},
		{"chain the other way", {{25, 25}, {50, 50}, {100, 100}}, 1024, {1024, 512, 256}},
		// Below 1.0 a cap allows no correction rather than darkening.
		{"max_ratio below 256", {{200, 240}, {200, 200}, {250, 200}}, 200, {256, 256, 256}},
		{"max_ratio 0", {{200, 240}, {200, 200}}, 0, {256, 256}},
		{"a dark side counts as 1", {{200, 0}, {200, 200}}, 512, {512, 256}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<sensor_rig> rigs;
		stitch_luma_param *p = luma_param(rigs, 17, c.sides, c.max_ratio);
		ASSERT_EQ(stitch_auto_luma_ratio_proces(p), 0);
		EXPECT_EQ(ratios(p), c.want);
	}
}

TEST(StitchLuma, RecordChecks)
{
	std::string out = console([] { EXPECT_EQ(stitch_auto_luma_ratio_proces(nullptr), -1); });
	EXPECT_EQ(out, "[AUTO_LUMA_RATIO_ERR] NULL data structure pointer!\n");
	std::vector<sensor_rig> rigs;
	stitch_luma_param *p = luma_param(rigs, 9, {{200, 240}, {200, 200}}, 512);
	p->frame_num = 0;
	p->luma_ratio[0] = 77;
	EXPECT_EQ(stitch_auto_luma_ratio_proces(p), 0);
	EXPECT_EQ(p->luma_ratio[0], 77u);
	p->frame_num = 9;
	EXPECT_EQ(stitch_auto_luma_ratio_proces(p), -1);
	p->frame_num = 2;
	p->lut_size = 300;
	EXPECT_EQ(stitch_auto_luma_ratio_proces(p), -1);
	// A sensor without a frame width ends the overlap columns there.
	p->lut_size = 9;
	p->frm_w[1] = 0;
	stitch_set_dbg_out(1);
	out = console([&] { EXPECT_EQ(stitch_auto_luma_ratio_proces(p), 0); });
	stitch_set_dbg_out(0);
	EXPECT_NE(out.find("id = 0, left_num = 2, right_num = 7\r\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("id = 1, left_num"), std::string::npos) << out;
	EXPECT_NE(out.find("id = 1, luma_ratio = "), std::string::npos) << out;
}
