#ifndef _LINUX_TIME_H
#define _LINUX_TIME_H
#include <linux/types.h>
#include <linux/time64.h>
#include "kstub_abi.h"

/* The kernel's broken-down time, laid out as the stand-in's kstub_tm. */
struct tm {
	KSTUB_TM_FIELDS
};
void time64_to_tm(time64_t totalsecs, int offset, struct tm *result);
#endif
