/* Shared by the stand-in's implementation files (C library side). */
#ifndef KSTUB_INTERNAL_H
#define KSTUB_INTERNAL_H

#include <stdarg.h>
#include "kstub.h"
#include "kstub_abi.h"

/* Reports a fault of module code (see kstub_set_fault_handler). */
void kstub_fault(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* Faults when the calling thread is in atomic context; what names the call. */
void kstub_check_may_sleep(const char *what);
/* Thread id of the caller, never 0. */
unsigned long kstub_self(void);

void kstub_preempt_inc(void);
void kstub_preempt_dec(void);
void kstub_bh_inc(void);
void kstub_bh_dec(void);
void kstub_irq_inc(void);
void kstub_irq_dec(void);

int kstub_alloc_should_fail(void);

/* Wakes every sleeper to look at its condition and deadline again (wait.c). */
void kstub_sched_wake_all(void);
/* Named failure points (failpoint.c): 1 when this call is to fail. */
int kstub_failpoint(const char *name);
#endif
