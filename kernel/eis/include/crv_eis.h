/* SPDX-License-Identifier: GPL-2.0 */
/*
 * crv_eis: the stabilisation plug-in between the video-process flow and the
 * user-space EIS client. The client opens the task, takes one message per
 * frame and returns a warp table tagged with the frame's count, all through
 * the character device "crv_eis" and the ioctls below.
 */
#ifndef CRV_EIS_H
#define CRV_EIS_H

#include <linux/types.h>
#include <linux/ioctl.h>

#ifdef __KERNEL__
#define EIS_USER __user
#else
#define EIS_USER
#endif

#define EIS_MSG_SIZE		1792	/* first 64-bit word: frame count */
#define EIS_LUT_MAX_SIZE	18680	/* largest warp table accepted */

/* Results of EIS_MSG_RECORD. */
#define EIS_MSG_RES_OK		0	/* message copied */
#define EIS_MSG_RES_TIMEOUT	(-1)
#define EIS_MSG_RES_IDLE	(-2)
#define EIS_MSG_RES_ERROR	(-3)	/* wait error or no message */
#define EIS_MSG_RES_NOT_OPEN	(-4)
#define EIS_MSG_RES_DBG_CMD	(-5)	/* s32 arguments at bytes 24 and 28 */
#define EIS_MSG_RES_EVENT	(-6)	/* u32 event value at byte 24 */

typedef struct {
	__u8 msg[EIS_MSG_SIZE];
	__u32 timeout_ms;	/* in: how long to wait */
	__s32 result;		/* out: EIS_MSG_RES_* */
} EIS_MSG_RECORD;

typedef struct {
	__u64 frame_count;
	__u32 path_id;		/* must be 0 */
	__u32 reserved;
	void EIS_USER *lut_buffer;
	__u32 lut_len;		/* bytes, at most EIS_LUT_MAX_SIZE */
	__u32 extra;		/* carried unread to the flow */
} EIS_OUT_RECORD;

/* Stored for the flow, which reads it back through the plug-in. */
typedef struct {
	__u32 path_id;		/* must be 0 */
	__u32 value0;
	__u32 value1;
	__u32 value2;
} EIS_PATH_INFO;

/* EIS_IOC_TSK_CTRL values. */
#define EIS_TSK_CLOSE	0
#define EIS_TSK_OPEN	1
#define EIS_TSK_IDLE	2

#define EIS_IOC_MAGIC		'E'
#define EIS_IOC_TSK_CTRL	_IOWR(EIS_IOC_MAGIC, 0, __u32)
#define EIS_IOC_GET_MSG		_IOWR(EIS_IOC_MAGIC, 1, EIS_MSG_RECORD)
#define EIS_IOC_PUT_OUT		_IOWR(EIS_IOC_MAGIC, 2, EIS_OUT_RECORD)
#define EIS_IOC_SET_PATH_INFO	_IOWR(EIS_IOC_MAGIC, 3, EIS_PATH_INFO)
#define EIS_IOC_SET_OFFSET	_IOWR(EIS_IOC_MAGIC, 4, __s32)

#endif
