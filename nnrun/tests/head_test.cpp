// Head detection, called directly (no task type runs it, and the worker
// is not running). Its own networks (30, 31) have no model file, so a
// generated YOLOv6 detector stands in at another id.
#include "fixture.h"

#include <string.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kSide = 64, kFrameBytes = kSide * kSide * 3 / 2;

struct px_box {
	int x1, y1, x2, y2; // pixels of the 64 x 64 input
	float score;
};

// Each box from the cell under its centre (one box per cell).
void give_heads(const yolo_net &n, const std::vector<px_box> &boxes)
{
	yolo_layer_data l(n, 0);
	for (const px_box &b : boxes) {
		int col = (b.x1 + b.x2) / 16, row = (b.y1 + b.y2) / 16;
		float cx = col + 0.5f, cy = row + 0.5f;
		l.set(0, row, col, 0, cx - b.x1 / 8.0f);
		l.set(0, row, col, 1, cy - b.y1 / 8.0f);
		l.set(0, row, col, 2, b.x2 / 8.0f - cx);
		l.set(0, row, col, 3, b.y2 / 8.0f - cy);
		l.set(0, row, col, 4, b.score);
	}
	l.give();
}

class HeadTest : public StandinTest {
protected:
	void SetUp() override
	{
		StandinTest::SetUp();
		ASSERT_EQ(network_ctx_init(), 0);
		net.id = NNRUN_NET_OBJ_DETECTION;
		net.type = NNRUN_NET_TYPE_YOLOV6;
		net.width = net.height = kSide;
		net.class_num = 1;
		net.bottom_num = 1;
		net.class_map = "";
		write_yolo(net);
		ASSERT_EQ(network_load(net.id), 0);
		frame_.reset(new media_buf(kFrameBytes, "frame"));
		fill_pattern(frame_->va, kFrameBytes);
	}
	void TearDown() override
	{
		frame_.reset();
		network_ctx_deinit();
		EXPECT_EQ(medial_standin_live_count(), 0);
		EXPECT_EQ(ai_standin_violations(), 0) << ai_standin_last_violation();
		StandinTest::TearDown();
	}
	NNRUN_HEAD_PARAM record(uint32_t id)
	{
		NNRUN_HEAD_PARAM p;
		memset(&p, 0, sizeof(p));
		p.net_id = id;
		p.score_threshold = 0.5f;
		p.result = heads;
		p.frame = frame_->buf();
		p.line_offset = p.width = p.height = kSide;
		memset(heads, 0xEE, sizeof(heads));
		return p;
	}
	yolo_net net;
	std::unique_ptr<media_buf> frame_;
	OD_RESULT heads[NNRUN_HEAD_MAX + 1];
};

TEST_F(HeadTest, OverlapsWithAnyEarlierBoxDrop)
{
	give_heads(net, {
				{0, 0, 32, 32, 0.9375f},   // kept
				{4, 4, 20, 20, 0.875f},	   // inside the first: dropped
				{40, 40, 48, 48, 0.8125f}, // kept
				{36, 36, 60, 60, 0.75f},   // holds the one before: dropped
				{52, 52, 64, 64, 0.6875f}, // overlaps only the dropped one: dropped
				{0, 40, 16, 56, 0.625f},   // kept
				{40, 0, 56, 16, 0.5f},	   // at the threshold: the list ends
				{16, 40, 24, 48, 0.375f},
			});
	NNRUN_HEAD_PARAM p = record(net.id);
	ASSERT_EQ(task_head_check(&p), 0);
	ASSERT_EQ(task_head_proc(&p), 0);
	const float want[3][5] = {
		{0, 0, 0.5f, 0.5f, 0.9375f},
		{0.625f, 0.625f, 0.75f, 0.75f, 0.8125f},
		{0, 0.625f, 0.25f, 0.875f, 0.625f},
	};
	ASSERT_EQ(p.head_num, 3);
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(heads[i].x1, want[i][0]);
		EXPECT_EQ(heads[i].y1, want[i][1]);
		EXPECT_EQ(heads[i].x2, want[i][2]);
		EXPECT_EQ(heads[i].y2, want[i][3]);
		EXPECT_EQ(heads[i].score, want[i][4]);
		uint8_t rest[8];
		memset(rest, 0xEE, sizeof(rest));
		EXPECT_EQ(memcmp(&heads[i].cls, rest, sizeof(rest)), 0) << "class and flag are left as they were";
	}
	ai_standin_run run;
	ASSERT_EQ(ai_standin_run_info(0, &run), 0);
	EXPECT_EQ(run.input_pa, frame_->pa) << "the frame itself is the input";
}

TEST_F(HeadTest, RefusalsAndNetworksWhoseOutputDoesNotFit)
{
	// A raw network writes 6,272 bytes, more than the 2,400 of the head
	// area. (A network whose description failed is not loaded at all, so
	// none runs with a cleared description.)
	raw_net raw = {NNRUN_NET_OBJ_DETECTION_180, kSide, kSide, 1568};
	write_raw_net(raw);
	ASSERT_EQ(network_load(raw.id), 0);

	struct {
		const char *name;
		uint32_t id;
		void (*spoil)(NNRUN_HEAD_PARAM &);
		int check, proc;
		const char *message;
	} cases[] = {
		{"no frame", net.id, [](NNRUN_HEAD_PARAM &p) { p.frame.va = nullptr; }, -1, 0, "invalid in_buf."},
		{"frame a byte short", net.id, [](NNRUN_HEAD_PARAM &p) { p.frame.size = kFrameBytes - 1; }, -1, 0,
		 "invalid mdx input image size."},
		{"no results", net.id, [](NNRUN_HEAD_PARAM &p) { p.result = nullptr; }, -1, 0,
		 "head_detection_result is NULL."},
		{"another size", net.id,
		 [](NNRUN_HEAD_PARAM &p) {
			 p.width = p.height = 32;
			 p.line_offset = 32;
		 },
		 0, -1, "head_net in_img resolution is wrong"},
		{"no such network", 44, [](NNRUN_HEAD_PARAM &) {}, 0, -1, "get mdx network input desc failed."},
		{"raw network", raw.id, [](NNRUN_HEAD_PARAM &) {}, 0, -1, "need more than the 2400 bytes"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		test_log_clear();
		NNRUN_HEAD_PARAM p = record(c.id);
		c.spoil(p);
		EXPECT_EQ(task_head_check(&p), c.check);
		if (c.check == 0) {
			EXPECT_EQ(task_head_proc(&p), c.proc);
			EXPECT_EQ(p.head_num, 0);
		}
		EXPECT_EQ(test_log_count(c.message), 1);
		EXPECT_EQ(heads[0].score, heads[NNRUN_HEAD_MAX].score) << "no head written";
	}
	EXPECT_EQ(task_head_check(nullptr), -1);
	EXPECT_EQ(task_head_proc(nullptr), -1);
}

} // namespace
