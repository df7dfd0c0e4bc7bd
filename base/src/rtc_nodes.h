// RTC device nodes in the order they are tried; tests point it elsewhere.
#ifndef BASE_RTC_NODES_H
#define BASE_RTC_NODES_H

#include <stddef.h>

#define BASE_RTC_MAX_NODES 3

extern const char *base_rtc_nodes[BASE_RTC_MAX_NODES];

#endif
