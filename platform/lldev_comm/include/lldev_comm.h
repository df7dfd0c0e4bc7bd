/* SPDX-License-Identifier: GPL-2.0 */
/*
 * lldev_comm: the SoC support calls of the camera's platform that our
 * kernel modules use, one section per concern: engine SRAM power, the
 * chip id, device-tree blobs. The types are the kernel's
 * __u32/__u64 so that the header also serves user-space test programs.
 *
 * This is the stand-in's header: the same declarations are implemented by
 * the "lldev_comm" provider module in the VM and by its host build.
 */
#ifndef LLDEV_COMM_H
#define LLDEV_COMM_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Engine SRAM power. Every engine block has an SRAM of its own id (the
 * AI accelerator's CONV block 224, its ROU, CAL and UTIL blocks share
 * 192); an SRAM is shut down until its block's driver disables the
 * shutdown, and shut down again when the driver enables it. 0, or
 * -EINVAL for an id above CRV_SRAM_ID_MAX.
 */
#define CRV_SRAM_ID_MAX 255
int crv_disable_sram_shutdown(__u32 sram_id);	/* power the SRAM up */
int crv_enable_sram_shutdown(__u32 sram_id);	/* power it down */

/*
 * Chip identification: index 0 gives the SoC's chip id (0x5A21 for the
 * chip whose engine clocks take the rate ladder of its PLL and fixed
 * clocks).
 */
#define CRV_CHIP_ID_5A21 0x5A21
__u32 crv_get_chip_id(__u32 index);

/*
 * Flattened device-tree blobs (the published format), read where they lie
 * in the caller's memory; the calls and results of the well-known device
 * tree library. The caller makes sure the blob's header and its total
 * size fit what it holds.
 *
 * fdt_path_offset: the offset of the node at an absolute path ("/a/b";
 * "b" also finds "b@unit"), or a negative FDT_ERR_*. fdt_getprop: the
 * bytes of a node's property and their number in *lenp, or NULL and a
 * negative FDT_ERR_* there.
 */
#define FDT_ERR_NOTFOUND	1
#define FDT_ERR_BADOFFSET	4
#define FDT_ERR_BADPATH		5
#define FDT_ERR_TRUNCATED	8
#define FDT_ERR_BADMAGIC	9
#define FDT_ERR_BADVERSION	10
#define FDT_ERR_BADSTRUCTURE	11
int fdt_path_offset(const void *fdt, const char *path);
const void *fdt_getprop(const void *fdt, int nodeoffset, const char *name, int *lenp);

/*
 * Pin mux: capture reads back the configuration of pin-mux functions, one
 * record per function (func in, config out). 0, or -EINVAL for a null
 * array, a count below 1 or a function above CRV_PINMUX_FUNC_MAX.
 */
#define CRV_PINMUX_FUNC_MAX 0x3F
#define CRV_PINMUX_FUNC_SPI3 0x13	/* the gyro's SPI controller (controller 2) */
struct crv_pinmux_cfg {
	__u32 func;
	__u32 config;
};
int crv_pinmux_capture(struct crv_pinmux_cfg *cfg, int count);

/*
 * Power management: nonzero when the SoC's suspend removes the clocks, so
 * that drivers must stop their clocks on suspend and start them on resume.
 */
int crv_get_suspend_mode(void);

/* The SoC's 64-bit microsecond counter, free running from boot. */
__u64 hwclock_get_longcounter(void);

#ifdef __cplusplus
}
#endif

#endif
