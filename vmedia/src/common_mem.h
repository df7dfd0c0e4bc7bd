/* Pieces of the common-memory calls kept apart by concern. */
#ifndef VMEDIA_COMMON_MEM_H
#define VMEDIA_COMMON_MEM_H

#include <stdint.h>

#include "vendor_common.h"

namespace vmedia {

/* Adds [phy_addr, phy_addr + size) to Linux through sysfs, upper memory
 * block first: 0, -12 block size unreadable, -35 not aligned, -11 a sysfs
 * write failed (the other blocks are still tried). */
int hotplug_set_p(uint64_t phy_addr, uint32_t size);

/* Stores the buffer configuration with its limits applied. */
void set_max_buf_cfg(const VENDOR_COMMON_MAX_BUF_CFG &cfg);

} // namespace vmedia

#endif
