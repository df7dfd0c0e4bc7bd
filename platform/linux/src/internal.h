/* Shared by the stand-in's implementation files (C library side). */
#ifndef KSTUB_INTERNAL_H
#define KSTUB_INTERNAL_H

#include <stdarg.h>
#include <stdint.h>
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

/* The resource ledger (ledger.c): del gives -1 when nothing matches. */
void kstub_ledger_add(const char *kind, uint64_t id, const char *fmt, ...)
	__attribute__((format(printf, 3, 4)));
int kstub_ledger_del(const char *kind, uint64_t id);

/* Interrupts a device model raised, delivered where this thread could take them (irq.c). */
void kstub_irq_deliver_here(void);
/* Mutexes the calling thread holds (locks.c). */
int kstub_mutexes_held(void);
#endif
