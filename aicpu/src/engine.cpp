// The engine record, its version callbacks and the network events.
#include "vendor_ai_cpu.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ai_runtime.h"
#include "ainn.h"
#include "engine_priv.h"

// Gives the runtime its entry record, answers version questions and manages each network's two
// scratch contexts. Opening a network allocates the pair and hands it to the runtime, custom
// layers look it up by proc_id, and closing looks it up once more to free it. Version calls are
// accepted only with both ids at library level.
const char lib_pub_ver[] = "version=01.02.240424.00";

namespace {

constexpr char lib_ver[AICPU_LIB_VER_LEN] = "01.02.240424.00";
// A shorter text would compile and be padded with zeros; the check keeps the array exactly 15
// characters plus the terminator.
static_assert(sizeof("01.02.240424.00") == AICPU_LIB_VER_LEN, "version text is 16 bytes");

const vendor_ai_cpu_engine engine = {
	{'A', 'E', 'N', 'G'}, 1, {0}, _vendor_ai_cpu1_proc, _vendor_ai_cpu1_get, _vendor_ai_cpu1_query,
};

bool library_level(uint32_t proc_id, uint32_t layer_id)
{
	return proc_id == AI_CPU_NET_LEVEL_ID && layer_id == AI_CPU_NET_LEVEL_ID;
}

// Copies the text with its terminator, never more than the caller's size.
int copy_text(const char *text, size_t len, void *buf, uint32_t size)
{
	if (!buf)
		return -1;
	// A buffer of fewer bytes than the text receives no terminator: size 4 gets just "01.0" of the
	// library version.
	memcpy(buf, text, len < size ? len : size);
	return 0;
}

// Yields both contexts or neither. They start zeroed, and if one allocation fails the other is
// released, since free accepts null.
int open_network(uint32_t proc_id)
{
	void *ctx0 = calloc(1, AICPU_CTX0_SIZE);
	void *ctx1 = calloc(1, AICPU_CTX1_SIZE);

	if (!ctx0 || !ctx1) {
		if (vendor_ai_debug_level)
			printf("[ai][lib_cpu][cpu] ERR:%s() proc_id(%d) failed to alloc usr context ...\r\n",
			       "_vendor_ai_cpu1_proc", (int)proc_id);
		free(ctx0);
		free(ctx1);
		return -51;
	}
	int r = _vendor_ai_net_set_usr_context(proc_id, ctx0, ctx1);
	if (r) {
		if (vendor_ai_debug_level)
			printf("[ai][lib_cpu][cpu] ERR:%s() proc_id(%d) failed to set usr context ...\r\n",
			       "_vendor_ai_cpu1_proc", (int)proc_id);
		// The runtime did not take them, so nobody else will free them.
		free(ctx0);
		free(ctx1);
	}
	return r;
}

// Must follow the network's last custom layer, because run_custom hands out these same pointers.
// If the lookup fails, nothing is freed and its code is returned.
int close_network(uint32_t proc_id)
{
	void *ctx0 = nullptr, *ctx1 = nullptr;
	int r = aicpu_get_contexts(proc_id, &ctx0, &ctx1);

	if (r)
		return r;
	free(ctx0);
	free(ctx1);
	return 0;
}

} // namespace

// Passes the runtime's code on unchanged and prints only when the debug level is nonzero.
int aicpu_get_contexts(uint32_t proc_id, void **ctx0, void **ctx1)
{
	int r = _vendor_ai_net_get_usr_context(proc_id, ctx0, ctx1);

	if (r && vendor_ai_debug_level)
		printf("[ai][lib_cpu][cpu] ERR:%s() proc_id(%d) failed to get usr context ...\r\n",
		       "_vendor_ai_cpu1_proc", (int)proc_id);
	return r;
}

int aicpu_net_event(uint32_t proc_id, uint32_t event)
{
	switch (event) {
	case AI_CPU_EVT_OPEN:
		return open_network(proc_id);
	case AI_CPU_EVT_CLOSE:
		return close_network(proc_id);
	// Events other than open and close count as success.
	default:
		return 0;
	}
}

// The record is constant and lives as long as the library, so callers must not free it.
const vendor_ai_cpu_engine *vendor_ai_cpu1_get_engine(void)
{
	return &engine;
}

int _vendor_ai_cpu1_get(uint32_t proc_id, uint32_t layer_id, void *, uint32_t size, void *buf,
			uint32_t info_id)
{
	if (!library_level(proc_id, layer_id))
		return -1;
	switch (info_id) {
	case AI_CPU_INFO_LIB_VER:
		return copy_text(lib_ver, sizeof(lib_ver), buf, size);
	case AI_CPU_INFO_PREBUILT_VER: {
		const char *v = prebuilt_ai_get_lib_version();
		// strlen needs a real string, so null is replaced first.
		if (!v)
			v = "";
		return copy_text(v, strlen(v) + 1, buf, size);
	}
	default:
		return -1;
	}
}

int _vendor_ai_cpu1_query(uint32_t proc_id, uint32_t layer_id, void *, void *, void *,
			  uint32_t info_id)
{
	if (!library_level(proc_id, layer_id))
		return -1;
	// Tells whether the get callback knows the id, without copying anything; a new id has to be
	// added in both places.
	return info_id == AI_CPU_INFO_LIB_VER || info_id == AI_CPU_INFO_PREBUILT_VER ? 0 : -1;
}
