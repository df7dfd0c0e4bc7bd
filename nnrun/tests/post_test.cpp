// Output decoding without a runtime: conversions, IoU, suppression, the sort
// and both YOLO heads on float layers built by hand.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "nnrun_post.h"
#include "test_log.h"

namespace {

// One conversion: in holds the raw integers before packing, and out the floats expected exactly,
// without tolerance.
struct conv_case {
	const char *name;
	uint32_t fmt;
	int32_t zero_point;
	float scale;
	std::vector<int32_t> in;
	std::vector<float> out;
};

// Lays the values out as a layer would hold them: the low byte alone for 8 bit formats, low byte
// then high byte for 16 bit ones. Higher bits are cut off, so -8 becomes 0xF8. The fraction bits
// of the format are masked away before the type is compared.
std::vector<uint8_t> pack(uint32_t fmt, const std::vector<int32_t> &v)
{
	uint32_t type = fmt & AI_PXLFMT_TYPE_MASK;
	bool wide = type == AI_PXLFMT_INT16 || type == AI_PXLFMT_UINT16;
	std::vector<uint8_t> b;
	for (int32_t x : v) {
		b.push_back(static_cast<uint8_t>(x));
		if (wide)
			b.push_back(static_cast<uint8_t>(x >> 8));
	}
	return b;
}

// Each result is (raw - zero point) / 2^fraction bits * scale; for the first row (255 - 128) / 128
// = 0.9921875. The zero point is first cut to the element type: 0x1FF becomes -1 for int8, and
// 70000 becomes 70000 - 65536 = 4464 for uint16. Of 0xFE only the low five bits count, 30, which
// divides by 2^30.
TEST(Fixed2Float, ConvertsEachFormat)
{
	const conv_case cases[] = {
		{"uint8 zero point 128", AI_PXLFMT_UINT8 | 7, 128, 1.0f, {128, 255, 0}, {0.0f, 0.9921875f, -1.0f}},
		{"int8 four fraction bits", AI_PXLFMT_INT8 | 4, 0, 1.0f, {16, -8, 127}, {1.0f, -0.5f, 7.9375f}},
		{"int8 zero point narrowed", AI_PXLFMT_INT8 | 0, 0x1FF, 2.0f, {-1, 0}, {0.0f, 2.0f}},
		{"int16 scale", AI_PXLFMT_INT16 | 8, -3, 0.5f, {-3, 253, -32768}, {0.0f, 0.5f, -63.994140625f}},
		{"uint16 zero point masked", AI_PXLFMT_UINT16 | 0, 70000, 1.0f, {4464, 65535}, {0.0f, 61071.0f}},
		{"fraction bits from low five", AI_PXLFMT_INT8 | 0xFE, 0, 1.0f, {64}, {64.0f / 1073741824.0f}},
	};
	for (const conv_case &c : cases) {
		std::vector<uint8_t> src = pack(c.fmt, c.in);
		// Filled with 99 so that an element left unwritten is noticed.
		std::vector<float> dst(c.in.size(), 99.0f);
		EXPECT_EQ(fixed2float(src.data(), c.fmt, dst.data(), static_cast<int32_t>(dst.size()),
				      c.zero_point, c.scale),
			  0)
			<< c.name;
		for (size_t i = 0; i < dst.size(); i++)
			EXPECT_EQ(dst[i], c.out[i]) << c.name << " element " << i;
	}
}

// The vector form scales by the reciprocal; it must give the floats that
// subtracting, dividing and scaling one element at a time gives.
TEST(Fixed2Float, MatchesPlainDivisionBitForBit)
{
	// A fixed seed, so a failure comes back with the same data.
	srand(7);
	const uint32_t types[] = {AI_PXLFMT_INT8, AI_PXLFMT_INT16, AI_PXLFMT_UINT8, AI_PXLFMT_UINT16};
	for (uint32_t type : types)
		for (uint32_t frac : {0u, 3u, 13u, 31u}) {
			// An odd count leaves a remainder behind any vector width, so the scalar tail is
			// compared too.
			std::vector<int32_t> in(1003);
			for (int32_t &x : in)
				x = rand();
			uint32_t fmt = type | frac;
			std::vector<uint8_t> src = pack(fmt, in);
			std::vector<float> dst(in.size());
			float scale = 0.37f;
			int32_t zp = 11;
			ASSERT_EQ(fixed2float(src.data(), fmt, dst.data(), static_cast<int32_t>(in.size()), zp, scale), 0);
			// The divisor is a power of two, so its reciprocal is exact in float; that is what
			// lets the two forms agree to the last bit. The unsigned 1 is needed for the shift by
			// 31.
			float d = static_cast<float>(1u << frac);
			for (size_t i = 0; i < in.size(); i++) {
				// Cuts the random value down in the same way as pack() did, with the sign of the
				// format.
				int32_t e = type == AI_PXLFMT_INT8    ? static_cast<int8_t>(in[i])
					    : type == AI_PXLFMT_INT16 ? static_cast<int16_t>(in[i])
					    : type == AI_PXLFMT_UINT8 ? static_cast<uint8_t>(in[i])
								      : static_cast<uint16_t>(in[i]);
				// The subtraction is done in integers before the conversion; another order of
				// these steps could round differently.
				float want = static_cast<float>(e - zp) / d * scale;
				ASSERT_EQ(dst[i], want) << std::hex << fmt << " element " << i;
			}
		}
}

// An unknown format is an error, while a count of zero or less is a success that does nothing. The
// output must stay untouched in all three calls.
TEST(Fixed2Float, RefusesUnknownFormatAndEmptyCounts)
{
	uint8_t src[4] = {1, 2, 3, 4};
	float dst[4] = {5, 5, 5, 5};
	EXPECT_EQ(fixed2float(src, 0xA3080000u, dst, 4, 0, 1.0f), -1);
	EXPECT_EQ(fixed2float(src, AI_PXLFMT_UINT8, dst, 0, 0, 1.0f), 0);
	EXPECT_EQ(fixed2float(src, AI_PXLFMT_UINT8, dst, -3, 0, 1.0f), 0);
	for (float f : dst)
		EXPECT_EQ(f, 5.0f);
}

// For the half overlap, the intersection is 5 * 10 = 50 and the union 100 + 100 - 50 = 150. Boxes
// without area or with swapped corners give 0 and not a negative or undefined ratio.
TEST(Iou, Table)
{
	struct {
		const char *name;
		float a[4], b[4];
		float iou;
	} cases[] = {
		{"same box", {0, 0, 10, 10}, {0, 0, 10, 10}, 100.0f / (100.0f + 1e-6f)},
		{"half overlap", {0, 0, 10, 10}, {5, 0, 15, 10}, 50.0f / 150.0f},
		{"inside", {0, 0, 10, 10}, {2, 2, 4, 4}, 4.0f / 100.0f},
		{"touching edges", {0, 0, 10, 10}, {10, 0, 20, 10}, 0.0f},
		{"apart", {0, 0, 1, 1}, {5, 5, 6, 6}, 0.0f},
		{"degenerate width", {3, 0, 3, 10}, {0, 0, 10, 10}, 0.0f},
		{"inverted second box", {0, 0, 10, 10}, {8, 8, 2, 2}, 0.0f},
	};
	for (auto &c : cases)
		EXPECT_NEAR(calc_iou_xyxy(c.a, c.b), c.iou, 1e-6) << c.name;
}

// The IoU runs for many pairs of boxes in each frame, so a line for each bad box would drown the
// log. At most two lines may come from 100000 calls, and none at all is fine too.
TEST(Iou, DegenerateBoxesDoNotFloodTheLog)
{
	test_log_clear();
	float a[4] = {5, 5, 5, 5}, b[4] = {0, 0, 1, 1};
	for (int i = 0; i < 100000; i++)
		ASSERT_EQ(calc_iou_xyxy(a, b), 0.0f);
	int lines = test_log_count("Invalid box coordinates.");
	EXPECT_GE(lines, 0);
	EXPECT_LE(lines, 2);
}

// The four coordinates lie next to each other at the start of the record, which lets the tests
// pass &c.x1 to calc_iou_xyxy as an array of four floats.
YOLO_CAND cand(float x1, float y1, float x2, float y2, float score, int cls)
{
	return YOLO_CAND{x1, y1, x2, y2, score, cls, 0};
}

// The third box falls to the first, although a box of another class with a score between theirs
// lies in the middle.
TEST(Nms, ClassesNeverSuppressEachOther)
{
	YOLO_CAND c[] = {cand(0, 0, 10, 10, 0.9f, 0), cand(0, 0, 10, 10, 0.8f, 1), cand(0, 0, 10, 10, 0.7f, 0)};
	yolo_non_maximum_suppression(c, 3, 0.45f);
	EXPECT_EQ(c[0].suppressed, 0);
	EXPECT_EQ(c[1].suppressed, 0);
	EXPECT_EQ(c[2].suppressed, 1);
}

TEST(Nms, IouExactlyAtThresholdSuppresses)
{
	YOLO_CAND a = cand(0, 0, 10, 10, 0.9f, 0), b = cand(5, 0, 15, 10, 0.8f, 0);
	// The threshold is the computed IoU itself, since a literal 1/3 could differ in the last bit.
	// nextafterf then gives the next larger float, the smallest step at which the box must
	// survive.
	float at = calc_iou_xyxy(&a.x1, &b.x1);
	YOLO_CAND c1[] = {a, b};
	yolo_non_maximum_suppression(c1, 2, at);
	EXPECT_EQ(c1[1].suppressed, 1);
	YOLO_CAND c2[] = {a, b};
	yolo_non_maximum_suppression(c2, 2, nextafterf(at, 1.0f));
	EXPECT_EQ(c2[1].suppressed, 0);
}

TEST(Nms, SuppressedBoxSuppressesNothing)
{
	// b overlaps a and c; once a suppressed b, c stays although b and c overlap.
	YOLO_CAND c[] = {cand(0, 0, 10, 10, 0.9f, 0), cand(4, 0, 14, 10, 0.8f, 0), cand(9, 0, 19, 10, 0.7f, 0)};
	yolo_non_maximum_suppression(c, 3, 0.4f);
	EXPECT_EQ(c[1].suppressed, 1);
	EXPECT_EQ(c[2].suppressed, 0);
}

// Skipping the IoU of boxes that cannot overlap must not change a verdict,
// touching and degenerate boxes included.
TEST(Nms, MatchesPairwiseIouOnRandomBoxes)
{
	srand(5);
	// At threshold 0 an IoU of 0 already suppresses, so boxes of one class fall even when they lie
	// apart; a shortcut that skips distant boxes must allow for that.
	for (float threshold : {0.0f, 0.3f, 0.45f, 1.0f}) {
		std::vector<YOLO_CAND> c;
		for (int i = 0; i < 300; i++) {
			// Whole coordinates from 0 to 39 and sides from 0 to 7 make touching edges and empty
			// boxes common.
			float x = static_cast<float>(rand() % 40), y = static_cast<float>(rand() % 40);
			float w = static_cast<float>(rand() % 8), h = static_cast<float>(rand() % 8);
			// Scores fall from 1.0 in steps of 0.001, so the list is already in the descending
			// order that the suppression works through.
			c.push_back(cand(x, y, x + w, y + h, 1.0f - 0.001f * static_cast<float>(i), rand() % 2));
		}
		std::vector<YOLO_CAND> ref = c;
		// The reference compares every remaining pair of one class, without any shortcut, and lets
		// only surviving boxes suppress others.
		for (size_t i = 0; i < ref.size(); i++) {
			if (ref[i].suppressed)
				continue;
			for (size_t j = i + 1; j < ref.size(); j++)
				if (!ref[j].suppressed && ref[j].cls == ref[i].cls &&
				    calc_iou_xyxy(&ref[i].x1, &ref[j].x1) >= threshold)
					ref[j].suppressed = 1;
		}
		yolo_non_maximum_suppression(c.data(), static_cast<int32_t>(c.size()), threshold);
		for (size_t i = 0; i < c.size(); i++)
			ASSERT_EQ(c[i].suppressed, ref[i].suppressed) << "threshold " << threshold << " box " << i;
	}
}

TEST(Sort, OrdersRecordsByScoreAndKeepsThemWhole)
{
	srand(3);
	for (int n : {0, 1, 2, 3, 17, 500}) {
		std::vector<YOLO_CAND> c;
		// The class number doubles as the record's original index, and x1 repeats it. Scores take
		// only 40 different values, so the longer lists contain ties.
		for (int i = 0; i < n; i++)
			c.push_back(cand(static_cast<float>(i), 0, static_cast<float>(i + 1), 1,
					 static_cast<float>(rand() % 40) / 8.0f, i));
		std::vector<YOLO_CAND> before = c;
		// Both bounds are inclusive, so an empty list passes -1 as the upper one. The order among
		// equal scores is left open.
		ASSERT_EQ(yolo_descending_sort_box(c.data(), 0, n - 1, YOLO_CAND_VALUES), 0);
		for (int i = 1; i < n; i++)
			ASSERT_GE(c[i - 1].score, c[i].score) << "n " << n << " at " << i;
		// every record still carries its own coordinates and class
		std::vector<int> seen;
		for (const YOLO_CAND &r : c) {
			ASSERT_EQ(r.x1, static_cast<float>(r.cls));
			ASSERT_EQ(r.score, before[r.cls].score);
			seen.push_back(r.cls);
		}
		// Sorted, the indices must read 0 to n - 1, so no record was lost or doubled.
		std::sort(seen.begin(), seen.end());
		for (int i = 0; i < n; i++)
			ASSERT_EQ(seen[i], i);
	}
}

// Classes 1 and 2 tie at 0.8 and the lower index is kept. The score returned is the product with
// the objectness: 0.5 * 0.8 = 0.4.
TEST(Argmax, FirstOfEqualMaximaWins)
{
	float obj = 0.5f, scores[] = {0.2f, 0.8f, 0.8f, 0.1f};
	float s;
	int32_t k;
	yolo_class_argmax(&obj, scores, 4, &s, &k);
	EXPECT_EQ(k, 1);
	EXPECT_EQ(s, 0.4f);
}

// A head of one class on a 32 by 32 input: layers of 4x4, 2x2 and 1x1 cells.
struct head {
	explicit head(bool v5) : v5(v5)
	{
		// Three layers, one class, an IoU threshold of 0.45 and a score threshold of 0.25.
		values = {3, 1, 0.45f, 0.25f};
		// Four box values and one class score, with the objectness in between for v5 only.
		step = v5 ? 6 : 5;
		for (int i = 0; i < 3; i++) {
			int cells = (32 >> (3 + i)) * (32 >> (3 + i));
			data[i].assign(static_cast<size_t>(cells) * step * (v5 ? 3 : 1), 0.0f);
			// These pointers lead into the vectors of this very object, so the vectors must not be
			// resized and a head must not be copied.
			layers[i] = data[i].data();
		}
	}
	// Values lie by anchor, then row, then column. For v5, cell(1, 2, 1, 0) starts at ((2 * 2 + 1)
	// * 2 + 0) * 6 = 60. The v6 head has no anchors, so its calls pass 0.
	float *cell(int layer, int anchor, int row, int col)
	{
		int side = 32 >> (3 + layer);
		return &data[layer][((static_cast<size_t>(anchor) * side + row) * side + col) * step];
	}
	// The candidates are cleared each time, so one head can be run again with another output
	// buffer.
	int run(NNRUN_BUF *out)
	{
		memset(cands, 0, sizeof(cands));
		return v5 ? post_proc_yolov5(&values, layers, cands, out, 32.0f, 32.0f)
			  : post_proc_yolov6(&values, layers, cands, out, 32.0f, 32.0f);
	}
	bool v5;
	int step;
	YOLO_DESC_VALUES values;
	std::vector<float> data[3];
	float *layers[3];
	YOLO_CAND cands[YOLO_MAX_CANDIDATES];
};

TEST(YoloV5, DecodesGridAnchorsAndThreshold)
{
	head h(true);
	float *p = h.cell(1, 2, 1, 0); // stride 16, anchor (59, 119)
	p[0] = 0.5f, p[1] = 0.25f, p[2] = 0.25f, p[3] = 0.125f, p[4] = 0.5f, p[5] = 0.75f;
	float *q = h.cell(0, 0, 3, 3); // score exactly at the threshold: dropped
	q[4] = 0.5f, q[5] = 0.5f;
	YOLO_BOX boxes[YOLO_MAX_BOXES];
	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(boxes), 0, sizeof(boxes)};
	ASSERT_EQ(h.run(&out), 0);
	ASSERT_EQ(out.size, sizeof(YOLO_BOX));
	// The centre is (column + 2 * value - 0.5) * stride: cx = 0.5 * 16 = 8 and cy = 1 * 16 = 16.
	float cx = static_cast<float>((0 + 2.0 * 0.5 - 0.5) * 16), cy = static_cast<float>((1 + 2.0 * 0.25 - 0.5) * 16);
	// A side is (2 * value)^2 * anchor, so the stored 0.25 gives 0.5 * 0.5 * 59 = 14.75 and the
	// stored 0.125 gives 0.0625 * 119 = 7.4375.
	float w = static_cast<float>(0.5 * 0.5 * 59), hh = static_cast<float>(0.25 * 0.25 * 119);
	EXPECT_FLOAT_EQ(boxes[0].x1, (cx - w / 2) / 32);
	EXPECT_FLOAT_EQ(boxes[0].y1, (cy - hh / 2) / 32);
	EXPECT_FLOAT_EQ(boxes[0].x2, (cx + w / 2) / 32);
	EXPECT_FLOAT_EQ(boxes[0].y2, (cy + hh / 2) / 32);
	// Objectness times class score, 0.5 * 0.75.
	EXPECT_EQ(boxes[0].score, 0.375f);
	EXPECT_EQ(boxes[0].cls, 0.0f);
}

TEST(YoloV5, NoCandidateWritesNothing)
{
	head h(true);
	YOLO_BOX boxes[YOLO_MAX_BOXES];
	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(boxes), 0, sizeof(boxes)};
	// Finding nothing is a success; the size of 0 is what tells the caller.
	ASSERT_EQ(h.run(&out), 0);
	EXPECT_EQ(out.size, 0u);
}

// Sixty separate boxes: fifty come back, best first, and a result buffer
// smaller than fifty boxes is never written past.
TEST(YoloV5, KeepsFiftyBestAndHonoursTheBufferSize)
{
	head h(true);
	int made = 0;
	for (int a = 0; a < 3; a++)
		for (int r = 0; r < 4; r++)
			for (int c = 0; c < 4; c++) {
				float *p = h.cell(0, a, r, c);
				p[2] = p[3] = 0.1f; // small boxes that never overlap
				p[4] = 1.0f;
				// With an objectness of 1 the score equals this value, so the 48 boxes here and
				// the 12 below get distinct scores from 0.30 to 0.89. The ten lowest are the ones
				// to be dropped.
				p[5] = 0.3f + 0.01f * static_cast<float>(made++);
			}
	for (int a = 0; a < 3; a++)
		for (int r = 0; r < 2; r++)
			for (int c = 0; c < 2; c++) {
				float *p = h.cell(1, a, r, c);
				p[2] = p[3] = 0.05f;
				p[4] = 1.0f;
				p[5] = 0.3f + 0.01f * static_cast<float>(made++);
			}
	ASSERT_EQ(made, 60);
	YOLO_BOX boxes[YOLO_MAX_BOXES + 1];
	memset(boxes, 0x7F, sizeof(boxes));
	// The buffer is announced with room for 51 boxes, so the limit of fifty has to come from the
	// decoder and not from the size.
	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(boxes), 0, sizeof(boxes)};
	ASSERT_EQ(h.run(&out), 0);
	ASSERT_EQ(out.size, YOLO_MAX_BOXES * sizeof(YOLO_BOX));
	EXPECT_FLOAT_EQ(boxes[0].score, 0.3f + 0.01f * 59);
	for (int i = 1; i < YOLO_MAX_BOXES; i++)
		EXPECT_GE(boxes[i - 1].score, boxes[i].score);
	uint8_t untouched[sizeof(YOLO_BOX)];
	memset(untouched, 0x7F, sizeof(untouched));
	EXPECT_EQ(memcmp(&boxes[YOLO_MAX_BOXES], untouched, sizeof(untouched)), 0);

	YOLO_BOX small[3];
	YOLO_BOX guard;
	memset(&guard, 0x7F, sizeof(guard));
	// Places a guard box directly behind the three that the small buffer covers.
	struct {
		YOLO_BOX b[3];
		YOLO_BOX g;
	} fenced;
	fenced.g = guard;
	// Five bytes beyond three boxes are no room for a fourth; only whole boxes may be written, and
	// the size comes back as exactly three.
	NNRUN_BUF little = {reinterpret_cast<uint8_t *>(fenced.b), 0, sizeof(small) + 5};
	ASSERT_EQ(h.run(&little), 0);
	EXPECT_EQ(little.size, 3 * sizeof(YOLO_BOX));
	EXPECT_EQ(memcmp(&fenced.g, &guard, sizeof(guard)), 0);
}

TEST(YoloV6, DecodesDistancesAnchorFree)
{
	head h(false);
	float *p = h.cell(2, 0, 0, 0); // stride 32, one cell
	// The four values are distances from the cell centre to the left, top, right and bottom edges,
	// in cells. The fifth is the class score and is used as it stands.
	p[0] = 0.25f, p[1] = 0.125f, p[2] = 0.25f, p[3] = 0.375f, p[4] = 0.6f;
	YOLO_BOX boxes[YOLO_MAX_BOXES];
	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(boxes), 0, sizeof(boxes)};
	ASSERT_EQ(h.run(&out), 0);
	ASSERT_EQ(out.size, sizeof(YOLO_BOX));
	// The stride and the input width are both 32 and cancel out, so the box is 0.25, 0.375, 0.75,
	// 0.875. These are exact binary fractions, which is why plain equality works.
	EXPECT_EQ(boxes[0].x1, (0.5f - 0.25f) * 32 / 32);
	EXPECT_EQ(boxes[0].y1, (0.5f - 0.125f) * 32 / 32);
	EXPECT_EQ(boxes[0].x2, (0.5f + 0.25f) * 32 / 32);
	EXPECT_EQ(boxes[0].y2, (0.5f + 0.375f) * 32 / 32);
	EXPECT_EQ(boxes[0].score, 0.6f);
}

} // namespace
