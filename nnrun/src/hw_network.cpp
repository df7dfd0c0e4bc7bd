// Accelerator slots: one per network id. A load reads the model into media
// memory, opens and starts it in the AI runtime with the CPU engine record
// and prepares its input and output layer records; a forward runs it and
// hands the outputs to the decoder.
#include "nnrun_hw.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ai_runtime.h"
#include "internal.h"
#include "log.h"
#include "medial.h"
#include "nnrun_network.h"
#include "nnrun_post.h"

// Keeps the accelerator networks of the process in one file-wide context, g_hw, with a slot for
// each id and one input buffer that the slots share. hw_network_ctx_init has to come first, then a
// load, then forwards, and the slot owns its memory and output records until hw_network_unload. A
// load that fails before the network is started gives back its memory by itself; after that point
// it goes through hw_network_unload, which also copes with a half-filled slot. The shared input
// buffer goes when the last loaded network does.
static_assert(sizeof(ai_buf) == 248, "ai_buf is 248 bytes");
// The runtime gets these records by pointer, so a field that moves has to stop the build rather
// than be read at a wrong offset.
static_assert(offsetof(ai_buf, sign) == 0 && offsetof(ai_buf, pa) == 8 && offsetof(ai_buf, va) == 16 && offsetof(ai_buf, size) == 24,
	      "ai_buf addresses");
static_assert(offsetof(ai_buf, fmt) == 32 && offsetof(ai_buf, width) == 36 &&
		      offsetof(ai_buf, height) == 40 && offsetof(ai_buf, channel) == 44 &&
		      offsetof(ai_buf, batch) == 48,
	      "ai_buf shape");
static_assert(offsetof(ai_buf, line_ofs) == 56 && offsetof(ai_buf, scale) == 88 &&
		      offsetof(ai_buf, zero_point) == 92,
	      "ai_buf line offset and quantisation");
static_assert(sizeof(ai_net_open_cfg) == 800 && offsetof(ai_net_open_cfg, model_pa) == 0,
	      "open configuration is 800 bytes");
static_assert(offsetof(NNRUN_LOAD_PARAM, input_width) == 4 && offsetof(NNRUN_LOAD_PARAM, input_height) == 6,
	      "load task record");
static_assert(offsetof(ai_net_open_cfg, model_va) == 8 && offsetof(ai_net_open_cfg, model_size) == 16 &&
		      offsetof(ai_net_open_cfg, io_pa) == 24 && offsetof(ai_net_open_cfg, io_va) == 32 &&
		      offsetof(ai_net_open_cfg, io_size) == 40 && offsetof(ai_net_open_cfg, ronly_pa) == 48 &&
		      offsetof(ai_net_open_cfg, ronly_va) == 56 &&
		      offsetof(ai_net_open_cfg, ronly_size) == 64 && offsetof(ai_net_open_cfg, engine) == 224,
	      "open configuration fields");
static_assert(sizeof(ai_model_info) == 360 && offsetof(ai_model_info, model_pa) == 0 &&
		      offsetof(ai_model_info, model_va) == 8 &&
		      offsetof(ai_model_info, model_size) == 16 && offsetof(ai_model_info, io_size) == 40 &&
		      offsetof(ai_model_info, ronly_size) == 64,
	      "model information query");
static_assert(sizeof(NNRUN_NET_INFO) == 168 && offsetof(NNRUN_NET_INFO, out_num) == 16 &&
		      offsetof(NNRUN_NET_INFO, in_path_list) == 24 &&
		      offsetof(NNRUN_NET_INFO, out_path_list) == 32,
	      "network information");

namespace {

// The input buffer belongs to the context and not to a slot: it grows to the largest input asked
// for. proc_mask holds one bit for each started network whose proc_id is below 32.
struct hw_ctx {
	uint32_t inited;
	uint32_t proc_mask;
	HW_NETWORK net[NNRUN_NET_NUM];
	NNRUN_BUF input;
};

hw_ctx g_hw;
// Floats allocated for each decoded output layer, in values and not bytes. A load through
// load_yolo_outputs fills it and an unload clears it, so it reads 0 for a network with raw
// outputs.
uint32_t g_float_cap[NNRUN_NET_NUM][3];

const uint32_t g_det_group[] = {7, 8, 10, 11, 12, 14};
const uint32_t g_head_group[] = {30, 31};

// Networks that share one model buffer size, the largest of their files.
struct model_group {
	const uint32_t *ids;
	size_t n;
	const char *none;   // no file of the group exists
	// Used as a format with one long argument, so it must hold exactly one %ld.
	const char *banner; // the size found, with %ld
	bool banner_is_error;
};

// The counts 6 and 2 are written by hand and must follow the lengths of the id arrays above.
const model_group g_groups[] = {
	{g_det_group, 6, "max_blk_size = -1", "**************** max_blk_size:%ld *****************", true},
	{g_head_group, 2, "head model max_blk_size = -1", "********* head model max_blk_size:%ld *********",
	 false},
};

// Asks for the size of each member's file on every call and keeps the largest. A member without a
// path counts as -1, so sizes of -1, 500 and 300 give 500, and -1 comes back only when no member
// yields a size.
long group_size(const model_group &g)
{
	long best = -1;
	for (size_t i = 0; i < g.n; i++) {
		const char *path = hw_network_model_path(g.ids[i]);
		long s = path ? _getsize_model(path) : -1;
		if (s > best)
			best = s;
	}
	char line[80];
	if (best == -1) {
		LOG_E("%s", g.none);
	} else {
		snprintf(line, sizeof(line), g.banner, best);
		if (g.banner_is_error)
			LOG_E("%s", line);
		else
			LOG_T("%s", line);
	}
	return best;
}

// An id in a group gets the group's largest size, so network 30 reserves enough for the model of
// 31 too; other ids get the size of their own file. -1 means that no size was found.
long model_buffer_size(uint32_t id)
{
	for (const model_group &g : g_groups)
		for (size_t i = 0; i < g.n; i++)
			if (g.ids[i] == id)
				return group_size(g);
	const char *path = hw_network_model_path(id);
	if (!path) {
		LOG_E("load model failed.\n");
		return -1;
	}
	return _getsize_model(path);
}

// Runs after a failed network_open as well, when some of the three blocks may not have been
// allocated yet. The network itself must be closed or never opened by then, since it works in this
// memory.
void release_buffers(HW_NETWORK *slot)
{
	network_mem_free(&slot->io_mem);
	network_mem_free(&slot->ronly_mem);
	network_mem_free(&slot->model_mem);
}

// Tests what the runtime reports about an output layer before its values are read: 1,000 values of
// 2 bytes need a buffer of 2,000 bytes, and exactly 2,000 is enough. An element size of 0 marks a
// format that has no conversion.
bool layer_fits(uint32_t id, uint32_t i, const ai_buf &b)
{
	uint32_t elem = ai_pxlfmt_elem_size(b.fmt);
	if (elem == 0) {
		LOG_E("network %u output layer %u has format %#x, which cannot be converted.", id, i, b.fmt);
		return false;
	}
	if (layer_values(b) * elem > b.size) {
		LOG_E("network %u output layer %u: shape larger than its buffer of %u bytes.", id, i, b.size);
		return false;
	}
	return true;
}

// Fills the slot for a network whose outputs are decoded into boxes, with a float array per layer
// and a candidate buffer. On failure it returns with whatever it has allocated still in the slot,
// and hw_network_load calls hw_network_unload to free it.
int load_yolo_outputs(uint32_t id, HW_NETWORK *slot, NETWORK_DESC *desc)
{
	YOLO_DESC_PARAM *spec = desc->spec;
	uint32_t n = static_cast<uint32_t>(spec->values->bottom_num);
	// Extra layers in the runtime are ignored and the first n are used; fewer than the description
	// needs is an error.
	if (slot->net_info.out_num < n || !slot->net_info.out_path_list) {
		LOG_E("network %u has %u output layers, its description %u.", id, slot->net_info.out_num, n);
		return -1;
	}
	for (uint32_t i = 0; i < n; i++) {
		// The path ids come from the runtime at each load, so the description's list is rewritten
		// together with the slot's copy, which is the one the forward uses.
		spec->outlayer_path_list[i] = slot->net_info.out_path_list[i];
		slot->out_path_id[i] = spec->outlayer_path_list[i];
	}
	// Set before the float arrays exist, because the unload takes from it how many pointers to
	// free. calloc leaves the ones not reached as null, which free accepts.
	slot->out_num = n;
	slot->layer_buffer = static_cast<ai_buf *>(calloc(n, sizeof(ai_buf)));
	if (!slot->layer_buffer) {
		LOG_E("malloc network->layer_buffer failed.");
		return -1;
	}
	slot->conf_loc_layer_float = static_cast<float **>(calloc(n, sizeof(float *)));
	if (!slot->conf_loc_layer_float) {
		LOG_E("malloc network->conf_loc_layer_float failed.");
		return -1;
	}
	for (uint32_t i = 0; i < n; i++) {
		ai_buf &b = slot->layer_buffer[i];
		network_get_ai_outlayer_by_path_id(slot->proc_id, slot->out_path_id[i], &b);
		if (!layer_fits(id, i, b))
			return -1;
		uint64_t values = layer_values(b);
		// The lower bound keeps the decoder from reading past the layer. The upper one keeps the
		// byte size within 32 bits: 0x3FFFFFFF floats take 0xFFFFFFFC bytes, and one more would
		// need 2^32.
		if (values < yolo_layer_values(desc, i) || values > 0x3FFFFFFF) {
			LOG_E("network %u output layer %u holds %llu values, its description reads %llu.", id, i,
			      static_cast<unsigned long long>(values),
			      static_cast<unsigned long long>(yolo_layer_values(desc, i)));
			return -1;
		}
		slot->conf_loc_layer_float[i] = static_cast<float *>(calloc(values, sizeof(float)));
		if (!slot->conf_loc_layer_float[i]) {
			LOG_E("malloc network->conf_loc_layer_float[%d] failed.", i);
			return -1;
		}
		g_float_cap[id][i] = static_cast<uint32_t>(values);
	}
	slot->net_spec = calloc(1, NNRUN_CAND_BUF_SIZE);
	if (!slot->net_spec) {
		LOG_E("malloc network->net_spec failed.");
		return -1;
	}
	return 0;
}

// Takes all the layers the runtime reports, without float arrays or a candidate buffer, so those
// slot pointers stay null. Cleaning up after a failure is again left to the unload.
int load_raw_outputs(uint32_t id, HW_NETWORK *slot, NETWORK_DESC *desc)
{
	if (network_get_ai_outlayer_list(slot, &slot->out_num, slot->out_path_id) != 0) {
		LOG_E("network %u has %u output layers, more than %d.", id, slot->net_info.out_num,
		      NNRUN_MAX_OUT_LAYERS);
		return -1;
	}
	// calloc may return null for a count of 0, which would look like a failed allocation, so at
	// least one record is requested.
	slot->layer_buffer = static_cast<ai_buf *>(calloc(slot->out_num ? slot->out_num : 1, sizeof(ai_buf)));
	if (!slot->layer_buffer) {
		LOG_E("malloc network->layer_buffer failed.");
		return -1;
	}
	for (uint32_t i = 0; i < slot->out_num; i++) {
		network_get_ai_outlayer_by_path_id(slot->proc_id, slot->out_path_id[i], &slot->layer_buffer[i]);
		if (!layer_fits(id, i, slot->layer_buffer[i]))
			return -1;
		// Parse orders, when given, must name every layer once the runtime
		// reports the count.
		int o = desc->parse_orders[i];
		// The first entry alone tells whether orders are given: -1 there turns the check off for
		// all layers. With three layers the orders 2, 0, 1 pass, while 2, 0, 3 are refused.
		if (desc->parse_orders[0] != -1 && (o < 0 || static_cast<uint32_t>(o) >= slot->out_num)) {
			LOG_E("network %u parse order %d of layer %u names no output layer.", id, o, i);
			return -1;
		}
	}
	return 0;
}

// The id is compared with its limit before it indexes the slots, so the order of these tests
// matters.
int check_loaded(uint32_t id)
{
	if (!g_hw.inited) {
		LOG_E("network ctx not inited.");
		return -1;
	}
	if (id > NNRUN_NET_ID_MAX) {
		LOG_E("invalid args.");
		return -1;
	}
	if (!g_hw.net[id].load_status) {
		LOG_E("network %u not load.", id);
		return -1;
	}
	return 0;
}

} // namespace

// Returns 0 for an id or layer out of range as well as for a network that is not loaded, so a
// caller cannot tell these apart.
uint32_t hw_network_float_cap(uint32_t id, uint32_t layer)
{
	return id < NNRUN_NET_NUM && layer < 3 ? g_float_cap[id][layer] : 0;
}

// Counts each value as a 4-byte float whatever the layer's own format is: a layer of 1,000
// one-byte values adds 4,000. The sum is 64-bit, and 0 means that the network is not loaded.
uint64_t hw_network_raw_output_bytes(uint32_t id)
{
	if (id > NNRUN_NET_ID_MAX || !g_hw.net[id].load_status || !g_hw.net[id].layer_buffer)
		return 0;
	const HW_NETWORK &n = g_hw.net[id];
	uint64_t bytes = 0;
	for (uint32_t i = 0; i < n.out_num; i++)
		bytes += layer_values(n.layer_buffer[i]) * sizeof(float);
	return bytes;
}

extern "C" {

// A second call returns 0 and leaves loaded networks alone. After a failed device start inited
// stays 0, so the caller can try again.
int hw_network_ctx_init(void)
{
	if (g_hw.inited)
		return 0;
	// This wipes every slot pointer, which is acceptable only because inited is 0 here and
	// hw_network_ctx_deinit has unloaded the slots before clearing it.
	memset(&g_hw, 0, sizeof(g_hw));
	memset(g_float_cap, 0, sizeof(g_float_cap));
	uint8_t cfg[NNRUN_DEV_CFG_SIZE] = {0};
	int r = vendor_ai3_dev_init(cfg);
	if (r != 0) {
		LOG_E("vendor_ai_init fail=%d", r);
		int u = vendor_ai3_dev_uninit();
		if (u != 0)
			LOG_T("vendor_ai_uninit fail=%d", u);
		return -1;
	}
	g_hw.inited = 1;
	g_hw.proc_mask = 0;
	return 0;
}

// The networks go first: hw_network_unload refuses to work once inited is 0, and the device must
// still be up to stop them. A failed device shutdown is logged, yet the context counts as closed
// and 0 is returned.
int hw_network_ctx_deinit(void)
{
	if (!g_hw.inited)
		return 0;
	for (uint32_t id = 0; id < NNRUN_NET_NUM; id++)
		if (g_hw.net[id].load_status)
			hw_network_unload(id);
	int r = vendor_ai3_dev_uninit();
	if (r != 0)
		LOG_E("vendor_ai_uninit fail=%d", r);
	g_hw.inited = 0;
	g_hw.proc_mask = 0;
	return 0;
}

// Loading a loaded network succeeds and changes nothing. What a failure has to undo depends on how
// far the load came: memory only, an opened network, or a started one.
int hw_network_load(uint32_t id)
{
	if (id > NNRUN_NET_ID_MAX) {
		LOG_E("invalid network id.");
		return -1;
	}
	if (!g_hw.inited) {
		LOG_E("network ctx not inited.");
		return -1;
	}
	HW_NETWORK *slot = &g_hw.net[id];
	if (slot->load_status) {
		LOG_T("network %u is already loaded.", id);
		return 0;
	}
	// network_open puts this value into its buffer names before it hands the field's address to
	// the runtime.
	slot->proc_id = 0;
	long size = model_buffer_size(id);
	if (size == -1)
		return -1;
	snprintf(slot->model_path, sizeof(slot->model_path), "%s", hw_network_model_path(id));
	// The range is tested while the size is still a long, so the cast to 32 bits below loses
	// nothing. An empty model file is refused here.
	if (size < 1 || size > 0x7FFFFFFF) {
		LOG_E("load model failed.\n");
		return -1;
	}
	slot->model_buf_size = static_cast<uint32_t>(size);
	// network_open leaves the blocks it has allocated in the slot when it fails, so they are
	// released here.
	if (network_open(slot) != 0) {
		LOG_E("open model failed.\n");
		release_buffers(slot);
		return -1;
	}
	int r = vendor_ai3_net_start(slot->proc_id);
	// The network is open but not running, so it is closed without a stop.
	if (r != 0) {
		LOG_E("vendor_ai_net_start failed. error: %d\n", r);
		network_close(slot);
		return -1;
	}
	// Set this early so that the failure paths below can use hw_network_unload, which skips the
	// stop and the close while load_status is 0.
	slot->load_status = 1;
	NETWORK_DESC *desc = network_desc_entry(id);
	// The result is dropped: a failed query is logged and the load goes on.
	network_get_ai_inputlayer_info(slot->proc_id);

	uint32_t w = desc->input_width, h = desc->input_height;
	// Both come from the description, as 16 bits each; their NV12 size must
	// still fit the 32-bit sizes of the records.
	if (static_cast<uint64_t>(w) * h * 3 / 2 > UINT32_MAX) {
		LOG_E("network %u input %ux%u is too large.", id, w, h);
		hw_network_unload(id);
		return -1;
	}
	// The shape is fixed here once, and each forward fills in only the two addresses. An input of
	// 640 x 480 gets a line offset of 640 and a size of 460,800 bytes.
	ai_buf &in = slot->input.buf;
	memset(&in, 0, sizeof(in));
	in.sign = AI_BUF_SIGN;
	in.fmt = AI_PXLFMT_NV12;
	in.width = w;
	in.height = h;
	in.channel = 2;
	in.line_ofs = w;
	in.size = w * h * 3 / 2;
	slot->input_desc.line_offset = w;
	slot->input_desc.width = w;
	slot->input_desc.height = h;
	slot->input_desc.size = in.size;

	// A network of such a type without a spec has nothing to decode with, so it is loaded as a raw
	// one.
	bool yolo = is_yolo(desc->type) && desc->spec;
	if ((yolo ? load_yolo_outputs(id, slot, desc) : load_raw_outputs(id, slot, desc)) != 0) {
		hw_network_unload(id);
		return -1;
	}
	// The mask has 32 bits and a shift by 32 or more is undefined in C++, so higher ids are left
	// out of it.
	if (slot->proc_id < 32)
		g_hw.proc_mask |= 1u << slot->proc_id;
	return 0;
}

// Frees the output side even when load_status is 0, and stops and closes the network only when it
// is set. Failures of the runtime are logged, but the slot still ends up unloaded and the call
// returns 0.
int hw_network_unload(uint32_t id)
{
	if (id > NNRUN_NET_ID_MAX) {
		LOG_T("invalid net id %u", id);
		return -1;
	}
	if (!g_hw.inited) {
		LOG_E("network ctx not inited.");
		return -1;
	}
	HW_NETWORK *slot = &g_hw.net[id];
	free(slot->layer_buffer);
	slot->layer_buffer = nullptr;
	if (slot->conf_loc_layer_float) {
		// Needs out_num, which is why that is reset only further down.
		for (uint32_t i = 0; i < slot->out_num && i < 3; i++)
			free(slot->conf_loc_layer_float[i]);
		free(slot->conf_loc_layer_float);
		slot->conf_loc_layer_float = nullptr;
	}
	memset(g_float_cap[id], 0, sizeof(g_float_cap[id]));
	free(slot->net_spec);
	slot->net_spec = nullptr;
	if (!slot->load_status)
		return 0;
	LOG_T("hw_network_unload id = %d", id);
	// The stop comes before the close, and the close before the memory is released, which
	// network_close takes care of.
	if (vendor_ai3_net_stop(slot->proc_id) != 0)
		LOG_E("proc_id(%u) nn stop fail !!", slot->proc_id);
	if (network_close(slot) != 0)
		LOG_E("proc_id(%u) nn close fail !!", slot->proc_id);
	if (slot->proc_id < 32)
		g_hw.proc_mask &= ~(1u << slot->proc_id);
	slot->load_status = 0;
	slot->out_num = 0;

	// load_status of this slot is already 0, so the loop finds only other networks. While one is
	// loaded, the shared input buffer stays.
	for (const HW_NETWORK &n : g_hw.net)
		if (n.load_status)
			return 0;
	LOG_T("free network input buffer of size %u.", g_hw.input.size);
	nnrun_free_buffer(&g_hw.input);
	// A size of 0 makes the next hw_network_get_input allocate again.
	memset(&g_hw.input, 0, sizeof(g_hw.input));
	return 0;
}

// An input with a physical address is used where it lies; one without is first copied into the
// shared buffer. The records are then bound, the network runs and post_forward writes to output.
int hw_network_forward(uint32_t id, NNRUN_BUF *input, NNRUN_BUF *output)
{
	if (!input || !output || id > NNRUN_NET_ID_MAX || !input->va || !output->va) {
		LOG_E("invalid args.");
		return -1;
	}
	if (check_loaded(id) != 0)
		return -1;
	HW_NETWORK *slot = &g_hw.net[id];
	// A local copy, so that redirecting the input to the shared buffer does not alter the caller's
	// record.
	NNRUN_BUF use = *input;
	if (!input->pa) {
		// The copy reads the network's input size from the caller's memory;
		// the caller's size says how far that memory reaches.
		if (input->size < slot->input_desc.size) {
			LOG_E("invalid args.");
			return -1;
		}
		if (hw_network_get_input(id, &use) != 0) {
			LOG_E("get network %d input buffer failed.", id);
			return -1;
		}
		memcpy(use.va, input->va, slot->input_desc.size);
		// The accelerator reads memory and not the CPU cache, so the copied bytes have to be
		// written out.
		nnrun_flush_cache(use.va, slot->input_desc.size);
	}
	int r = input_open(&slot->input, &use);
	if (r != 0) {
		LOG_E("proc_id(%u) input image open fail !! ret is %d\n", slot->proc_id, r);
		return -1;
	}
	uint32_t in_path = slot->net_info.in_path_list ? slot->net_info.in_path_list[0] : AI_PATH_LAYER0_IN;
	r = vendor_ai3_net_set(slot->proc_id, in_path, &slot->input.buf);
	// r still holds the result for the input while the outputs are bound; it is tested after the
	// loop.
	for (uint32_t i = 0; i < slot->out_num; i++)
		vendor_ai3_net_set(slot->proc_id, slot->out_path_id[i], &slot->layer_buffer[i]);
	if (r != 0) {
		LOG_E("proc_id(%u) push input fail !!ret is %d\n", slot->proc_id, r);
		return -1;
	}
	r = vendor_ai3_net_proc(slot->proc_id);
	if (r != 0) {
		LOG_E("proc_id(%u) do net proc fail !! ret is %d\n", slot->proc_id, r);
		return -1;
	}
	r = post_forward(slot, network_desc_entry(id), id, output);
	if (r != 0) {
		LOG_E("proc_id(%u) do net post_process fail !! ret is %d\n", slot->proc_id, r);
		return -1;
	}
	return 0;
}

// Lends out the shared buffer, which stays owned by the context and must not be freed by the
// caller.
int hw_network_get_input(uint32_t id, NNRUN_BUF *out)
{
	if (!g_hw.inited) {
		LOG_E("network ctx not inited.");
		return -1;
	}
	if (id > NNRUN_NET_ID_MAX || !out) {
		LOG_E("invalid args.");
		return -1;
	}
	if (!g_hw.net[id].load_status) {
		LOG_E("network %u not load.", id);
		return -1;
	}
	uint32_t need = g_hw.net[id].input_desc.size;
	// The buffer only grows. After a request for 460,800 bytes, one for 1,382,400 replaces it, and
	// a later one for 460,800 reuses the larger block. Replacing it drops the old contents and
	// ends the validity of addresses handed out before.
	if (need > g_hw.input.size) {
		nnrun_free_buffer(&g_hw.input);
		g_hw.input.va = nullptr;
		g_hw.input.pa = 0;
		g_hw.input.size = need;
		if (nnrun_alloc_buffer(&g_hw.input) != 0) {
			// Back to size 0, so that a later call tries the allocation again rather than return
			// an address that is not there.
			memset(&g_hw.input, 0, sizeof(g_hw.input));
			LOG_E("alloc input buffer failed.");
			return -1;
		}
	}
	out->va = g_hw.input.va;
	out->pa = g_hw.input.pa;
	// The size this network needs, which can be less than the buffer holds.
	out->size = need;
	return 0;
}

int hw_network_get_input_desc(uint32_t id, uint32_t *line_offset, uint32_t *width, uint32_t *height)
{
	if (!line_offset || !width || !height) {
		LOG_E("invalid args.");
		return -1;
	}
	if (check_loaded(id) != 0)
		return -1;
	const NNRUN_INPUT_DESC &d = g_hw.net[id].input_desc;
	*line_offset = d.line_offset;
	*width = d.width;
	*height = d.height;
	return 0;
}

// An invalid id gives 0, the same as a network that is not loaded. It needs no initialised
// context, since the slots start out as zeroed static storage.
int hw_network_get_load_status(uint32_t id)
{
	if (id > NNRUN_NET_ID_MAX) {
		LOG_E("invalid net id.");
		return 0;
	}
	return g_hw.net[id].load_status == 1;
}

// The model has to be in memory first, because the runtime works out the sizes of the other two
// blocks from it. Failures return -19 and leave the blocks in the slot for the caller to release.
int network_open(HW_NETWORK *slot)
{
	// The longest prefix has 13 characters, which leaves room for 9 digits and the terminator;
	// snprintf would cut a tenth.
	char model_name[23], ronly_name[23], io_name[23];
	snprintf(model_name, sizeof(model_name), "model.bin %u", slot->proc_id);
	snprintf(ronly_name, sizeof(ronly_name), "ai_ronly_buf %u", slot->proc_id);
	snprintf(io_name, sizeof(io_name), "ai_io_buf %u", slot->proc_id);

	// For a grouped network this is the group's largest size and not that of its own file.
	if (medial_mem_alloc(&slot->model_mem, model_name, slot->model_buf_size) != 0)
		return -19;
	if (load_bin_file_to_mem(slot->model_path, &slot->model_mem) <= 0) {
		LOG_E("input model load fail: %s\r\n", slot->model_path);
		return -19;
	}
	// Only the model's address and size go in; the query fills in ronly_size and io_size, which
	// the allocations below use.
	ai_model_info q;
	memset(&q, 0, sizeof(q));
	q.model_pa = slot->model_mem.pa;
	q.model_va = slot->model_mem.va;
	q.model_size = slot->model_mem.size;
	int r = vendor_ai3_dev_get(AI_DEV_QUERY_MODEL_INFO, &q);
	if (r != 0) {
		printf("net_path(%u) vendor_ai3_dev_get(MODEL_INFO) fail=%d\n", slot->proc_id, r);
		return -19;
	}
	if (medial_mem_alloc(&slot->ronly_mem, ronly_name, q.ronly_size) != 0) {
		printf("net_path(%lu) alloc ai_ronly_buf fail\r\n", static_cast<unsigned long>(slot->proc_id));
		return -19;
	}
	if (medial_mem_alloc(&slot->io_mem, io_name, q.io_size) != 0) {
		LOG_E("net_path(%lu) alloc ai_io_buf fail\r\n", static_cast<unsigned long>(slot->proc_id));
		return -19;
	}
	ai_net_open_cfg cfg;
	memset(&cfg, 0, sizeof(cfg));
	cfg.model_pa = slot->model_mem.pa;
	cfg.model_va = slot->model_mem.va;
	cfg.model_size = slot->model_mem.size;
	cfg.io_pa = slot->io_mem.pa;
	cfg.io_va = slot->io_mem.va;
	cfg.io_size = slot->io_mem.size;
	cfg.ronly_pa = slot->ronly_mem.pa;
	cfg.ronly_va = slot->ronly_mem.va;
	cfg.ronly_size = slot->ronly_mem.size;
	cfg.engine = vendor_ai_cpu1_get_engine();
	// The engine is passed twice, in the record and as an argument, from one value so that the two
	// agree.
	r = vendor_ai3_net_open(&slot->proc_id, &cfg, &slot->net_info, cfg.engine);
	if (r != 0) {
		LOG_E("net_path(%u) vendor_ai3_net_open() fail=%d\n", slot->proc_id, r);
		return -19;
	}
	return 0;
}

int network_close(HW_NETWORK *slot)
{
	// Closed before the release, since the open network was given the addresses of these blocks.
	// Clearing net_info afterwards drops the path lists that came with the opening.
	vendor_ai3_net_close(slot->proc_id);
	release_buffers(slot);
	memset(&slot->net_info, 0, sizeof(slot->net_info));
	return 0;
}

// Gives up only the working memory and keeps the model and the read-only block;
// network_alloc_io_buf supplies a new one.
int network_free_io_buf(HW_NETWORK *slot)
{
	network_mem_free(&slot->io_mem);
	return 0;
}

// Asks the runtime how much working memory the network needs, allocates it and reports its address
// back. If that last step fails, the block stays in the slot and is freed with it.
int network_alloc_io_buf(HW_NETWORK *slot)
{
	vendor_ai_workbuf wb;
	memset(&wb, 0, sizeof(wb));
	unsigned long pid = slot->proc_id;
	if (vendor_ai_net_get(slot->proc_id, VENDOR_AI_NET_PARAM_CFG_WORKBUF, &wb) != 0) {
		LOG_E("proc_id(%lu) get VENDOR_AI_NET_PARAM_CFG_WORKBUF fail", pid);
		return -19;
	}
	if (medial_mem_alloc(&slot->io_mem, "ai_io_buf", wb.size) != 0) {
		LOG_E("proc_id(%lu) alloc ai_io_buf fail", pid);
		return -19;
	}
	wb.pa = slot->io_mem.pa;
	wb.va = slot->io_mem.va;
	wb.size = slot->io_mem.size;
	if (vendor_ai_net_set(slot->proc_id, VENDOR_AI_NET_PARAM_CFG_WORKBUF, &wb) != 0) {
		LOG_E("proc_id(%lu) set VENDOR_AI_NET_PARAM_CFG_WORKBUF fail", pid);
		return -19;
	}
	LOG_T("alloc_io_buf: work buf, pa = %#lx, va = %#lx, size = %lu", static_cast<unsigned long>(wb.pa),
	      static_cast<unsigned long>(wb.va), static_cast<unsigned long>(wb.size));
	return 0;
}

// Both records are thrown away, so the call serves to log and return whether the first layer can
// be queried. A failure on the input side skips the output side.
int network_get_ai_inputlayer_info(uint32_t proc_id)
{
	ai_buf in, out;
	memset(&in, 0, sizeof(in));
	memset(&out, 0, sizeof(out));
	int r = vendor_ai3_net_get(proc_id, AI_PATH_LAYER0_IN, &in);
	if (r != 0) {
		LOG_E("proc_id(%u) get layer0 inbuf fail !!", proc_id);
		return r;
	}
	r = vendor_ai3_net_get(proc_id, AI_PATH_LAYER0_OUT, &out);
	if (r != 0)
		LOG_E("proc_id(%u) get layer0 outbuf fail !!", proc_id);
	return r;
}

// The slot holds at most twelve path ids; a runtime reporting more is
// refused rather than written past the array.
int network_get_ai_outlayer_list(HW_NETWORK *slot, uint32_t *count, uint32_t *path_ids)
{
	uint32_t n = slot->net_info.out_num;
	// A null path list is acceptable only with a count of 0. On refusal neither count nor path_ids
	// has been written.
	if (n > NNRUN_MAX_OUT_LAYERS || (n && !slot->net_info.out_path_list))
		return -1;
	*count = n;
	for (uint32_t i = 0; i < n; i++)
		path_ids[i] = slot->net_info.out_path_list[i];
	return 0;
}

int network_get_ai_outlayer_by_path_id(uint32_t proc_id, uint32_t path_id, ai_buf *out)
{
	int r = vendor_ai3_net_get(proc_id, path_id, out);
	if (r != 0)
		LOG_E("proc_id(%u) get AI_OUTBUF fail !!", proc_id);
	return r;
}

// Borrows the buffer: only its addresses are stored, and the shape set by the load stays. If the
// flush fails, the record keeps the addresses it had.
int input_open(NNRUN_INPUT *input, NNRUN_BUF *buf)
{
	int r = nnrun_flush_cache(buf->va, buf->size);
	if (r != 0) {
		LOG_T("mdx_common_mem_flush_cache fail, ret is %d", r);
		return r;
	}
	input->buf.pa = buf->pa;
	input->buf.va = reinterpret_cast<uintptr_t>(buf->va);
	return 0;
}

// Frees the memory the record points at, so it suits only a record that owns it. A forward stores
// borrowed addresses there, from the caller or the shared buffer, and the unload does not call
// this. A second call finds zeros and does nothing.
int input_close(NNRUN_INPUT *input)
{
	if (input->buf.pa && input->buf.va) {
		mdx_common_mem_free(input->buf.pa, reinterpret_cast<void *>(input->buf.va));
		input->buf.pa = 0;
		input->buf.va = 0;
	}
	return 0;
}

} // extern "C"
