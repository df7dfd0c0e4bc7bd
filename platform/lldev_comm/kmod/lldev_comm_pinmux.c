// SPDX-License-Identifier: GPL-2.0
/*
 * Pin mux: the configuration word of every function, all 0 at load; host
 * tests set words and a failure of the next capture (testapi).
 */
#include <linux/kernel.h>
#include <linux/errno.h>
#include <linux/export.h>
#include <linux/spinlock.h>

#include "lldev_comm.h"
#include "lldev_comm_standin.h"

// Keeps one configuration word per pin-mux function, indexed by function number, and copies words
// into the records of a capture. One lock covers the words, the pending failure and the capture
// count. It is taken without disabling interrupts, so none of these calls belongs in an interrupt
// handler.
static DEFINE_SPINLOCK(pinmux_lock);
static __u32 pinmux_config[CRV_PINMUX_FUNC_MAX + 1];
static int pinmux_fail;
static unsigned long pinmux_captures;

int crv_pinmux_capture(struct crv_pinmux_cfg *cfg, int count)
{
	int i, ret = 0;

	if (!cfg || count < 1)
		return -EINVAL;
	spin_lock(&pinmux_lock);
	// Counted before the failure and range checks, so a capture that fails there counts too; a
	// null array or a count below 1 does not.
	pinmux_captures++;
	if (pinmux_fail) {
		ret = pinmux_fail;
		pinmux_fail = 0;
	}
	// Stops at the first bad function: with functions 0x13 and 0x40 the first record is filled,
	// the second stays as it was.
	for (i = 0; !ret && i < count; i++) {
		if (cfg[i].func > CRV_PINMUX_FUNC_MAX)
			ret = -EINVAL;
		else
			cfg[i].config = pinmux_config[cfg[i].func];
	}
	spin_unlock(&pinmux_lock);
	return ret;
}
EXPORT_SYMBOL(crv_pinmux_capture);

void lldev_comm_set_pinmux(__u32 func, __u32 config)
{
	if (func > CRV_PINMUX_FUNC_MAX)
		return;
	spin_lock(&pinmux_lock);
	pinmux_config[func] = config;
	spin_unlock(&pinmux_lock);
}
EXPORT_SYMBOL(lldev_comm_set_pinmux);

void lldev_comm_fail_pinmux(int err)
{
	spin_lock(&pinmux_lock);
	pinmux_fail = err;
	spin_unlock(&pinmux_lock);
}
EXPORT_SYMBOL(lldev_comm_fail_pinmux);

unsigned long lldev_comm_pinmux_captures(void)
{
	unsigned long n;

	spin_lock(&pinmux_lock);
	n = pinmux_captures;
	spin_unlock(&pinmux_lock);
	return n;
}
EXPORT_SYMBOL(lldev_comm_pinmux_captures);
