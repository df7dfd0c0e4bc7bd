// The service context and its worker: nnrun_ctx_init starts "nnrun_thread",
// nnrun_proc_task hands it tasks through the ring, nnrun_ctx_deinit stops it.
#include "nnrun.h"

#include <unistd.h>

#include "log.h"
#include "nnrun_network.h"
#include "nnrun_task.h"

// Runs a single worker thread that carries out the tasks other threads hand over and blocks each
// caller until its answer is ready. The worker moves state from STARTING through RUNNING and
// STOPPING to STOPPED, while the context mutex guards inited, stop and g_joining. A request goes
// through the ring's task_add, a signal to the worker, and task_wait.
#define NNRUN_VERSION "2.0.0.3665-eb679e5-dirty"

NNRUN_CTX g_nnrun_ctx = {
	0, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0, 0, 0,
};

namespace {

// A stop in progress: a second stop or a start waits for it instead of
// joining the same worker again.
bool g_joining;
pthread_cond_t g_joined = PTHREAD_COND_INITIALIZER;

uint8_t state_get(void)
{
	return __atomic_load_n(&g_nnrun_ctx.state, __ATOMIC_ACQUIRE);
}

void state_set(uint8_t s)
{
	__atomic_store_n(&g_nnrun_ctx.state, s, __ATOMIC_RELEASE);
}

// The caller holds the context mutex, which the wait gives up so the stopping thread can finish.
void wait_for_stop(void)
{
	while (g_joining)
		pthread_cond_wait(&g_joined, &g_nnrun_ctx.mutex);
}

void *nnrun_process(void *)
{
	pthread_setname_np(pthread_self(), "nnrun_thread");
	if (network_ctx_init() != 0) {
		LOG_E("network ctx init failed.");
		state_set(NNRUN_STATE_STOPPED);
		return nullptr;
	}
	if (task_ctx_init(g_nnrun_ctx.task_mask) != 0) {
		LOG_T("task ctx init failed.");
		network_ctx_deinit();
		state_set(NNRUN_STATE_STOPPED);
		return nullptr;
	}
	// Must come before the lock: nnrun_ctx_init holds that mutex while it polls for the state to
	// change.
	state_set(NNRUN_STATE_RUNNING);
	pthread_mutex_lock(&g_nnrun_ctx.mutex);
	for (;;) {
		if (g_nnrun_ctx.stop)
			break;
		if (task_is_empty())
			pthread_cond_wait(&g_nnrun_ctx.cond, &g_nnrun_ctx.mutex);
		// The stop may have arrived during the wait. A wake-up without a task is harmless, since
		// task_process_one returns on an empty ring.
		if (g_nnrun_ctx.stop)
			break;
		// Released while the task runs, so clients can queue more work and a stop can be
		// requested; a running task is finished first.
		pthread_mutex_unlock(&g_nnrun_ctx.mutex);
		task_process_one();
		pthread_mutex_lock(&g_nnrun_ctx.mutex);
	}
	// task_ctx_deinit waits for callers to collect their answers, and a caller between task_add
	// and task_wait still needs this mutex, so holding it would deadlock.
	pthread_mutex_unlock(&g_nnrun_ctx.mutex);
	state_set(NNRUN_STATE_STOPPING);
	task_ctx_deinit();
	network_ctx_deinit();
	state_set(NNRUN_STATE_STOPPED);
	return nullptr;
}

} // namespace

extern "C" {

int nnrun_ctx_init(uint32_t task_mask)
{
	pthread_mutex_lock(&g_nnrun_ctx.mutex);
	wait_for_stop();
	if (g_nnrun_ctx.inited) {
		LOG_T("nnrun ctx already inited.");
		pthread_mutex_unlock(&g_nnrun_ctx.mutex);
		return 0;
	}
	NNRUN_LOG(__func__, 3, NNRUN_COLOR_W, "libnnrun version: %s", NNRUN_VERSION);
	g_nnrun_ctx.task_mask = task_mask;
	g_nnrun_ctx.stop = 0;
	state_set(NNRUN_STATE_STARTING);
	if (pthread_create(&g_nnrun_ctx.thread, nullptr, nnrun_process, nullptr) != 0) {
		LOG_T("create nnrun process thread failed.");
		pthread_mutex_unlock(&g_nnrun_ctx.mutex);
		return -1;
	}
	while (state_get() == NNRUN_STATE_STARTING)
		usleep(30000);
	// Set even when the worker's own set-up failed, because there is still a thread to join;
	// requests are then refused by the state test.
	g_nnrun_ctx.inited = 1;
	pthread_mutex_unlock(&g_nnrun_ctx.mutex);
	return 0;
}

int nnrun_ctx_deinit(void)
{
	pthread_mutex_lock(&g_nnrun_ctx.mutex);
	wait_for_stop();
	if (!g_nnrun_ctx.inited) {
		LOG_T("nnrun ctx not inited.");
		pthread_mutex_unlock(&g_nnrun_ctx.mutex);
		return 0;
	}
	g_nnrun_ctx.stop = 1;
	pthread_cond_signal(&g_nnrun_ctx.cond);
	g_joining = true;
	pthread_t worker = g_nnrun_ctx.thread;
	// The worker takes this mutex on its way out, so joining with it held would hang.
	pthread_mutex_unlock(&g_nnrun_ctx.mutex);

	pthread_join(worker, nullptr);

	pthread_mutex_lock(&g_nnrun_ctx.mutex);
	state_set(NNRUN_STATE_STOPPED);
	g_nnrun_ctx.inited = 0;
	g_joining = false;
	pthread_cond_broadcast(&g_joined);
	pthread_mutex_unlock(&g_nnrun_ctx.mutex);
	return 0;
}

int nnrun_proc_task(uint32_t type, void *param)
{
	if (!param || type > TASK_MAX) {
		LOG_E("invalid task type/param.");
		return -1;
	}
	pthread_mutex_lock(&g_nnrun_ctx.mutex);
	// A stop can still begin after this test; task_add then refuses, or the teardown answers the
	// queued task with -1.
	bool running = g_nnrun_ctx.inited && !g_nnrun_ctx.stop && state_get() == NNRUN_STATE_RUNNING;
	pthread_mutex_unlock(&g_nnrun_ctx.mutex);
	if (!running) {
		LOG_E("nnrun thread not running.");
		return -1;
	}
	int32_t result = -1;
	int slot = task_add(type, &result, param);
	if (slot < 0) {
		LOG_E("add nnrun task %d faild.", type);
		return -1;
	}
	// The task is queued before this lock, so the worker either sees it in its empty test or is
	// already waiting for the signal.
	pthread_mutex_lock(&g_nnrun_ctx.mutex);
	pthread_cond_signal(&g_nnrun_ctx.cond);
	pthread_mutex_unlock(&g_nnrun_ctx.mutex);
	if (task_wait(slot) != 0) {
		LOG_E("wait task failed.");
		return -1;
	}
	return result;
}

} // extern "C"
