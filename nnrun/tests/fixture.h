// Shared set-up of the tests that run libnnrun over the platform stand-ins:
// a private mount namespace whose /etc is a scratch tmpfs (the model paths
// are fixed), model and description writers, and a fixture that starts each
// test from clean stand-ins.
#ifndef NNRUN_TEST_FIXTURE_H
#define NNRUN_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "ai_standin.h"
#include "medial.h"
#include "medial_standin.h"
#include "nnrun.h"
#include "nnrun_hw.h"
#include "nnrun_network.h"
#include "nnrun_post.h"
#include "nnrun_task.h"
#include "test_log.h"

// A YOLO network as the tests generate it: int16 outputs with 8 fraction
// bits, so values in steps of 1/256 come back exactly.
struct yolo_net {
	uint32_t id = NNRUN_NET_OBJ_DETECTION;
	uint32_t type = NNRUN_NET_TYPE_YOLOV5;
	uint32_t width = 64, height = 64;
	int class_num = 2;
	int bottom_num = 3;
	float conf = 0.25f, nms = 0.45f;
};

constexpr uint32_t kQ8 = AI_PXLFMT_INT16 | 8;

// Path ids the generated models give their output layers.
inline uint32_t out_path(uint32_t i)
{
	return 0xA0000000u + 0x10u * i;
}

bool scratch_etc_ready();
void write_file(const std::string &path, const std::string &text);
std::string model_path(uint32_t id);
// Writes the model file of a YOLO network and returns its output layers.
std::vector<ai_standin_layer> write_yolo_model(const yolo_net &n, uint32_t extra = 256);
std::string yolo_desc(const yolo_net &n, const std::string &more = "");
void write_yolo(const yolo_net &n);
// Values per cell of a head, and the layer record of layer i.
uint32_t yolo_values_per_cell(const yolo_net &n);
ai_standin_layer yolo_layer(const yolo_net &n, uint32_t i);

// One int16 output layer in the head's layout, set a value at a time.
struct yolo_layer_data {
	yolo_layer_data(const yolo_net &n, uint32_t layer);
	void set(int anchor, int row, int col, int index, float v);
	void give();
	const yolo_net net;
	uint32_t layer, rows, cols, step;
	std::vector<int16_t> q;
};

class StandinTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
};

#endif
