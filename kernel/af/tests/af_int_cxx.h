// The module's internal header seen from C++: the tests and fuzz targets
// take the uapi <linux/types.h>, which has only the __-prefixed names, so
// the kernel's short ones are given here once.
#pragma once

#include <linux/types.h>

typedef __u8 u8;
typedef __s8 s8;
typedef __u16 u16;
typedef __s16 s16;
typedef __u32 u32;
typedef __s32 s32;
typedef __u64 u64;
typedef __s64 s64;

extern "C" {
#include "af_int.h"
}
