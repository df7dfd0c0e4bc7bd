// The failure lines of the task steps that several tasks share (input
// buffers, frame scaling, the person and vehicle forwards) name the task
// function they worked for, never the shared step itself. Each case starts
// from a fresh service and provokes one line.
#include "fixture.h"

#include "nnrun_img.h"

#include <ctype.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Three bytes for every two pixels: one luma byte per pixel and a half-size chroma part, so 64 *
// 64 * 3 / 2 = 6144 bytes.
constexpr uint32_t kSide = 64, kFrameBytes = kSide * kSide * 3 / 2;
// Network 29 as the person suites generate it: output floats come in
// steps of 0.3f.
constexpr uint32_t kReidW = 32, kReidH = 64, kReidBytes = kReidW * kReidH * 3 / 2;
// The feature size counts bytes and the fourth member counts output floats, hence the division by
// 4.
const raw_net kReid = {NNRUN_NET_PEDESTRIAN_REID_ATTR, kReidW, kReidH, NNRUN_PR_FEATURE_SIZE / 4, 0, 0.3f};
const raw_net kVtc = {NNRUN_NET_VEHICLE_ATTRIBUTE, 32, 32, 90};
// Wider than any resize of the toolkit reaches, so scaling into it fails.
const raw_net kWideVtc = {NNRUN_NET_VEHICLE_ATTRIBUTE, 520, 2, 90};
// The crop cannot be wider than the 64 pixel frame of od(), and even that would have to grow 520 /
// 64 = 8.125 times.
const raw_net kWidePcls = {NNRUN_NET_PCLS, 520, 2, 4};

// A service fixture used as a plain object, so that the free functions and lambdas of kCases can
// reach its helpers. The parameters these build hold pointers into the object's own arrays, so a
// parameter must not outlive the MessageTest it came from.
class MessageTest : public ServiceTest {
public:
	// The method is pure virtual in GoogleTest; without this empty body no MessageTest could be
	// created outside the TEST macros.
	void TestBody() override {}
	void start() { SetUp(); }
	void stop() { TearDown(); }
	void load_net(uint32_t id) { load(id); }
	media_buf &buf(uint32_t bytes) { return media(bytes, "test"); }

	// A detector whose one box is of network class 6, result class 0.
	void detector()
	{
		yolo_net n;
		n.type = NNRUN_NET_TYPE_YOLOV6;
		n.width = n.height = kSide;
		n.class_num = 11;
		n.bottom_num = 1;
		// Maps network class 6 to result class 0. The text ends in a comma, so another key has to
		// follow it in the description.
		n.class_map = "\"class_labels\": [6], \"class_ids\": [0], ";
		write_yolo(n);
		load(n.id);
		yolo_layer_data l(n, 0);
		// Distances of half a cell to each side give a box one cell wide and high around the
		// centre of cell 2, 2.
		for (int i = 0; i < 4; i++)
			l.set(0, 2, 2, i, 0.5f);
		// Class scores follow the four distances, so class 6 sits in value 10; 0.9375 clears the
		// 0.5 threshold of od().
		l.set(0, 2, 2, 4 + 6, 0.9375f);
		l.give();
	}
	NNRUN_OD_PARAM od(media_buf &frame)
	{
		NNRUN_OD_PARAM p;
		// Leaves the fields not set below at zero, roi and undistort among them, so a case changes
		// just the field it is about.
		memset(&p, 0, sizeof(p));
		p.net_id = NNRUN_NET_OBJ_DETECTION;
		p.score_threshold = 0.5f;
		p.result = results;
		p.result_num = 10;
		p.frame = frame.buf();
		p.line_offset = p.width = p.height = kSide;
		// The pedestrian classifier case overwrites this with 0.
		p.ped_rotate = NNRUN_ROTATE_NONE;
		return p;
	}
	OD_RESULT results[10];

	// Fills the fields of every pr mode at once, so a case passes its mode and then spoils one
	// field, or leaves a network unloaded.
	NNRUN_PR_PARAM pr(uint32_t mode)
	{
		NNRUN_PR_PARAM p;
		memset(&p, 0, sizeof(p));
		p.mode = mode;
		p.bbox = boxes;
		p.person_num = 2;
		media_buf &frame = buf(kReidBytes);
		p.frame = frame.buf();
		p.line_offset = p.width = kReidW;
		p.height = kReidH;
		p.thumb = buf(NNRUN_PR_THUMB_SLOT + 49152).buf();
		p.feature = NNRUN_BUF{feature.data(), 0, static_cast<uint32_t>(feature.size())};
		// Both results point at the start of the same vector. The slots overlap, which does no
		// harm here because the cases look at log lines and not at features.
		attr[0] = attr[1] = NNRUN_ATTR_RESULT{feature.data(), NNRUN_PR_FEATURE_SIZE, {}};
		p.attr_result = attr;
		// The thumbnail borrows the first 16 bytes of the frame; a case that needs a longer one
		// has to supply its own buffer.
		p.attr_thumb = frame.va;
		p.thumb_len = 16;
		return p;
	}
	NNRUN_PC_PARAM pc(uint32_t mode)
	{
		NNRUN_PC_PARAM p;
		memset(&p, 0, sizeof(p));
		p.mode = mode;
		p.bbox = boxes;
		p.person_num = 2;
		p.frame = buf(kReidBytes).buf();
		p.line_offset = p.width = kReidW;
		p.height = kReidH;
		// Exactly one slot for each of the two persons, so taking away a single byte is enough to
		// fail the size check.
		p.thumb = buf(2 * NNRUN_PC_THUMB_SLOT).buf();
		// Borrows the feature vector, so two pc results must fit into two pr features.
		p.result = NNRUN_BUF{feature.data(), 0, 2 * NNRUN_PC_RESULT_SIZE};
		return p;
	}
	// All zero, and enough for the two persons that pr() and pc() announce; raising person_num
	// there needs a longer array.
	NNRUN_BOX boxes[2] = {};
	NNRUN_ATTR_RESULT attr[2];
	std::vector<uint8_t> feature = std::vector<uint8_t>(2 * NNRUN_PR_FEATURE_SIZE);

	NNRUN_VTC_PARAM vtc(uint32_t mode)
	{
		NNRUN_VTC_PARAM p;
		memset(&p, 0, sizeof(p));
		p.mode = mode;
		media_buf &img = buf(32 * 32 * 3 / 2);
		p.img = img.buf();
		p.line_offset = p.width = p.height = 32;
		p.vehicle_num = 1;
		p.attr_result = vtc_attr;
		p.thumb = img.va;
		p.thumb_len = 16;
		return p;
	}
	float vtc_attr[15];

	// The one request with an image that is not 32 by 32 or 32 by 64: 32 * 40 * 3 / 2 = 1920
	// bytes. No network is loaded for it, so the task stops at the input description.
	NNRUN_PKP_PARAM pkp()
	{
		NNRUN_PKP_PARAM p;
		memset(&p, 0, sizeof(p));
		p.bbox = boxes;
		p.result = keypoints;
		p.person_num = 1;
		p.img = buf(32 * 40 * 3 / 2).buf();
		p.line_offset = p.width = 32;
		p.height = 40;
		return p;
	}
	NNRUN_PKP_RESULT keypoints[1];
};

// One row of the table: run provokes a log line, fragment finds it again, and func and level are
// what that line must carry.
struct message_case {
	const char *name;
	// Sets up and runs the task; what it returns is not the point here.
	void (*run)(MessageTest &t);
	// Several rows share a fragment and differ in func alone. That works because the log is
	// cleared before each run.
	const char *fragment;
	const char *func;
	int level;
};

// Serves two rows, since one run logs both the failed forward and the truncation; each row still
// runs it on its own service.
void pr_one_person(MessageTest &t)
{
	write_raw_net(kReid);
	t.load_net(kReid.id);
	// the first forward fails, the second person is truncated
	std::vector<float> v(NNRUN_PR_FEATURE_SIZE / 4, 0.0f);
	v[37] = 1.0f;
	give_raw(kReid, v);
	// Armed after the load, so the forward for the first person is the call that fails, while the
	// second person gets through to the thumbnail step.
	ai_standin_fail(AI_CALL_NET_PROC, 1);
	NNRUN_PR_PARAM p = t.pr(TASK_PR_ONE_PERSON);
	nnrun_proc_task(TASK_PR, &p);
}

const message_case kCases[] = {
	{"od undistortion without coefficients",
	 [](MessageTest &t) {
		 t.detector();
		 NNRUN_OD_PARAM p = t.od(t.buf(kFrameBytes));
		 // The coefficients stay at the zero that od() left, so the correction has nothing to work
		 // with.
		 p.undistort = 1;
		 nnrun_proc_task(TASK_OD, &p);
	 },
	 "input image undistort correction failed.", "task_od_proc", 1},
	{"od region past the edge",
	 [](MessageTest &t) {
		 t.detector();
		 NNRUN_OD_PARAM p = t.od(t.buf(kFrameBytes));
		 // As fractions of the 64 pixel frame, the region starts at pixel 48 and reaches to 1.5,
		 // pixel 96.
		 p.roi[0] = 0.75f;
		 p.roi[2] = 1.5f;
		 p.roi[3] = 1.0f;
		 nnrun_proc_task(TASK_OD, &p);
	 },
	 "crop od roi failed.", "task_od_proc", 1},
	{"pedestrian crop the classifier cannot take",
	 [](MessageTest &t) {
		 // The detector has to deliver its box of class 0 first, because the classifier works on a
		 // crop of it.
		 t.detector();
		 write_raw_net(kWidePcls);
		 t.load_net(kWidePcls.id);
		 NNRUN_OD_PARAM p = t.od(t.buf(kFrameBytes));
		 p.ped_rotate = 0;
		 nnrun_proc_task(TASK_OD, &p);
	 },
	 "resize cls_ped to pcls net input size failed.", "task_ped_filter_proc", 3},
	{"pr check", [](MessageTest &t) {
		 NNRUN_PR_PARAM p = t.pr(TASK_PR_ONE_PERSON);
		 p.feature.va = nullptr;
		 nnrun_proc_task(TASK_PR, &p);
	 },
	 "invalid in_buf/feature_buf address.", "task_pr_check", 1},
	{"pc check", [](MessageTest &t) {
		 NNRUN_PC_PARAM p = t.pc(TASK_PC_ONE_PERSON);
		 p.thumb.size--;
		 nnrun_proc_task(TASK_PC, &p);
	 },
	 "person buf too small.", "task_pc_check", 3},
	{"pr detection", [](MessageTest &t) {
		 // No detector is loaded, so the shared detection step fails and its line must carry the
		 // name of the whole-task function.
		 NNRUN_PR_PARAM p = t.pr(TASK_PR_ALL);
		 nnrun_proc_task(TASK_PR, &p);
	 },
	 "do object detect failed.", "task_pr_all", 1},
	{"pc detection", [](MessageTest &t) {
		 NNRUN_PC_PARAM p = t.pc(TASK_PC_ALL);
		 nnrun_proc_task(TASK_PC, &p);
	 },
	 "do object detect failed.", "task_pc_all", 1},
	{"pr forward", pr_one_person, "get person feature failed.", "task_pr_one_person", 1},
	{"pr truncation", pr_one_person, "truncate person...", "task_pr_no_det_proc", 1},
	{"pc forward", [](MessageTest &t) {
		 NNRUN_PC_PARAM p = t.pc(TASK_PC_ONE_PERSON);
		 nnrun_proc_task(TASK_PC, &p);
	 },
	 "classify person failed.", "task_pc_one_person", 1},
	{"pr whole frame", [](MessageTest &t) {
		 // The whole-frame modes fail earlier than the one-person ones: without a network they
		 // cannot even get the input description.
		 NNRUN_PR_PARAM p = t.pr(TASK_PR_ONLY);
		 nnrun_proc_task(TASK_PR, &p);
	 },
	 "get pr network input desc failed.", "task_pr_only_proc", 1},
	{"pc whole frame", [](MessageTest &t) {
		 NNRUN_PC_PARAM p = t.pc(TASK_PC_ONLY);
		 nnrun_proc_task(TASK_PC, &p);
	 },
	 "get pc network input desc failed.", "task_pc_only_proc", 1},
	{"pr attributes without the network", [](MessageTest &t) {
		 NNRUN_PR_PARAM p = t.pr(TASK_PR_ATTR);
		 nnrun_proc_task(TASK_PR, &p);
	 },
	 "get pr network input desc failed.", "task_one_person_attr", 3},
	{"pr attributes of a thumbnail longer than the input",
	 [](MessageTest &t) {
		 write_raw_net(kReid);
		 t.load_net(kReid.id);
		 NNRUN_PR_PARAM p = t.pr(TASK_PR_ATTR);
		 // One byte over the limit: the network takes 32 * 64 * 3 / 2 = 3072 bytes and the
		 // thumbnail claims 3073. The buffer below really has that length, so the claim is true.
		 p.thumb_len = kReidBytes + 1;
		 p.attr_thumb = t.buf(kReidBytes + 1).va;
		 nnrun_proc_task(TASK_PR, &p);
	 },
	 "is larger than the input of network 29", "task_one_person_attr", 3},
	{"keypoints", [](MessageTest &t) {
		 NNRUN_PKP_PARAM p = t.pkp();
		 nnrun_proc_task(TASK_PKP, &p);
	 },
	 "get plm network input desc failed.", "task_pkp_one_person", 1},
	{"vehicle type and colour", [](MessageTest &t) {
		 // Three vehicle tasks log this same text when the network is absent; the function name is
		 // all that tells them apart.
		 NNRUN_VTC_PARAM p = t.vtc(TASK_VTC_ONE_VEHICLE);
		 nnrun_proc_task(TASK_VTC, &p);
	 },
	 "get vtc network input desc failed.", "task_vtc_one_vehicle", 1},
	{"vehicle groups", [](MessageTest &t) {
		 NNRUN_VTC_PARAM p = t.vtc(TASK_VTCBO_ONE_VEHICLE);
		 nnrun_proc_task(TASK_VTC, &p);
	 },
	 "get vtc network input desc failed.", "task_vtcbo_one_vehicle", 1},
	{"vehicle attributes without the network", [](MessageTest &t) {
		 NNRUN_VTC_PARAM p = t.vtc(TASK_VTC_ATTR);
		 nnrun_proc_task(TASK_VTC, &p);
	 },
	 "get vtc network input desc failed.", "task_one_vehicle_attr", 1},
	{"vehicle attributes forward",
	 [](MessageTest &t) {
		 write_raw_net(kVtc);
		 t.load_net(kVtc.id);
		 ai_standin_fail(AI_CALL_NET_PROC, 1);
		 NNRUN_VTC_PARAM p = t.vtc(TASK_VTC_ATTR);
		 nnrun_proc_task(TASK_VTC, &p);
	 },
	 "VTC forward failed.", "task_one_vehicle_attr", 1},
	{"vehicle groups forward",
	 [](MessageTest &t) {
		 // This network takes 32 by 32, the size of the image from vtc(), so scaling cannot be
		 // what stops the task before the forward.
		 write_raw_net(kVtc);
		 t.load_net(kVtc.id);
		 ai_standin_fail(AI_CALL_NET_PROC, 1);
		 NNRUN_VTC_PARAM p = t.vtc(TASK_VTCBO_ONE_VEHICLE);
		 nnrun_proc_task(TASK_VTC, &p);
	 },
	 "VTC forward failed.", "task_vtcbo_one_vehicle", 1},
	{"vehicle image the input cannot take",
	 [](MessageTest &t) {
		 // From 32 pixels to 520 is a factor of 16.25.
		 write_raw_net(kWideVtc);
		 t.load_net(kWideVtc.id);
		 NNRUN_VTC_PARAM p = t.vtc(TASK_VTC_ONE_VEHICLE);
		 nnrun_proc_task(TASK_VTC, &p);
	 },
	 "Resize vehicle to vtc input size failed！", "task_vtc_one_vehicle", 1},
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const message_case &c, std::ostream *os)
{
	*os << c.name;
}

class Messages : public ::testing::TestWithParam<message_case> {};

TEST_P(Messages, NameTheTaskFunction)
{
	const message_case &c = GetParam();
	MessageTest t;
	t.start();
	// A fatal failure inside start() only returns from SetUp; this check keeps the case from
	// running on a half-started service.
	if (!HasFatalFailure()) {
		// Drops the lines of the start-up, so the lookups below see only what the case logged.
		test_log_clear();
		c.run(t);
		// EXPECT rather than ASSERT, so a wrong name still lets the level be checked and stop()
		// run.
		EXPECT_STREQ(test_log_func(c.fragment), c.func) << c.fragment;
		EXPECT_EQ(test_log_level(c.fragment), c.level) << c.fragment;
	}
	t.stop();
}

INSTANTIATE_TEST_SUITE_P(Tasks, Messages, ::testing::ValuesIn(kCases),
			 [](const ::testing::TestParamInfo<message_case> &info) {
				 // GoogleTest allows only letters, digits and underscores here and wants unique
				 // names: "pr check" becomes "pr_check". Two case names that differ only in
				 // punctuation would collide.
				 std::string n;
				 for (const char *s = info.param.name; *s; s++)
					 n += isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
				 return n;
			 });

} // namespace
