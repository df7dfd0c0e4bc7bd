// The loop's mutex for the resolver: it takes it before its own, in the
// order the loop thread does when it calls the resolver's handlers.
#ifndef BASE_LOOP_INTERNAL_H
#define BASE_LOOP_INTERNAL_H

void base_loop_lock();
void base_loop_unlock();

#endif
