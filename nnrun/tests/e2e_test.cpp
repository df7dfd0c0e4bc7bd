// One detection frame end to end: the service loads a generated YOLOv5
// model through its task ring and opens it with libaicpu's engine record,
// the frame runs through the runtime stand-in (which hands a CPU layer to
// that engine) and whose outputs encode known boxes, and the unload leaves
// nothing behind.
#include "fixture.h"

#include <string.h>

namespace {

struct box {
	float x1, y1, x2, y2, score;
	int cls;
};

box expect_v5(int stride, int row, int col, float tx, float ty, float tw, float th, float aw, float ah,
	      float score, int cls)
{
	float cx = static_cast<float>((col + 2.0 * tx - 0.5) * stride);
	float cy = static_cast<float>((row + 2.0 * ty - 0.5) * stride);
	float w = static_cast<float>((2.0 * tw) * (2.0 * tw) * aw);
	float h = static_cast<float>((2.0 * th) * (2.0 * th) * ah);
	return {(cx - w / 2) / 64, (cy - h / 2) / 64, (cx + w / 2) / 64, (cy + h / 2) / 64, score, cls};
}

class EndToEnd : public StandinTest {};

TEST_F(EndToEnd, DetectionFrameThroughTheService)
{
	yolo_net net;
	write_yolo(net);
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);

	NNRUN_LOAD_PARAM load = {net.id, 0, 0};
	ASSERT_EQ(nnrun_proc_task(TASK_LOAD, &load), 0);
	EXPECT_EQ(load.input_width, 64);
	EXPECT_EQ(load.input_height, 64);
	EXPECT_EQ(ai_standin_last_engine(), vendor_ai_cpu1_get_engine());
	EXPECT_EQ(ai_standin_context_count(), 1) << "the engine keeps its contexts in the runtime";

	// Layer 0 (stride 8): A, class 1 at 0.75; B, the same box at 0.5, which
	// suppression drops; C, the same box again as class 0 at 0.625, kept;
	// D exactly at the threshold, dropped. Layer 2 (stride 32): E at 0.875.
	yolo_layer_data l0(net, 0), l1(net, 1), l2(net, 2);
	auto put = [](yolo_layer_data &l, int a, int r, int c, float tx, float ty, float tw, float th, int cls,
		      float s) {
		l.set(a, r, c, 0, tx);
		l.set(a, r, c, 1, ty);
		l.set(a, r, c, 2, tw);
		l.set(a, r, c, 3, th);
		l.set(a, r, c, 4, 1.0f);
		l.set(a, r, c, 5 + cls, s);
	};
	put(l0, 0, 2, 3, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0.75f);
	put(l0, 0, 2, 4, 0.0f, 0.5f, 0.5f, 0.5f, 1, 0.5f);
	put(l0, 0, 2, 5, -0.5f, 0.5f, 0.5f, 0.5f, 0, 0.625f);
	put(l0, 1, 6, 6, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.25f);
	put(l2, 2, 1, 1, 0.25f, 0.25f, 0.125f, 0.125f, 0, 0.875f);
	l0.give();
	l1.give();
	l2.give();

	uint64_t pa;
	void *va;
	const uint32_t frame_size = 64 * 64 * 3 / 2;
	ASSERT_EQ(mdx_common_mem_alloc("frame", &pa, &va, frame_size, 0), 0);
	for (uint32_t i = 0; i < frame_size; i++)
		static_cast<uint8_t *>(va)[i] = static_cast<uint8_t>(i ^ (i >> 8));
	NNRUN_BUF in = {static_cast<uint8_t *>(va), pa, frame_size};
	YOLO_BOX boxes[YOLO_MAX_BOXES];
	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(boxes), 0, sizeof(boxes)};
	ASSERT_EQ(network_forward(net.id, &in, &out), 0); // the worker is idle

	size_t seen_len;
	const uint8_t *seen = ai_standin_last_input(&seen_len);
	ASSERT_EQ(seen_len, frame_size);
	EXPECT_EQ(memcmp(seen, va, frame_size), 0);

	const box want[] = {
		expect_v5(32, 1, 1, 0.25f, 0.25f, 0.125f, 0.125f, 373, 326, 0.875f, 0),
		expect_v5(8, 2, 3, 0.5f, 0.5f, 0.5f, 0.5f, 10, 13, 0.75f, 1),
		expect_v5(8, 2, 5, -0.5f, 0.5f, 0.5f, 0.5f, 10, 13, 0.625f, 0),
	};
	ASSERT_EQ(out.size, 3 * sizeof(YOLO_BOX));
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		EXPECT_FLOAT_EQ(boxes[i].x1, want[i].x1);
		EXPECT_FLOAT_EQ(boxes[i].y1, want[i].y1);
		EXPECT_FLOAT_EQ(boxes[i].x2, want[i].x2);
		EXPECT_FLOAT_EQ(boxes[i].y2, want[i].y2);
		EXPECT_EQ(boxes[i].score, want[i].score);
		EXPECT_EQ(boxes[i].cls, static_cast<float>(want[i].cls));
	}

	NNRUN_LOAD_PARAM unload = {net.id, 0, 0};
	EXPECT_EQ(nnrun_proc_task(TASK_UNLOAD, &unload), 0);
	EXPECT_EQ(mdx_common_mem_free(pa, va), 0);
	EXPECT_EQ(nnrun_ctx_deinit(), 0);
	EXPECT_EQ(medial_standin_live_count(), 0);
	EXPECT_EQ(ai_standin_open_count(), 0);
	EXPECT_EQ(ai_standin_dev_inited(), 0);
	EXPECT_EQ(ai_standin_context_count(), 0);
	EXPECT_EQ(medial_standin_refused_count(), 0);
	EXPECT_EQ(ai_standin_violations(), 0) << ai_standin_last_violation();
}

// Stopping the service unloads what is still loaded.
TEST_F(EndToEnd, DeinitUnloadsEverything)
{
	yolo_net v6;
	v6.type = NNRUN_NET_TYPE_YOLOV6;
	write_yolo(v6);
	ASSERT_EQ(nnrun_ctx_init(0x3), 0);
	NNRUN_LOAD_PARAM load = {v6.id, 0, 0};
	ASSERT_EQ(nnrun_proc_task(TASK_LOAD, &load), 0);
	EXPECT_GT(medial_standin_live_count(), 0);
	EXPECT_EQ(nnrun_ctx_deinit(), 0);
	EXPECT_EQ(medial_standin_live_count(), 0);
	EXPECT_EQ(ai_standin_open_count(), 0);
	EXPECT_EQ(ai_standin_violations(), 0) << ai_standin_last_violation();
}

} // namespace
