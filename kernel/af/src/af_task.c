// SPDX-License-Identifier: GPL-2.0
/*
 * One "af_tsk" thread per opened AF id. The descriptor's callbacks run in
 * the ISP driver's context and only post events to the id's flag group
 * (and wait for the thread's idle bit where they must); the thread runs
 * the id's init, uninit and per-frame process.
 *
 * Control state per id: closed -> opened (af_task_open) -> running
 * (af_task_init) <-> paused; running -> opened (af_task_uninit); any
 * opened state -> closed (af_task_close). A trigger that arrives before
 * the thread took the previous one overwrites the stored record: the two
 * are served as one.
 */
#include <linux/kernel.h>
#include <linux/string.h>

#include "oshim.h"
#include "af_int.h"

#define AF_TASK_PRIORITY	10
#define AF_TASK_STACK		8192

// Shared by the driver's callbacks and the AF threads; no lock guards it here, so the order of
// state writes and flag posts in the functions below matters.
static AF_CTRL_OBJ af_ctrl[AF_ID_MAX];
static u32 af_semi_id;

static const char * const af_flag_names[AF_ID_MAX] = {
	"af_task_obj[0].flag_id", "af_task_obj[1].flag_id", "af_task_obj[2].flag_id",
	"af_task_obj[3].flag_id", "af_task_obj[4].flag_id", "af_task_obj[5].flag_id",
};

// A failed create does not stop the loop. The zeroed record leaves flag_id at 0, which later calls
// take as "no flag group", and af_init_module ignores the result.
int af_task_create_objs(void)
{
	int id, ret = 0;

	for (id = 0; id < AF_ID_MAX; id++) {
		memset(&af_ctrl[id], 0, sizeof(af_ctrl[id]));
		if (vos_flag_create(&af_ctrl[id].task.flag_id, NULL, af_flag_names[id]))
			ret = -5;
	}
	if (vos_sem_create(&af_semi_id, 1, "af_semi_id"))
		ret = -5;
	return ret;
}

// Every thread must be closed first, as af_uninit_module does, since a running thread still waits
// on its flag group.
void af_task_destroy_objs(void)
{
	int id;

	for (id = 0; id < AF_ID_MAX; id++) {
		if (af_ctrl[id].task.flag_id)
			vos_flag_destroy(af_ctrl[id].task.flag_id);
		memset(&af_ctrl[id], 0, sizeof(af_ctrl[id]));
	}
	if (af_semi_id)
		vos_sem_destroy(af_semi_id);
	af_semi_id = 0;
}

AF_CTRL_OBJ *af_task_get_ctrl_obj(u32 id)
{
	if (id >= AF_ID_MAX) {
		AF_ERR("af_task_get_ctrl_obj:input fail %u\r\n", id);
		return NULL;
	}
	return &af_ctrl[id];
}

bool af_task_opened(u32 id)
{
	return id < AF_ID_MAX && af_ctrl[id].state != AF_CTRL_CLOSED;
}

// With clear set, the idle bit is consumed, so the next wait passes only after the thread has come
// round its loop again. Without it, the bit stays for the next caller.
static void wait_idle(AF_CTRL_OBJ *obj, bool clear)
{
	u32 seen;

	vos_flag_wait(&seen, obj->task.flag_id, AF_EVT_IDLE,
		      clear ? VOS_FLAG_WAIT_CLR : VOS_FLAG_WAIT_OR);
}

static int af_tsk(void *arg)
{
	AF_CTRL_OBJ *obj = NULL;
	u32 id, bits = 0;

	vos_task_enter();
	// The thread gets no argument and claims the lowest id marked new_thread. With mask 5,
	// af_task_init(0) waits for the first thread's idle bit before id 2 is opened, so two marks
	// are not pending together.
	for (id = 0; id < AF_ID_MAX; id++) {
		if (af_ctrl[id].new_thread) {
			af_ctrl[id].new_thread = false;
			obj = &af_ctrl[id];
			break;
		}
	}
	if (!obj) {
		id = AF_ID_MAX - 1;
		obj = &af_ctrl[id];
	}

	do {
		vos_flag_set(obj->task.flag_id, AF_EVT_IDLE);
		// One wake-up can deliver several events, served in the fixed order below rather than in
		// order of arrival. STOP is tested last, so events collected with it still run.
		vos_flag_wait(&bits, obj->task.flag_id, AF_EVT_ALL, VOS_FLAG_WAIT_CLR);
		if (bits & AF_EVT_INIT)
			obj->cb.init(id);
		if (bits & AF_EVT_UNINIT)
			obj->cb.uninit(id);
		if (bits & AF_EVT_RESUME) {
			AF_MSG("af_tsk:AF_RESUME\r\n");
			if (obj->cb.resume)
				obj->cb.resume(id);
		}
		if (bits & AF_EVT_PAUSE) {
			AF_MSG("af_tsk:AF_PAUSE\r\n");
			if (obj->cb.pause)
				obj->cb.pause(id);
		}
		if (bits & AF_EVT_PROCESS)
			obj->cb.process(id, &obj->trig);
	} while (!(bits & AF_EVT_STOP));

	AF_MSG("af_tsk:AF_STOP %d \n", id);
	return 0;
}

/* The control object of a task function, with its messages. */
static AF_CTRL_OBJ *ctrl_obj(const char *func, u32 id)
{
	AF_CTRL_OBJ *obj = af_task_get_ctrl_obj(id);

	if (!obj) {
		AF_ERR("%s:af_task_get_ctrl_obj(id = %u) NULL!\r\n", func, id);
		return NULL;
	}
	if (!obj->task.flag_id) {
		AF_ERR("%s:id fail %u!\r\n", func, id);
		return NULL;
	}
	return obj;
}

int af_task_open(u32 id, const AF_TASK_CB *cb)
{
	AF_CTRL_OBJ *obj;
	void *thread;

	if (!cb || !cb->init || !cb->uninit || !cb->process || id >= AF_ID_MAX) {
		AF_ERR("af_task_open:input fail!\r\n");
		return -5;
	}
	obj = &af_ctrl[id];
	if (!obj->task.flag_id) {
		AF_ERR("af_task_open:id fail %u!\r\n", id);
		return -5;
	}
	if (obj->task.thread) {
		AF_ERR("af_task_open:af proc already opened %u!\r\n", id);
		return -5;
	}
	if (obj->state != AF_CTRL_CLOSED) {
		AF_ERR("af_task_open:ctrl status fail %u!\r\n", obj->state);
		return -5;
	}
	// The thread may look for this mark as soon as it runs, so the record is filled before the
	// thread is created.
	obj->new_thread = true;
	obj->state = AF_CTRL_OPENED;
	obj->id = id;
	obj->cb = *cb;
	// A stale idle bit would let af_task_init go on before the new thread is waiting.
	vos_flag_clr(obj->task.flag_id, U32_MAX);
	thread = vos_task_create(af_tsk, NULL, "af_tsk", 0, AF_TASK_STACK);
	if (!thread) {
		AF_ERR("af_task_open:THREAD_CREATE fail (%ld)\r\n", (long)(uintptr_t)thread);
		/* nothing would ever set its idle bit: leave the id closed */
		obj->new_thread = false;
		obj->state = AF_CTRL_CLOSED;
		memset(&obj->cb, 0, sizeof(obj->cb));
		return -5;
	}
	obj->task.thread = thread;
	vos_task_set_priority(thread, AF_TASK_PRIORITY);
	vos_task_resume(thread);
	return 0;
}

s32 af_task_init(u32 id)
{
	AF_CTRL_OBJ *obj = ctrl_obj("af_task_init", id);

	if (!obj)
		return -5;
	if (obj->state != AF_CTRL_OPENED) {
		AF_ERR("af_task_init:ctrl status fail %u!\r\n", obj->state);
		return -5;
	}
	wait_idle(obj, true);
	obj->state = AF_CTRL_RUNNING;
	vos_flag_set(obj->task.flag_id, AF_EVT_INIT);
	// Returns once the init callback has run, and leaves the idle bit set so that a following
	// uninit or close need not wait for another event.
	wait_idle(obj, false);
	return 0;
}

s32 af_task_uninit(u32 id)
{
	AF_CTRL_OBJ *obj = ctrl_obj("af_task_uninit", id);

	if (!obj)
		return -5;
	if (obj->state != AF_CTRL_RUNNING) {
		AF_ERR("af_task_uninit:ctrl status fail %u!\r\n", obj->state);
		return -5;
	}
	wait_idle(obj, true);
	// From here af_task_trig drops new frames. The call does not wait for the uninit callback; the
	// consumed idle bit makes the next af_task_init or af_task_close wait for it.
	obj->state = AF_CTRL_OPENED;
	vos_flag_set(obj->task.flag_id, AF_EVT_UNINIT);
	return 0;
}

s32 af_task_pause(u32 id)
{
	AF_CTRL_OBJ *obj = ctrl_obj("af_task_pause", id);

	if (!obj)
		return -5;
	if (obj->state != AF_CTRL_RUNNING) {
		AF_ERR("af_task_pause:status fail %u!\r\n", obj->state);
		return -5;
	}
	obj->state = AF_CTRL_PAUSED;
	// Clearing must precede the post: the other way round, a quick thread could finish and set
	// idle first, and the clear would then erase it and leave a later wait_idle blocked.
	vos_flag_clr(obj->task.flag_id, AF_EVT_IDLE);
	vos_flag_set(obj->task.flag_id, AF_EVT_PAUSE);
	return 0;
}

s32 af_task_resume(u32 id)
{
	AF_CTRL_OBJ *obj = ctrl_obj("af_task_resume", id);

	if (!obj)
		return -5;
	if (obj->state != AF_CTRL_PAUSED) {
		AF_ERR("af_task_resume:status fail %u!\r\n", obj->state);
		return -5;
	}
	obj->state = AF_CTRL_RUNNING;
	vos_flag_clr(obj->task.flag_id, AF_EVT_IDLE);
	vos_flag_set(obj->task.flag_id, AF_EVT_RESUME);
	return 0;
}

void af_task_trig(u32 id, af_trig_info *info)
{
	AF_CTRL_OBJ *obj = ctrl_obj("af_task_trig", id);

	if (!obj || !info)
		return;
	// A paused id still takes triggers; in the opened and closed states they are dropped without a
	// message.
	if (obj->state != AF_CTRL_RUNNING && obj->state != AF_CTRL_PAUSED)
		return;
	memcpy(&obj->trig, info, sizeof(obj->trig));
	vos_flag_clr(obj->task.flag_id, AF_EVT_IDLE);
	vos_flag_set(obj->task.flag_id, AF_EVT_PROCESS);
}

int af_task_close(u32 id)
{
	AF_CTRL_OBJ *obj = ctrl_obj("af_task_close", id);
	u32 flag_id;

	if (!obj)
		return -5;
	if (obj->state == AF_CTRL_CLOSED || !obj->task.thread) {
		AF_ERR("af_task_close:af proc already closed %u!\r\n", id);
		return -5;
	}
	wait_idle(obj, true);
	obj->state = AF_CTRL_OPENED;
	// On unload a running id has already been through af_task_uninit, so its uninit callback runs
	// a second time here and must cope with that.
	vos_flag_set(obj->task.flag_id, AF_EVT_UNINIT);
	wait_idle(obj, true);
	vos_flag_set(obj->task.flag_id, AF_EVT_STOP);
	vos_task_destroy(obj->task.thread);
	// The flag group outlives the thread, so the id can be opened again; af_task_destroy_objs
	// releases it.
	flag_id = obj->task.flag_id;
	memset(obj, 0, sizeof(*obj));
	obj->task.flag_id = flag_id;
	return 0;
}
