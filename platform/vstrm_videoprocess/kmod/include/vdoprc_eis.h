/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The video-process flow's plug-in interface for stabilisation: the flow
 * keeps the operations table it is given and, per frame, hands the plug-in
 * a 1792-byte message (set) and later fetches the warp table of a frame
 * count (get), waiting with a time-out.
 */
#ifndef VDOPRC_EIS_H
#define VDOPRC_EIS_H

#include <linux/types.h>

#define EIS_PLUGIN_MSG_SIZE	1792	/* first 64-bit word: frame count */

enum {
	EIS_PLUGIN_ID_PATH_INFO = 1,	/* get: EIS_PATH_INFO */
	EIS_PLUGIN_ID_TRIG_PROC0 = 6,	/* set: one message */
	EIS_PLUGIN_ID_OUTPUT = 7,	/* get: EIS_OUT_REQUEST */
	EIS_PLUGIN_ID_TRIG_PROC1 = 8,	/* set: one message */
	EIS_PLUGIN_ID_EVENT = 9,	/* set: pointer to a u32 event value */
};

typedef struct {
	s32 (*set)(s32 id, void *arg);
	s32 (*get)(s32 id, void *arg);
} EIS_PLUGIN_OPS;

typedef struct {
	u64 frame_count;
	u32 path_id;		/* must be 0 */
	u32 timeout_ms;
	void *buf;		/* the flow's buffer for the table */
	u32 buf_size;		/* in: buffer size; out: table length */
	u32 extra;		/* out */
} EIS_OUT_REQUEST;

/* The client's ioctl header carries the same record. */
#ifndef EIS_PATH_INFO_DEFINED
#define EIS_PATH_INFO_DEFINED
typedef struct {
	__u32 path_id;		/* must be 0 */
	__u32 value0;
	__u32 value1;
	__u32 value2;
} EIS_PATH_INFO;
#endif

/* The flow keeps ops (NULL unregisters); the result means nothing. */
int pivel_vdoprc_reg_eis_plugin(EIS_PLUGIN_OPS *ops);

/*
 * Stand-in only: drive the registered plug-in the way the flow does, for
 * host tests and VM test modules.
 */
bool vdoprc_eis_registered(void);
s32 vdoprc_eis_trigger(u64 frame_count, const void *body, u32 body_len);
s32 vdoprc_eis_output(EIS_OUT_REQUEST *req);
s32 vdoprc_eis_path_info(EIS_PATH_INFO *info);
s32 vdoprc_eis_event(u32 value);

#endif
