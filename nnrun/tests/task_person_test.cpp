// The person tasks through the service: re-identification and attributes
// on a generated network 29, and the networks that have no model (0 and
// 32), whose modes fail as they must.
#include "fixture.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "nnrun_img.h"

namespace {

// Network 29 is given known raw outputs, and the tests check which persons are kept, where their
// features land and which bytes the network read. A shared fixture writes and loads that network.
// person_output makes the raw values and expect_feature derives from them what the service should
// return, so the two must agree on the 0.3f factor and on the block from 39 to 550. Other tests
// spoil valid records one field at a time and use networks that cannot be loaded, and both confirm
// that no forward call was made.
constexpr uint32_t kInW = 32, kInH = 64, kInBytes = kInW * kInH * 3 / 2;
// Counted in floats. The helpers index up to 550, so this must be at least 551.
constexpr uint32_t kValues = NNRUN_PR_FEATURE_SIZE / 4;

// Network 29 writes whole multiples of 0.3f, so a truncation score of
// exactly the float 0.3f can be given.
const raw_net kReid = {NNRUN_NET_PEDESTRIAN_REID_ATTR, kInW, kInH, kValues, 0, 0.3f};

// The raw output of person p; its truncation score (float 37) is 0.3f when
// truncated, else 0.
std::vector<float> person_output(int p, bool truncated)
{
	// Values cycle through -5 to 5, shifted by person: float 0 is -5 for person 0 and -2 for
	// person 1. Persons 0 to 4 get different patterns, so a feature stored for the wrong person is
	// noticed.
	std::vector<float> v(kValues);
	for (uint32_t i = 0; i < kValues; i++)
		v[i] = static_cast<float>(static_cast<int>((i * 7 + p * 3) % 11) - 5);
	// The pattern has to be overridden here. For person 0 it would give 259 % 11 - 5 = 1, and that
	// person would count as truncated.
	v[37] = truncated ? 1.0f : 0.0f;
	return v;
}

// Floats 39 to 550 are unit length and in the raw output's proportions;
// the others are the raw output's own.
void expect_feature(const float *f, const std::vector<float> &raw, uint32_t floats = kValues)
{
	// The length is taken over the 512 floats of the block alone, in double, after the network's
	// 0.3f factor. Normalised floats are compared with a tolerance, while the rest must match
	// exactly because they are passed through unchanged.
	double norm = 0;
	for (int i = 39; i < 551; i++)
		norm += static_cast<double>(raw[i] * 0.3f) * (raw[i] * 0.3f);
	norm = sqrt(norm);
	for (uint32_t i = 0; i < floats; i++) {
		float scaled = raw[i] * 0.3f;
		if (i >= 39 && i < 551)
			ASSERT_NEAR(f[i], scaled / norm, 1e-6) << i;
		else
			ASSERT_EQ(f[i], scaled) << i;
	}
}

NNRUN_PR_PARAM pr_record(uint32_t mode)
{
	NNRUN_PR_PARAM p;
	// Zeroing leaves the pointers and sizes empty, so a test fills in what its mode needs.
	memset(&p, 0, sizeof(p));
	p.mode = mode;
	return p;
}

class PersonTest : public ServiceTest {
protected:
	void SetUp() override
	{
		ServiceTest::SetUp();
		write_raw_net(kReid);
		load(kReid.id);
	}
};

TEST_F(PersonTest, OnePersonModeKeepsFiveAtMostAndClosesUp)
{
	const uint32_t slot = NNRUN_PR_THUMB_SLOT;
	// Room for five thumbnails: four full slots and 49152 bytes for the last. Seven persons are
	// passed, but no more than five are processed, so this is enough.
	media_buf &thumbs = media(4 * slot + 49152, "thumbnails");
	std::vector<uint8_t> features(7 * NNRUN_PR_FEATURE_SIZE);
	NNRUN_BOX boxes[7];
	for (int i = 0; i < 7; i++)
		boxes[i] = NNRUN_BOX{0.1f * i, 0.05f, 0.1f * i + 0.05f, 0.5f};
	// persons 0 to 4 run: 1's forward fails, 3 is truncated
	std::vector<float> out0 = person_output(0, false), out2 = person_output(2, false),
			   out3 = person_output(3, true), out4 = person_output(4, false);
	// Outputs are used in the order given. Person 1 has none because its forward fails, so the
	// second output goes to person 2.
	for (auto *o : {&out0, &out2, &out3, &out4})
		give_raw(kReid, *o, true);
	// The second forward call fails, which is person 1's.
	ai_standin_fail(AI_CALL_NET_PROC, 2);

	NNRUN_PR_PARAM p = pr_record(TASK_PR_ONE_PERSON);
	p.bbox = boxes;
	p.person_num = 7;
	p.frame = thumbs.buf(); // unread in this mode, but checked
	p.line_offset = p.width = kInW;
	p.height = kInH;
	p.thumb = thumbs.buf();
	p.feature = NNRUN_BUF{features.data(), 0, static_cast<uint32_t>(features.size())};
	ASSERT_EQ(nnrun_proc_task(TASK_PR, &p), 0);

	ASSERT_EQ(p.person_num, 3);
	for (int k = 0; k < 3; k++) {
		// Persons 0, 2 and 4 are kept and their boxes move up, so entry k holds the box of person
		// 2k. The expected value uses the same float product as the setup, which makes exact
		// comparison possible.
		EXPECT_EQ(boxes[k].x1, 0.1f * (2 * k)) << k;
	}
	const float *f = reinterpret_cast<const float *>(features.data());
	const uint32_t step = NNRUN_PR_FEATURE_STEP / 4;
	// Features lie one step apart. For the first two just the floats up to the next feature are
	// checked; the last is checked in full.
	expect_feature(f, out0, step);
	expect_feature(f + step, out2, step);
	expect_feature(f + 2 * step, out4);
	EXPECT_EQ(test_log_count("get person feature failed."), 1);
	EXPECT_EQ(test_log_count("truncate person..."), 1);

	// Each person read the slot of the persons kept before it.
	const int slot_of_run[] = {0, 1, 2, 2};
	ASSERT_EQ(ai_standin_run_count(), 4);
	for (int r = 0; r < 4; r++) {
		ai_standin_run run;
		ASSERT_EQ(ai_standin_run_info(r, &run), 0);
		uint64_t at = static_cast<uint64_t>(slot_of_run[r]) * slot;
		EXPECT_EQ(run.input_pa, thumbs.pa + at) << r;
		// The length is asserted first because the comparison below reads that many bytes.
		ASSERT_EQ(run.input_len, kInBytes);
		EXPECT_EQ(memcmp(run.input, thumbs.va + at, kInBytes), 0) << r;
	}
}

TEST_F(PersonTest, OnlyModeScalesOrReadsTheFrame)
{
	std::vector<float> out = person_output(1, true); // no truncation test here
	// Given once for both frames, unlike the single-use outputs of the previous test.
	give_raw(kReid, out);
	std::vector<uint8_t> features(NNRUN_PR_FEATURE_SIZE);
	struct {
		// The first frame is padded and has to be scaled to 32 by 64; the second already has the
		// network's size and no padding.
		uint32_t w, h, lo;
	} frames[] = {{48, 80, 50}, {kInW, kInH, kInW}};
	for (auto &fr : frames) {
		SCOPED_TRACE(fr.w);
		media_buf &frame = media(fr.lo * fr.h * 3 / 2, "frame");
		NNRUN_PR_PARAM p = pr_record(TASK_PR_ONLY);
		p.frame = frame.buf();
		p.line_offset = fr.lo;
		p.width = fr.w;
		p.height = fr.h;
		p.feature = NNRUN_BUF{features.data(), 0, static_cast<uint32_t>(features.size())};
		// Taken before the call, so it is the index of the run that the call adds.
		int run = ai_standin_run_count();
		ASSERT_EQ(nnrun_proc_task(TASK_PR, &p), 0);
		expect_feature(reinterpret_cast<const float *>(features.data()), out);
		ai_standin_run info;
		ASSERT_EQ(ai_standin_run_info(run, &info), 0);
		if (fr.w == kInW) {
			EXPECT_EQ(info.input_pa, frame.pa) << "read in place";
		} else {
			std::vector<uint8_t> want(kInBytes);
			NNRUN_IMG src = {frame.va, fr.lo, fr.w, fr.h}, dst = {want.data(), kInW, kInW, kInH};
			ASSERT_EQ(img_resize_bl(&src, &dst), 0);
			EXPECT_EQ(std::vector<uint8_t>(info.input, info.input + info.input_len), want);
		}
	}
}

TEST_F(PersonTest, AttributesBoundedByEachResultAndTheInput)
{
	std::vector<uint8_t> thumbs(2 * kInBytes);
	fill_pattern(thumbs.data(), thumbs.size(), 9);
	std::vector<float> out = person_output(2, false);
	give_raw(kReid, out);
	std::vector<uint8_t> a(NNRUN_PR_FEATURE_SIZE, 0xEE), b(NNRUN_PR_FEATURE_SIZE, 0xEE);
	// The size goes in as the room of each result and comes back as the bytes written.
	NNRUN_ATTR_RESULT res[2] = {{a.data(), NNRUN_PR_FEATURE_SIZE, {}}, {b.data(), NNRUN_PR_FEATURE_SIZE, {}}};
	NNRUN_PR_PARAM p = pr_record(TASK_PR_ATTR);
	p.person_num = 2;
	p.attr_result = res;
	p.thumb_len = kInBytes;
	p.attr_thumb = thumbs.data();
	ASSERT_EQ(nnrun_proc_task(TASK_PR, &p), 0);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(res[i].size, NNRUN_PR_FEATURE_SIZE);
		ai_standin_run run;
		ASSERT_EQ(ai_standin_run_info(i, &run), 0);
		// Thumbnails are packed thumb_len bytes apart, so person i starts at i * 3072.
		EXPECT_EQ(memcmp(run.input, thumbs.data() + i * kInBytes, kInBytes), 0) << i;
	}
	const float *fa = reinterpret_cast<const float *>(a.data());
	for (uint32_t i = 0; i < kValues; i++)
		ASSERT_EQ(fa[i], out[i] * 0.3f) << "attributes are not normalised";

	// The second result holds less than the network writes.
	res[1].size = NNRUN_PR_FEATURE_SIZE - 4;
	// The first call filled b, so the pattern is restored to prove that the failing call writes
	// nothing there.
	std::fill(b.begin(), b.end(), 0xEE);
	EXPECT_EQ(nnrun_proc_task(TASK_PR, &p), -1);
	EXPECT_EQ(test_log_count("nnrun do one person attribute recognize failed!"), 1);
	EXPECT_EQ(res[0].size, NNRUN_PR_FEATURE_SIZE) << "the first person's attributes stay";
	EXPECT_EQ(res[1].size, NNRUN_PR_FEATURE_SIZE - 4);
	EXPECT_EQ(b, std::vector<uint8_t>(NNRUN_PR_FEATURE_SIZE, 0xEE));

	// A thumbnail longer than the network's input never reaches it.
	res[1].size = NNRUN_PR_FEATURE_SIZE;
	p.thumb_len = kInBytes + 1;
	int runs = ai_standin_run_count();
	EXPECT_EQ(nnrun_proc_task(TASK_PR, &p), -1);
	EXPECT_EQ(test_log_count("is larger than the input of network 29"), 1);
	EXPECT_EQ(ai_standin_run_count(), runs);
}

TEST_F(PersonTest, ChecksRefuse)
{
	// Static storage lets the lambdas below use these arrays without capturing them, which they
	// need to convert to plain function pointers.
	static NNRUN_BOX boxes[2];
	static uint8_t frame[kInBytes];
	static uint8_t feat[2 * NNRUN_PR_FEATURE_SIZE];
	static NNRUN_ATTR_RESULT attr[1];
	const uint32_t thumbs = NNRUN_PR_THUMB_SLOT + 49152;
	// a valid one-person record; each case spoils one thing
	auto base = [] {
		NNRUN_PR_PARAM p = pr_record(TASK_PR_ONE_PERSON);
		p.bbox = boxes;
		p.person_num = 2;
		p.frame = NNRUN_BUF{frame, 0, kInBytes};
		p.line_offset = p.width = kInW;
		p.height = kInH;
		// The stated size exceeds the array behind it and the physical address is made up. That
		// works because each case is refused before the thumbnails are read; a case that passed
		// the checks could not use this record.
		p.thumb = NNRUN_BUF{frame, 0x1000, thumbs};
		p.feature = NNRUN_BUF{feat, 0, sizeof(feat)};
		p.attr_result = attr;
		p.thumb_len = 16;
		p.attr_thumb = frame;
		return p;
	};
	struct {
		const char *name;
		void (*spoil)(NNRUN_PR_PARAM &);
		const char *message;
	} cases[] = {
		{"mode 4", [](NNRUN_PR_PARAM &p) { p.mode = 4; }, "invalid pr task type."},
		{"attributes of nobody",
		 [](NNRUN_PR_PARAM &p) {
			 p.mode = TASK_PR_ATTR;
			 p.person_num = 0;
		 },
		 "invalid bbox/socres/person_num."},
		{"attributes without results",
		 [](NNRUN_PR_PARAM &p) {
			 p.mode = TASK_PR_ATTR;
			 p.attr_result = nullptr;
		 },
		 "attr_result buf is NULL."},
		{"attributes of empty thumbnails",
		 [](NNRUN_PR_PARAM &p) {
			 p.mode = TASK_PR_ATTR;
			 p.thumb_len = 0;
		 },
		 "person_thumb buf is NULL."},
		{"no frame", [](NNRUN_PR_PARAM &p) { p.frame.va = nullptr; }, "invalid in_buf/feature_buf address."},
		{"no features", [](NNRUN_PR_PARAM &p) { p.feature.va = nullptr; }, "invalid in_buf/feature_buf address."},
		{"line offset below the width", [](NNRUN_PR_PARAM &p) { p.line_offset = kInW - 1; },
		 "invalid pr input image size."},
		{"frame a byte short", [](NNRUN_PR_PARAM &p) { p.frame.size = kInBytes - 1; },
		 "invalid pr input image size."},
		{"whole-frame features too short",
		 [](NNRUN_PR_PARAM &p) {
			 p.mode = TASK_PR_ONLY;
			 p.feature.size = NNRUN_PR_FEATURE_SIZE - 1;
		 },
		 "invalid feature buffer len for pr only task."},
		{"no boxes", [](NNRUN_PR_PARAM &p) { p.bbox = nullptr; }, "invalid bbox/socres/person_num."},
		{"nobody", [](NNRUN_PR_PARAM &p) { p.person_num = 0; }, "invalid bbox/socres/person_num."},
		{"thumbnails without a physical address", [](NNRUN_PR_PARAM &p) { p.thumb.pa = 0; },
		 "person buf too small."},
		{"thumbnails short of the second slot", [](NNRUN_PR_PARAM &p) { p.thumb.size--; },
		 "person buf too small."},
		{"features short of the second person", [](NNRUN_PR_PARAM &p) { p.feature.size--; },
		 "feature buf too small."},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		test_log_clear();
		NNRUN_PR_PARAM p = base();
		c.spoil(p);
		EXPECT_EQ(nnrun_proc_task(TASK_PR, &p), -1);
		// The level is -1 when no line matches, so this also proves that the message was logged.
		// Person tasks of this kind report at level 1, the classification checks further down at
		// level 3.
		EXPECT_EQ(test_log_level(c.message), 1);
		EXPECT_EQ(test_log_count("invalid task param."), 1);
	}
	// Refused records must not reach the network.
	EXPECT_EQ(ai_standin_calls(AI_CALL_NET_PROC), 0);

	auto pc_base = [] {
		NNRUN_PC_PARAM p;
		memset(&p, 0, sizeof(p));
		p.mode = TASK_PC_ONE_PERSON;
		p.bbox = boxes;
		p.person_num = 2;
		p.frame = NNRUN_BUF{frame, 0, kInBytes};
		p.line_offset = p.width = kInW;
		p.height = kInH;
		// Two whole slots here, whereas the record above needs just 49152 bytes for its last
		// thumbnail. One byte less must fail.
		p.thumb = NNRUN_BUF{frame, 0x1000, 2 * NNRUN_PC_THUMB_SLOT};
		p.result = NNRUN_BUF{feat, 0, 2 * NNRUN_PC_RESULT_SIZE};
		return p;
	};
	struct {
		const char *name;
		void (*spoil)(NNRUN_PC_PARAM &);
		const char *message;
	} pc_cases[] = {
		{"mode 3", [](NNRUN_PC_PARAM &p) { p.mode = 3; }, "invalid pc task type."},
		{"no result", [](NNRUN_PC_PARAM &p) { p.result.va = nullptr; }, "invalid in_buf/feature_buf address."},
		{"frame a byte short", [](NNRUN_PC_PARAM &p) { p.frame.size--; }, "invalid pc input image size."},
		{"whole-frame result too short",
		 [](NNRUN_PC_PARAM &p) {
			 p.mode = TASK_PC_ONLY;
			 p.result.size = NNRUN_PC_RESULT_SIZE - 1;
		 },
		 "invalid feature buffer len for pc only task."},
		{"nobody", [](NNRUN_PC_PARAM &p) { p.person_num = 0; }, "invalid bbox/socres/person_num."},
		{"thumbnails short of the second slot", [](NNRUN_PC_PARAM &p) { p.thumb.size--; },
		 "person buf too small."},
		{"result short of the second person", [](NNRUN_PC_PARAM &p) { p.result.size--; },
		 "feature buf too small."},
	};
	for (auto &c : pc_cases) {
		SCOPED_TRACE(c.name);
		test_log_clear();
		NNRUN_PC_PARAM p = pc_base();
		c.spoil(p);
		EXPECT_EQ(nnrun_proc_task(TASK_PC, &p), -1);
		EXPECT_EQ(test_log_level(c.message), 3);
	}
}

// Networks 0 and 32 have no model file: the detecting modes and every
// classification mode fail at their network.
TEST_F(PersonTest, NetworksWithoutModelsFail)
{
	// Loading is tried first to confirm that the failures below come from networks that cannot be
	// loaded.
	for (uint32_t id : {NNRUN_NET_DETECTION_DEFAULT, NNRUN_NET_PERSON_CLASSIFY}) {
		NNRUN_LOAD_PARAM l = {id, 0, 0};
		EXPECT_EQ(nnrun_proc_task(TASK_LOAD, &l), -1) << id;
	}
	media_buf &frame = media(kInBytes, "frame");
	media_buf &thumbs = media(2 * NNRUN_PR_THUMB_SLOT, "thumbnails");
	NNRUN_BOX boxes[2] = {};
	std::vector<uint8_t> out(2 * NNRUN_PR_FEATURE_SIZE);
	NNRUN_PR_PARAM pr = pr_record(TASK_PR_ALL);
	pr.bbox = boxes;
	pr.person_num = 2;
	pr.frame = frame.buf();
	pr.line_offset = pr.width = kInW;
	pr.height = kInH;
	pr.thumb = thumbs.buf();
	pr.feature = NNRUN_BUF{out.data(), 0, static_cast<uint32_t>(out.size())};
	test_log_clear();
	EXPECT_EQ(nnrun_proc_task(TASK_PR, &pr), -1);
	// Detection comes first in this mode, so the call stops at network 0 and does not get to
	// network 29.
	EXPECT_EQ(test_log_count("get od network 0 input desc failed."), 1);
	EXPECT_EQ(test_log_count("do object detect failed."), 1);

	NNRUN_PC_PARAM pc;
	memset(&pc, 0, sizeof(pc));
	pc.bbox = boxes;
	pc.frame = frame.buf();
	pc.line_offset = pc.width = kInW;
	pc.height = kInH;
	pc.thumb = thumbs.buf();
	pc.result = NNRUN_BUF{out.data(), 0, static_cast<uint32_t>(out.size())};
	struct {
		uint32_t mode;
		int result;
		const char *message;
		// The one-person mode logs a failure for each of the two persons and goes on, so it has
		// two lines and returns 0; the other modes stop at the first failure.
		int lines;
	} cases[] = {
		{TASK_PC_ALL, -1, "do object detect failed.", 1},
		// a forward that fails drops its person, so nobody is kept
		{TASK_PC_ONE_PERSON, 0, "classify person failed.", 2},
		{TASK_PC_ONLY, -1, "get pc network input desc failed.", 1},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.mode);
		test_log_clear();
		pc.mode = c.mode;
		// Set again for each case, because the one-person mode overwrites it with the number of
		// persons kept.
		pc.person_num = 2;
		EXPECT_EQ(nnrun_proc_task(TASK_PC, &pc), c.result);
		EXPECT_EQ(test_log_count(c.message), c.lines);
		if (c.result == 0) {
			EXPECT_EQ(pc.person_num, 0);
		}
	}
	EXPECT_EQ(ai_standin_calls(AI_CALL_NET_PROC), 0);
}

TEST(ExpandBox, WidensByAFifthAndClamps)
{
	// A fifth of the side is added at both ends. A width of 0.5 grows by 0.1 each way, from 0.25
	// and 0.75 to 0.15 and 0.85. In the second case x1 would be -0.1 and y2 1.1, so they are
	// clamped to 0 and 1.
	struct {
		NNRUN_BOX in, want;
	} cases[] = {
		{{0.25f, 0.25f, 0.75f, 0.75f}, {0.15f, 0.15f, 0.85f, 0.85f}},
		{{0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.4f, 0.6f, 1.0f}},
	};
	for (auto &c : cases) {
		NNRUN_BOX out;
		expand_bbox(&c.in, &out);
		// Values such as 0.15 have no exact float form, so the comparison allows a few units in
		// the last place.
		EXPECT_FLOAT_EQ(out.x1, c.want.x1);
		EXPECT_FLOAT_EQ(out.y1, c.want.y1);
		EXPECT_FLOAT_EQ(out.x2, c.want.x2);
		EXPECT_FLOAT_EQ(out.y2, c.want.y2);
	}
}

} // namespace
