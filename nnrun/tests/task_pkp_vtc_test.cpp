// The keypoint and vehicle tasks through the service, on generated
// networks 43 and 35.
#include "fixture.h"

#include <string.h>

#include <vector>

#include "nnrun_img.h"

namespace {

// ---- keypoints ----------------------------------------------------------

constexpr uint32_t kPkpW = 48, kPkpH = 64;
// 850 is the 34 visibility values plus one 48-cell heat map for each of 17 keypoints: 34 + 17 * 48
// = 850.
const raw_net kPkp = {NNRUN_NET_PERSON_KEYPOINT, kPkpW, kPkpH, 850};

// Visibility pair k at floats 2k, 2k + 1; heat map k (8 rows of 6) after
// the 34 visibility values.
struct keypoint_out {
	// Starting from all zeros, a test fills in just the keypoints it checks. An untouched map
	// therefore has no weight anywhere, which the last wanted row relies on.
	std::vector<float> v = std::vector<float>(850, 0.0f);
	void vis(int k, float a, float b)
	{
		v[2 * k] = a;
		v[2 * k + 1] = b;
	}
	// Row-major within the map: heat(2, 4, 3, w) writes v[34 + 96 + 24 + 3], which is v[157].
	void heat(int k, int row, int col, float w) { v[34 + k * 48 + row * 6 + col] = w; }
};

// The network is written before load() asks the service for it, and the base SetUp has to run
// before both. The arrays are members because the task parameter holds bare pointers to them, so
// they must outlive the call.
class PkpTest : public ServiceTest {
protected:
	void SetUp() override
	{
		ServiceTest::SetUp();
		write_raw_net(kPkp);
		load(kPkp.id);
	}
	// Builds a request that passes the checks, with the line offset equal to the width. Tests
	// spoil single fields of the returned copy.
	NNRUN_PKP_PARAM record(media_buf &img, uint32_t w, uint32_t h, uint16_t persons)
	{
		NNRUN_PKP_PARAM p;
		memset(&p, 0, sizeof(p));
		p.bbox = boxes;
		p.result = results;
		p.person_num = persons;
		p.img = img.buf();
		p.line_offset = p.width = w;
		p.height = h;
		// Each box gets its own x1, so a test can tell which persons are left after the task has
		// closed gaps in the list.
		for (int i = 0; i < 20; i++)
			boxes[i] = NNRUN_BOX{0.01f * i, 0, 0.5f, 0.5f};
		return p;
	}
	NNRUN_BOX boxes[20];
	NNRUN_PKP_RESULT results[20];
};

// Coordinates come back in image pixels: the weighted mean cell, scaled to the 48 by 64 input,
// less the padding. Confidence is one minus the mean of the visibility pair, held at zero from
// below.
TEST_F(PkpTest, KeypointsFromVisibilityAndHeatMaps)
{
	// The 32-pixel-wide image sits 8 pixels in from the input's left edge
	// and at its top.
	const float ox = 8;
	// Keypoints 0 to 3 each take one case. The pair (0, 0) gives confidence 1, (1, 1) gives 0, (2,
	// 2) would give -1 and is clamped to 0, and (0.5, 0.25) gives 1 - 0.375 = 0.625.
	keypoint_out o;
	o.vis(0, 0, 0);
	o.heat(0, 0, 0, 1.0f);
	o.vis(1, 1, 1);
	o.heat(1, 7, 5, 1.0f);
	o.vis(2, 2, 2);
	// Equal weights in rows 2 and 4 average to row 3, a cell that has no weight itself. A plain
	// search for the maximum would give row 2 or 4 instead of the wanted 3 / 8 of the height.
	o.heat(2, 2, 3, 0.5f);
	o.heat(2, 4, 3, 0.5f);
	o.vis(3, 0.5f, 0.25f);
	give_raw(kPkp, o.v);
	// With the numbers put in, the second row is x = 48 * 5 / 6 - 8 = 32 and y = 64 * 7 / 8 = 56,
	// and the third is x = 24 - 8 = 16 and y = 24.
	const float want[4][3] = {
		{-ox, 0, 1.0f},			  // all weight at the map's top-left
		{kPkpW * 5.0f / 6 - ox, kPkpH * 7.0f / 8, 0}, // bottom-right cell
		{kPkpW * 0.5f - ox, kPkpH * 0.375f, 0},	  // halfway, clamped confidence
		{-ox, 0, 0.625f},			  // an empty map
	};
	media_buf &img = media(32 * 40 * 3 / 2, "person");
	// Twenty persons are asked for so that the limit shows: the task cuts person_num to 16 and
	// still succeeds.
	NNRUN_PKP_PARAM p = record(img, 32, 40, 20);
	ASSERT_EQ(nnrun_proc_task(TASK_PKP, &p), 0);
	ASSERT_EQ(p.person_num, 16) << "sixteen persons at most";
	for (int j = 0; j < 16; j++)
		for (int k = 0; k < 4; k++)
			for (int c = 0; c < 3; c++)
				ASSERT_FLOAT_EQ(results[j].kp[k][c], want[k][c]) << j << " " << k << " " << c;
	EXPECT_EQ(ai_standin_run_count(), 16) << "every person runs on the same whole image";

	// The expected input is built with the padding function itself, so this checks which image and
	// sizes reach the network, not how the padding works.
	std::vector<uint8_t> padded(kPkpW * kPkpH * 3 / 2);
	NNRUN_IMG src = {img.va, 32, 32, 40}, dst = {padded.data(), kPkpW, kPkpW, kPkpH};
	ASSERT_EQ(img_padding_center(&src, &dst), 0);
	EXPECT_EQ(run_input(0), padded);
}

// A person that fails is removed and the rest move up, while the task itself still returns 0.
// Callers must read person_num afterwards, as it can even be zero.
TEST_F(PkpTest, FailedPersonsDropOut)
{
	media_buf &img = media(32 * 40 * 3 / 2, "person");
	NNRUN_PKP_PARAM p = record(img, 32, 40, 4);
	// The second network run belongs to person 1, whose box has x1 = 0.01, so that is the value
	// absent from the wanted list.
	ai_standin_fail(AI_CALL_NET_PROC, 2);
	ASSERT_EQ(nnrun_proc_task(TASK_PKP, &p), 0);
	ASSERT_EQ(p.person_num, 3);
	const float x1[] = {0, 0.02f, 0.03f};
	for (int k = 0; k < 3; k++)
		EXPECT_EQ(p.bbox[k].x1, x1[k]) << k;
	EXPECT_EQ(test_log_count("PLM forward failed."), 1);

	// An image wider than the network's input cannot be padded into it.
	media_buf &wide = media(64 * 40 * 3 / 2, "wide person");
	// The record is built anew because the first task changed both person_num and the shared
	// boxes. At 64 pixels the image exceeds the 48-pixel input, so both persons fail and the
	// message is logged twice.
	p = record(wide, 64, 40, 2);
	ASSERT_EQ(nnrun_proc_task(TASK_PKP, &p), 0);
	EXPECT_EQ(p.person_num, 0);
	EXPECT_EQ(test_log_count("pad person to pkp input size failed."), 2);
}

// Each case spoils one field of an otherwise valid record, so the refusal can be put down to that
// field. The log level is compared too, since it differs between the buffer and the size checks.
TEST_F(PkpTest, ChecksRefuse)
{
	media_buf &img = media(32 * 40 * 3 / 2, "person");
	struct {
		const char *name;
		void (*spoil)(NNRUN_PKP_PARAM &);
		const char *message;
		int level;
	} cases[] = {
		{"no boxes", [](NNRUN_PKP_PARAM &p) { p.bbox = nullptr; }, "invalid io buffer.", 1},
		{"no results", [](NNRUN_PKP_PARAM &p) { p.result = nullptr; }, "invalid io buffer.", 1},
		{"nobody", [](NNRUN_PKP_PARAM &p) { p.person_num = 0; }, "invalid io buffer.", 1},
		{"no image", [](NNRUN_PKP_PARAM &p) { p.img.va = nullptr; }, "invalid io buffer.", 1},
		{"line offset below the width", [](NNRUN_PKP_PARAM &p) { p.line_offset = 31; },
		 "invalid pkp input image size.", 3},
		{"image a byte short", [](NNRUN_PKP_PARAM &p) { p.img.size--; }, "invalid pkp input image size.", 3},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Without this, a message left by an earlier case could satisfy the level check of a later
		// one.
		test_log_clear();
		NNRUN_PKP_PARAM p = record(img, 32, 40, 2);
		c.spoil(p);
		EXPECT_EQ(nnrun_proc_task(TASK_PKP, &p), -1);
		EXPECT_EQ(test_log_level(c.message), c.level);
	}
	// A refused request must not get as far as the network, whichever check stopped it.
	EXPECT_EQ(ai_standin_run_count(), 0);
}

// ---- vehicles -----------------------------------------------------------

constexpr uint32_t kVtcSide = 32, kVtcBytes = kVtcSide * kVtcSide * 3 / 2;
// The 90 outputs are read in two ways. The group mode splits them into 2 + 6 + 9 + 73 values,
// while the type and colour mode reads the first 6 + 9.
const raw_net kVtc = {NNRUN_NET_VEHICLE_ATTRIBUTE, kVtcSide, kVtcSide, 90};

class VtcTest : public ServiceTest {
protected:
	void SetUp() override
	{
		ServiceTest::SetUp();
		write_raw_net(kVtc);
		load(kVtc.id);
	}
	// Everything but the mode is zero, so a test has to fill in the fields its mode reads.
	NNRUN_VTC_PARAM record(uint32_t mode)
	{
		NNRUN_VTC_PARAM p;
		memset(&p, 0, sizeof(p));
		p.mode = mode;
		return p;
	}
	void vehicle(NNRUN_VTC_PARAM &p, media_buf &img, uint32_t w, uint32_t h, uint32_t lo)
	{
		p.img = img.buf();
		p.line_offset = lo;
		p.width = w;
		p.height = h;
	}
};

// The two modes number their answers differently: type and colour are 0-based positions, the
// groups are 1-based. A tie goes to the lower position in both.
TEST_F(VtcTest, TypeColourAndGroups)
{
	std::vector<float> out(90, 0.0f);
	// mode 2: type over 0..5 (two equal maxima: the first wins), colour
	// over 6..14
	const float type[6] = {0.125f, 0.5f, 0.5f, 0.25f, 0, 0};
	const float colour[9] = {0, 0, 0, 0, 0, 0, 0, 0.75f, 0.25f};
	memcpy(&out[0], type, sizeof(type));
	memcpy(&out[6], colour, sizeof(colour));
	give_raw(kVtc, out);
	media_buf &img = media(kVtcBytes, "vehicle");
	NNRUN_VTC_PARAM p = record(TASK_VTC_ONE_VEHICLE);
	vehicle(p, img, kVtcSide, kVtcSide, kVtcSide);
	// Marker values that the task has no reason to produce, so a stray write to the last two
	// entries would show.
	p.index[2] = 77;
	p.index[3] = 88;
	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	EXPECT_EQ(p.index[0], 1);
	EXPECT_EQ(p.score[0], 0.5f);
	EXPECT_EQ(p.index[1], 7);
	EXPECT_EQ(p.score[1], 0.75f);
	EXPECT_EQ(p.index[2], 77) << "C and D are not touched";
	EXPECT_EQ(p.index[3], 88);

	// all equal: position 0
	give_raw(kVtc, std::vector<float>(90, 0.25f));
	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	EXPECT_EQ(p.index[0], 0);
	EXPECT_EQ(p.index[1], 0);

	// mode 3: D from outputs 0 and 1 (equal: 1), then 1-based groups
	std::vector<float> g(90, 0.0f);
	// D is the pair at 0 and 1, yet it is reported last, in index[3]. A, B and C start at outputs
	// 2, 8 and 17 and fill index[0] to index[2], so output 6 is position 4 of A and gives 5.
	g[0] = g[1] = 0.5f;
	g[2 + 4] = 0.25f;  // A = 5
	g[8 + 8] = 0.375f; // B = 9
	g[17 + 0] = 0.125f;
	g[17 + 72] = 0.625f; // C = 73
	give_raw(kVtc, g);
	p.mode = TASK_VTCBO_ONE_VEHICLE;
	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	const int32_t want_index[4] = {5, 9, 73, 1};
	const float want_score[4] = {0.25f, 0.375f, 0.625f, 0.5f};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(p.index[i], want_index[i]) << i;
		EXPECT_EQ(p.score[i], want_score[i]) << i;
	}
	// Raising the second value breaks the tie, so D moves from 1 to 2 and the score follows it.
	g[1] = 0.625f;
	give_raw(kVtc, g);
	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	EXPECT_EQ(p.index[3], 2);
	EXPECT_EQ(p.score[3], 0.625f);
}

// Three tasks make runs 0, 1 and 2, and the later checks pick them by that number. Adding a task
// in between would shift them.
TEST_F(VtcTest, VehicleImageReachesTheNetwork)
{
	// another size: nearest-neighbour into the input
	media_buf &big = media(40 * 48 * 3 / 2, "vehicle");
	NNRUN_VTC_PARAM p = record(TASK_VTC_ONE_VEHICLE);
	vehicle(p, big, 40, 48, 40);
	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	std::vector<uint8_t> want(kVtcBytes);
	NNRUN_IMG src = {big.va, 40, 40, 48}, dst = {want.data(), kVtcSide, kVtcSide, kVtcSide};
	ASSERT_EQ(img_resize_nn(&src, &dst), 0);
	EXPECT_EQ(run_input(0), want);

	// the input's size, in media memory: read in place; without a
	// physical address: copied
	media_buf &same = media(kVtcBytes, "vehicle");
	vehicle(p, same, kVtcSide, kVtcSide, kVtcSide);
	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	ai_standin_run run;
	ASSERT_EQ(ai_standin_run_info(1, &run), 0);
	EXPECT_EQ(run.input_pa, same.pa);
	// Only the record's copy loses its physical address. The pixels are the same as in the run
	// before, so a different input address with equal content shows that a copy was made.
	p.img.pa = 0;
	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	ASSERT_EQ(ai_standin_run_info(2, &run), 0);
	EXPECT_NE(run.input_pa, same.pa);
	EXPECT_EQ(run_input(2), std::vector<uint8_t>(same.va, same.va + kVtcBytes));
}

// Vehicles run in order and the row stops at the first failure: earlier results stay, later ones
// are not written. Thumbnails lie thumb_len bytes apart and results 15 floats apart.
TEST_F(VtcTest, AttributesOfARow)
{
	std::vector<uint8_t> thumbs(3 * kVtcBytes);
	fill_pattern(thumbs.data(), thumbs.size(), 5);
	std::vector<float> out(90);
	for (int i = 0; i < 90; i++)
		out[i] = static_cast<float>(i) / 8;
	give_raw(kVtc, out);
	// The outputs are i / 8 and so never negative, which lets -1 mark an entry nobody wrote.
	std::vector<float> attr(3 * 15, -1.0f);
	NNRUN_VTC_PARAM p = record(TASK_VTC_ATTR);
	p.vehicle_num = 3;
	p.attr_result = attr.data();
	p.thumb = thumbs.data();
	p.thumb_len = kVtcBytes;
	ai_standin_fail(AI_CALL_NET_PROC, 2);
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), -1);
	EXPECT_EQ(test_log_count("nnrun do one vehicle attribute recognize failed!"), 1);
	for (int i = 0; i < 15; i++)
		EXPECT_EQ(attr[i], out[i]) << "the first vehicle keeps its attributes";
	EXPECT_EQ(attr[15], -1.0f);
	EXPECT_EQ(attr[30], -1.0f);
	EXPECT_EQ(run_input(0), std::vector<uint8_t>(thumbs.begin(), thumbs.begin() + kVtcBytes));

	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	for (int i = 0; i < 45; i++)
		EXPECT_EQ(attr[i], out[i % 15]) << i;
	// The failed network call is not counted as a run. The first task left run 0 and the second
	// made runs 1 to 3, so run 3 is the third thumbnail.
	EXPECT_EQ(run_input(3), std::vector<uint8_t>(thumbs.begin() + 2 * kVtcBytes, thumbs.end()));

	int runs = ai_standin_run_count();
	// An empty row is a success in this mode, whereas the thumbnail mode refuses zero vehicles.
	p.vehicle_num = 0;
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	p.vehicle_num = 1;
	p.thumb_len = kVtcBytes + 1;
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), -1);
	EXPECT_EQ(test_log_count("is larger than the input of network 35"), 1);
	p.thumb_len = kVtcBytes;
	p.attr_result = nullptr;
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), -1);
	EXPECT_EQ(test_log_count("NULL param!"), 1);
	EXPECT_EQ(ai_standin_run_count(), runs);
}

// Thumbnails of four-byte pixels: each box scaled into its 64 KiB slot.
TEST_F(VtcTest, ThumbnailsIntoTheRing)
{
	// The line offset is 336 bytes, 16 more than the 320 bytes of pixels, so code that stepped by
	// the width would read the wrong rows.
	const uint32_t bw = 80, bh = 60, blo = 4 * bw + 16;
	media_buf &bg = media(blo * bh, "background");
	// One slot more than there are vehicles, filled with a marker, so that a write past the second
	// slot is noticed.
	std::vector<uint8_t> ring(3 * NNRUN_VTC_THUMB_SLOT, 0xEE);
	NNRUN_VTC_PARAM p = record(TASK_VTC_THUMB);
	p.vehicle_num = 2;
	p.bbox[0] = NNRUN_BOX{0.25f, 0.5f, 0.75f, 1.0f};
	p.bbox[1] = NNRUN_BOX{0.0f, 0.0f, 0.0125f, 0.05f}; // one pixel by three
	p.bg = bg.buf();
	p.bg_line_offset = blo;
	p.bg_width = bw;
	p.bg_height = bh;
	p.thumb = ring.data();
	ASSERT_EQ(nnrun_proc_task(TASK_VTC, &p), 0);
	const NNRUN_BOX *b = p.bbox;
	for (int i = 0; i < 2; i++) {
		// Box fractions are cut down to whole pixels. The first box gives x = 20, y = 30, w = 40
		// and h = 30, so its source starts at byte 30 * 336 + 4 * 20 = 10160.
		uint32_t x = static_cast<uint32_t>(b[i].x1 * bw), y = static_cast<uint32_t>(b[i].y1 * bh);
		uint32_t w = static_cast<uint32_t>((b[i].x2 - b[i].x1) * bw);
		uint32_t h = static_cast<uint32_t>((b[i].y2 - b[i].y1) * bh);
		std::vector<uint8_t> want(NNRUN_VTC_THUMB_SLOT);
		NNRUN_IMG src = {bg.va + y * blo + 4 * x, blo, w, h};
		NNRUN_IMG dst = {want.data(), NNRUN_VTC_THUMB_LINE, NNRUN_VTC_THUMB_SIZE, NNRUN_VTC_THUMB_SIZE};
		ASSERT_EQ(img_resize_bl_rgba(&src, &dst), 0);
		EXPECT_EQ(memcmp(ring.data() + i * NNRUN_VTC_THUMB_SLOT, want.data(), want.size()), 0) << i;
	}
	EXPECT_EQ(ring[2 * NNRUN_VTC_THUMB_SLOT], 0xEE) << "no third slot";
	EXPECT_EQ(ai_standin_run_count(), 0) << "cutting thumbnails runs no network";

	// This box runs from 0.9 to 1.1 of the width, past the right edge, and fails the whole task
	// although the first box is still good.
	p.bbox[1] = NNRUN_BOX{0.9f, 0.5f, 1.1f, 0.75f};
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), -1);
	EXPECT_EQ(test_log_count("resize vehicle thumb of nnrun ring size failed."), 1);
	p.mode = TASK_VTC_ALL;
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), -1);
	EXPECT_EQ(test_log_count("TASK_VTC_ALL mode is currently not support."), 1);
	p.mode = 5;
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), -1);
	EXPECT_EQ(test_log_count("Unknow VTC task type!"), 1);
}

// The group mode reads 90 outputs; a network that writes fewer fails it.
TEST_F(VtcTest, OutputShortOfTheGroups)
{
	// The id is unchanged, so reload() replaces the network loaded in SetUp. With 60 values group
	// C, which ends at output 89, is cut short.
	raw_net small = kVtc;
	small.values = 60;
	reload(small);
	media_buf &img = media(kVtcBytes, "vehicle");
	NNRUN_VTC_PARAM p = record(TASK_VTCBO_ONE_VEHICLE);
	vehicle(p, img, kVtcSide, kVtcSide, kVtcSide);
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), -1);
	EXPECT_EQ(test_log_count("VTC forward failed."), 1);
	p.mode = TASK_VTC_ONE_VEHICLE;
	EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), 0) << "fifteen are enough for type and colour";
}

TEST_F(VtcTest, ChecksRefuse)
{
	// Static storage lets the lambda below use the arrays without capturing them. One ring byte
	// will do, because the refused tasks never reach the writing of thumbnails.
	static uint8_t img[kVtcBytes], bg[4 * 16 * 16], ring[1];
	// Fills in the fields of all modes with valid values, whichever mode is asked for, so a case
	// fails for its spoilt field alone. Five vehicles is the most that is accepted.
	auto base = [](uint32_t mode) {
		NNRUN_VTC_PARAM p;
		memset(&p, 0, sizeof(p));
		p.mode = mode;
		p.img = NNRUN_BUF{img, 0, kVtcBytes};
		p.line_offset = p.width = p.height = kVtcSide;
		p.bg = NNRUN_BUF{bg, 0, sizeof(bg)};
		p.bg_line_offset = 64;
		p.bg_width = p.bg_height = 16;
		p.vehicle_num = 5;
		p.thumb = ring;
		return p;
	};
	struct {
		const char *name;
		uint32_t mode;
		void (*spoil)(NNRUN_VTC_PARAM &);
		const char *message;
		int level;
	} cases[] = {
		{"no vehicle image", 2, [](NNRUN_VTC_PARAM &p) { p.img.va = nullptr; }, "Invalid thumb address!", 1},
		{"width 7", 3, [](NNRUN_VTC_PARAM &p) { p.width = 7; }, "Invalid vtc input image size!", 1},
		{"height 1921", 2, [](NNRUN_VTC_PARAM &p) { p.height = 1921; }, "Invalid vtc input image size!", 1},
		{"line offset below the width", 2, [](NNRUN_VTC_PARAM &p) { p.line_offset = kVtcSide - 1; },
		 "Invalid vtc input image size!", 1},
		// measured as four-byte pixels this passes, but the NV12 resize
		// reads half as much again
		{"four-byte pixels' size", 2,
		 [](NNRUN_VTC_PARAM &p) {
			 // The line offset becomes 128 and the size 128 * 32 = 4096, while NV12 at that offset
			 // needs 6144. The real array holds just 1536 bytes, so the refusal has to come before
			 // the pixels are read.
			 p.line_offset = 4 * kVtcSide;
			 p.img.size = p.line_offset * kVtcSide;
		 },
		 "Invalid vtc input image size!", 1},
		{"no background", 1, [](NNRUN_VTC_PARAM &p) { p.bg.va = nullptr; }, "NULL bg address!", 3},
		{"background line offset below four bytes a pixel", 1,
		 [](NNRUN_VTC_PARAM &p) { p.bg_line_offset = 63; }, "Bg img size is invalid for task_vtc!", 3},
		{"background a byte short", 0, [](NNRUN_VTC_PARAM &p) { p.bg.size--; },
		 "Bg img size is invalid for task_vtc!", 3},
		{"no vehicles", 1, [](NNRUN_VTC_PARAM &p) { p.vehicle_num = 0; }, "Invalid detected vehicle num!", 3},
		{"six vehicles for five boxes", 1, [](NNRUN_VTC_PARAM &p) { p.vehicle_num = 6; },
		 "Invalid detected vehicle num!", 3},
		{"no ring", 1, [](NNRUN_VTC_PARAM &p) { p.thumb = nullptr; }, "NULL nnrun ring vehicle thumb address!", 3},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		test_log_clear();
		NNRUN_VTC_PARAM p = base(c.mode);
		c.spoil(p);
		EXPECT_EQ(nnrun_proc_task(TASK_VTC, &p), -1);
		EXPECT_EQ(test_log_level(c.message), c.level);
		EXPECT_EQ(test_log_count("invalid task param."), 1);
	}
	EXPECT_EQ(ai_standin_run_count(), 0);
	// an NV12 vehicle image of the network's size, which the four-byte
	// reading refused, passes
	NNRUN_VTC_PARAM p = base(TASK_VTC_ONE_VEHICLE);
	// Calls the check directly, so no network has to run on the static image.
	EXPECT_EQ(task_vtc_check(&p), 0);
}

} // namespace
