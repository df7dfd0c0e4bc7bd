/*
 * Sizes resources and claims or releases ranges of I/O memory by start and length.
 */
#ifndef _LINUX_IOPORT_H
#define _LINUX_IOPORT_H
#include <linux/types.h>
#include "kstub_abi.h"
#define IORESOURCE_MEM 0x00000200
#define IORESOURCE_IRQ 0x00000400
static inline resource_size_t resource_size(const struct resource *res)
{
	/* end is inclusive, hence the + 1: start 0x1000 and end 0x1fff give 0x1000 bytes. */
	return res->end - res->start + 1;
}
/* The I/O memory tree: an overlapping request is refused (NULL). */
struct resource *request_mem_region(resource_size_t start, resource_size_t n, const char *name);
void release_mem_region(resource_size_t start, resource_size_t n);
struct resource *devm_request_mem_region(struct device *dev, resource_size_t start,
					 resource_size_t n, const char *name);
#endif
