// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in of the SoC's CSI-TX driver, as wide as its clients call it. It
 * records every call, keeps the frames in flight and ends them in atomic
 * context: from a timer every frame_ms milliseconds while frames are in
 * flight (unless hold_frames is set), or at once through the test control.
 * A frame-end wait gives up after wait_ms and when transmission stops.
 */
#include <linux/export.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/timer.h>
#include <linux/wait.h>

#include "lldev_csi_tx.h"
#include "csi_tx_standin.h"

// Models the transmitter as a bounded ring of frames in flight. Client calls pass through
// record(), which logs them and gives the result a test asked for; only a 0 lets a call change
// state. Enabling or triggering queues a frame, and the timer or the test control takes the oldest
// off, runs the client's callback and wakes the waiters. A client must open and set its buffer
// before it enables, and triggers and waits work only while enabled.
static unsigned int frame_ms = 10;
module_param(frame_ms, uint, 0644);
static bool hold_frames;
module_param(hold_frames, bool, 0644);
static unsigned int wait_ms = 1000;
module_param(wait_ms, uint, 0644);

struct frame {
	u64 addr[2];
};

static DEFINE_SPINLOCK(state_lock);	/* everything below but the callback */
static DEFINE_SPINLOCK(cb_lock);	/* held while the client's callback runs */
static DECLARE_WAIT_QUEUE_HEAD(frame_wq);
static struct timer_list frame_timer;

static int opened, enabled;
static csi_tx_cb_func client_cb;
static struct csi_tx_general_config general;
static struct csi_tx_buffer_config buffer;
static struct frame frames[CSI_TX_STANDIN_FRAMES];
// The oldest frame's index and the number in flight; the next free slot follows from the two.
static int frames_head, frames_count;
static u32 frames_ended;
// Tells a waiter of a stop even when transmission is enabled again before the waiter runs, which
// the enabled flag would hide.
static unsigned long stop_gen;	/* bumped when transmission stops */

static struct csi_tx_call_rec call_log[CSI_TX_STANDIN_LOG];
// log_next is the slot written next; once the log is full, that slot holds the oldest entry.
static int log_next, log_count;
static int fail_code[CSI_TX_CALLS];
static void (*call_hook)(int call);

/* Records a call and returns what it is to return. */
static int record(int call, u64 a0, u64 a1, u64 a2)
{
	struct csi_tx_call_rec *r;
	unsigned long flags;
	int ret;

	spin_lock_irqsave(&state_lock, flags);
	ret = fail_code[call];
	r = &call_log[log_next];
	r->call = call;
	r->arg[0] = a0;
	r->arg[1] = a1;
	r->arg[2] = a2;
	r->ret = ret;
	log_next = (log_next + 1) % CSI_TX_STANDIN_LOG;
	if (log_count < CSI_TX_STANDIN_LOG)
		log_count++;
	spin_unlock_irqrestore(&state_lock, flags);
	// Runs with state_lock released, so a hook may use the controls that take it, and before the
	// calling function changes any state. Failing calls reach it too.
	if (call_hook)
		call_hook(call);
	return ret;
}

/* Under state_lock. */
static void frame_queue(u64 addr0, u64 addr1)
{
	struct frame *f;

	if (frames_count == CSI_TX_STANDIN_FRAMES)
		return;		/* the hardware drops what it cannot hold */
	// In a ring of 4 with head 3 and 2 in flight, the new frame goes to slot (3 + 2) % 4 = 1.
	f = &frames[(frames_head + frames_count) % CSI_TX_STANDIN_FRAMES];
	f->addr[0] = addr0;
	f->addr[1] = addr1;
	frames_count++;
	// A pending timer is moved, so each new frame restarts the interval. With frame_ms 0 the timer
	// is not armed, and frames end through the test control.
	if (frame_ms)
		mod_timer(&frame_timer, jiffies + msecs_to_jiffies(frame_ms));
}

/* Ends the oldest frame: its callback with interrupts off, then the waiters. */
static int frame_end(void)
{
	csi_tx_cb_func cb;
	unsigned long flags;
	struct frame f;

	spin_lock_irqsave(&state_lock, flags);
	if (!frames_count) {
		spin_unlock_irqrestore(&state_lock, flags);
		return 0;
	}
	// Copied out because the slot can be refilled as soon as the lock is dropped.
	f = frames[frames_head];
	frames_head = (frames_head + 1) % CSI_TX_STANDIN_FRAMES;
	frames_count--;
	frames_ended++;
	spin_unlock_irqrestore(&state_lock, flags);

	// state_lock is released by now, so the callback may trigger the next buffer, which takes it.
	// The callback must not call csi_tx_set_cb_func(), which would wait for the cb_lock held here.
	spin_lock_irqsave(&cb_lock, flags);
	cb = client_cb;
	if (cb)
		cb(f.addr[0], f.addr[1]);
	spin_unlock_irqrestore(&cb_lock, flags);
	wake_up_all(&frame_wq);
	return 1;
}

static void frame_timer_fn(struct timer_list *t)
{
	unsigned long flags;
	int more;

	if (!READ_ONCE(hold_frames))
		frame_end();
	spin_lock_irqsave(&state_lock, flags);
	// Re-arms even while frames are held, so clearing hold_frames takes effect at the next tick. A
	// stop clears enabled and so ends the chain.
	more = frames_count > 0 && enabled && frame_ms;
	if (more)
		mod_timer(&frame_timer, jiffies + msecs_to_jiffies(frame_ms));
	spin_unlock_irqrestore(&state_lock, flags);
}

/* Under state_lock: nothing in flight ends any more. */
static void tx_stop(void)
{
	// Dropped frames get no callback and do not count as ended. The head can stay where it is,
	// since an empty ring may start at any slot. Callers wake the waiters after releasing the
	// lock.
	enabled = 0;
	frames_count = 0;
	stop_gen++;
}

int csi_tx_set_config(u32 id, u32 value)
{
	return record(CSI_TX_CALL_SET_CONFIG, id, value, 0);
}
EXPORT_SYMBOL(csi_tx_set_config);

int csi_tx_open(void)
{
	unsigned long flags;
	int ret = record(CSI_TX_CALL_OPEN, 0, 0, 0);

	if (!ret) {
		spin_lock_irqsave(&state_lock, flags);
		opened = 1;
		spin_unlock_irqrestore(&state_lock, flags);
	}
	return ret;
}
EXPORT_SYMBOL(csi_tx_open);

int csi_tx_close(void)
{
	unsigned long flags;
	int ret = record(CSI_TX_CALL_CLOSE, 0, 0, 0);

	if (!ret) {
		spin_lock_irqsave(&state_lock, flags);
		opened = 0;
		tx_stop();
		spin_unlock_irqrestore(&state_lock, flags);
		wake_up_all(&frame_wq);
	}
	return ret;
}
EXPORT_SYMBOL(csi_tx_close);

int csi_tx_set_cb_func(csi_tx_cb_func cb)
{
	unsigned long flags;
	int ret = record(CSI_TX_CALL_SET_CB, cb != NULL, 0, 0);

	if (!ret) {
		/* Taking cb_lock waits for a callback running elsewhere. */
		spin_lock_irqsave(&cb_lock, flags);
		client_cb = cb;
		spin_unlock_irqrestore(&cb_lock, flags);
	}
	return ret;
}
EXPORT_SYMBOL(csi_tx_set_cb_func);

int csi_tx_set_general_config(struct csi_tx_general_config *cfg)
{
	unsigned long flags;
	int ret;

	if (!cfg)
		return -1;
	// Packs two 32-bit values into each of the first two log arguments: rate 1000 with send_mode 2
	// is logged as 0x2000003E8. The cast must come before the shift, as shifting a 32-bit value by
	// 32 is undefined.
	ret = record(CSI_TX_CALL_GENERAL, cfg->clk_rate | (u64)cfg->send_mode << 32,
		     cfg->lane | (u64)cfg->two_plane << 32, cfg->size);
	if (!ret) {
		spin_lock_irqsave(&state_lock, flags);
		general = *cfg;
		spin_unlock_irqrestore(&state_lock, flags);
	}
	return ret;
}
EXPORT_SYMBOL(csi_tx_set_general_config);

int csi_tx_set_buffer_config(struct csi_tx_buffer_config *cfg)
{
	unsigned long flags;
	int ret;

	if (!cfg)
		return -1;
	ret = record(CSI_TX_CALL_BUFFER, cfg->addr[0], cfg->addr[1], 0);
	if (!ret) {
		spin_lock_irqsave(&state_lock, flags);
		buffer = *cfg;
		spin_unlock_irqrestore(&state_lock, flags);
	}
	return ret;
}
EXPORT_SYMBOL(csi_tx_set_buffer_config);

int csi_tx_set_tx_en(u32 enable, u32 wait)
{
	unsigned long flags;
	int ret = record(CSI_TX_CALL_TX_EN, enable, wait, 0);

	if (ret)
		return ret;
	spin_lock_irqsave(&state_lock, flags);
	// This refusal comes after record(), so the log shows 0 for a call that returns -1.
	if (!opened) {
		ret = -1;
	} else if (enable) {
		enabled = 1;
		frame_queue(buffer.addr[0], buffer.addr[1]);
	} else {
		tx_stop();
	}
	spin_unlock_irqrestore(&state_lock, flags);
	if (!enable)
		wake_up_all(&frame_wq);
	return ret;
}
EXPORT_SYMBOL(csi_tx_set_tx_en);

int csi_tx_wait_frame_end(u32 *frame_count)
{
	unsigned long flags, gen;
	u32 ended;
	long left;
	int ret = record(CSI_TX_CALL_WAIT, 0, 0, 0);

	if (ret)
		return ret;
	spin_lock_irqsave(&state_lock, flags);
	// Taken under one lock as the starting point: only a frame that ends after this counts, not
	// one that ended just before the call.
	ended = frames_ended;
	gen = stop_gen;
	ret = enabled ? 0 : -1;
	spin_unlock_irqrestore(&state_lock, flags);
	if (ret)
		return ret;
	left = wait_event_timeout(frame_wq, READ_ONCE(frames_ended) != ended ||
				  READ_ONCE(stop_gen) != gen, msecs_to_jiffies(wait_ms));
	// left is 0 on a timeout. A stop also ends the wait, but with the count unchanged, so it fails
	// as well; a frame that ended before the stop still counts as success.
	if (!left || READ_ONCE(frames_ended) == ended)
		return -1;
	if (frame_count)
		*frame_count = READ_ONCE(frames_ended);
	return 0;
}
EXPORT_SYMBOL(csi_tx_wait_frame_end);

int csi_tx_trigger_buf_address(u32 two_plane, u64 addr0, u64 addr1)
{
	unsigned long flags;
	int ret = record(CSI_TX_CALL_TRIGGER, two_plane, addr0, addr1);

	if (ret)
		return ret;
	spin_lock_irqsave(&state_lock, flags);
	if (enabled)
		frame_queue(addr0, addr1);
	else
		ret = -1;
	spin_unlock_irqrestore(&state_lock, flags);
	return ret;
}
EXPORT_SYMBOL(csi_tx_trigger_buf_address);

/* Test controls. */
void csi_tx_standin_reset(void)
{
	unsigned long flags;

	// Clears the log, the failure codes and the hook only; open state, queued frames, callback and
	// ended count carry on.
	spin_lock_irqsave(&state_lock, flags);
	log_next = log_count = 0;
	memset(fail_code, 0, sizeof(fail_code));
	spin_unlock_irqrestore(&state_lock, flags);
	call_hook = NULL;
}

int csi_tx_standin_calls(struct csi_tx_call_rec *out, int cap)
{
	unsigned long flags;
	int i, n;

	spin_lock_irqsave(&state_lock, flags);
	n = min(cap, log_count);
	// Oldest entry first, so a small cap gets the oldest calls, not the latest. Adding the log
	// size keeps the index from going negative: with size 8, log_next 2 and 8 entries, the first
	// is (2 - 8 + 0 + 8) % 8 = 2.
	for (i = 0; i < n; i++)
		out[i] = call_log[(log_next - log_count + i + CSI_TX_STANDIN_LOG) %
				  CSI_TX_STANDIN_LOG];
	spin_unlock_irqrestore(&state_lock, flags);
	return n;
}

// The code applies to every later call of this kind until it is set to 0 or reset.
void csi_tx_standin_fail(int call, int code)
{
	if (call >= 0 && call < CSI_TX_CALLS)
		WRITE_ONCE(fail_code[call], code);
}

int csi_tx_standin_frame_end(void)
{
	// Works with hold_frames set too, as only the timer looks at that; 0 means no frame was in
	// flight.
	return frame_end();
}

int csi_tx_standin_in_flight(void)
{
	return READ_ONCE(frames_count);
}

int csi_tx_standin_opened(void)
{
	return READ_ONCE(opened);
}

int csi_tx_standin_enabled(void)
{
	return READ_ONCE(enabled);
}

csi_tx_cb_func csi_tx_standin_callback(void)
{
	return READ_ONCE(client_cb);
}

struct csi_tx_general_config csi_tx_standin_general(void)
{
	return general;
}

void csi_tx_standin_set_hook(void (*hook)(int call))
{
	call_hook = hook;
}

static int __init csi_tx_standin_init(void)
{
	timer_setup(&frame_timer, frame_timer_fn, 0);
	return 0;
}

/* A client that leaves the transmitter open or its callback set shows here. */
static void __exit csi_tx_standin_exit(void)
{
	unsigned long flags;

	spin_lock_irqsave(&state_lock, flags);
	tx_stop();	/* the timer no longer re-arms */
	spin_unlock_irqrestore(&state_lock, flags);
	// Waits for a running handler, which takes state_lock, so the lock must be free here. Stopping
	// first matters: a handler that still saw enabled set could arm the timer again.
	del_timer_sync(&frame_timer);
	if (opened || client_cb)
		pr_warn("WRN:csi_tx_standin_exit() left %s%s\n", opened ? "open" : "closed",
			client_cb ? " with the client's callback set" : "");
	opened = 0;
	client_cb = NULL;
}

module_init(csi_tx_standin_init);
module_exit(csi_tx_standin_exit);

MODULE_DESCRIPTION("CSI-TX driver (stand-in)");
MODULE_LICENSE("GPL");
