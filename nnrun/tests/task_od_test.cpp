// The object-detection task through the service: generated YOLOv6 models
// whose outputs place known boxes, frames in media memory, and what the
// network saw checked against the image toolkit's own crop and resize.
#include "fixture.h"

#include <string.h>

#include <vector>

#include "nnrun_img.h"

namespace {

// Request records go through nnrun_proc_task, and the tests compare the returned results, the log
// lines or the recorded network input with expected values. The fixture writes the detector, loads
// it and gives it its output before a test body runs; the pedestrian fixture then adds a
// classifier and replaces the boxes. Recorded runs are numbered in call order, so a call added in
// the middle of a test shifts the indexes that follow. A record's result_num is the capacity going
// in and the count coming out, which is why records are mostly rebuilt for a new call.
constexpr uint32_t kSide = 64;
// One luma byte per pixel and half as many chroma bytes: 4096 + 2048 = 6144.
constexpr uint32_t kFrameBytes = kSide * kSide * 3 / 2;

// A YOLOv6 detector of one stride-8 layer and eleven classes, mapped by
// the built-in table unless a class map is given.
yolo_net detector(uint32_t id, const std::string &class_map = "")
{
	yolo_net n;
	n.id = id;
	n.type = NNRUN_NET_TYPE_YOLOV6;
	n.width = n.height = kSide;
	n.class_num = 11;
	n.bottom_num = 1;
	n.class_map = class_map;
	return n;
}

// With a stride of 8 the 64-pixel side has 8 cells, so row and col run from 0 to 7 and a centre
// lies at (index + 0.5) * 8 pixels. Box A in column 1 has its centre at 12: 0.5 strides left gives
// 8 and 1.5 right gives 24, hence x from 8/64 = 0.125 to 24/64 = 0.375.
struct cell_box {
	int row, col;
	float l, t, r, b; // distances from the cell centre, in strides
	int cls;
	float score;
};

void give_boxes(const yolo_net &n, const std::vector<cell_box> &boxes)
{
	yolo_layer_data l(n, 0);
	for (const cell_box &c : boxes) {
		l.set(0, c.row, c.col, 0, c.l);
		l.set(0, c.row, c.col, 1, c.t);
		l.set(0, c.row, c.col, 2, c.r);
		l.set(0, c.row, c.col, 3, c.b);
		// Channels 0 to 3 hold the distances, so the score of raw label n sits in channel 4 + n;
		// A's label 9 goes to channel 13. The label is the network's own number, before any class
		// map is applied.
		l.set(0, c.row, c.col, 4 + c.cls, c.score);
	}
	l.give();
}

// Coordinates are fractions of the frame's sides and cls is the mapped class. The check value is 1
// unless the pedestrian classifier rejected the result.
struct result {
	float x1, y1, x2, y2, score;
	int cls;
	int check;
};

// In score order: A, B, C, E, F, D, G, H.
const std::vector<cell_box> kBoxes = {
	{1, 1, 0.5f, 0.5f, 1.5f, 1.5f, 9, 0.9375f},  // A: class 2
	{1, 5, 0.5f, 0.5f, 1.5f, 1.5f, 2, 0.875f},   // B: class 1
	{1, 6, 1.5f, 0.5f, 0.5f, 1.5f, 3, 0.8125f},  // C: class 1, B's box
	{4, 1, 0.5f, 0.5f, 0.5f, 0.5f, 6, 0.5f},     // D: class 0
	{4, 4, 0.5f, 0.5f, 0.5f, 0.5f, 5, 0.75f},    // E: unmapped
	{7, 7, 2.0f, 0.5f, 2.0f, 0.5f, 10, 0.6875f}, // F: class 11, past the edge
	{6, 2, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.4375f},  // G: class 5
	{6, 5, 0.5f, 0.5f, 0.5f, 0.5f, 9, 0.3125f},  // H: class 2
};
// These coordinates and scores are multiples of 1/16, which floats hold exactly, so the results
// can be compared with EXPECT_EQ and need no tolerance.
const result kA = {0.125f, 0.125f, 0.375f, 0.375f, 0.9375f, 2, 1};
const result kB = {0.625f, 0.125f, 0.875f, 0.375f, 0.875f, 1, 1};
const result kD = {0.125f, 0.5f, 0.25f, 0.625f, 0.5f, 0, 1};
// F's centre is at pixel 60, so its right edge falls at 76, or 1.1875 of the width, and is clamped
// to 1.
const result kF = {0.6875f, 0.875f, 1.0f, 1.0f, 0.6875f, 11, 1};

void expect_results(const NNRUN_OD_PARAM &p, const std::vector<result> &want)
{
	// A wrong count ends this helper before it indexes the results, but the calling test carries
	// on, as a fatal gtest assertion returns just from the function it stands in.
	ASSERT_EQ(p.result_num, want.size());
	for (size_t i = 0; i < want.size(); i++) {
		SCOPED_TRACE(i);
		const OD_RESULT &r = p.result[i];
		EXPECT_EQ(r.x1, want[i].x1);
		EXPECT_EQ(r.y1, want[i].y1);
		EXPECT_EQ(r.x2, want[i].x2);
		EXPECT_EQ(r.y2, want[i].y2);
		EXPECT_EQ(r.score, want[i].score);
		EXPECT_EQ(r.cls, want[i].cls);
		EXPECT_EQ(r.check, want[i].check);
	}
}

NNRUN_OD_PARAM od_record(uint32_t id, const media_buf &frame, uint32_t w, uint32_t h, uint32_t lo,
			 OD_RESULT *results, uint16_t capacity)
{
	NNRUN_OD_PARAM p;
	// Zeroing leaves the size filter, region, undistortion and use_frame unset, so a test sets
	// just the option it is about.
	memset(&p, 0, sizeof(p));
	p.net_id = id;
	// D scores exactly 0.5 and is expected in the results, so the threshold is inclusive.
	p.score_threshold = 0.5f;
	p.result = results;
	p.result_num = capacity;
	p.frame = frame.buf();
	p.line_offset = lo;
	p.width = w;
	p.height = h;
	return p;
}

class OdTest : public ServiceTest {
protected:
	void SetUp() override
	{
		// The order matters: the base fixture comes first, and the model has to be written before
		// it can be loaded. The frame exists only after this, so frame() must not be called
		// earlier.
		ServiceTest::SetUp();
		write_yolo(net);
		load(net.id);
		give_boxes(net, kBoxes);
		frame_ = &media(kFrameBytes, "frame");
	}
	yolo_net net = detector(NNRUN_NET_OBJ_DETECTION);
	media_buf *frame_ = nullptr;
	media_buf &frame() { return *frame_; }
	// Sixty entries let a test offer more room than the fifty results a run returns at most.
	OD_RESULT results[60];
};

TEST_F(OdTest, ClassesScoresSizesAndSuppression)
{
	yolo_net none = detector(NNRUN_NET_OBJ_DETECTION_90);
	// Raw label 9 becomes class 4 and label 6 becomes class 12. A and D carry those labels; the
	// other boxes above the threshold have labels missing from this map and are dropped.
	yolo_net mapped = detector(NNRUN_NET_OBJ_DETECTION_FD, "\"class_labels\": [9, 6], \"class_ids\": [4, 12], ");
	write_yolo(none);
	write_yolo(mapped);
	load(none.id);
	load(mapped.id);
	// Width and height minimums come in pairs, in the order of the filter classes. Class 2 needs a
	// width of 0.3, so A at 0.25 is dropped; class 0 needs 0.1 by 0.1, so D at 0.125 by 0.125
	// stays.
	const double min_a[] = {0.3, 0.1, 0.1, 0.1};
	const uint8_t cls_a[] = {2, 0};
	// F is 0.3125 wide but just 0.125 high, so the height minimum of 0.2 removes it.
	const double min_f[] = {0.1, 0.2};
	const uint8_t cls_f[] = {11};
	struct {
		const char *name;
		uint32_t id;
		// Capacity limits the candidates taken in score order, not the results kept. With three,
		// A, B and C are taken, C is suppressed by B, and two results return although F would
		// still have qualified.
		uint16_t capacity;
		float threshold;
		const double *min_size;
		const uint8_t *filter;
		uint8_t filter_num;
		std::vector<result> want;
	} cases[] = {
		{"built-in table, C suppressed, E unmapped, G ends", net.id, 10, 0.5f, nullptr, nullptr, 0,
		 {kA, kB, kF, kD}},
		{"capacity three reads A, B and C", net.id, 3, 0.5f, nullptr, nullptr, 0, {kA, kB}},
		{"capacity one", net.id, 1, 0.5f, nullptr, nullptr, 0, {kA}},
		{"threshold above D", net.id, 10, 0.6f, nullptr, nullptr, 0, {kA, kB, kF}},
		{"A too narrow, D wide enough", net.id, 10, 0.5f, min_a, cls_a, 2, {kB, kF, kD}},
		{"F too low", net.id, 10, 0.5f, min_f, cls_f, 1, {kA, kB, kD}},
		{"network 8 maps nothing", none.id, 10, 0.5f, nullptr, nullptr, 0, {}},
		{"description class map", mapped.id, 10, 0.5f, nullptr, nullptr, 0,
		 {{0.125f, 0.125f, 0.375f, 0.375f, 0.9375f, 4, 1}, {0.125f, 0.5f, 0.25f, 0.625f, 0.5f, 12, 1}}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Refilling for each case keeps results of the previous one from passing as new, and gives
		// the check behind the capacity a known pattern.
		memset(results, 0xEE, sizeof(results));
		NNRUN_OD_PARAM p = od_record(c.id, frame(), kSide, kSide, kSide, results, c.capacity);
		p.score_threshold = c.threshold;
		p.min_size = c.min_size;
		p.filter_cls = c.filter;
		p.filter_num = c.filter_num;
		ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
		expect_results(p, c.want);
		// nothing beyond the capacity is written
		uint8_t untouched[sizeof(OD_RESULT)];
		memset(untouched, 0xEE, sizeof(untouched));
		EXPECT_EQ(memcmp(&results[c.capacity], untouched, sizeof(untouched)), 0);
	}
}

TEST_F(OdTest, FiftyBoxesAtMost)
{
	std::vector<cell_box> many;
	// Each box is 4 pixels wide and the centres are 8 apart, so none overlap and suppression
	// removes nothing. Scores rise with i, which puts the last box first in the results.
	for (int i = 0; i < 64; i++)
		many.push_back({i / 8, i % 8, 0.25f, 0.25f, 0.25f, 0.25f, 9, 0.5f + static_cast<float>(i) / 256.0f});
	give_boxes(net, many);
	NNRUN_OD_PARAM p = od_record(net.id, frame(), kSide, kSide, kSide, results, 60);
	ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
	ASSERT_EQ(p.result_num, 50);
	EXPECT_EQ(p.result[0].score, 0.5f + 63.0f / 256.0f);
	// Results run downwards from i = 63, so the fiftieth is i = 63 - 49 = 14.
	EXPECT_EQ(p.result[49].score, 0.5f + 14.0f / 256.0f);
}

// What the network reads: the frame in place, a copy, a resize, a region
// cut out and scaled back, or the undistorted luma.
TEST_F(OdTest, InputTheNetworkSaw)
{
	NNRUN_IMG net_img_ref = {nullptr, kSide, kSide, kSide};
	std::vector<uint8_t> want(kFrameBytes);
	// Resizes through net_img_ref write into want, so want holds the expected input of whichever
	// step ran last.
	net_img_ref.data = want.data();

	// In place: no shared input buffer, the frame's own address.
	NNRUN_OD_PARAM p = od_record(net.id, frame(), kSide, kSide, kSide, results, 10);
	ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
	ai_standin_run run;
	ASSERT_EQ(ai_standin_run_info(0, &run), 0);
	EXPECT_EQ(run.input_pa, frame().pa);
	// This has to precede the next step, whose run copies into the shared buffer.
	for (int i = 0; i < medial_standin_live_count(); i++)
		EXPECT_STRNE(medial_standin_live_name(i), "ai_in_buf");

	// Without a physical address: copied into the shared buffer.
	p = od_record(net.id, frame(), kSide, kSide, kSide, results, 10);
	p.frame.pa = 0;
	ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
	ASSERT_EQ(ai_standin_run_info(1, &run), 0);
	EXPECT_NE(run.input_pa, frame().pa);
	EXPECT_EQ(run_input(1), std::vector<uint8_t>(frame().va, frame().va + kFrameBytes));

	// A larger, padded frame: scaled bilinearly.
	const uint32_t fw = 96, fh = 72, flo = 100;
	media_buf &big = media(flo * fh * 3 / 2, "big frame");
	NNRUN_IMG src = {big.va, flo, fw, fh};
	ASSERT_EQ(img_resize_bl(&src, &net_img_ref), 0);
	p = od_record(net.id, big, fw, fh, flo, results, 10);
	ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
	EXPECT_EQ(run_input(2), want);
	expect_results(p, {kA, kB, kF, kD});

	// A region of the scaled frame, cut out and scaled back; the boxes map
	// back by the region's scale and corner.
	p = od_record(net.id, big, fw, fh, flo, results, 10);
	// Half of each side is kept: pixels 16 to 48 across and 8 to 40 down, a 32 by 32 crop.
	const float roi[4] = {0.25f, 0.125f, 0.75f, 0.625f};
	memcpy(p.roi, roi, sizeof(roi));
	p.roi_scale = 0.5f;
	// The scaled frame is copied out of want first, because the second resize below overwrites
	// want with the enlarged crop.
	std::vector<uint8_t> scaled = want, crop(32 * 32 * 3 / 2);
	NNRUN_IMG scaled_img = {scaled.data(), kSide, kSide, kSide}, crop_img = {crop.data(), 32, 32, 32};
	ASSERT_EQ(crop_image(&scaled_img, &crop_img, roi), 0);
	ASSERT_EQ(img_resize_bl(&crop_img, &net_img_ref), 0);
	ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
	EXPECT_EQ(run_input(3), want);
	// Example: A's x1 of 0.125 becomes 0.125 * 0.5 + 0.25 = 0.3125, and its y1 becomes 0.1875.
	auto back = [](result r) {
		r.x1 = r.x1 * 0.5f + 0.25f;
		r.x2 = r.x2 * 0.5f + 0.25f;
		r.y1 = r.y1 * 0.5f + 0.125f;
		r.y2 = r.y2 * 0.5f + 0.125f;
		return r;
	};
	result f = kF;
	// F's right edge maps to 1.1875 * 0.5 + 0.25 = 0.84375; clamping before the mapping would give
	// 0.75.
	f.x2 = 1.1875f; // mapped back before it is clamped
	expect_results(p, {back(kA), back(kB), back(f), back(kD)});

	// Undistortion of a frame of the network's size: its luma remapped.
	const double camera[9] = {60, 0, 31.5, 0, 58, 30.5, 0, 0, 1};
	const double coeffs[4] = {-0.3, 0.08, 0.001, -0.002};
	std::vector<int16_t> map(kSide * kSide * 2);
	calc_mapping_table(0, camera, coeffs, map.data(), kSide, kSide);
	ASSERT_EQ(undistort_img(frame().va, want.data(), map.data(), kSide, kSide), 0);
	p = od_record(net.id, frame(), kSide, kSide, kSide, results, 10);
	p.undistort = 1;
	p.camera_matrix = camera;
	p.dist_coeffs = coeffs;
	ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
	std::vector<uint8_t> seen = run_input(4);
	ASSERT_EQ(seen.size(), kFrameBytes);
	// Just the first 4096 bytes, the luma, are compared; the chroma part of want is no reference
	// here.
	EXPECT_EQ(std::vector<uint8_t>(seen.begin(), seen.begin() + kSide * kSide),
		  std::vector<uint8_t>(want.begin(), want.begin() + kSide * kSide));
	EXPECT_NE(memcmp(seen.data(), frame().va, kSide * kSide), 0) << "the lens model moved pixels";

	// The frame as it is when the record says so.
	p.use_frame = 1;
	ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
	ASSERT_EQ(ai_standin_run_info(5, &run), 0);
	EXPECT_EQ(run.input_pa, frame().pa);
	EXPECT_EQ(ai_standin_run_count(), 6);
}

// Records the check refuses, and runs that fail before any result.
TEST_F(OdTest, RefusalsAndFailures)
{
	// Loaded so that the last case fails on the kind of network, and not because the network is
	// missing.
	raw_net raw = {NNRUN_NET_OBJ_DETECTION_180, kSide, kSide, 24};
	write_raw_net(raw);
	load(raw.id);
	const double camera[9] = {60, 0, 32, 0, 60, 32, 0, 0, 1};
	const uint8_t cls[] = {0};
	struct {
		const char *name;
		// A plain function pointer accepts just lambdas without captures, so the local camera and
		// class arrays are passed as arguments.
		void (*change)(NNRUN_OD_PARAM &p, const double *camera, const uint8_t *cls);
		const char *message;
		// No case sets this, so each one must fail without a recorded network run.
		int runs = 0;
	} cases[] = {
		{"no results", [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) { p.result = nullptr; },
		 "invalid io buffer."},
		{"no capacity", [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) { p.result_num = 0; },
		 "invalid io buffer."},
		{"width 23", [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) { p.width = 23; },
		 "invalid od input image size."},
		{"height 1921", [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) { p.height = 1921; },
		 "invalid od input image size."},
		{"line offset below the width", [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) { p.line_offset = 63; },
		 "invalid od input image size."},
		{"frame short of a byte",
		 [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) { p.frame.size = kFrameBytes - 1; },
		 "invalid od input image size."},
		{"filter classes without sizes",
		 [](NNRUN_OD_PARAM &p, const double *, const uint8_t *c) {
			 p.filter_cls = c;
			 p.filter_num = 1;
		 },
		 "invalid param."},
		{"network not loaded", [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) { p.net_id = 11; },
		 "get od network 11 input desc failed."},
		{"undistortion without coefficients",
		 [](NNRUN_OD_PARAM &p, const double *cam, const uint8_t *) {
			 p.undistort = 1;
			 p.camera_matrix = cam;
		 },
		 "input image undistort correction failed."},
		{"region past the right edge",
		 [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) {
			 p.roi[0] = 0.75f;
			 p.roi[2] = 1.5f;
			 p.roi[3] = 1.0f;
		 },
		 "crop od roi failed."},
		{"region the wrong way round",
		 [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) {
			 p.roi[0] = 0.5f;
			 p.roi[2] = 0.25f;
			 p.roi[3] = 1.0f;
		 },
		 "crop od roi failed."},
		// its 96 bytes of floats would pass for four boxes
		{"not a detector", [](NNRUN_OD_PARAM &p, const double *, const uint8_t *) { p.net_id = 9; },
		 "od network 9 is not a detector."},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Several cases share a message, so without clearing the count of exactly one would
		// include earlier cases.
		test_log_clear();
		int runs = ai_standin_run_count();
		NNRUN_OD_PARAM p = od_record(net.id, frame(), kSide, kSide, kSide, results, 10);
		c.change(p, camera, cls);
		// Read after the change, since one case sets the capacity to zero itself.
		uint16_t before = p.result_num;
		EXPECT_EQ(nnrun_proc_task(TASK_OD, &p), -1);
		EXPECT_EQ(test_log_count(c.message), 1);
		EXPECT_EQ(p.result_num, before) << "the count stays untouched";
		EXPECT_EQ(ai_standin_run_count(), runs + c.runs) << "what reached the network";
	}
}

// The pedestrian classifier (network 28) checks the first two class-0
// results, each cut out of the frame and brought to its input.
class PedFilterTest : public OdTest {
protected:
	void SetUp() override
	{
		// The base setup gives kBoxes; the boxes given below take their place for these tests.
		OdTest::SetUp();
		write_raw_net(pcls);
		load(pcls.id);
		// class-0 results D0, D1, D2 around a class-2 one
		give_boxes(net, {
					{1, 1, 0.5f, 0.5f, 1.5f, 2.5f, 6, 0.9375f},
					{5, 5, 0.5f, 0.5f, 1.5f, 1.5f, 9, 0.875f},
					{1, 5, 0.5f, 1.5f, 0.5f, 1.5f, 6, 0.8125f},
					{5, 1, 0.5f, 0.5f, 0.5f, 0.5f, 6, 0.75f},
				});
	}
	raw_net pcls = {NNRUN_NET_PCLS, 32, 24, 4, 0};
};

TEST_F(PedFilterTest, FirstTwoPersonsCheckedOnTheirCrops)
{
	// Index 1 at once certain: rejected. Index 1 among three close rivals
	// (logits near 1000, whose exponentials alone overflow): kept.
	give_raw(pcls, {0, 10, 0, 0}, true);
	// The first output goes to D0 and the second to D1. Index 1 has a softmax share of about
	// 0.9999 in {0, 10, 0, 0}, but e / (e + 3), about 0.475, in this one. The shares depend on the
	// differences between logits, so subtracting the largest first avoids the overflow.
	give_raw(pcls, {999, 1000, 999, 999}, true);
	for (uint8_t code : {NNRUN_ROTATE_NONE, NNRUN_ROTATE_CW, NNRUN_ROTATE_CCW}) {
		SCOPED_TRACE(static_cast<int>(code));
		int first = ai_standin_run_count();
		// A round uses up two classifier outputs. The pair given before the loop serves the
		// unrotated round, and later rounds need a new pair.
		if (code != NNRUN_ROTATE_NONE) {
			give_raw(pcls, {0, 10, 0, 0}, true);
			give_raw(pcls, {999, 1000, 999, 999}, true);
		}
		NNRUN_OD_PARAM p = od_record(net.id, frame(), kSide, kSide, kSide, results, 10);
		p.ped_rotate = code;
		ASSERT_EQ(nnrun_proc_task(TASK_OD, &p), 0);
		ASSERT_EQ(p.result_num, 4);
		// D0 is rejected and D1 accepted. D2, at index 3, is the third class-0 result and keeps
		// its check of 1 without being classified, as does the class-2 result.
		const int cls[] = {0, 2, 0, 0}, check[] = {0, 1, 1, 1};
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(p.result[i].cls, cls[i]) << i;
			EXPECT_EQ(p.result[i].check, check[i]) << i;
		}
		ASSERT_EQ(ai_standin_run_count(), first + 3) << "the detector and two checks";
		NNRUN_IMG src = {frame().va, kSide, kSide, kSide};
		for (int k = 0; k < 2; k++) {
			// Index 1 is the class-2 result, so the two checked persons are at 0 and 2. Passing
			// the address of x1 below relies on the four coordinates lying next to each other in
			// OD_RESULT.
			const OD_RESULT &r = p.result[k == 0 ? 0 : 2];
			std::vector<uint8_t> want(32 * 24 * 3 / 2);
			NNRUN_IMG dst = {want.data(), 32, 32, 24};
			if (code == NNRUN_ROTATE_NONE) {
				ASSERT_EQ(image_crop_and_resize(&src, &r.x1, &dst, NNRUN_RESIZE_BILINEAR), 0);
			} else {
				// The turned image swaps the sides: D0 is 16 by 24 pixels, so it becomes 24 wide
				// and 16 high.
				uint32_t bw = static_cast<uint32_t>((r.x2 - r.x1) * kSide);
				uint32_t bh = static_cast<uint32_t>((r.y2 - r.y1) * kSide);
				std::vector<uint8_t> turned(bh * bw * 3 / 2 + 64);
				NNRUN_IMG t = {turned.data(), bh, bh, bw};
				ASSERT_EQ(image_crop_and_rotate(&src, &r.x1, &t, code), 0);
				// The rotated path scales by nearest neighbour, while the unrotated one is
				// bilinear; the reference must use the same method to match byte for byte.
				ASSERT_EQ(img_resize_nn(&t, &dst), 0);
			}
			EXPECT_EQ(run_input(first + 1 + k), want) << "check " << k;
		}
	}
}

TEST_F(PedFilterTest, ClassifierOutputLargerThanItsFourLogits)
{
	raw_net wide = pcls;
	wide.values = 8;
	reload(wide);
	NNRUN_OD_PARAM p = od_record(net.id, frame(), kSide, kSide, kSide, results, 10);
	EXPECT_EQ(nnrun_proc_task(TASK_OD, &p), -1);
	EXPECT_EQ(test_log_count("PCLS forward failed."), 1);
	EXPECT_EQ(test_log_count("task_ped_filter_proc failed."), 1);
	// The detector had already written its four results and the count when the classifier failed,
	// so here a failed call does change result_num.
	EXPECT_EQ(p.result_num, 4) << "the results written stay";
}

} // namespace
