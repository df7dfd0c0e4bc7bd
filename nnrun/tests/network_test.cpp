// Network registry, description files and model loading, called directly
// (the worker is not running) over the stand-ins.
#include "engine_standin.h"
#include "fixture.h"

#include <stdio.h>
#include <string.h>

namespace {

// Puts a fresh network context around each test and checks for leaks afterwards, so a test that
// leaves a network loaded relies on the context's own clean-up.
class NetworkTest : public StandinTest {
protected:
	void SetUp() override
	{
		StandinTest::SetUp();
		ASSERT_EQ(network_ctx_init(), 0);
	}
	void TearDown() override
	{
		network_ctx_deinit();
		EXPECT_EQ(medial_standin_live_count(), 0) << "media memory left after the context went";
		EXPECT_EQ(ai_standin_open_count(), 0);
		EXPECT_EQ(ai_standin_dev_inited(), 0);
		EXPECT_EQ(engine_standin_live_contexts(), 0);
		EXPECT_EQ(ai_standin_violations(), 0) << ai_standin_last_violation();
		StandinTest::TearDown();
	}
};

// A raw (not YOLO) network of two uint8 layers: 4 and 6 values.
void write_raw(uint32_t id, const std::string &desc)
{
	// The first member is the address by which ai_standin_set_output later picks the layer. The
	// low bits of the format are fraction bits: none for the first layer, one for the second,
	// whose raw values therefore count half.
	ai_standin_layer layers[2] = {
		{0xB0000000u, 4, 1, 1, 1, AI_PXLFMT_UINT8 | 0, 1.0f, 0},
		{0xB0000010u, 3, 2, 1, 1, AI_PXLFMT_UINT8 | 1, 1.0f, 0},
	};
	// ASSERT leaves only this helper, so the calling test goes on and then fails at its load.
	ASSERT_EQ(ai_standin_write_model(model_path(id).c_str(), 16, 8, layers, 2, 64), 0);
	write_file(model_path(id) + ".dsc", desc);
}

// The extra keys go right behind the type, so the text must be empty or begin with a comma.
std::string raw_desc(const std::string &more)
{
	return "{\"input_width\": 16, \"input_height\": 8, \"type\": \"SSD\"" + more + "}";
}

// Builds n label and id pairs with ids kept in 0 to 12. A bad_id of zero or more replaces the last
// id: pairs(3, 13) gives labels 10, 11, 12 and ids 0, 1, 13. A negative value means no
// replacement, which is why the negative id case spells out its own text.
std::string pairs(int n, int bad_id = -1)
{
	std::string labels, ids;
	for (int i = 0; i < n; i++) {
		labels += (i ? ", " : "") + std::to_string(10 + i);
		ids += (i ? ", " : "") + std::to_string(i == n - 1 && bad_id >= 0 ? bad_id : i % 13);
	}
	return ", \"class_labels\": [" + labels + "], \"class_ids\": [" + ids + "]";
}

TEST_F(NetworkTest, DescriptionCases)
{
	// The rows sit on both sides of each limit: 13 pairs load and 14 do not, and id 13 or -1 is
	// refused. Labels that are not an array count as no class map at all, and an unknown type
	// loads as type 0. The last two members are compared only where the load succeeds.
	struct {
		const char *name;
		std::string desc;
		int result;
		uint32_t type, cls_num;
	} cases[] = {
		{"no class keys", raw_desc(""), 0, NNRUN_NET_TYPE_SSD, 0},
		{"thirteen pairs", raw_desc(pairs(13)), 0, NNRUN_NET_TYPE_SSD, 13},
		{"fourteen pairs", raw_desc(pairs(14)), -1, 0, 0},
		{"class id 13", raw_desc(pairs(3, 13)), -1, 0, 0},
		{"negative class id", raw_desc(", \"class_labels\": [1, 2], \"class_ids\": [0, -1]"), -1, 0, 0},
		{"lengths differ", raw_desc(", \"class_labels\": [1, 2], \"class_ids\": [0]"), -1, 0, 0},
		{"labels not an array", raw_desc(", \"class_labels\": 1, \"class_ids\": [0]"), 0, NNRUN_NET_TYPE_SSD, 0},
		{"no input width", "{\"input_height\": 8}", -1, 0, 0},
		{"zero input width", "{\"input_width\": 0, \"input_height\": 8}", -1, 0, 0},
		{"width beyond 16 bits", "{\"input_width\": 65536, \"input_height\": 8}", -1, 0, 0},
		{"not JSON", "{\"input_width\": 16, ", -1, 0, 0},
		{"type by prefix", "{\"input_width\": 16, \"input_height\": 8, \"type\": \"RETINAFACE_X\"}", 0,
		 NNRUN_NET_TYPE_RETINAFACE, 0},
		{"darknet", "{\"input_width\": 16, \"input_height\": 8, \"type\": \"DARKNET_YOLOV2\"}", 0,
		 NNRUN_NET_TYPE_DARKNET_YOLOV2, 0},
		{"yolov2 prefix", "{\"input_width\": 16, \"input_height\": 8, \"type\": \"YOLOV2tiny\"}", 0,
		 NNRUN_NET_TYPE_YOLOV2, 0},
		{"unknown type", "{\"input_width\": 16, \"input_height\": 8, \"type\": \"RESNET\"}", 0, 0, 0},
		{"yolo without its block", "{\"input_width\": 16, \"input_height\": 8, \"type\": \"YOLOV5\"}", -1, 0, 0},
		{"parse order naming no layer", raw_desc(", \"parse_output_orders\": [1, 2]"), -1, 0, 0},
		{"parse orders short of the layers", raw_desc(", \"parse_output_orders\": [1]"), -1, 0, 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_raw(NNRUN_NET_PCLS, c.desc);
		EXPECT_EQ(network_load(NNRUN_NET_PCLS), c.result);
		NETWORK_DESC *d = network_get_desc(NNRUN_NET_PCLS);
		if (c.result == 0) {
			ASSERT_NE(d, nullptr);
			EXPECT_EQ(d->type, c.type);
			EXPECT_EQ(d->cls_num, c.cls_num);
			EXPECT_EQ(network_get_load_status(NNRUN_NET_PCLS), 1);
		} else {
			// A refused description must not stay visible through the registry.
			EXPECT_EQ(d, nullptr);
			EXPECT_EQ(network_get_load_status(NNRUN_NET_PCLS), 0);
			EXPECT_EQ(medial_standin_live_count(), 0);
		}
		// Also run after a failed load, where unloading must still report success.
		EXPECT_EQ(network_unload(NNRUN_NET_PCLS), 0);
		// the entry survives an unload; start the next case afresh
		network_ctx_deinit();
		ASSERT_EQ(network_ctx_init(), 0);
	}
}

TEST_F(NetworkTest, DescriptionFieldsAndClassMap)
{
	write_raw(NNRUN_NET_PCLS,
		  "{\"input_width\": 16, \"input_height\": 8, \"version\": 2.5, \"framework\": \"TENSORFLOW\","
		  " \"class_labels\": [7, 300], \"class_ids\": [2, 12]}");
	ASSERT_EQ(network_load(NNRUN_NET_PCLS), 0);
	NETWORK_DESC *d = network_get_desc(NNRUN_NET_PCLS);
	ASSERT_NE(d, nullptr);
	// The version is stored in tenths: 2.5 becomes 25.
	EXPECT_EQ(d->version, 25);
	// The description has no such key, so this is the default, and a line of level 2 reports it.
	EXPECT_EQ(d->quant, 1);
	EXPECT_EQ(d->type, 0u);
	EXPECT_EQ(d->framework, static_cast<uint32_t>(NNRUN_FRAMEWORK_TENSORFLOW));
	ASSERT_EQ(d->cls_num, 2u);
	// The map holds label and id in turn, one byte each, so label 300 is cut to 300 - 256 = 44.
	const uint8_t want[] = {7, 2, 300 & 0xFF, 12};
	EXPECT_EQ(memcmp(d->cls_map, want, 4), 0);
	// With no parse orders in the description, the first entry is -1.
	EXPECT_EQ(d->parse_orders[0], -1);
	// A level of -1 means that no such line was logged.
	EXPECT_EQ(test_log_level("No version"), -1);
	EXPECT_EQ(test_log_level("No quant in desc"), 2);
}

// Forty orders are given and the surplus is dropped without failing the load. They alternate 1, 0,
// 1, 0, which also shows that a layer may be named more than once.
TEST_F(NetworkTest, ParseOrdersKeepFirstThirtyTwo)
{
	std::string orders;
	for (int i = 0; i < 40; i++)
		orders += (i ? "," : "") + std::to_string(i % 2 ? 0 : 1);
	write_raw(NNRUN_NET_PCLS, raw_desc(", \"parse_output_orders\": [" + orders + "]"));
	ASSERT_EQ(network_load(NNRUN_NET_PCLS), 0);
	NETWORK_DESC *d = network_get_desc(NNRUN_NET_PCLS);
	ASSERT_NE(d, nullptr);
	for (int i = 0; i < NNRUN_PARSE_ORDERS; i++)
		EXPECT_EQ(d->parse_orders[i], i % 2 ? 0 : 1);
}

TEST_F(NetworkTest, IdsWithoutModelFail)
{
	// No model file was written for any of these ids, so each load has to give up before it opens
	// a network.
	for (uint32_t id : {0u, 30u, 31u, 32u, 44u}) {
		test_log_clear();
		EXPECT_EQ(network_load(id), -1) << id;
		EXPECT_EQ(network_get_load_status(id), 0);
	}
	EXPECT_EQ(ai_standin_calls(AI_CALL_NET_OPEN), 0);
	// head networks are sized as a group, which has no file at all
	EXPECT_EQ(hw_network_load(30), -1);
	// The log was last cleared ahead of id 44, so this count covers that load and the group load
	// above.
	EXPECT_EQ(test_log_count("head model max_blk_size = -1"), 1);
}

TEST_F(NetworkTest, DetectorGroupSharesTheLargestModelSize)
{
	yolo_net a;
	a.id = NNRUN_NET_OBJ_DETECTION_90;
	// The last argument makes the files differ in size: b, copied from a, gets 5000 where a gets
	// 100.
	write_yolo_model(a, 100);
	write_file(model_path(a.id) + ".dsc", yolo_desc(a));
	yolo_net b = a;
	b.id = NNRUN_NET_OBJ_DETECTION_FD_90;
	write_yolo_model(b, 5000);
	write_file(model_path(b.id) + ".dsc", yolo_desc(b));
	long largest = _getsize_model(model_path(b.id).c_str());
	ASSERT_GT(largest, _getsize_model(model_path(a.id).c_str()));

	// The smaller model goes first on purpose: its buffer must already have the size of the larger
	// one, which is not loaded yet.
	ASSERT_EQ(network_load(a.id), 0);
	ASSERT_EQ(network_load(b.id), 0);
	int models = 0;
	// Looks through the live allocations for those whose name starts with "model.bin", one for
	// each network.
	for (int i = 0; i < medial_standin_live_count(); i++)
		if (strncmp(medial_standin_live_name(i), "model.bin", 9) == 0) {
			EXPECT_EQ(medial_standin_live_size(i), static_cast<uint32_t>(largest));
			models++;
		}
	EXPECT_EQ(models, 2);
	// Two contexts for each of the two networks.
	EXPECT_EQ(engine_standin_live_contexts(), 4);
}

// Loading twice is not counted: the second load opens nothing, and a single unload then frees
// everything.
TEST_F(NetworkTest, LoadIsIdempotentAndUnloadOfNothingTouchesNothing)
{
	yolo_net n;
	write_yolo(n);
	ASSERT_EQ(network_load(n.id), 0);
	ASSERT_EQ(network_load(n.id), 0);
	EXPECT_EQ(ai_standin_calls(AI_CALL_NET_OPEN), 1);
	// Taken before the unload of a network that was not loaded, to show that it returns 0 without
	// a stop call.
	int stops = ai_standin_calls(AI_CALL_NET_STOP);
	EXPECT_EQ(network_unload(NNRUN_NET_PCLS), 0);
	EXPECT_EQ(ai_standin_calls(AI_CALL_NET_STOP), stops);
	EXPECT_EQ(network_unload(n.id), 0);
	EXPECT_EQ(medial_standin_live_count(), 0);
}

// Every failure on the way to a started network gives back what it took.
TEST_F(NetworkTest, FailedLoadsLeaveNothingBehind)
{
	// The allocation rows count the calls of one load in order: model, read-only, io. A new
	// allocation ahead of these would shift the numbers away from the names.
	struct {
		const char *name;
		void (*inject)();
	} cases[] = {
		{"model buffer", [] { medial_standin_fail_alloc(1); }},
		{"read-only buffer", [] { medial_standin_fail_alloc(2); }},
		{"io buffer", [] { medial_standin_fail_alloc(3); }},
		{"model query", [] { ai_standin_fail(AI_CALL_DEV_GET, 1); }},
		{"open", [] { ai_standin_fail(AI_CALL_NET_OPEN, 1); }},
		{"start", [] { ai_standin_fail(AI_CALL_NET_START, 1); }},
	};
	yolo_net n;
	write_yolo(n);
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		c.inject();
		EXPECT_EQ(network_load(n.id), -1);
		EXPECT_EQ(network_get_load_status(n.id), 0);
		EXPECT_EQ(medial_standin_live_count(), 0);
		EXPECT_EQ(ai_standin_open_count(), 0);
		EXPECT_EQ(engine_standin_live_contexts(), 0);
	}
	// After all the failures the same network loads, so each injected failure was used up and no
	// state of a failed attempt stands in the way.
	EXPECT_EQ(network_load(n.id), 0);
}

TEST_F(NetworkTest, YoloGeometryMustFitTheOutputs)
{
	// The description and the model are built from separate settings so that they can disagree.
	// Members not set below keep their defaults on both sides.
	struct {
		const char *name;
		yolo_net desc;
		yolo_net model;
	} cases[3];
	cases[0].name = "more classes than the layers hold";
	cases[0].desc.class_num = 3;
	cases[1].name = "more layers than the model has";
	cases[1].desc.bottom_num = 3;
	cases[1].model.bottom_num = 2;
	cases[2].name = "four layers";
	cases[2].desc.bottom_num = 4;
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Both files are written under the model's id, since the load finds the description by the
		// model path.
		write_yolo_model(c.model);
		write_file(model_path(c.model.id) + ".dsc", yolo_desc(c.desc));
		EXPECT_EQ(network_load(c.model.id), -1);
		EXPECT_EQ(medial_standin_live_count(), 0);
		EXPECT_EQ(ai_standin_open_count(), 0);
	}
}

TEST_F(NetworkTest, UnsupportedOutputFormatFailsTheLoad)
{
	// fixed2float refuses this same format. The description below is one that loads with ordinary
	// layers, so the format alone makes the difference.
	ai_standin_layer l = {0xB0000000u, 4, 1, 1, 1, 0xA3080000u, 1.0f, 0};
	ASSERT_EQ(ai_standin_write_model(model_path(NNRUN_NET_PCLS).c_str(), 16, 8, &l, 1, 0), 0);
	write_file(model_path(NNRUN_NET_PCLS) + ".dsc", raw_desc(""));
	EXPECT_EQ(network_load(NNRUN_NET_PCLS), -1);
}

// The input given by address is read in place; one without a physical
// address is copied, exactly its size, into the shared buffer that the last
// unload frees.
TEST_F(NetworkTest, ForwardInputPaths)
{
	write_raw(NNRUN_NET_PCLS, raw_desc(""));
	ASSERT_EQ(network_load(NNRUN_NET_PCLS), 0);
	// 16 * 8 * 3 / 2 = 192 bytes. The frame is 32 bytes longer, so copying the whole buffer would
	// show in seen_len.
	const size_t in_size = 16 * 8 * 3 / 2;
	std::vector<uint8_t> frame(in_size + 32);
	// The factor 13 is odd, so no byte value repeats within 256 positions and a shifted copy
	// cannot compare equal.
	for (size_t i = 0; i < frame.size(); i++)
		frame[i] = static_cast<uint8_t>(i * 13 + 1);
	float outs[10];
	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(outs), 0, sizeof(outs)};
	// The zero in the middle is the absent physical address, which selects the copying path.
	NNRUN_BUF in = {frame.data(), 0, static_cast<uint32_t>(frame.size())};
	int live = medial_standin_live_count();
	ASSERT_EQ(network_forward(NNRUN_NET_PCLS, &in, &out), 0);
	// The shared buffer appears with the first forward that needs it, not with the load.
	EXPECT_EQ(medial_standin_live_count(), live + 1) << "shared input buffer";
	size_t seen_len;
	const uint8_t *seen = ai_standin_last_input(&seen_len);
	ASSERT_EQ(seen_len, in_size);
	EXPECT_EQ(memcmp(seen, frame.data(), in_size), 0);

	uint64_t pa;
	void *va;
	ASSERT_EQ(mdx_common_mem_alloc("frame", &pa, &va, in_size, 0), 0);
	memset(va, 0x5A, in_size);
	NNRUN_BUF direct = {static_cast<uint8_t *>(va), pa, static_cast<uint32_t>(in_size)};
	// A forward replaces the size with the bytes it wrote, so the capacity has to be set again
	// before each call.
	out.size = sizeof(outs);
	ASSERT_EQ(network_forward(NNRUN_NET_PCLS, &direct, &out), 0);
	seen = ai_standin_last_input(&seen_len);
	// The shared buffer still holds the earlier pattern, which starts with 1; reading 0x5A shows
	// that the frame given by address was used.
	EXPECT_EQ(seen[0], 0x5A);
	EXPECT_EQ(seen[in_size - 1], 0x5A);

	EXPECT_EQ(network_unload(NNRUN_NET_PCLS), 0);
	EXPECT_EQ(medial_standin_live_count(), 1) << "only the caller's frame is left";
	EXPECT_EQ(mdx_common_mem_free(pa, va), 0);
}

TEST_F(NetworkTest, RawOutputsFollowParseOrdersAndTheBufferSize)
{
	// Layer 1 is to come first. Its raw 2 to 12 are halved by the one fraction bit to 1 to 6, and
	// the 1 to 4 of layer 0 follow unchanged.
	write_raw(NNRUN_NET_PCLS, raw_desc(", \"parse_output_orders\": [1, 0]"));
	ASSERT_EQ(network_load(NNRUN_NET_PCLS), 0);
	const uint8_t l0[4] = {1, 2, 3, 4}, l1[6] = {2, 4, 6, 8, 10, 12};
	ai_standin_set_output(0xB0000000u, l0, 4);
	ai_standin_set_output(0xB0000010u, l1, 6);
	std::vector<uint8_t> frame(16 * 8 * 3 / 2, 1);
	NNRUN_BUF in = {frame.data(), 0, static_cast<uint32_t>(frame.size())};
	// One float more than the ten outputs; its -7 must survive.
	float outs[11];
	for (float &f : outs)
		f = -7;
	NNRUN_BUF out = {reinterpret_cast<uint8_t *>(outs), 0, 10 * sizeof(float)};
	ASSERT_EQ(network_forward(NNRUN_NET_PCLS, &in, &out), 0);
	EXPECT_EQ(out.size, 10 * sizeof(float));
	const float want[11] = {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, -7};
	for (int i = 0; i < 11; i++)
		EXPECT_EQ(outs[i], want[i]) << i;

	// room for the first layer only: refused, nothing written past it
	for (float &f : outs)
		f = -7;
	// Layer 1 takes six floats and layer 0 would need four more, ten in all against room for
	// seven. Only the floats from index 7 on are checked, so the first layer may already have been
	// written.
	out.size = 7 * sizeof(float);
	EXPECT_EQ(network_forward(NNRUN_NET_PCLS, &in, &out), -1);
	for (int i = 7; i < 11; i++)
		EXPECT_EQ(outs[i], -7) << i;
}

TEST_F(NetworkTest, ModelLargerThanItsBufferIsRefused)
{
	const std::string path = "/etc/plugins/grown.bin";
	write_file(path, std::string(300, 'x'));
	uint64_t pa;
	void *va;
	ASSERT_EQ(mdx_common_mem_alloc("model", &pa, &va, 512, 0), 0);
	memset(va, 0, 512);
	// The memory really has 512 bytes but is announced as 200, so a read of the 300 byte file
	// would stay inside the allocation and show up in the check of the first byte.
	NNRUN_MEM mem = {pa, reinterpret_cast<uintptr_t>(va), 200, -1};
	EXPECT_EQ(load_bin_file_to_mem(path.c_str(), &mem), -1);
	EXPECT_EQ(static_cast<uint8_t *>(va)[0], 0) << "nothing read into the short buffer";
	mem.size = 512;
	EXPECT_EQ(load_bin_file_to_mem(path.c_str(), &mem), 300);
	// A successful load turns the size from the capacity into the number of bytes read.
	EXPECT_EQ(mem.size, 300u);
	EXPECT_EQ(mdx_common_mem_free(pa, va), 0);
}

TEST_F(NetworkTest, PoolBlockHelpers)
{
	NNRUN_MEM mem;
	ASSERT_EQ(model_medial_mem_get(&mem, 4096, 0), 0);
	EXPECT_NE(mem.pa, mem.va);
	EXPECT_GE(mem.blk, 0);
	EXPECT_EQ(medial_standin_live_count(), 1);
	EXPECT_EQ(model_medial_mem_release(&mem), 0);
	// A block number of -1 marks memory that holds no block.
	EXPECT_EQ(mem.blk, -1);
	EXPECT_EQ(medial_standin_live_count(), 0);
}

} // namespace
