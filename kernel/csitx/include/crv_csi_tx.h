/* SPDX-License-Identifier: GPL-2.0 */
/*
 * crv_vstrm_csitx: sends video frames out over the SoC's CSI-TX
 * transmitter. A client (root) opens "/proc/crv_csi_tx" and issues one
 * ioctl per command, whose argument points at a CSI_TX_IOCTL_RECORD; the
 * ioctl's command number is not looked at. The result is 0, -1 for a
 * failed command, -33 for a record that cannot be read, a wrong version or
 * an unknown command, or the CSI-TX driver's own code for a failed open or
 * close.
 *
 * Typical use: CSI_TX_CMD_INIT once, CSI_TX_CMD_OPEN with the clock rate,
 * then frames, either one at a time and waiting for each to end
 * (CSI_TX_CMD_SEND_FRAME), or without waiting (CSI_TX_CMD_SEND_FRAME_AUTO
 * to start, CSI_TX_CMD_SEND_BUF to switch the running transmission to the
 * next buffer), then CSI_TX_CMD_CLOSE. A buffer sent without waiting stays
 * locked in the video-buffer pool until the transmitter reports the end of
 * its frame; at most CSI_TX_BLK_MAP_SIZE such buffers are in flight.
 */
#ifndef CRV_CSI_TX_H
#define CRV_CSI_TX_H

#include <linux/types.h>

#define CSI_TX_IOCTL_VERSION	20220117
#define CSI_TX_VERSION_TEXT	"1.06.000"

#define CSI_TX_PAYLOAD_SIZE	352
#define CSI_TX_RECORD_SIZE	360

enum {
	CSI_TX_CMD_INIT = 4,		/* register with the video-buffer pool */
	CSI_TX_CMD_OPEN = 5,		/* payload: __u32 clock rate in Hz */
	CSI_TX_CMD_SEND_FRAME = 6,	/* payload: CSITX_FRAME; waits for its end */
	CSI_TX_CMD_CLOSE = 7,
	CSI_TX_CMD_NOP = 8,
	CSI_TX_CMD_SEND_FRAME_AUTO = 9,	/* payload: CSITX_FRAME; does not wait */
	CSI_TX_CMD_SEND_BUF = 10,	/* payload: CSITX_BUF */
};

#define CSI_TX_CLK_RATE_MAX	1800000000u	/* Hz, also the rate until an open */

/* Pixel formats of a frame. */
#define CSI_TX_PXLFMT_Y8	0x51080400	/* one plane */
#define CSI_TX_PXLFMT_YUV422	0x52100422	/* Y plane and interleaved UV plane */

/*
 * A video frame as the pool describes it; the module reads only the fields
 * named here (byte offsets within the payload).
 */
typedef struct {
	__u8 rsv0[20];
	__u32 pxlfmt;		/*  20: CSI_TX_PXLFMT_* */
	__u64 size;		/*  24: passed on unchanged */
	__u8 rsv1[96];
	__u64 addr[2];		/* 128: plane physical addresses */
	__u8 rsv2[112];
	__u64 blk;		/* 256: the frame's pool block */
	__u8 rsv3[28];
	__u32 param0;		/* 292: passed on */
	__u32 lane;		/* 296: 1 and 2 select lane settings 0 and 1, else 2 */
	__u8 rsv4[48];
	__u32 param1;		/* 348: passed on */
} CSITX_FRAME;

/* CSI_TX_CMD_SEND_BUF: the next buffer of a running transmission. */
typedef struct {
	__u64 addr[2];		/* plane 0 (must not be 0) and plane 1 */
	__u64 blk;		/* its pool block */
} CSITX_BUF;

typedef struct {
	__u32 version;		/* CSI_TX_IOCTL_VERSION */
	__u32 cmd;		/* CSI_TX_CMD_* */
	union {
		__u8 data[CSI_TX_PAYLOAD_SIZE];
		__u32 clk_rate;
		CSITX_FRAME frame;
		CSITX_BUF buf;
	} payload;
} CSI_TX_IOCTL_RECORD;

#endif
