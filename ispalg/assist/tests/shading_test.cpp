// Colour-shading and vignette calibration on flat fields with known
// fall-offs: calibrate then simulate evens colour (not brightness), the
// vignette centre lands within a map cell, and the failure paths.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <memory>
#include <string>

#include "capture.h"
#include "isp_shading.h"
#include "raw_fixture.h"

using fixture::falloff;
using fixture::raw16;

namespace {

// The records hold a 65 x 65 table: keep them off the stack.
std::unique_ptr<ecs_calib_param> calib_of(const raw16 &r)
{
	auto p = std::make_unique<ecs_calib_param>();
	*p = {};
	p->raw_in = r.px.data();
	p->width = r.w;
	p->height = r.h;
	p->bayer_start = static_cast<uint8_t>(r.code);
	return p;
}

std::vector<uint16_t> simulate(const raw16 &r, const uint32_t *tbl)
{
	auto s = std::make_unique<ecs_sim_param>();
	std::vector<uint16_t> out(r.px.size(), 0);
	s->raw_in = r.px.data();
	s->raw_out = out.data();
	s->width = r.w;
	s->height = r.h;
	s->bayer_start = static_cast<uint8_t>(r.code);
	memcpy(s->ecs_tbl, tbl, sizeof(s->ecs_tbl));
	EXPECT_EQ(shading_ecs_simulate(s.get()), 0);
	return out;
}

uint32_t min_gain(uint32_t e)
{
	return std::min({ECS_ENTRY_R(e), ECS_ENTRY_G(e), ECS_ENTRY_B(e)});
}

} // namespace

TEST(ShadingEcs, EqualColoursGiveUnityGains)
{
	raw16 r(320, 240, 0, 1000);
	auto p = calib_of(r);
	ASSERT_EQ(shading_ecs_calibrate(p.get()), 0);
	for (uint32_t e : p->ecs_tbl)
		ASSERT_EQ(e, ECS_ENTRY(256, 256, 256));
	// The unity table leaves a frame as it is.
	raw16 f = fixture::flat_field(320, 240, 2, falloff{{900, 2000, 1500}, {0.3, 0.2, 0.1}, 100, 80});
	EXPECT_EQ(simulate(f, p->ecs_tbl), f.px);
}

// 16-bit green over little red and blue: G/R of 15,000 at every node,
// whose 1000-fold products leave 32 bits.
TEST(ShadingEcs, BrightGreenStillGivesUnityGains)
{
	raw16 r(320, 240, 0);
	for (uint32_t y = 0; y < 240; y++)
		for (uint32_t x = 0; x < 320; x++)
			r.at(x, y) = fixture::colour(x, y, 0) == 1 ? 60000 : 4;
	auto p = calib_of(r);
	ASSERT_EQ(shading_ecs_calibrate(p.get()), 0);
	for (uint32_t e : p->ecs_tbl)
		ASSERT_EQ(e, ECS_ENTRY(256, 256, 256));
}

// R falls off fastest, B slowest. After calibration and simulation G/R
// and G/B are the same everywhere; G itself still falls off.
TEST(ShadingEcs, CalibrateThenSimulateEvensColourNotBrightness)
{
	for (uint32_t code = 0; code < 4; code++) {
		SCOPED_TRACE(code);
		falloff fo = {{1600, 2400, 1200}, {0.45, 0.30, 0.15}, 352, 250};
		raw16 r = fixture::flat_field(640, 480, code, fo);
		auto p = calib_of(r);
		ASSERT_EQ(shading_ecs_calibrate(p.get()), 0);
		for (uint32_t e : p->ecs_tbl)
			ASSERT_NEAR(min_gain(e), 256u, 1) << std::hex << e; // the smallest gain of a node is 1.0 (truncated)
		std::vector<uint16_t> out = simulate(r, p->ecs_tbl);
		double gr_min = 1e9, gr_max = 0, gb_min = 1e9, gb_max = 0, g_centre = 0, g_corner = 0;
		for (uint32_t y = 0; y + 16 <= r.h; y += 16)
			for (uint32_t x = 0; x + 16 <= r.w; x += 16) {
				double R = fixture::window_mean(r, out, 0, x, y, 16, 16);
				double G = fixture::window_mean(r, out, 1, x, y, 16, 16);
				double B = fixture::window_mean(r, out, 2, x, y, 16, 16);
				gr_min = std::min(gr_min, G / R);
				gr_max = std::max(gr_max, G / R);
				gb_min = std::min(gb_min, G / B);
				gb_max = std::max(gb_max, G / B);
				if (x == 352 && y == 240)
					g_centre = G;
				if (x == 0 && y == 0)
					g_corner = G;
			}
		EXPECT_LT(gr_max / gr_min, 1.02);
		EXPECT_LT(gb_max / gb_min, 1.02);
		// The input's colour spread, for scale.
		double in_gr_centre = fixture::window_mean(r, r.px, 1, 352, 240, 16, 16) /
				      fixture::window_mean(r, r.px, 0, 352, 240, 16, 16);
		double in_gr_corner = fixture::window_mean(r, r.px, 1, 0, 0, 16, 16) /
				      fixture::window_mean(r, r.px, 0, 0, 0, 16, 16);
		EXPECT_GT(in_gr_corner / in_gr_centre, 1.1);
		EXPECT_LT(g_corner / g_centre, 0.85); // brightness still falls off
	}
}

TEST(ShadingEcs, NodesBluerAndRedderThanThePeakGetRaisedRedAndBlue)
{
	raw16 r(256, 256, 0, 1000);
	// Node (row 10, column 20) covers rows 40..43 and columns 80..83; the
	// node (10, 30) columns 120..123.
	for (uint32_t y = 40; y < 44; y++)
		for (uint32_t x = 80; x < 84; x++)
			if (fixture::colour(x, y, 0) != 1)
				r.at(x, y) = 500;
	for (uint32_t y = 40; y < 44; y++)
		for (uint32_t x = 120; x < 124; x++)
			if (fixture::colour(x, y, 0) != 1)
				r.at(x, y) = 100;
	auto p = calib_of(r);
	ASSERT_EQ(shading_ecs_calibrate(p.get()), 0);
	EXPECT_EQ(p->ecs_tbl[10 * 65 + 20], ECS_ENTRY(512, 256, 512));
	EXPECT_EQ(p->ecs_tbl[10 * 65 + 30], ECS_ENTRY(1023, 256, 1023)); // 2560 held at the cap
	EXPECT_EQ(p->ecs_tbl[10 * 65 + 21], ECS_ENTRY(256, 256, 256));
}

TEST(ShadingEcs, NodeWithoutGreenTakesTheCappedGains)
{
	raw16 r(256, 256, 0, 1000);
	for (uint32_t y = 40; y < 44; y++)
		for (uint32_t x = 80; x < 84; x++)
			if (fixture::colour(x, y, 0) == 1)
				r.at(x, y) = 0; // G/R of this node is 0
	auto p = calib_of(r);
	ASSERT_EQ(shading_ecs_calibrate(p.get()), 0);
	EXPECT_EQ(p->ecs_tbl[10 * 65 + 20], ECS_ENTRY(256, 1023, 1023));
}

TEST(ShadingEcs, GainsBeyondTheFormatStopTheTable)
{
	// A black frame has no colour to match.
	raw16 black(256, 256, 0, 0);
	auto p = calib_of(black);
	for (uint32_t &e : p->ecs_tbl)
		e = 0xDEAD;
	std::string out = console([&] { EXPECT_EQ(shading_ecs_calibrate(p.get()), SHADING_ERR); });
	EXPECT_EQ(out, "1 1 1\r\n1000 1000 0 0 99\r\n");
	EXPECT_EQ(p->ecs_tbl[0], 0xDEADu);

	// G/R of 16778000 at one node: 256 x that wraps 32 bits below the
	// reference ratio, which the format's check reports. The nodes before
	// it are written, the rest are not.
	raw16 r(256, 256, 0);
	for (uint32_t y = 0; y < 256; y++)
		for (uint32_t x = 0; x < 256; x++) {
			int c = fixture::colour(x, y, 0);
			bool node = y >= 40 && y < 44 && x >= 80 && x < 84;
			r.at(x, y) = c == 1 ? (y % 2 ? 4195 : 4194) : node ? (c == 0 ? 0 : 10) : 20;
		}
	p = calib_of(r);
	for (uint32_t &e : p->ecs_tbl)
		e = 0xDEAD;
	out = console([&] { EXPECT_EQ(shading_ecs_calibrate(p.get()), SHADING_ERR); });
	EXPECT_EQ(out, "1 16778 40\r\n16778000 419450 209725 209725 99\r\n");
	EXPECT_NE(p->ecs_tbl[10 * 65 + 19], 0xDEADu);
	EXPECT_EQ(p->ecs_tbl[10 * 65 + 20], 0xDEADu);
	EXPECT_EQ(p->ecs_tbl[ECS_TBL_SIZE - 1], 0xDEADu);
}

TEST(ShadingEcs, RefusesUnknownStartCodes)
{
	raw16 r(128, 128, 0, 1000);
	auto p = calib_of(r);
	p->bayer_start = 4;
	EXPECT_EQ(shading_ecs_calibrate(p.get()), SHADING_ERR);
	auto s = std::make_unique<ecs_sim_param>();
	std::vector<uint16_t> out(r.px.size(), 7);
	s->raw_in = r.px.data();
	s->raw_out = out.data();
	s->width = s->height = 128;
	s->bayer_start = 4;
	EXPECT_EQ(shading_ecs_simulate(s.get()), SHADING_ERR);
	EXPECT_EQ(out[0], 7);
	EXPECT_EQ(shading_ecs_calibrate(nullptr), SHADING_ERR);
}

TEST(ShadingEcs, SimulationInPlaceEqualsOutOfPlace)
{
	falloff fo = {{1600, 2400, 1200}, {0.45, 0.30, 0.15}, 300, 200};
	raw16 r = fixture::flat_field(622, 406, 1, fo); // cells overlap at odd starts
	auto p = calib_of(r);
	ASSERT_EQ(shading_ecs_calibrate(p.get()), 0);
	std::vector<uint16_t> out = simulate(r, p->ecs_tbl);
	auto s = std::make_unique<ecs_sim_param>();
	raw16 same = r;
	s->raw_in = same.px.data();
	s->raw_out = same.px.data();
	s->width = r.w;
	s->height = r.h;
	s->bayer_start = 1;
	memcpy(s->ecs_tbl, p->ecs_tbl, sizeof(s->ecs_tbl));
	ASSERT_EQ(shading_ecs_simulate(s.get()), 0);
	EXPECT_EQ(same.px, out);
}

namespace {

struct vig_run {
	int32_t rc;
	vig_calib_param p;
	std::vector<uint16_t> out;
	std::string console;
};

vig_run vignette(const raw16 &r, int32_t ratio = 100, int32_t vx = 0, int32_t vy = 0)
{
	vig_run v;
	v.out.assign(r.px.size(), 0);
	v.p = {};
	v.p.raw_in = r.px.data();
	v.p.raw_out = v.out.data();
	v.p.width = r.w;
	v.p.height = r.h;
	v.p.bayer_start = r.code;
	v.p.iVigX = vx;
	v.p.iVigY = vy;
	v.p.ratio = ratio;
	v.console = console([&] { v.rc = shading_vig_calibrate(&v.p); });
	return v;
}

// Green falls by k x (r / half diagonal)^2 around (cx, cy); R and B are
// flat and far from green, so a wrong green phase shows. Frames are of
// sensor size: the radius map resolves every radius only where the half
// diagonal reaches 1024 pixels.
falloff lens(double cx, double cy, double k = 0.45)
{
	return falloff{{300, 3000, 3900}, {0.0, k, 0.0}, cx, cy};
}

} // namespace

TEST(ShadingVig, CentreWithinAMapCell)
{
	struct {
		uint32_t w, h, code;
		double cx, cy;
	} cases[] = {
		{1920, 1080, 0, 1010, 520}, {1920, 1080, 1, 900, 600}, {2048, 1536, 2, 1100, 700},
		{2048, 1536, 3, 960, 800},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "code " << c.code);
		raw16 r = fixture::flat_field(c.w, c.h, c.code, lens(c.cx, c.cy));
		vig_run v = vignette(r);
		ASSERT_EQ(v.rc, 0) << v.console;
		EXPECT_EQ(v.p.node_num, 17u);
		double cell_x = 1000.0 / 128, cell_y = 1000.0 / 128;
		EXPECT_NEAR(v.p.uiCenterX, 1000.0 * (c.cx + 1) / c.w, cell_x);
		EXPECT_NEAR(v.p.uiCenterY, 1000.0 * (c.cy + 1) / c.h, cell_y);
		// Node k sits at k/16 of the distance to the farthest corner; its
		// gain undoes the fall-off there.
		double half_diag = sqrt(double(c.w) * c.w + double(c.h) * c.h) / 2;
		double far = std::hypot(std::max(c.cx, c.w - c.cx), std::max(c.cy, c.h - c.cy));
		for (int k = 1; k < 17; k++) {
			double d = far * k / 16 / half_diag;
			double gain = 1 / (1 - 0.45 * d * d);
			EXPECT_NEAR(v.p.vig_tbl[k], (gain - 1) * 1024, 8 + 0.05 * 1024 * gain) << k;
			if (k > 1) {
				EXPECT_GE(v.p.vig_tbl[k], v.p.vig_tbl[k - 1]) << k;
			}
		}
		EXPECT_GT(g_max, 0);
		EXPECT_LT(g_min, g_min2);
		EXPECT_LE(g_min2, g_min3);
		// The corrected green is close to level out to 90 % of the way
		// to the corner (the table holds 17 nodes).
		double ref = fixture::window_mean(r, v.out, 1, uint32_t(c.cx) - 8, uint32_t(c.cy) - 8, 16, 16);
		for (double f : {0.3, 0.6, 0.9}) {
			double x = c.cx - f * c.cx, y = c.cy - f * c.cy;
			double g = fixture::window_mean(r, v.out, 1, uint32_t(x), uint32_t(y), 8, 8);
			EXPECT_NEAR(g / ref, 1.0, 0.06) << f;
		}
	}
}

TEST(ShadingVig, RatioScalesTheGainAboveOne)
{
	raw16 r = fixture::flat_field(1920, 1080, 0, lens(960, 540, 0.7));
	vig_run full = vignette(r, 100), half = vignette(r, 50);
	ASSERT_EQ(full.rc, 0);
	ASSERT_EQ(half.rc, 0);
	double e = 1 + full.p.vig_tbl[16] / 1024.0;
	double scale = (e * 0.5 - 1) / (e - 1);
	for (int k = 1; k < 17; k++)
		EXPECT_NEAR(half.p.vig_tbl[k], full.p.vig_tbl[k] * scale, 4) << k;
	// Far beyond 9 the gains are held at 9: nodes at (9 - 1) x 1024, held
	// to 8191.
	raw16 steep = fixture::flat_field(1920, 1080, 0, lens(960, 540, 0.97));
	vig_run held = vignette(steep, 100);
	ASSERT_EQ(held.rc, 0) << held.console;
	EXPECT_EQ(held.p.vig_tbl[16], 8191u);
}

TEST(ShadingVig, ManualCentreOverridesTheFoundOne)
{
	raw16 r = fixture::flat_field(1920, 1080, 0, lens(1010, 520));
	vig_run found = vignette(r);
	int32_t stats[4] = {g_max, g_min, g_min2, g_min3};
	vig_run manual = vignette(r, 100, 480, 270);
	ASSERT_EQ(manual.rc, 0);
	EXPECT_EQ(manual.p.uiCenterX, 250u);
	EXPECT_EQ(manual.p.uiCenterY, 250u);
	EXPECT_EQ(g_max, stats[0]);
	EXPECT_EQ(g_min, stats[1]);
	EXPECT_EQ(g_min2, stats[2]);
	EXPECT_EQ(g_min3, stats[3]);
	EXPECT_NE(found.p.uiCenterX, 250u);
}

TEST(ShadingVig, FailuresLeaveTheOutputs)
{
	raw16 black(256, 256, 0, 0);
	vig_run v = vignette(black);
	EXPECT_EQ(v.rc, SHADING_ERR);
	EXPECT_EQ(g_max, 0);
	EXPECT_EQ(v.p.node_num, 0u);

	// Brightest along the right edge: every band touches the border.
	raw16 ramp(256, 256, 0);
	for (uint32_t y = 0; y < 256; y++)
		for (uint32_t x = 0; x < 256; x++)
			ramp.at(x, y) = static_cast<uint16_t>(800 + 12 * x);
	v = vignette(ramp);
	EXPECT_EQ(v.rc, SHADING_ERR);
	EXPECT_NE(v.console.find("The center point is deviated, please confirm the lens assembly!! \r\n"),
		  std::string::npos);
	EXPECT_EQ(v.p.node_num, 0u);

	raw16 tiny(32, 32, 0, 1000);
	EXPECT_EQ(vignette(tiny).rc, SHADING_ERR);
	raw16 code(256, 256, 4, 1000);
	EXPECT_EQ(vignette(code).rc, SHADING_ERR);
}

// A bright spot on a flat background: the profiles' levels coincide, so
// the first bands mark nothing, and the narrow bands near the peak find a
// spot one map cell from the edge, which is held 32 pixels inside.
TEST(ShadingVig, CentreKeepsItsDistanceFromTheEdges)
{
	struct {
		double x, y, sigma;
		uint32_t centre_x, centre_y;
	} cases[] = {
		{17, 768, 20, 1000 * 33 / 2048, 0},
		{1024, 20, 25, 0, 1000 * 33 / 1536},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.x);
		raw16 r(2048, 1536, 0);
		for (uint32_t y = 0; y < r.h; y++)
			for (uint32_t x = 0; x < r.w; x++) {
				double d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
				r.at(x, y) = static_cast<uint16_t>(500 + 2500 * exp(-d2 / (c.sigma * c.sigma)));
			}
		vig_run v = vignette(r);
		ASSERT_EQ(v.rc, 0) << v.console;
		EXPECT_EQ(g_min, g_min2);
		if (c.centre_x) {
			EXPECT_EQ(v.p.uiCenterX, c.centre_x);
		}
		if (c.centre_y) {
			EXPECT_EQ(v.p.uiCenterY, c.centre_y);
		}
	}
}
