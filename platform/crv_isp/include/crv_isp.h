/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The ISP driver "crv_isp" as its clients meet it.
 *
 * User space: the device node "/dev/crv_isp" and its ioctl families, one
 * type letter each; the command number of an ioctl is the item number of
 * its family. The AF family is served by the AF module that registered
 * with the driver.
 *
 * Kernel: the AF module registers one descriptor (isp_dev_reg_af_module)
 * whose callbacks the driver calls per AF id: init, uninit, pause and
 * resume, one trigger per frame, and the ioctl entry of the AF family,
 * which gets the command, the caller's record and a kernel buffer of
 * ISP_AF_IOC_BUF_SIZE bytes. The AF module reads the focus statistics,
 * the sync items and the frame rate, drives the focus motor through the
 * motor-driver table, allocates through the driver and reads its
 * configuration files with the driver's parser.
 *
 * Kernel-uapi types throughout, so that user space and host tests can
 * include this header as well.
 */
#ifndef CRV_ISP_H
#define CRV_ISP_H

#include <linux/types.h>

#ifndef __user
#define __user
#endif

#define CRV_ISP_NODE		"/dev/crv_isp"

/* ioctl families of the device node */
#define ISP_IOC_MAGIC		'c'	/* ISP common */
#define IQ_IOC_MAGIC		'q'
#define AE_IOC_MAGIC		'e'
#define AF_IOC_MAGIC		'f'
#define AWB_IOC_MAGIC		'w'

#define ISP_ID_MAX		6	/* AF ids 0 to 5 */

/* Per-frame trigger record, copied by the AF module. */
typedef struct af_trig_info {
	__u32 frame_cnt;
	__u32 event;		/* AF_TRIG_EVENT_OPERATION, or a frame */
	__u32 reserved[2];
} af_trig_info;

#define AF_TRIG_EVENT_FRAME	0
#define AF_TRIG_EVENT_OPERATION	1	/* the operation mode changed */

/* The buffer the driver hands to the AF ioctl entry, in bytes. */
#define ISP_AF_IOC_BUF_SIZE	528

/* AF module descriptor; the driver keeps the pointer it is given. */
typedef struct isp_af_module {
	char name[8];
	__u64 reserved;
	void *info;		/* the module's working records */
	__s32 (*init)(__u32 id);
	__s32 (*uninit)(__u32 id);
	void (*trig)(__u32 id, af_trig_info *info);
	__s32 (*pause)(__u32 id);
	__s32 (*resume)(__u32 id);
	__s32 (*ioctl)(__s32 cmd, void __user *arg, void *kbuf);
} ISP_AF_MODULE;

/*
 * Focus motor. Every entry takes the motor handle, an item and a 16-byte
 * record: the first word is the input, the words from the ninth byte on
 * are outputs.
 */
typedef struct isp_mtr_rec {
	__s32 in;
	__u32 reserved;
	__s32 out[2];
} ISP_MTR_REC;

#define MTR_GET_RANGE		3	/* out[0] minimum, out[1] maximum */
#define MTR_GET_POSITION	4	/* out[0], an unsigned 16-bit position */
#define MTR_GET_BUSY		5	/* out[0] nonzero while moving */
#define MTR_SET_POSITION	5	/* in: target; out[0] 0 when refused */
#define MTR_QUERY_GAIN_A	2	/* out[0] (u32) */
#define MTR_QUERY_GAIN_B	3	/* out[0] (u32) */

typedef struct isp_mtr_drv_tab {
	char name[16];
	__s32 (*open)(__u32 handle);
	__s32 (*close)(__u32 handle);
	__s32 (*get)(__u32 handle, __u32 item, ISP_MTR_REC *rec);
	__s32 (*set)(__u32 handle, __u32 item, ISP_MTR_REC *rec);
	__s32 (*query)(__u32 handle, __u32 item, ISP_MTR_REC *rec);
} ISP_MTR_DRV_TAB;

/* Focus statistics: eight planes of an 8 x 8 cell grid, row by row. */
#define ISP_VA_PLANES		8
#define ISP_VA_CELLS		64
#define ISP_VA_INDEP_PLANES	4
#define ISP_VA_INDEP_WINS	5

typedef struct isp_va_rslt {
	__u32 va[ISP_VA_PLANES][ISP_VA_CELLS];
} ISP_VA_RSLT;

typedef struct isp_va_indep_rslt {
	__u32 va[ISP_VA_INDEP_PLANES][ISP_VA_INDEP_WINS];
} ISP_VA_INDEP_RSLT;

/* Sync items (isp_dev_get_sync_item) */
#define ISP_SYNC_AE_BUSY	0	/* nonzero while AE converges */
#define ISP_SYNC_SCENE_LV	3	/* scene light, 1/100 EV */

/*
 * Configuration files: the parser maps a file's sections when it opens it
 * and looks keys up by section and key name. A key's text is at most
 * ISP_CFG_TEXT_SIZE bytes with its terminating zero.
 */
#define ISP_CFG_TEXT_SIZE	768
#define ISP_CFG_SECTIONS	32
#define ISP_CFG_NAME_SIZE	32

typedef struct isp_cfg_file ISP_CFG_FILE;

typedef struct isp_cfg_section_map {
	__u32 count;
	struct {
		char name[ISP_CFG_NAME_SIZE];
		__u32 start;	/* byte offsets of the section's body */
		__u32 end;
	} sec[ISP_CFG_SECTIONS];
} ISP_CFG_SECTION_MAP;

#ifdef __cplusplus
extern "C" {
#endif

/* The AF module (NULL unregisters; no callback runs once it returns). */
__s32 isp_dev_reg_af_module(ISP_AF_MODULE *desc);

/* 0 and the value, or negative. */
__s32 isp_dev_get_sync_item(__u32 id, __u32 idx, __u32 item, __u32 *value);
/* The motor-driver table of an id's sensor, or NULL. */
ISP_MTR_DRV_TAB *isp_dev_get_mtr_drv_tab(__u32 id, __u32 idx);
/* The statistics of the last frame, or NULL. */
ISP_VA_RSLT *isp_dev_get_ipe_va(__u32 id);
ISP_VA_INDEP_RSLT *isp_dev_get_ipe_va_indep(__u32 id);
/* Frame rate in 1/100 fps; 0 or negative. */
__s32 isp_api_get_chg_fps(__u32 id, __u32 *fps);

void *isp_uti_vmem_alloc(__u32 size);
void isp_uti_vmem_free(void *ptr);

ISP_CFG_FILE *isp_cfg_open(const char *path, __u32 mode);
__s32 isp_cfg_build_section_map(ISP_CFG_FILE *file, char *scratch, ISP_CFG_SECTION_MAP *map);
void isp_cfg_close(ISP_CFG_FILE *file);
/* Above 0 when the key was found; its text, terminated, is in text. */
__s32 isp_cfg_get_field_str(ISP_CFG_SECTION_MAP *map, const char *section, const char *key,
			    char *text, ISP_CFG_FILE *file, __u32 flags);
/* The numbers converted and stored, at most count. */
__s32 isp_cfg_str2tab_u32(const char *text, __u32 *dst, __u32 count);
__s32 isp_cfg_str2tab_s32(const char *text, __s32 *dst, __u32 count);
__s32 isp_cfg_str2tab_u8(const char *text, __u8 *dst, __u32 count);

#ifdef __cplusplus
}
#endif

#endif
