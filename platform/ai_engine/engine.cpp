// CPU-engine stand-in: the constant record the runtime is handed at every
// open, with a proc callback that keeps two contexts per network in the
// runtime between the open and close events.
#include "ai_runtime.h"
#include "engine_standin.h"
#include "vendor_ai_cpu.h"

#include <stdlib.h>

#include <atomic>

namespace {

constexpr uint32_t kNetLevel = 0xFF000000u;
std::atomic<int> g_opens, g_closes, g_contexts;

int engine_proc(uint32_t proc_id, uint32_t layer_id, uint32_t mode, void *, void *)
{
	if (layer_id != kNetLevel)
		return 0;
	if ((mode >> 24) == 0xF4) {
		void *a = calloc(1, 512), *b = calloc(1, 256);
		if (!a || !b || _vendor_ai_net_set_usr_context(proc_id, a, b) != 0) {
			free(a);
			free(b);
			return -51;
		}
		g_opens++;
		g_contexts += 2;
	} else if ((mode >> 24) == 0xF7) {
		void *a = nullptr, *b = nullptr;
		if (_vendor_ai_net_get_usr_context(proc_id, &a, &b) != 0)
			return -1;
		g_contexts -= (a != nullptr) + (b != nullptr);
		free(a);
		free(b);
		g_closes++;
	}
	return 0;
}

int engine_get(uint32_t, uint32_t, void *, uint32_t, void *, uint32_t)
{
	return -1;
}

int engine_query(uint32_t, uint32_t, void *, void *, void *, uint32_t)
{
	return -1;
}

const vendor_ai_cpu_engine g_engine = {
	{'A', 'E', 'N', 'G'}, 1, {0}, engine_proc, engine_get, engine_query,
};

} // namespace

extern "C" {

const vendor_ai_cpu_engine *vendor_ai_cpu1_get_engine(void)
{
	return &g_engine;
}

int engine_standin_opens(void)
{
	return g_opens;
}

int engine_standin_closes(void)
{
	return g_closes;
}

int engine_standin_live_contexts(void)
{
	return g_contexts;
}

} // extern "C"
