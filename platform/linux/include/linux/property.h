#ifndef _LINUX_PROPERTY_H
#define _LINUX_PROPERTY_H
#include "kstub_abi.h"
/* Only the "compatible" property exists on the stand-in's devices. */
int device_property_match_string(struct device *dev, const char *propname, const char *string);
#endif
