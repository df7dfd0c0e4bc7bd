#ifndef _LINUX_OF_H
#define _LINUX_OF_H
#include <linux/types.h>
#include <linux/errno.h>
#include "kstub_abi.h"
/*
 * The stand-in's device tree (nodes and properties tests build). Lookups
 * return a reference the caller gives back with of_node_put(); the
 * readers return 0, -EINVAL (no such property), -ENODATA (no value) or
 * -EOVERFLOW (too short, or longer than a bound the caller gave), as the
 * kernel's do; without a bound they read the cells asked for.
 */
struct device_node *of_node_get(struct device_node *node);
void of_node_put(struct device_node *node);
struct device_node *of_find_node_by_name(struct device_node *from, const char *name);
struct device_node *of_find_node_by_path(const char *path);
struct device_node *of_find_compatible_node(struct device_node *from, const char *type,
					    const char *compat);
struct device_node *of_get_child_by_name(const struct device_node *node, const char *name);
const void *of_get_property(const struct device_node *node, const char *name, int *lenp);
int of_property_read_variable_u32_array(const struct device_node *np, const char *propname,
					u32 *out_values, size_t sz_min, size_t sz_max);
static inline int of_property_read_u32_array(const struct device_node *np, const char *propname,
					     u32 *out_values, size_t sz)
{
	int ret = of_property_read_variable_u32_array(np, propname, out_values, sz, 0);

	return ret >= 0 ? 0 : ret;
}
static inline int of_property_read_u32(const struct device_node *np, const char *propname,
				       u32 *out_value)
{
	return of_property_read_u32_array(np, propname, out_value, 1);
}
int of_property_read_u32_index(const struct device_node *np, const char *propname, u32 index,
			       u32 *out_value);
int of_property_read_u64(const struct device_node *np, const char *propname, u64 *out_value);
int of_property_count_elems_of_size(const struct device_node *np, const char *propname,
				    int elem_size);
static inline int of_property_count_u32_elems(const struct device_node *np, const char *propname)
{
	return of_property_count_elems_of_size(np, propname, sizeof(u32));
}
int of_property_read_string(const struct device_node *np, const char *propname,
			    const char **out_string);
bool of_property_read_bool(const struct device_node *np, const char *propname);
int of_device_is_compatible(const struct device_node *device, const char *compat);
#define of_match_ptr(ptr) (ptr)
#endif
