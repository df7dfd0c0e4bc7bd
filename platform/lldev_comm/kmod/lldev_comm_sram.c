// SPDX-License-Identifier: GPL-2.0
/* Engine SRAM power: a powered flag per SRAM id. */
#include <linux/kernel.h>
#include <linux/export.h>
#include <linux/errno.h>
#include <linux/spinlock.h>

#include "lldev_comm.h"
#include "lldev_comm_standin.h"

// Holds a powered flag per SRAM id and counts the real changes. Both exported calls go through one
// setter, which checks the id and takes the lock; the query functions read without it.
static DEFINE_SPINLOCK(sram_lock);
static bool sram_on[CRV_SRAM_ID_MAX + 1];
static unsigned long switches;

static int sram_set(__u32 sram_id, bool on)
{
	unsigned long flags;

	if (sram_id > CRV_SRAM_ID_MAX)
		return -EINVAL;
	spin_lock_irqsave(&sram_lock, flags);
	// Only a change counts: on, on, off makes two switches.
	if (sram_on[sram_id] != on) {
		sram_on[sram_id] = on;
		switches++;
	}
	spin_unlock_irqrestore(&sram_lock, flags);
	return 0;
}

int crv_disable_sram_shutdown(__u32 sram_id)
{
	return sram_set(sram_id, true);
}
EXPORT_SYMBOL(crv_disable_sram_shutdown);

int crv_enable_sram_shutdown(__u32 sram_id)
{
	return sram_set(sram_id, false);
}
EXPORT_SYMBOL(crv_enable_sram_shutdown);

int lldev_comm_sram_powered(__u32 sram_id)
{
	return sram_id <= CRV_SRAM_ID_MAX && READ_ONCE(sram_on[sram_id]);
}

int lldev_comm_srams_powered(void)
{
	int i, n = 0;

	// Without the lock the sum can mix moments while a setter runs; it is exact once the drivers
	// are quiet.
	for (i = 0; i <= CRV_SRAM_ID_MAX; i++)
		n += READ_ONCE(sram_on[i]);
	return n;
}

unsigned long lldev_comm_sram_switches(void)
{
	return READ_ONCE(switches);
}
