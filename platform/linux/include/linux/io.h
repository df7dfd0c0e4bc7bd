#ifndef _LINUX_IO_H
#define _LINUX_IO_H
#include <linux/types.h>
#include <linux/compiler.h>
#include "kstub_abi.h"
/*
 * I/O memory on the stand-in's register windows: ioremap() maps a range
 * of one window (NULL where there is none), and every access goes through
 * the accessors, which call the window's device model. A mapping cannot
 * be dereferenced directly; an accessor outside a live mapping faults.
 * readl()/writel() carry the kernel's ordering (read barrier after, write
 * barrier before); the _relaxed forms are the same here.
 */
u32 readl(const volatile void __iomem *addr);
void writel(u32 value, volatile void __iomem *addr);
#define readl_relaxed(addr) readl(addr)
#define writel_relaxed(v, addr) writel(v, addr)
static inline u32 ioread32(const void __iomem *addr) { return readl(addr); }
static inline void iowrite32(u32 value, void __iomem *addr) { writel(value, addr); }

void __iomem *ioremap(phys_addr_t offset, size_t size);
void iounmap(volatile void __iomem *addr);
void __iomem *devm_ioremap(struct device *dev, resource_size_t offset, resource_size_t size);
void devm_iounmap(struct device *dev, void __iomem *addr);

/* Page-allocator memory sits in a fake physical map above 4 GiB. */
phys_addr_t virt_to_phys(const volatile void *address);
void *phys_to_virt(phys_addr_t address);
#endif
