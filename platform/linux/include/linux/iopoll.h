/*
 * Polls an operation until a condition on its result holds or a deadline passes, as an expression
 * that yields 0 or -ETIMEDOUT. The deadline is fixed before the optional first delay, so that
 * delay counts against it; a timeout of 0 polls without limit. Past the deadline the value is read
 * once more and the closing test of cond decides the result, so a condition met at the last moment
 * still succeeds. Because cond is evaluated again after the loop, it should have no side effects.
 */
#ifndef _LINUX_IOPOLL_H
#define _LINUX_IOPOLL_H
#include <linux/types.h>
#include <linux/ktime.h>
#include <linux/delay.h>
#include <linux/errno.h>
#include <linux/io.h>
/*
 * Busy-wait polls on the monotonic clock, which on the stand-in moves
 * only when a test moves it or sets a poll-clock step
 * (kstub_set_clock_step_ns): a time-out test needs the step.
 */
#define read_poll_timeout_atomic(op, val, cond, delay_us, timeout_us, delay_before_read, args...) \
	({                                                                         \
		u64 __timeout_us = (timeout_us);                                   \
		unsigned long __delay_us = (delay_us);                             \
		ktime_t __timeout = ktime_add_us(ktime_get(), __timeout_us);       \
		if ((delay_before_read) && __delay_us)                             \
			udelay(__delay_us);                                        \
		for (;;) {                                                         \
			(val) = op(args);                                          \
			if (cond)                                                  \
				break;                                             \
			if (__timeout_us && ktime_compare(ktime_get(), __timeout) > 0) { \
				(val) = op(args);                                  \
				break;                                             \
			}                                                          \
			if (__delay_us)                                            \
				udelay(__delay_us);                                \
			cpu_relax();                                               \
		}                                                                  \
		(cond) ? 0 : -ETIMEDOUT;                                           \
	})
/* Passes delay_before_read as false, so the first read comes at once; addr becomes the only
   argument of op. */
#define readx_poll_timeout_atomic(op, addr, val, cond, delay_us, timeout_us) \
	read_poll_timeout_atomic(op, val, cond, delay_us, timeout_us, false, addr)
/* val must be an lvalue that cond reads: with (reg, v, v & 1, 10, 1000) it waits 10 us between
   reads and gives up after about 1000 us. */
#define readl_poll_timeout_atomic(addr, val, cond, delay_us, timeout_us) \
	readx_poll_timeout_atomic(readl, addr, val, cond, delay_us, timeout_us)
#endif
