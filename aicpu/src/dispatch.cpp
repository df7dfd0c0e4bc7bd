// Dispatch of CPU layers by the operation in the mode word.
#include <stdio.h>

#include "ai_runtime.h"
#include "ainn.h"
#include "custnn.h"
#include "engine_priv.h"
#include "vendor_ai_cpu.h"

namespace {

// Routes each call from the runtime to its handler. Network-level calls carry an event in the mode
// word's top byte and go to the engine's open and close code; layer calls carry an operation in
// the low 24 bits and go to a library operator or the custom-layer path. Some operators' results
// are passed on, while those wrapped in served are reported as 0.
constexpr uint32_t op_mask = 0xFFFFFF;
constexpr int custom_mctrl_rows = 8;

// Several kernels' failures are not the runtime's business: it gets 0.
int served(int) { return 0; }

// The contexts stored when the network was opened are fetched first, and a failure there ends the
// call before any state is set. The next-layer info and parameter address must be in place before
// the kernel runs. Afterwards 8 * 8 = 64 calls pass a null mctrl, one for each i, j pair.
int run_custom(uint32_t proc_id, uint32_t layer_id, void *parm)
{
	void *info = _vendor_ai_net_get_usr_info(proc_id);
	void *ctx0 = nullptr, *ctx1 = nullptr;
	int r = aicpu_get_contexts(proc_id, &ctx0, &ctx1);

	if (r)
		return r;
	vendor_ai_cust_set_next_info(8, 8, ctx0, ctx1);
	vendor_ai_cpu_cust_set_next_parm_addr(proc_id, layer_id);
	vendor_ai_cpu_cust(parm, proc_id, layer_id, info);
	for (int i = 0; i < custom_mctrl_rows; i++)
		for (int j = 0; j < custom_mctrl_rows; j++)
			vendor_ai_cust_set_next_process_mctrl(nullptr, 0, i, j, proc_id);
	return 0;
}

} // namespace

int vendor_ais_prelu(void *parm)
{
	return served(crvnn_prelu_process(parm));
}

int vendor_ais_softmax_asym(void *parm)
{
	return served(crvnn_softmax_asym_process(parm));
}

int vendor_ais_proposal(void *)
{
	return 0;
}

int vendor_ai_cpu_crvnn(void *, void *parm)
{
	const uint32_t *w = static_cast<const uint32_t *>(parm);

	// The type id printed is the ninth 32-bit word of the block, at byte 32.
	printf("CPU layer type id %d: not support\r\n", (int)w[8]);
	return -1;
}

int _vendor_ai_cpu1_proc(uint32_t proc_id, uint32_t layer_id, uint32_t mode, void *, void *parm)
{
	// With both ids at network level the call is for the library and there is nothing to do.
	// Otherwise a mode of 0xF4000000 yields event 0xF4, the open.
	if (layer_id == AI_CPU_NET_LEVEL_ID)
		return proc_id == AI_CPU_NET_LEVEL_ID ? 0 : aicpu_net_event(proc_id, mode >> 24);
	if ((mode >> 25) == AI_CPU_EVT_SKIP)
		return 0;

	// The top byte plays no further part: 0x0100000F still selects operation 15.
	uint32_t op = mode & op_mask;
	switch (op) {
	case AI_CPU_OP_PERMUTE:
		return served(crvnn_permute_process(parm));
	case AI_CPU_OP_PROPOSAL:
		return vendor_ais_proposal(parm);
	case AI_CPU_OP_SOFTMAX:
		return vendor_ais_softmax_asym(parm);
	case AI_CPU_OP_PRELU:
	case 14:
	case 19:
		return vendor_ais_prelu(parm);
	case AI_CPU_OP_POOL:
		return crvnn_pool_process(parm);
	case AI_CPU_OP_CUSTOM:
		return run_custom(proc_id, layer_id, parm);
	case AI_CPU_OP_LSTM:
		return served(crvnn_lstm_process(parm));
	case AI_CPU_OP_REVERSE:
		return served(crvnn_reverse_process(parm));
	case AI_CPU_OP_NORM:
		return served(crvnn_norm_process(parm));
	case AI_CPU_OP_GATHER:
		return crvnn_gather_process(parm);
	case AI_CPU_OP_GATHERND:
		return crvnn_gathernd_process(parm);
	case AI_CPU_OP_TOPK:
		return crvnn_topk_process(parm);
	case AI_CPU_OP_GATHERELEMENT:
		return crvnn_gatherelement_process(parm);
	case AI_CPU_OP_ONEHOT:
		return crvnn_onehot_process(parm);
	default:
		// Values between the two ranges, such as 270, are errors like any other unknown operation.
		if ((op >= 256 && op <= 268) || (op >= 277 && op <= 280))
			return 0;
		printf("[ai][pub][cpu] ERR: _vendor_ai_cpu1_proc: proc_id[%u], layer_id[%u], mode[%u]: "
		       "UKNOWN op mode? please check your model.bin\n",
		       proc_id, layer_id, op);
		return -1;
	}
}
