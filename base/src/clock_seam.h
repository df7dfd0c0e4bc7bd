// Wall-clock source of the schedule checks; tests replace it.
#ifndef BASE_CLOCK_SEAM_H
#define BASE_CLOCK_SEAM_H

#include <ctime>

extern "C" {
extern time_t (*base_wall_clock)(time_t *);
}

#endif
