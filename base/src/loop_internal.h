// The loop's mutex for the resolver: it takes it before its own, in the
// order the loop thread does when it calls the resolver's handlers.
#ifndef BASE_LOOP_INTERNAL_H
#define BASE_LOOP_INTERNAL_H

void base_loop_lock();
void base_loop_unlock();

#include <stdint.h>
#include <sys/select.h>

// The loop's clock (monotonic microseconds) and its wait. Tests replace
// both to run the loop on a clock of their own.
extern "C" {
extern uint64_t (*base_loop_clock_us)(void);
extern int (*base_loop_select)(int nfds, fd_set *rd, fd_set *wr, fd_set *ex, struct timeval *timeout);
}

#endif
