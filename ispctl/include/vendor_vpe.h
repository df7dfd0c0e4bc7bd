/*
 * libispctl: the VPE control calls, one ioctl on "/dev/crv_vpe" each under
 * the VPE family's own mutex. Results as for the ISP calls (vendor_isp.h).
 */
#ifndef VENDOR_VPE_H
#define VENDOR_VPE_H

#include <stdint.h>

#include "vendor_isp.h"

#ifdef __cplusplus
extern "C" {
#endif

ISPCTL_API char *vendor_vpe_get_ver(void);	/* "vendor_vpe_ver_1_0_0" */
ISPCTL_API int vendor_vpe_init(void);
ISPCTL_API int vendor_vpe_uninit(void);
ISPCTL_API int vendor_vpe_get_cmd(uint32_t item, void *rec);
ISPCTL_API int vendor_vpe_set_cmd(int32_t item, void *rec);

#ifdef __cplusplus
}
#endif

#endif
