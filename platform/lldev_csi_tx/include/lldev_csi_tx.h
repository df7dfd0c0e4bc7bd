/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The SoC's CSI-TX transmitter driver as its clients call it: a rate
 * setting, open and close, the frame layout (general configuration) and
 * the buffer addresses of a frame, transmission on and off, a wait for the
 * end of the frame in flight, a switch of a running transmission to new
 * buffer addresses, and a callback told the plane addresses of every frame
 * that ends. Every call returns 0 on success, else a negative code.
 */
#ifndef LLDEV_CSI_TX_H
#define LLDEV_CSI_TX_H

#include <linux/types.h>

#define CSI_TX_CONFIG_ID_CLK_RATE	62	/* csi_tx_set_config: rate in Hz */

/* send_mode of the general configuration */
#define CSI_TX_SEND_NO_WAIT	0	/* the client does not wait for the frame end */
#define CSI_TX_SEND_WAIT	2	/* the client waits with csi_tx_wait_frame_end() */

struct csi_tx_general_config {
	__u32 clk_rate;		/* Hz */
	__u32 send_mode;	/* CSI_TX_SEND_* */
	__u32 lane;		/* 0, 1 or 2: the lane setting */
	__u32 two_plane;	/* 1: Y and UV planes, 0: one Y8 plane */
	__u64 size;		/* frame size word of the pool's descriptor */
	__u32 param0;		/* passed through from the pool's descriptor */
	__u32 param1;
};

struct csi_tx_buffer_config {
	__u64 addr[2];		/* physical addresses of plane 0 and plane 1 */
};

/*
 * Called from interrupt context when a frame ends, with the plane
 * addresses that frame was sent from; the result is ignored.
 */
typedef int (*csi_tx_cb_func)(__u64 addr0, __u64 addr1);

#ifdef __cplusplus
extern "C" {
#endif
int csi_tx_set_config(__u32 id, __u32 value);
int csi_tx_open(void);
int csi_tx_close(void);
/* NULL removes the callback; returns once no call of the old one runs. */
int csi_tx_set_cb_func(csi_tx_cb_func cb);
int csi_tx_set_general_config(struct csi_tx_general_config *cfg);
int csi_tx_set_buffer_config(struct csi_tx_buffer_config *cfg);
/* (1, 0) starts sending the configured buffer; (0, 1) stops. */
int csi_tx_set_tx_en(__u32 enable, __u32 wait);
/* Sleeps until the frame in flight ends; *frame_count: frames ended so far. */
int csi_tx_wait_frame_end(__u32 *frame_count);
/* The next frame of a running transmission comes from these addresses. */
int csi_tx_trigger_buf_address(__u32 two_plane, __u64 addr0, __u64 addr1);
#ifdef __cplusplus
}
#endif

#endif
