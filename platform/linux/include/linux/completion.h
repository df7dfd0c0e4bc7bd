/*
 * Declares one-time event waiting: a waiter blocks until another thread calls complete or
 * complete_all. Reinitialising is the same call as initialising.
 */
#ifndef _LINUX_COMPLETION_H
#define _LINUX_COMPLETION_H
#include "kstub_abi.h"
#define DECLARE_COMPLETION(n) struct completion n = { 0 }
void init_completion(struct completion *c);
#define reinit_completion(c) init_completion(c)
void complete(struct completion *c);
void complete_all(struct completion *c);
void wait_for_completion(struct completion *c);
unsigned long wait_for_completion_timeout(struct completion *c, unsigned long timeout);
#endif
