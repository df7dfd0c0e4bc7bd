// The three box expansions on normalised boxes.
#include <gtest/gtest.h>

#include "nnrun_img.h"

namespace {

struct box_case {
	const char *name;
	// Corners as x1, y1, x2, y2, in fractions of the image.
	float in[4];
	float want[4];
};

void expect_box(const float *want, const float *got)
{
	// EXPECT lets the loop report every wrong coordinate; the tolerance absorbs float rounding.
	for (int i = 0; i < 4; i++)
		EXPECT_NEAR(want[i], got[i], 1e-6f) << "coordinate " << i;
}

TEST(BoxExpand, ByFactors)
{
	// A factor is the share of the box's own side added at both ends. The first box is 0.45 wide,
	// so x grows by 0.045 each way, to 0.005 and 0.545. An end that passes 0 or 1 is clamped
	// without moving the opposite one.
	const box_case cases[] = {
		{"inside", {0.05f, 0.5f, 0.5f, 0.9f}, {0.005f, 0.46f, 0.545f, 0.94f}},
		{"left edge clamps alone", {0.0f, 0.2f, 0.5f, 0.3f}, {0.0f, 0.19f, 0.55f, 0.31f}},
		{"both ends of y clamp", {0.4f, 0.05f, 0.5f, 0.96f}, {0.39f, 0.0f, 0.51f, 1.0f}},
	};
	for (const box_case &c : cases) {
		SCOPED_TRACE(c.name);
		float out[4];
		bbox_expand(c.in, out, 0.1f, 0.1f);
		expect_box(c.want, out);
	}
}

TEST(BoxExpand, AutoPadMovesBoxesInsideKeepingTheirSize)
{
	// Here an overhang shifts the box: 0.8 to 1.0 grows to 0.7 to 1.1, then moves left by 0.1 to
	// 0.6 to 1.0. Minimum sizes and the aspect (width over height) only enlarge, about the centre;
	// -1 turns them off.
	struct {
		const char *name;
		float in[4];
		float hr, vr, min_w, min_h, aspect;
		float want[4];
	} cases[] = {
		{"crosses the right edge", {0.8f, 0.2f, 1.0f, 0.4f}, 0.5f, 0.5f, -1, -1, -1, {0.6f, 0.1f, 1.0f, 0.5f}},
		{"crosses the left edge", {0.05f, 0.3f, 0.25f, 0.5f}, 0.5f, 0, -1, -1, -1, {0.0f, 0.3f, 0.4f, 0.5f}},
		{"larger than the image is cut", {0.1f, 0.1f, 0.9f, 0.9f}, 0.5f, 0, -1, -1, -1, {0.0f, 0.1f, 1.0f, 0.9f}},
		{"minimum width", {0.4f, 0.4f, 0.5f, 0.5f}, 0, 0, 0.3f, -1, -1, {0.3f, 0.4f, 0.6f, 0.5f}},
		{"minimum height", {0.4f, 0.4f, 0.5f, 0.5f}, 0, 0, -1, 0.2f, -1, {0.4f, 0.35f, 0.5f, 0.55f}},
		{"minimum below the box changes nothing", {0.4f, 0.4f, 0.5f, 0.5f}, 0, 0, 0.05f, 0.05f, -1,
		 {0.4f, 0.4f, 0.5f, 0.5f}},
		{"aspect widens", {0.4f, 0.4f, 0.5f, 0.6f}, 0, 0, -1, -1, 1.0f, {0.35f, 0.4f, 0.55f, 0.6f}},
		{"aspect heightens", {0.4f, 0.4f, 0.6f, 0.5f}, 0, 0, -1, -1, 1.0f, {0.4f, 0.35f, 0.6f, 0.55f}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		float out[4];
		bbox_expand_auto_pad(c.in, out, c.hr, c.vr, c.min_w, c.min_h, c.aspect);
		expect_box(c.want, out);
	}
	float out[4];
	const float in[4] = {0.8f, 0.2f, 1.0f, 0.4f}, want[4] = {0.6f, 0.1f, 1.0f, 0.5f};
	// This entry point takes no minimums or aspect and must match the first case above.
	nnrun_bbox_expand_auto_pad(in, out, 0.5f, 0.5f);
	expect_box(want, out);
}

TEST(BoxExpand, AntiSpoofingNeverLeavesTheImage)
{
	// The scale multiplies both sides. A box 0.6 wide can't double, so the first case uses 1 / 0.6
	// for both axes, and the height goes from 0.3 to 0.5.
	struct {
		const char *name;
		float in[4];
		float scale;
		float want[4];
	} cases[] = {
		{"limited to the image's width", {0.2f, 0.3f, 0.8f, 0.6f}, 2, {0.0f, 0.2f, 1.0f, 0.7f}},
		{"moved right and down", {0.0f, 0.0f, 0.2f, 0.2f}, 2, {0.0f, 0.0f, 0.4f, 0.4f}},
		{"moved left and up", {0.8f, 0.8f, 1.0f, 1.0f}, 2, {0.6f, 0.6f, 1.0f, 1.0f}},
		{"shrunk about its centre", {0.4f, 0.4f, 0.6f, 0.6f}, 0.5f, {0.45f, 0.45f, 0.55f, 0.55f}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		float out[4];
		fas_bbox_expand(c.in, out, c.scale);
		expect_box(c.want, out);
	}
}

} // namespace
