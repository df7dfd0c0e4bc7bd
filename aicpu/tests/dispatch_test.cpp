// Dispatch by operation: every op id from 0 to 300 and the skip values.
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "custnn.h"
#include "standin_fixture.h"
#include "vendor_ai_cpu.h"

namespace {

// As a layer id this marks a call about the whole net, with the event in the top byte of the mode
// word.
constexpr uint32_t NET = AI_CPU_NET_LEVEL_ID;

class Dispatch : public standin_test {};

// The operator each served op reaches, and whether its result comes back.
struct served_op {
	const char *fn; // nullptr: served without the NN library
	bool passes_result;
};

// An op found neither here nor in passes() is expected to be refused. Several ops can share a
// kernel: 11, 14 and 19 all reach crvnn_prelu_process.
const std::map<uint32_t, served_op> &served_ops()
{
	static const std::map<uint32_t, served_op> ops = {
		{6, {"crvnn_permute_process", false}},   {7, {nullptr, false}},
		{9, {"crvnn_softmax_asym_process", false}}, {11, {"crvnn_prelu_process", false}},
		{13, {"crvnn_pool_process", true}},      {14, {"crvnn_prelu_process", false}},
		{19, {"crvnn_prelu_process", false}},    {25, {"crvnn_lstm_process", false}},
		{26, {"crvnn_reverse_process", false}},  {27, {"crvnn_norm_process", false}},
		{38, {"crvnn_gather_process", true}},    {40, {"crvnn_gathernd_process", true}},
		{41, {"crvnn_topk_process", true}},      {42, {"crvnn_gatherelement_process", true}},
		{44, {"crvnn_onehot_process", true}},
	};
	return ops;
}

// These ops succeed without output and without a library call. Both ends of each range belong to
// it.
bool passes(uint32_t op)
{
	return (op >= 256 && op <= 268) || (op >= 277 && op <= 280);
}

// Kernels that are made to fail in the test below. Every name used in served_ops() has to appear
// here, or its failure would not be provoked.
const char *const operators[] = {
	"crvnn_permute_process", "crvnn_pool_process",   "crvnn_lstm_process",
	"crvnn_reverse_process", "crvnn_norm_process",   "crvnn_gather_process",
	"crvnn_gathernd_process", "crvnn_topk_process",  "crvnn_gatherelement_process",
	"crvnn_onehot_process",  "crvnn_prelu_process",  "crvnn_softmax_asym_process",
};

TEST_F(Dispatch, EveryOperationFromZeroTo300)
{
	int parm[64] = {};
	for (uint32_t op = 0; op <= 300; op++) {
		if (op == AI_CPU_OP_CUSTOM)
			continue; // has its own test
		SCOPED_TRACE("op " + std::to_string(op));
		// The log is cleared for each op, so the expected call count is exactly one or zero.
		ainn_reset();
		for (const char *fn : operators)
			ainn_set_result(fn, 7); // a failing kernel shows which results pass through
		testing::internal::CaptureStdout();
		int r = _vendor_ai_cpu1_proc(3, 21, op, nullptr, parm);
		std::string out = testing::internal::GetCapturedStdout();

		auto it = served_ops().find(op);
		if (it != served_ops().end()) {
			// The kernel reports 7 in either case; ops whose result is not passed on must still
			// return 0.
			EXPECT_EQ(it->second.passes_result ? 7 : 0, r);
			EXPECT_EQ("", out);
			if (it->second.fn) {
				ASSERT_EQ(1, ainn_call_count());
				EXPECT_STREQ(it->second.fn, ainn_call_at(0)->name);
				EXPECT_EQ(parm, ainn_call_at(0)->parm) << "the block goes through unread";
			} else {
				EXPECT_EQ(0, ainn_call_count());
			}
		} else if (passes(op)) {
			EXPECT_EQ(0, r);
			EXPECT_EQ("", out);
			EXPECT_EQ(0, ainn_call_count());
		} else {
			EXPECT_EQ(-1, r);
			char line[200];
			// The text is compared whole, so any change in the wording, the ids or the op number
			// shows up here.
			snprintf(line, sizeof(line),
				 "[ai][pub][cpu] ERR: _vendor_ai_cpu1_proc: proc_id[3], layer_id[21], "
				 "mode[%u]: UKNOWN op mode? please check your model.bin\n",
				 op);
			EXPECT_EQ(line, out);
			EXPECT_EQ(0, ainn_call_count());
		}
	}
}

TEST_F(Dispatch, SkipWordsAreIgnoredAndOnlyThem)
{
	int parm[16] = {};
	// A top byte of 0xFA or 0xFB means skip, even when the low bits name a served op such as 6.
	for (uint32_t mode : {0xFA000006u, 0xFB00000Du, 0xFAFFFFFFu, 0xFB000000u}) {
		ainn_reset();
		testing::internal::CaptureStdout();
		EXPECT_EQ(0, _vendor_ai_cpu1_proc(1, 2, mode, nullptr, parm)) << std::hex << mode;
		EXPECT_EQ("", testing::internal::GetCapturedStdout());
		EXPECT_EQ(0, ainn_call_count());
	}
	// The operation is the low 24 bits whatever else the top byte holds.
	for (uint32_t mode : {0xF9000006u, 0xFC000006u, 0x01000006u}) {
		ainn_reset();
		EXPECT_EQ(0, _vendor_ai_cpu1_proc(1, 2, mode, nullptr, parm)) << std::hex << mode;
		ASSERT_EQ(1, ainn_call_count());
		EXPECT_STREQ("crvnn_permute_process", ainn_call_at(0)->name);
	}
}

TEST_F(Dispatch, CustomLayerHandsOverContextsAndRunsTheKernel)
{
	// Opening the net creates the contexts for process 5, which the custom layer then needs; they
	// are fetched here for comparison further down.
	ASSERT_EQ(0, _vendor_ai_cpu1_proc(5, NET, AI_CPU_EVT_OPEN << 24, nullptr, nullptr));
	void *c0, *c1;
	ASSERT_TRUE(airt_standin_contexts(5, &c0, &c1));
	int info = 0;
	airt_standin_set_usr_info(&info);

	// An unknown custom type: the kernel is reached and says so.
	uint8_t block[256] = {};
	uint32_t type = 0x12345678;
	// The type sits at byte 32 of the block, which is word 8 when the block is seen as 32-bit
	// words.
	memcpy(block + 32, &type, 4);
	// Opening may already have logged calls, so later positions count from here.
	int first = ainn_call_count();
	testing::internal::CaptureStdout();
	// The dispatcher returns 0 although the kernel rejects the type; only the message tells of it.
	EXPECT_EQ(0, _vendor_ai_cpu1_proc(5, 33, AI_CPU_OP_CUSTOM, nullptr, block));
	EXPECT_EQ("custnn: unknown customer layer type\n", testing::internal::GetCapturedStdout());

	// Four set-up calls come first, then one call for each cell of an 8 by 8 grid.
	ASSERT_EQ(first + 4 + 64, ainn_call_count());
	const ainn_call *c = ainn_call_at(first);
	EXPECT_STREQ("_vendor_ai_net_get_usr_info", c[0].name);
	EXPECT_EQ(5, c[0].arg[0]);
	EXPECT_STREQ("_vendor_ai_net_get_usr_context", c[1].name);
	EXPECT_STREQ("vendor_ai_cust_set_next_info", c[2].name);
	EXPECT_EQ(8, c[2].arg[0]);
	EXPECT_EQ(8, c[2].arg[1]);
	EXPECT_EQ(c0, c[2].parm);
	// The second context was logged in an integer slot, so the pointer is cast for the comparison.
	EXPECT_EQ((int64_t)(intptr_t)c1, c[2].arg[2]);
	EXPECT_STREQ("vendor_ai_cpu_cust_set_next_parm_addr", c[3].name);
	EXPECT_EQ(5, c[3].arg[0]);
	EXPECT_EQ(33, c[3].arg[1]);
	for (int k = 0; k < 64; k++) {
		const ainn_call &m = c[4 + k];
		ASSERT_STREQ("vendor_ai_cust_set_next_process_mctrl", m.name);
		EXPECT_EQ(nullptr, m.parm);
		EXPECT_EQ(0, m.arg[0]);
		// The grid is walked row by row: k = 13 must be row 1, column 5.
		EXPECT_EQ(k / 8, m.arg[1]) << "i outer";
		EXPECT_EQ(k % 8, m.arg[2]);
		EXPECT_EQ(5, m.arg[3]);
	}
	EXPECT_EQ(0, _vendor_ai_cpu1_proc(5, NET, AI_CPU_EVT_CLOSE << 24, nullptr, nullptr));
}

TEST_F(Dispatch, CustomLayerWithoutContextsReturnsTheRuntimesCode)
{
	// Makes the context lookup fail with -5. That code must come back unchanged, and none of the
	// later set-up calls may happen.
	airt_standin_fail_get_context(-5);
	uint8_t block[256] = {};
	EXPECT_EQ(-5, _vendor_ai_cpu1_proc(6, 1, AI_CPU_OP_CUSTOM, nullptr, block));
	EXPECT_EQ(0, ainn_calls_named("vendor_ai_cust_set_next_info"));
	EXPECT_EQ(0, ainn_calls_named("vendor_ai_cust_set_next_process_mctrl"));
}

TEST_F(Dispatch, ServedHelpersHideTheirKernelsFailures)
{
	int parm[16] = {};
	// Both kernels are told to fail, yet their wrappers must return 0.
	ainn_set_result("crvnn_prelu_process", -3);
	ainn_set_result("crvnn_softmax_asym_process", -4);
	EXPECT_EQ(0, vendor_ais_prelu(parm));
	EXPECT_EQ(0, vendor_ais_softmax_asym(parm));
	EXPECT_EQ(0, vendor_ais_proposal(parm));
	// Only two calls are logged, since vendor_ais_proposal() succeeds without going to the
	// library.
	EXPECT_EQ(2, ainn_call_count());
	EXPECT_EQ(0, vendor_ai_cpu_cust_set_tmp_buf());

	uint32_t words[16] = {};
	// Word 8 is the layer type, at the same offset as in the custom block above. Unlike the
	// wrappers, this entry point does report its failure, with -1.
	words[8] = 77;
	testing::internal::CaptureStdout();
	EXPECT_EQ(-1, vendor_ai_cpu_crvnn(nullptr, words));
	EXPECT_EQ("CPU layer type id 77: not support\r\n", testing::internal::GetCapturedStdout());
}

} // namespace
