/*
 * libispctl: the ISP and VPE control calls.
 *
 * Each item call is one ioctl on the ISP driver's node "/dev/crv_isp"
 * (families: ISP common, IQ, AE, AF, AWB) or on the VPE driver's node
 * "/dev/crv_vpe", with the caller's record pointer passed on untouched:
 * the library knows item numbers, names and directions, never the
 * records. The AF family's items and records are the AF module's
 * (crv_af.h).
 *
 * Calls of one family are serialised by that family's mutex (the VPE
 * calls by one of their own); calls of different families run in
 * parallel, and the ISP common waits (items 32, 59, 60, 61) take no lock,
 * so a thread waiting in one holds up nobody. Initialise a node once
 * before its item calls and uninitialise it after them; init and uninit
 * take no lock and must not run alongside item calls or each other.
 *
 * Results: 0 or the driver's own result; -10 when the node cannot be
 * opened or the ioctl fails, -20 initialised already, -21 not initialised.
 * An item the family does not have in that direction prints a line and
 * gives 0.
 */
#ifndef VENDOR_ISP_H
#define VENDOR_ISP_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ISPCTL_API __attribute__((visibility("default")))

#define VENDOR_ISP_E_NODE	(-10)	/* node not opened, ioctl failed */
#define VENDOR_ISP_E_INITED	(-20)
#define VENDOR_ISP_E_NOT_INIT	(-21)

ISPCTL_API extern int32_t isp_fd;		/* "/dev/crv_isp"; -1 until opened */
ISPCTL_API extern int32_t is_vendor_isp_init;	/* 1 while initialised */
ISPCTL_API extern pthread_mutex_t isp_mutex_lock;	/* ISP common, but its waits */
ISPCTL_API extern pthread_mutex_t iq_mutex_lock;
ISPCTL_API extern pthread_mutex_t ae_mutex_lock;
ISPCTL_API extern pthread_mutex_t af_mutex_lock;
ISPCTL_API extern pthread_mutex_t awb_mutex_lock;

ISPCTL_API char *vendor_isp_get_ver(void);	/* "vendor_isp_ver_1_0_4" */
ISPCTL_API int vendor_isp_init(void);
ISPCTL_API int vendor_isp_uninit(void);

ISPCTL_API int vendor_isp_get_common(uint32_t item, void *rec);
ISPCTL_API int vendor_isp_set_common(int32_t item, void *rec);
ISPCTL_API int vendor_isp_get_iq(int32_t item, void *rec);
ISPCTL_API int vendor_isp_set_iq(int32_t item, void *rec);
ISPCTL_API int vendor_isp_get_ae(int32_t item, void *rec);
ISPCTL_API int vendor_isp_set_ae(int32_t item, void *rec);
ISPCTL_API int vendor_isp_get_af(uint32_t item, void *rec);
ISPCTL_API int vendor_isp_set_af(uint32_t item, void *rec);
ISPCTL_API int vendor_isp_get_awb(int32_t item, void *rec);
ISPCTL_API int vendor_isp_set_awb(int32_t item, void *rec);

#ifdef __cplusplus
}
#endif

#endif
