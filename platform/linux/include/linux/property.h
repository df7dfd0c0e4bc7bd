/*
 * Reads properties by name through a struct device, so a driver need not handle the node itself.
 */
#ifndef _LINUX_PROPERTY_H
#define _LINUX_PROPERTY_H
#include <linux/types.h>
#include "kstub_abi.h"
/* A device's properties are its device-tree node's ("compatible" also without one). */
int device_property_match_string(struct device *dev, const char *propname, const char *string);
int device_property_read_u32_array(struct device *dev, const char *propname, u32 *val, size_t nval);
static inline int device_property_read_u32(struct device *dev, const char *propname, u32 *val)
{
	/* A single value is read as an array of one, so its return codes are those of the array
	   reader. */
	return device_property_read_u32_array(dev, propname, val, 1);
}
int device_property_read_string(struct device *dev, const char *propname, const char **val);
bool device_property_present(struct device *dev, const char *propname);
#endif
