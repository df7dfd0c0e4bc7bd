/*
 * The video post-processing driver "crv_vpe" as user space meets it: its
 * device node and ioctl family (type letter 'v'; the command number is
 * the item number). Item records belong to the driver.
 */
#ifndef CRV_VPE_H
#define CRV_VPE_H

#define CRV_VPE_NODE	"/dev/crv_vpe"
#define VPE_IOC_MAGIC	'v'

#endif
