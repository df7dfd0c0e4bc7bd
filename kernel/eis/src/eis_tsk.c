// SPDX-License-Identifier: GPL-2.0
/*
 * The task state and the two queues: per-frame messages from the flow to
 * the client, warp tables from the client back to the flow. Each queue has
 * a fixed pool of ten nodes moving between a free and a used list (oldest
 * first). All four lists, the open count and the histories are guarded by
 * one interrupt-safe spinlock; message and table bodies are copied outside
 * it, while their node is off every list and marked busy (status bit 0).
 *
 * Waiting uses one flag group. A fetch clears its wake-up bits before it
 * searches its list, so something queued between the search and the wait
 * still ends the wait instead of being noticed only at the time-out.
 */
#include <linux/kernel.h>
#include <linux/list.h>
#include <linux/string.h>
#include <linux/printk.h>

#include "oshim.h"
#include "eis_int.h"

#define EIS_MSG_NODES	10
#define EIS_OUT_NODES	10
#define EIS_HIST_LEN	10

#define EIS_FLG_MSG	0x00000001	/* message queued */
#define EIS_FLG_OUT	0x00000002	/* table queued */
#define EIS_FLG_CLOSE	0x00000008	/* closed: ends a table wait */
#define EIS_FLG_CLOSE2	0x00000010
#define EIS_FLG_EVENT	0x00000020
#define EIS_FLG_DBG	0x20000000	/* debug command */
#define EIS_FLG_IDLE	0x40000000	/* idle requested */

#define EIS_NODE_BUSY	0x1		/* away from the free list */

struct eis_msg_node {
	u8 msg[EIS_MSG_SIZE];
	struct list_head list;
	u32 status;
	u32 index;
};

struct eis_out_node {
	u64 frame_count;
	u8 lut[EIS_LUT_MAX_SIZE];
	u32 len;
	u32 extra;
	struct list_head list;
	u32 status;
	u32 index;
};

struct eis_hist {
	u32 val[EIS_HIST_LEN];
	u32 idx;
};

static struct eis_msg_node msg_pool[EIS_MSG_NODES];
static struct eis_out_node out_pool[EIS_OUT_NODES];
static LIST_HEAD(msg_free);
static LIST_HEAD(msg_used);
static LIST_HEAD(out_free);
static LIST_HEAD(out_used);
static DEFINE_SPINLOCK(eis_lock);

static u32 eis_flag;
static int open_cnt;
static EIS_PATH_INFO path_info;
static s32 path_offset;
static u32 event_value;
static s32 dbg_arg[2];
static struct eis_hist gyro_in, gyro_out, lut_in, lut_out;

static unsigned long eis_lock_irqsave(void)
{
	return _vk_spin_lock_irqsave(&eis_lock);
}

static void eis_unlock_irqrestore(unsigned long irq)
{
	vk_spin_unlock_irqrestore(&eis_lock, irq);
}

static bool eis_opened(void)
{
	unsigned long irq = eis_lock_irqsave();
	bool open = open_cnt > 0;

	eis_unlock_irqrestore(irq);
	return open;
}

static void hist_put(struct eis_hist *h, u64 frame_count)
{
	h->val[h->idx] = (u32)frame_count;
	h->idx = (h->idx + 1) % EIS_HIST_LEN;
}

static u64 msg_count(const struct eis_msg_node *n)
{
	u64 c;

	memcpy(&c, n->msg, sizeof(c));
	return c;
}

int eis_tsk_init(void)
{
	return vos_flag_create(&eis_flag, NULL, "FLG_ID_EIS");
}

void eis_tsk_exit(void)
{
	vos_flag_destroy(eis_flag);
	eis_flag = 0;
}

/*
 * Puts every node back on its free list in index order, except those a
 * caller is still copying into or out of: such a node is on no list, and
 * its caller finishes with it (queues or releases it) under the lock
 * later. Queued nodes come back as free.
 */
static void eis_pools_rebuild(void)
{
	struct eis_msg_node *m;
	struct eis_out_node *o;
	int i;

	list_for_each_entry(m, &msg_used, list)
		m->status = 0;
	list_for_each_entry(o, &out_used, list)
		o->status = 0;
	INIT_LIST_HEAD(&msg_free);
	INIT_LIST_HEAD(&msg_used);
	INIT_LIST_HEAD(&out_free);
	INIT_LIST_HEAD(&out_used);
	for (i = 0; i < EIS_MSG_NODES; i++) {
		msg_pool[i].index = i;
		if (!(msg_pool[i].status & EIS_NODE_BUSY))
			list_add_tail(&msg_pool[i].list, &msg_free);
	}
	for (i = 0; i < EIS_OUT_NODES; i++) {
		out_pool[i].index = i;
		if (!(out_pool[i].status & EIS_NODE_BUSY))
			list_add_tail(&out_pool[i].list, &out_free);
	}
	memset(&gyro_in, 0, sizeof(gyro_in));
	memset(&gyro_out, 0, sizeof(gyro_out));
	memset(&lut_in, 0, sizeof(lut_in));
	memset(&lut_out, 0, sizeof(lut_out));
}

int _eis_tsk_open(void)
{
	unsigned long irq = eis_lock_irqsave();

	if (open_cnt == 0) {
		/* Under the lock: the flow may be using the lists right now. */
		eis_pools_rebuild();
		vos_flag_clr(eis_flag, ~0u);
	}
	open_cnt++;
	eis_unlock_irqrestore(irq);
	return 0;
}

int _eis_tsk_idle(void)
{
	if (!eis_opened()) {
		pr_warn("ERR:%s() already close or not open yet!\n", __func__);
		return EIS_E_SYS;
	}
	vos_flag_set(eis_flag, EIS_FLG_IDLE);
	return 0;
}

int _eis_tsk_close(void)
{
	unsigned long irq = eis_lock_irqsave();
	bool last;

	if (open_cnt == 0) {
		eis_unlock_irqrestore(irq);
		pr_warn("ERR:%s() already close or not open yet!\n", __func__);
		return EIS_E_SYS;
	}
	last = --open_cnt == 0;
	if (last)
		memset(&path_info, 0, sizeof(path_info));
	eis_unlock_irqrestore(irq);
	if (last)
		vos_flag_set(eis_flag, EIS_FLG_CLOSE | EIS_FLG_CLOSE2);
	return 0;
}

/* Flow context; never sleeps. */
int _eis_tsk_trigger_proc(const void *msg)
{
	struct eis_msg_node *n;
	unsigned long irq;

	if (!eis_opened()) {
		pr_warn("ERR:%s() vendor_eis NOT opened!\n", __func__);
		return EIS_E_SYS;
	}
	if (!msg)
		return EIS_E_PAR;

	irq = eis_lock_irqsave();
	n = list_first_entry_or_null(&msg_free, struct eis_msg_node, list);
	if (n) {
		list_del(&n->list);
		n->status |= EIS_NODE_BUSY;
	}
	eis_unlock_irqrestore(irq);
	if (!n)
		return EIS_E_QUE;

	memcpy(n->msg, msg, EIS_MSG_SIZE);

	irq = eis_lock_irqsave();
	list_add_tail(&n->list, &msg_used);
	hist_put(&gyro_in, msg_count(n));
	eis_unlock_irqrestore(irq);
	vos_flag_set(eis_flag, EIS_FLG_MSG);
	return 0;
}

void _eis_tsk_set_event(u32 value)
{
	WRITE_ONCE(event_value, value);
	vos_flag_set(eis_flag, EIS_FLG_EVENT);
}

void _eis_tsk_dbg_cmd(s32 a, s32 b)
{
	unsigned long irq = eis_lock_irqsave();
	bool open = open_cnt > 0;

	dbg_arg[0] = a;
	dbg_arg[1] = b;
	eis_unlock_irqrestore(irq);
	if (open)
		vos_flag_set(eis_flag, EIS_FLG_DBG);
}

static void node_line(const void *node, u64 count, u32 status, u32 index)
{
	/* %p is hashed: the dump shows node identity, not kernel addresses. */
	pr_warn("%p%12llu%12d%12d\n", node, count, status, index);
}

/* Called with the lock held. */
static void msg_release(struct eis_msg_node *n)
{
	if (!(n->status & EIS_NODE_BUSY)) {
		pr_warn("ERR:%s() event status error\n", "_eis_msg_release_used");
		node_line(n, msg_count(n), n->status, n->index);
	}
	n->status = 0;
	list_add_tail(&n->list, &msg_free);
}

static struct eis_msg_node *msg_take_oldest(void)
{
	unsigned long irq = eis_lock_irqsave();
	struct eis_msg_node *n;

	n = list_first_entry_or_null(&msg_used, struct eis_msg_node, list);
	if (n)
		list_del(&n->list);
	eis_unlock_irqrestore(irq);
	return n;
}

static void msg_deliver(EIS_MSG_RECORD *rec, struct eis_msg_node *n)
{
	unsigned long irq;

	memcpy(rec->msg, n->msg, EIS_MSG_SIZE);
	irq = eis_lock_irqsave();
	hist_put(&gyro_out, msg_count(n));
	msg_release(n);
	eis_unlock_irqrestore(irq);
	rec->result = EIS_MSG_RES_OK;
}

/* Client context: sleeps in the flag wait. */
void _eis_tsk_get_msg(EIS_MSG_RECORD *rec)
{
	const u32 wake = EIS_FLG_MSG | EIS_FLG_EVENT | EIS_FLG_DBG;
	struct eis_msg_node *n;
	u32 seen = 0;
	s32 v[2];
	int ret;

	rec->result = EIS_MSG_RES_OK;
	if (!eis_opened()) {
		rec->result = EIS_MSG_RES_NOT_OPEN;
		return;
	}

	vos_flag_clr(eis_flag, wake);
	n = msg_take_oldest();
	if (n) {
		msg_deliver(rec, n);
		return;
	}

	ret = vos_flag_wait_timeout(&seen, eis_flag, wake | EIS_FLG_IDLE,
				    VOS_FLAG_WAIT_CLR,
				    vos_util_msec_to_tick(rec->timeout_ms));
	if (ret == VOS_E_TMOUT) {
		rec->result = EIS_MSG_RES_TIMEOUT;
	} else if (ret < 0) {
		pr_warn("ERR:%s() flag wait err(%d)\n", __func__, ret);
		rec->result = EIS_MSG_RES_ERROR;
	} else if (!seen) {
		rec->result = rec->timeout_ms ? EIS_MSG_RES_TIMEOUT : EIS_MSG_RES_ERROR;
	} else if (seen & EIS_FLG_IDLE) {
		rec->result = EIS_MSG_RES_IDLE;
	} else if (seen & EIS_FLG_DBG) {
		unsigned long irq = eis_lock_irqsave();

		v[0] = dbg_arg[0];
		v[1] = dbg_arg[1];
		eis_unlock_irqrestore(irq);
		memcpy(&rec->msg[24], v, sizeof(v));
		rec->result = EIS_MSG_RES_DBG_CMD;
	} else if (seen & EIS_FLG_EVENT) {
		u32 ev = READ_ONCE(event_value);

		memcpy(&rec->msg[24], &ev, sizeof(ev));
		rec->result = EIS_MSG_RES_EVENT;
	} else {
		n = msg_take_oldest();
		if (!n) {
			pr_warn("WRN:%s() No msg\n", __func__);
			rec->result = EIS_MSG_RES_ERROR;
		} else {
			msg_deliver(rec, n);
		}
	}
}

/* Called with the lock held. */
static void out_release(struct eis_out_node *n)
{
	if (!(n->status & EIS_NODE_BUSY)) {
		pr_warn("ERR:%s() event status error\n", "_eis_out_release_used");
		node_line(n, n->frame_count, n->status, n->index);
	}
	n->status = 0;
	list_add_tail(&n->list, &out_free);
}

/* A free node, else the oldest queued table, which is dropped. */
static struct eis_out_node *out_get_free(void)
{
	unsigned long irq = eis_lock_irqsave();
	struct eis_out_node *n;

	n = list_first_entry_or_null(&out_free, struct eis_out_node, list);
	if (n) {
		list_del(&n->list);
		n->status |= EIS_NODE_BUSY;
	} else {
		n = list_first_entry_or_null(&out_used, struct eis_out_node, list);
		if (n) {
			list_del(&n->list);
			pr_warn("DROP out[%d]%p%12llu%12d%12d\n", 0, n,
				n->frame_count, n->status, n->index);
			n->status = EIS_NODE_BUSY;
		}
	}
	eis_unlock_irqrestore(irq);
	if (!n)
		pr_warn("ERR:%s() No free/used Q!?\n", "_eis_out_get_free");
	return n;
}

/*
 * Client context. Refusals only show in the log; a table whose body could
 * not be copied is not queued (the flow would warp a frame with it) and the
 * failure goes back to the client.
 */
int _eis_tsk_put_out(const EIS_OUT_RECORD *rec, eis_copy_fn copy)
{
	struct eis_out_node *n;
	unsigned long irq;

	if (!eis_opened())
		return 0;
	if (rec->path_id != 0) {
		pr_warn("ERR:%s() path id(%d) error\n", __func__, rec->path_id);
		return 0;
	}
	if (rec->lut_len > EIS_LUT_MAX_SIZE) {
		pr_warn("ERR:%s() lut2d_buf(%d) > (%ld) overflow!\n", __func__,
			rec->lut_len, (long)EIS_LUT_MAX_SIZE);
		return 0;
	}
	n = out_get_free();
	if (!n)
		return 0;

	if (copy(n->lut, rec->lut_buffer, rec->lut_len)) {
		irq = eis_lock_irqsave();
		out_release(n);
		eis_unlock_irqrestore(irq);
		return -EFAULT;
	}
	n->len = rec->lut_len;
	n->frame_count = rec->frame_count;
	n->extra = rec->extra;

	irq = eis_lock_irqsave();
	hist_put(&lut_in, n->frame_count);
	list_add_tail(&n->list, &out_used);
	eis_unlock_irqrestore(irq);
	vos_flag_set(eis_flag, EIS_FLG_OUT);
	return 0;
}

static struct eis_out_node *out_find(u64 frame_count)
{
	unsigned long irq = eis_lock_irqsave();
	struct eis_out_node *n, *found = NULL;

	list_for_each_entry(n, &out_used, list) {
		if (n->frame_count == frame_count) {
			list_del(&n->list);
			found = n;
			break;
		}
	}
	eis_unlock_irqrestore(irq);
	return found;
}

/* Flow context, may sleep: waits for the table of one frame count. */
int _eis_tsk_get_output(EIS_OUT_REQUEST *req)
{
	const u32 wake = EIS_FLG_OUT | EIS_FLG_CLOSE;
	struct eis_out_node *n;
	unsigned long irq;
	int tries, ret;
	u32 seen;

	if (req->path_id != 0 || !eis_opened())
		return EIS_E_SYS;
	if (!req->buf)
		return EIS_E_PAR;

	vos_flag_clr(eis_flag, wake);
	n = out_find(req->frame_count);
	for (tries = 0; !n; tries++) {
		seen = 0;
		ret = vos_flag_wait_timeout(&seen, eis_flag, wake, VOS_FLAG_WAIT_CLR,
					    vos_util_msec_to_tick(req->timeout_ms));
		if (ret == VOS_E_TMOUT) {
			_eis_hist_dump();
			return EIS_E_TMOUT;
		}
		if (ret < 0) {
			pr_warn("ERR:%s() flag wait err(%d)\n", __func__, ret);
			return EIS_E_QUE;
		}
		if (!seen) {
			if (!req->timeout_ms)
				return EIS_E_QUE;
			pr_warn("WRN:%s() wait timeout(%u ms)\n", __func__, req->timeout_ms);
			return EIS_E_TMOUT;
		}
		if (seen & EIS_FLG_CLOSE)
			return EIS_E_CLOSED;
		n = out_find(req->frame_count);
		if (n)
			break;
		if (tries == 0) {
			pr_warn("retry[%d]\n", 0);
			_eis_hist_dump();
			continue;
		}
		pr_warn("WRN:%s() [%d]No data for count=%llu (%d)\n", __func__, 0,
			req->frame_count, 0);
		_eis_hist_dump();
		return EIS_E_QUE;
	}

	if (req->buf_size < n->len) {
		pr_warn("ERR:%s() [%d]buf_size(%d) < lut2d(%d)\n", __func__, 0,
			req->buf_size, n->len);
		irq = eis_lock_irqsave();
		out_release(n);
		eis_unlock_irqrestore(irq);
		return EIS_E_BUF;
	}
	memcpy(req->buf, n->lut, n->len);
	req->buf_size = n->len;
	req->extra = n->extra;

	irq = eis_lock_irqsave();
	hist_put(&lut_out, n->frame_count);
	out_release(n);
	eis_unlock_irqrestore(irq);
	return 0;
}

void _eis_tsk_set_path_info(const EIS_PATH_INFO *info)
{
	unsigned long irq;

	if (!eis_opened())
		return;
	if (info->path_id != 0) {
		pr_warn("ERR:%s() path id(%d) error\n", __func__, info->path_id);
		return;
	}
	irq = eis_lock_irqsave();
	path_info = *info;
	eis_unlock_irqrestore(irq);
}

int _eis_tsk_get_path_info(EIS_PATH_INFO *info)
{
	unsigned long irq;

	if (!eis_opened())
		return EIS_E_SYS;
	if (info->path_id != 0) {
		pr_warn("ERR:%s() path id(%d) error\n", __func__, info->path_id);
		return EIS_E_PAR;
	}
	irq = eis_lock_irqsave();
	info->value0 = path_info.value0 ? path_info.value0 + path_offset : 0;
	info->value1 = path_info.value1;
	info->value2 = path_info.value2;
	eis_unlock_irqrestore(irq);
	return 0;
}

void _eis_tsk_set_offset(s32 offset)
{
	unsigned long irq = eis_lock_irqsave();

	path_offset = offset;
	eis_unlock_irqrestore(irq);
}

void _eis_msg_dump(void)
{
	struct eis_msg_node *n;
	unsigned long irq;

	if (!eis_opened())
		pr_warn("ERR:%s() vendor_eis NOT opened!\n", __func__);
	irq = eis_lock_irqsave();
	pr_warn("\r\n---- IN USED LIST ----\r\n");
	pr_warn("%10s%12s%12s%12s\n", "info_addr", "count", "rev[0]", "rev[1]");
	list_for_each_entry(n, &msg_used, list)
		node_line(n, msg_count(n), n->status, n->index);
	pr_warn("\r\n---- IN FREE LIST ----\r\n");
	pr_warn("%10s%12s%12s%12s\n", "info_addr", "count", "rev[0]", "rev[1]");
	list_for_each_entry(n, &msg_free, list)
		node_line(n, msg_count(n), n->status, n->index);
	pr_warn("\r\n");
	eis_unlock_irqrestore(irq);
}

void _eis_out_dump(void)
{
	struct eis_out_node *n;
	unsigned long irq = eis_lock_irqsave();

	pr_warn("\r\n---- USED LIST[%d] ----\r\n", 0);
	pr_warn("%10s%12s%12s%12s\n", "info_addr", "count", "rev[0]", "rev[1]");
	list_for_each_entry(n, &out_used, list)
		node_line(n, n->frame_count, n->status, n->index);
	pr_warn("\r\n---- FREE LIST[%d] ----\r\n", 0);
	pr_warn("%10s%12s%12s%12s\n", "info_addr", "count", "rev[0]", "rev[1]");
	list_for_each_entry(n, &out_free, list)
		node_line(n, n->frame_count, n->status, n->index);
	pr_warn("\r\n");
	eis_unlock_irqrestore(irq);
}

void _eis_hist_dump(void)
{
	struct eis_hist gi, go, li, lo;
	unsigned long irq = eis_lock_irqsave();
	int i;

	gi = gyro_in;
	go = gyro_out;
	li = lut_in;
	lo = lut_out;
	eis_unlock_irqrestore(irq);
	pr_warn("idx gyro_in(%d) gyro_out(%d) 2dlut_in(%d) 2dlut_out(%d)\n",
		gi.idx, go.idx, li.idx, lo.idx);
	for (i = 0; i < EIS_HIST_LEN; i++)
		pr_warn("[%d]gyro in=%d out=%d  2dlut in=%d out=%d\n", i,
			gi.val[i], go.val[i], li.val[i], lo.val[i]);
}
