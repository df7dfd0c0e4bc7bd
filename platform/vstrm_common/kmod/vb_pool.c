// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in of the video-buffer pool, as wide as its stream modules call
 * it: registered module ids and a lock count per block. An unlock without
 * a matching lock, or a lock by a module that never registered, fails;
 * locks still held at unload, and unlocks that found none, are reported,
 * so a client whose locks do not balance shows in the log of the run.
 */
#include <linux/export.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/spinlock.h>
#include <linux/string.h>

#include "vstrm_common.h"
#include "vb_standin.h"

struct blk_lock {
	CRVMPP_VB_BLK blk;
	int count;		/* 0: slot free */
};

static DEFINE_SPINLOCK(pool_lock);	/* unlocks come from interrupts too */
static u64 modules[VB_STANDIN_MODULES];
static int module_count;
static struct blk_lock locks[VB_STANDIN_BLOCKS];
static int unbalanced;
static int fail_lock, fail_add;

/* Under pool_lock. */
static int module_known(u64 id)
{
	int i;

	for (i = 0; i < module_count; i++)
		if (modules[i] == id)
			return 1;
	return 0;
}

static struct blk_lock *lock_of(CRVMPP_VB_BLK blk)
{
	int i;

	for (i = 0; i < VB_STANDIN_BLOCKS; i++)
		if (locks[i].count && locks[i].blk == blk)
			return &locks[i];
	return NULL;
}

int crvmpp_vb_add_module(u64 module_id)
{
	unsigned long flags;
	int ret = 0;

	spin_lock_irqsave(&pool_lock, flags);
	if (fail_add)
		ret = fail_add;
	else if (!module_known(module_id) && module_count == VB_STANDIN_MODULES)
		ret = -1;
	else if (!module_known(module_id))
		modules[module_count++] = module_id;
	spin_unlock_irqrestore(&pool_lock, flags);
	return ret;
}
EXPORT_SYMBOL(crvmpp_vb_add_module);

int crvmpp_vb_lock_block(u64 module_id, CRVMPP_VB_BLK blk)
{
	struct blk_lock *l;
	unsigned long flags;
	int i, ret = 0;

	spin_lock_irqsave(&pool_lock, flags);
	if (fail_lock) {
		ret = fail_lock;
	} else if (!module_known(module_id) || blk == CRVMPP_VB_INVALID_BLK) {
		ret = -1;
	} else if ((l = lock_of(blk))) {
		l->count++;
	} else {
		ret = -1;	/* no room: as a pool out of lock records */
		for (i = 0; i < VB_STANDIN_BLOCKS; i++) {
			if (!locks[i].count) {
				locks[i].blk = blk;
				locks[i].count = 1;
				ret = 0;
				break;
			}
		}
	}
	spin_unlock_irqrestore(&pool_lock, flags);
	return ret;
}
EXPORT_SYMBOL(crvmpp_vb_lock_block);

int crvmpp_vb_unlock_block(u64 module_id, CRVMPP_VB_BLK blk)
{
	struct blk_lock *l;
	unsigned long flags;
	int ret = 0;

	spin_lock_irqsave(&pool_lock, flags);
	l = lock_of(blk);
	if (!module_known(module_id) || !l) {
		unbalanced++;
		ret = -1;
	} else {
		l->count--;
	}
	spin_unlock_irqrestore(&pool_lock, flags);
	if (ret)
		pr_warn("WRN:crvmpp_vb_unlock_block() blk %llx is not locked\n",
			(unsigned long long)blk);
	return ret;
}
EXPORT_SYMBOL(crvmpp_vb_unlock_block);

/* Test controls. */
void vb_standin_reset(void)
{
	unsigned long flags;

	spin_lock_irqsave(&pool_lock, flags);
	module_count = 0;
	memset(locks, 0, sizeof(locks));
	unbalanced = 0;
	fail_lock = fail_add = 0;
	spin_unlock_irqrestore(&pool_lock, flags);
}

int vb_standin_module_added(u64 module_id)
{
	unsigned long flags;
	int known;

	spin_lock_irqsave(&pool_lock, flags);
	known = module_known(module_id);
	spin_unlock_irqrestore(&pool_lock, flags);
	return known;
}

int vb_standin_locks(CRVMPP_VB_BLK blk)
{
	struct blk_lock *l;
	unsigned long flags;
	int n;

	spin_lock_irqsave(&pool_lock, flags);
	l = lock_of(blk);
	n = l ? l->count : 0;
	spin_unlock_irqrestore(&pool_lock, flags);
	return n;
}

int vb_standin_locks_total(void)
{
	unsigned long flags;
	int i, n = 0;

	spin_lock_irqsave(&pool_lock, flags);
	for (i = 0; i < VB_STANDIN_BLOCKS; i++)
		n += locks[i].count;
	spin_unlock_irqrestore(&pool_lock, flags);
	return n;
}

int vb_standin_unbalanced(void)
{
	return READ_ONCE(unbalanced);
}

void vb_standin_fail_lock(int code)
{
	WRITE_ONCE(fail_lock, code);
}

void vb_standin_fail_add(int code)
{
	WRITE_ONCE(fail_add, code);
}

static int __init vb_standin_init(void)
{
	return 0;
}

static void __exit vb_standin_exit(void)
{
	int held = vb_standin_locks_total();

	if (held || unbalanced)
		pr_warn("WRN:vb_standin_exit() %d block locks held, %d unlocks without a lock\n",
			held, unbalanced);
}

module_init(vb_standin_init);
module_exit(vb_standin_exit);

MODULE_DESCRIPTION("video-buffer pool (stand-in)");
MODULE_LICENSE("GPL");
