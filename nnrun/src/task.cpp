// The task ring: four slots filled by client threads and drained in order by
// the worker, plus the per-type check, run and set-up functions.
//
// Two rules keep a stopping service from touching a dead caller. A slot stays
// taken until its own waiter has collected the post (so a late waiter never
// takes a post meant for the next request on the slot, and the worker never
// writes a result into a frame that has already returned), and the ring's
// mutexes live as long as the library (so a producer racing a teardown never
// locks a destroyed mutex).
#include "nnrun_task.h"

#include <errno.h>
#include <semaphore.h>
#include <string.h>

#include "internal.h"
#include "log.h"
#include "nnrun_network.h"

namespace {

struct TASK_NODE {
	uint32_t type;
	sem_t sem;
	int32_t *result;
	void *param;
};

struct task_ring {
	TASK_NODE node[NNRUN_TASK_SLOTS];
	uint16_t head;
	uint16_t tail;
	pthread_mutex_t mutex;      // head, tail and the taken flags
	pthread_mutex_t ring_mutex; // producers against teardown
	uint8_t inited;
	bool taken[NNRUN_TASK_SLOTS];
	pthread_cond_t collected;
};

task_ring g_ring = {
	{}, 0, 0, PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, 0, {}, PTHREAD_COND_INITIALIZER,
};

struct task_ops {
	int (*check)(void *param);
	int (*proc)(void *param);
};

task_ops ops_of(uint32_t type)
{
	switch (type) {
	case TASK_LOAD:
		return {task_load_check, task_load_proc};
	case TASK_UNLOAD:
		return {task_unload_check, task_unload_proc};
	case TASK_OD:
		return {task_od_check, task_od_proc};
	case TASK_PR:
		return {task_pr_check, task_pr_proc};
	case TASK_PC:
		return {task_pc_check, task_pc_proc};
	case TASK_PKP:
		return {task_pkp_check, task_pkp_proc};
	case TASK_VTC:
		return {task_vtc_check, task_vtc_proc};
	default:
		return {nullptr, nullptr};
	}
}

struct task_setup {
	uint32_t mask;
	int (*init)(void);
	const char *failed;
};

// In the order of set-up; the vehicle task needs none.
const task_setup g_setups[] = {
	{0x3, task_network_init, "task network init failed."},
	{0x34, task_od_init, "task od init failed."},
	{0x40, task_pr_init, "task pr init failed."},
	{0x100, task_pc_init, "task pc init failed."},
	{0x2000, task_pkp_init, "task pkp init failed."},
};

void teardown_types(void)
{
	task_pr_deinit();
	task_pkp_deinit();
	task_pc_deinit();
	task_od_deinit();
	task_network_deinit();
}

int task_type_init(uint32_t mask)
{
	for (const task_setup &s : g_setups) {
		if (!(mask & s.mask))
			continue;
		if (s.init() != 0) {
			LOG_T("%s", s.failed);
			return -1;
		}
	}
	return 0;
}

void destroy_sems(int n)
{
	for (int i = 0; i < n; i++)
		sem_destroy(&g_ring.node[i].sem);
}

int task_node_init(TASK_NODE *node)
{
	node->type = TASK_NONE;
	node->result = nullptr;
	node->param = nullptr;
	if (sem_init(&node->sem, 0, 0) != 0) {
		LOG_E("sem for result init failed.");
		return -1;
	}
	return 0;
}

struct lock {
	explicit lock(pthread_mutex_t *m) : m_(m) { pthread_mutex_lock(m_); }
	~lock() { pthread_mutex_unlock(m_); }
	lock(const lock &) = delete;
	lock &operator=(const lock &) = delete;

private:
	pthread_mutex_t *m_;
};

} // namespace

int get_net_input(const char *func, uint32_t id, int level, const char *desc_failed, const char *input_failed,
		  net_input *in)
{
	uint32_t lo, w, h;
	if (network_get_input_desc(id, &lo, &w, &h) != 0) {
		LOG_FOR(func, level, "%s", desc_failed);
		return -1;
	}
	if (network_get_input(id, &in->buf) != 0) {
		LOG_FOR(func, level, "%s", input_failed);
		return -1;
	}
	in->img = NNRUN_IMG{in->buf.va, lo, w, h};
	return 0;
}

int thumb_to_input(const char *func, uint32_t id, const uint8_t *thumb, uint32_t len, int level,
		   const char *desc_failed, const char *input_failed, net_input *in)
{
	if (get_net_input(func, id, level, desc_failed, input_failed, in) != 0)
		return -1;
	// The shared input buffer holds the network's input and no more.
	if (len > in->buf.size) {
		LOG_E_FOR(func, "thumb of %u bytes is larger than the input of network %u (%u bytes).", len, id,
			  in->buf.size);
		return -1;
	}
	memcpy(in->buf.va, thumb, len);
	nnrun_flush_cache(in->buf.va, in->buf.size);
	return 0;
}

extern "C" {

int task_ctx_init(uint32_t task_mask)
{
	lock ring(&g_ring.ring_mutex);
	if (g_ring.inited) {
		LOG_T("task ctx already inited.");
		return 0;
	}
	g_ring.head = 0;
	g_ring.tail = 0;
	for (int i = 0; i < NNRUN_TASK_SLOTS; i++) {
		g_ring.taken[i] = false;
		if (task_node_init(&g_ring.node[i]) != 0) {
			LOG_E("init task node %d failed.", i);
			destroy_sems(i);
			return -1;
		}
	}
	if (task_type_init(task_mask) != 0) {
		teardown_types();
		LOG_E("Nnrun task type init failed.");
		destroy_sems(NNRUN_TASK_SLOTS);
		return -1;
	}
	g_ring.inited = 1;
	return 0;
}

int task_ctx_deinit(void)
{
	lock ring(&g_ring.ring_mutex);
	if (!g_ring.inited)
		return 0;
	{
		lock idx(&g_ring.mutex);
		while (g_ring.head != g_ring.tail) {
			TASK_NODE &n = g_ring.node[g_ring.head];
			*n.result = -1;
			sem_post(&n.sem);
			g_ring.head = (g_ring.head + 1) % NNRUN_TASK_SLOTS;
		}
		g_ring.inited = 0;
		// Every released waiter must be out of its semaphore before the
		// semaphores go.
		for (;;) {
			bool any = false;
			for (bool t : g_ring.taken)
				any |= t;
			if (!any)
				break;
			pthread_cond_wait(&g_ring.collected, &g_ring.mutex);
		}
	}
	destroy_sems(NNRUN_TASK_SLOTS);
	teardown_types();
	return 0;
}

int task_add(uint32_t type, int32_t *result, void *param)
{
	if (!result || !param || type > TASK_MAX) {
		LOG_E("invalid args.");
		return -1;
	}
	lock ring(&g_ring.ring_mutex);
	if (!g_ring.inited) {
		LOG_E("task ctx not inited.");
		return -1;
	}
	task_ops ops = ops_of(type);
	if (!ops.check || ops.check(param) != 0) {
		LOG_E("invalid task param.");
		return -1;
	}
	uint16_t head, tail;
	bool taken;
	{
		lock idx(&g_ring.mutex);
		head = g_ring.head;
		tail = g_ring.tail;
		taken = g_ring.taken[tail];
	}
	if ((tail + 1) % NNRUN_TASK_SLOTS == head || taken) {
		LOG_E("task is full, add new task fail.");
		return -1;
	}
	TASK_NODE &n = g_ring.node[tail];
	n.type = type;
	n.result = result;
	n.param = param;
	lock idx(&g_ring.mutex);
	g_ring.taken[tail] = true;
	g_ring.tail = (tail + 1) % NNRUN_TASK_SLOTS;
	return tail;
}

int task_wait(int slot)
{
	if (slot < 0 || slot >= NNRUN_TASK_SLOTS)
		return -1;
	{
		lock idx(&g_ring.mutex);
		if (!g_ring.taken[slot])
			return -1;
	}
	while (sem_wait(&g_ring.node[slot].sem) != 0 && errno == EINTR)
		;
	lock idx(&g_ring.mutex);
	g_ring.taken[slot] = false;
	pthread_cond_broadcast(&g_ring.collected);
	return 0;
}

int task_is_empty(void)
{
	lock ring(&g_ring.ring_mutex);
	lock idx(&g_ring.mutex);
	return !g_ring.inited || g_ring.head == g_ring.tail;
}

int task_process_one(void)
{
	TASK_NODE *n;
	{
		lock idx(&g_ring.mutex);
		if (!g_ring.inited) {
			LOG_E("task ctx not inited.");
			return -1;
		}
		if (g_ring.head == g_ring.tail) {
			LOG_T("task is empty.");
			return 0;
		}
		n = &g_ring.node[g_ring.head];
	}
	task_ops ops = ops_of(n->type);
	int r = 0;
	if (ops.proc) {
		*n->result = ops.proc(n->param);
	} else {
		// Answered all the same, or its caller and the ring would stay stuck.
		LOG_E("invalid task type, should not happen.");
		*n->result = -1;
		r = -1;
	}
	sem_post(&n->sem);
	lock idx(&g_ring.mutex);
	g_ring.head = (g_ring.head + 1) % NNRUN_TASK_SLOTS;
	return r;
}

int task_load_check(void *param)
{
	const NNRUN_LOAD_PARAM *p = static_cast<const NNRUN_LOAD_PARAM *>(param);
	return p && p->net_id <= NNRUN_NET_ID_MAX ? 0 : -1;
}

int task_unload_check(void *param)
{
	return task_load_check(param);
}

int task_load_proc(void *param)
{
	NNRUN_LOAD_PARAM *p = static_cast<NNRUN_LOAD_PARAM *>(param);
	uint32_t line_offset, width, height;
	if (network_load(p->net_id) != 0 ||
	    network_get_input_desc(p->net_id, &line_offset, &width, &height) != 0)
		return -1;
	p->input_width = static_cast<uint16_t>(width);
	p->input_height = static_cast<uint16_t>(height);
	return 0;
}

int task_unload_proc(void *param)
{
	return network_unload(static_cast<NNRUN_LOAD_PARAM *>(param)->net_id);
}

int task_network_init(void)
{
	return 0;
}

void task_network_deinit(void)
{
}

} // extern "C"
