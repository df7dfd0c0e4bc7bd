// Shared set-up of the tests that run libnnrun over the platform stand-ins:
// a private mount namespace whose /etc is a scratch tmpfs (the model paths
// are fixed), model and description writers, and a fixture that starts each
// test from clean stand-ins.
#ifndef NNRUN_TEST_FIXTURE_H
#define NNRUN_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <memory>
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
	// The description's class keys, with their trailing comma; empty for
	// a network that maps its classes by the built-in table.
	std::string class_map = "\"class_labels\": [1, 2], \"class_ids\": [0, 1], ";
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

// Media memory a test owns (frames, thumbnails), freed when it goes.
struct media_buf {
	explicit media_buf(uint32_t bytes, const char *name = "test buffer");
	~media_buf();
	media_buf(const media_buf &) = delete;
	media_buf &operator=(const media_buf &) = delete;
	NNRUN_BUF buf() const { return NNRUN_BUF{va, pa, size}; }
	uint8_t *va = nullptr;
	uint64_t pa = 0;
	uint32_t size = 0;
};

// Bytes that differ between neighbours along rows and columns.
void fill_pattern(uint8_t *p, size_t n, uint32_t seed = 0);

// A network whose outputs are not decoded: one int16 layer of values
// outputs with frac fraction bits and a scale, on a path id of its own.
struct raw_net {
	uint32_t id;
	uint32_t width, height;
	uint32_t values;
	int frac = 8;
	float scale = 1.0f;
	uint32_t path() const { return 0xB0000000u + 0x100u * id; }
};
void write_raw_net(const raw_net &n, const std::string &desc_more = "");
// What the next runs of the network write (queued: the next run only),
// given as the values before the scale.
void give_raw(const raw_net &n, const std::vector<float> &v, bool queue = false);

// The service with every task type set up, networks loaded through its
// ring, and nothing left behind at the end.
class ServiceTest : public StandinTest {
protected:
	void SetUp() override;
	void TearDown() override;
	// Loads through the service.
	void load(uint32_t id);
	// Gives a loaded raw network a new model and loads it again.
	void reload(const raw_net &n);
	// Media memory of the test, filled with a pattern; freed before the
	// checks of the end.
	media_buf &media(uint32_t bytes, const char *name);

private:
	std::vector<std::unique_ptr<media_buf>> bufs_;
};

// The input bytes run n of the runtime read (empty for a run not seen).
std::vector<uint8_t> run_input(int n);

#endif
