/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Controls of the CSI-TX driver stand-in for host tests: the calls it was
 * given, failures to inject, and frame ends fired on demand. Frames are
 * queued by csi_tx_set_tx_en(1, ..) (the configured buffer) and by
 * csi_tx_trigger_buf_address(); each frame end takes the oldest, runs the
 * client's callback with interrupts disabled and wakes frame-end waiters.
 */
#ifndef CSI_TX_STANDIN_H
#define CSI_TX_STANDIN_H

#include <linux/types.h>

#include "lldev_csi_tx.h"

enum csi_tx_call {
	CSI_TX_CALL_SET_CONFIG,
	CSI_TX_CALL_OPEN,
	CSI_TX_CALL_CLOSE,
	CSI_TX_CALL_SET_CB,
	CSI_TX_CALL_GENERAL,
	CSI_TX_CALL_BUFFER,
	CSI_TX_CALL_TX_EN,
	CSI_TX_CALL_WAIT,
	CSI_TX_CALL_TRIGGER,
	CSI_TX_CALLS
};

struct csi_tx_call_rec {
	int call;		/* enum csi_tx_call */
	__u64 arg[3];		/* the call's numbers; a record's words for configurations */
	int ret;
};

#define CSI_TX_STANDIN_LOG	64	/* calls kept, the oldest dropped first */
#define CSI_TX_STANDIN_FRAMES	8	/* frames in flight at most */

#ifdef __cplusplus
extern "C" {
#endif
void csi_tx_standin_reset(void);
int csi_tx_standin_calls(struct csi_tx_call_rec *out, int cap);	/* oldest first */
/* Every later call of that kind returns code (0: no failure). */
void csi_tx_standin_fail(int call, int code);
/* Ends the oldest frame in flight now: 1, or 0 with none in flight. */
int csi_tx_standin_frame_end(void);
int csi_tx_standin_in_flight(void);
int csi_tx_standin_opened(void);
int csi_tx_standin_enabled(void);
csi_tx_cb_func csi_tx_standin_callback(void);
struct csi_tx_general_config csi_tx_standin_general(void);
/* Called after every recorded call with its kind (NULL: none). */
void csi_tx_standin_set_hook(void (*hook)(int call));
#ifdef __cplusplus
}
#endif

#endif
