#ifndef _LINUX_IO_H
#define _LINUX_IO_H
#include <linux/types.h>
/* The host has no physical addresses: the linear map is the identity. */
static inline phys_addr_t virt_to_phys(const volatile void *addr) { return (phys_addr_t)(uintptr_t)addr; }
#endif
