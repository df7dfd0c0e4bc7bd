// SPDX-License-Identifier: GPL-2.0
/*
 * The commands of "/proc/crv_csi_tx": pool registration, open at a clock
 * rate, frame sends with and without waiting, buffer switches and close;
 * and the block map that keeps each buffer sent without waiting locked in
 * the pool until the transmitter reports the end of its frame.
 *
 * Every block the map holds is locked in the pool exactly once, and is
 * unlocked exactly once: by the frame end of its addresses, by a send that
 * failed after locking it, by a reopen or close that leaves no frame in
 * flight, or at unload.
 */
#include <linux/kernel.h>
#include <linux/stddef.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "lldev_csi_tx.h"
#include "oshim.h"
#include "vstrm_common.h"
#include "csitx_int.h"

_Static_assert(sizeof(CSI_TX_IOCTL_RECORD) == CSI_TX_RECORD_SIZE, "record size");
_Static_assert(sizeof(CSITX_FRAME) == CSI_TX_PAYLOAD_SIZE, "frame size");
_Static_assert(offsetof(CSITX_FRAME, pxlfmt) == 20, "pxlfmt");
_Static_assert(offsetof(CSITX_FRAME, size) == 24, "size");
_Static_assert(offsetof(CSITX_FRAME, addr) == 128, "addr");
_Static_assert(offsetof(CSITX_FRAME, blk) == 256, "blk");
_Static_assert(offsetof(CSITX_FRAME, param0) == 292, "param0");
_Static_assert(offsetof(CSITX_FRAME, lane) == 296, "lane");
_Static_assert(offsetof(CSITX_FRAME, param1) == 348, "param1");
_Static_assert(sizeof(struct csi_tx_general_config) == 32, "general config");

struct blk_map {
	u64 addr[2];
	CRVMPP_VB_BLK blk;	/* CRVMPP_VB_INVALID_BLK and both addresses 0: free */
};

static u32 csi_tx_sem;
static vk_spinlock_t map_lock;
static struct blk_map blk_map[CSI_TX_BLK_MAP_SIZE];
static u32 clk_rate = CSI_TX_CLK_RATE_MAX;
static u32 pxlfmt = CSI_TX_PXLFMT_Y8;
/* Under the semaphore: what unload has to undo with the driver. */
static bool tx_opened, cb_set;

static void map_entry_free(struct blk_map *m)
{
	m->addr[0] = 0;
	m->addr[1] = 0;
	m->blk = CRVMPP_VB_INVALID_BLK;
}

/* Unlocks and frees every entry that holds a block: no frame end will come for them. */
static void csi_tx_release_blk_map(void)
{
	unsigned long flags;
	int i;

	flags = _vk_spin_lock_irqsave(&map_lock);
	for (i = 0; i < CSI_TX_BLK_MAP_SIZE; i++) {
		if (blk_map[i].blk != CRVMPP_VB_INVALID_BLK &&
		    crvmpp_vb_unlock_block(CSI_TX_POOL_MODULE_ID, blk_map[i].blk))
			pr_warn("ERR:csi_tx_release_blk_map() crvmpp_vb_unlock_block fail\r\n");
		map_entry_free(&blk_map[i]);
	}
	vk_spin_unlock_irqrestore(&map_lock, flags);
}

/* The index of the entry now holding {addr0, addr1, blk}, or -1 when none is free. */
static int csi_tx_add_buf_blk_map(u64 addr0, u64 addr1, CRVMPP_VB_BLK blk)
{
	unsigned long flags;
	int i;

	flags = _vk_spin_lock_irqsave(&map_lock);
	for (i = 0; i < CSI_TX_BLK_MAP_SIZE; i++) {
		struct blk_map *m = &blk_map[i];

		if (!m->addr[0] && !m->addr[1] && m->blk == CRVMPP_VB_INVALID_BLK) {
			m->addr[0] = addr0;
			m->addr[1] = addr1;
			m->blk = blk;
			vk_spin_unlock_irqrestore(&map_lock, flags);
			return i;
		}
	}
	vk_spin_unlock_irqrestore(&map_lock, flags);
	pr_warn("ERR:csi_tx_add_buf_blk_map() fail to find blk map for buf(%lx,%lx)\n",
		(unsigned long)addr0, (unsigned long)addr1);
	return -1;
}

/*
 * A send that failed after taking map entry idx: its frame never starts,
 * so no frame end frees the entry. Frees it, unlocking its block when
 * locked, unless a frame end of the same addresses took it meanwhile.
 */
static void csi_tx_undo_buf_blk_map(int idx, u64 addr0, u64 addr1, CRVMPP_VB_BLK blk,
				    bool locked)
{
	struct blk_map *m = &blk_map[idx];
	unsigned long flags;

	flags = _vk_spin_lock_irqsave(&map_lock);
	if (m->addr[0] == addr0 && m->addr[1] == addr1 && m->blk == blk) {
		if (locked)
			crvmpp_vb_unlock_block(CSI_TX_POOL_MODULE_ID, blk);
		map_entry_free(m);
	}
	vk_spin_unlock_irqrestore(&map_lock, flags);
}

int csi_tx_callback(u64 addr0, u64 addr1)
{
	unsigned long flags;
	int i, ret;

	flags = _vk_spin_lock_irqsave(&map_lock);
	for (i = 0; i < CSI_TX_BLK_MAP_SIZE; i++) {
		struct blk_map *m = &blk_map[i];

		if (m->addr[0] != addr0 || m->addr[1] != addr1)
			continue;
		if (m->blk == CRVMPP_VB_INVALID_BLK) {
			pr_warn("ERR:csi_tx_callback() invalid blk[%d]\n", i);
		} else {
			ret = crvmpp_vb_unlock_block(CSI_TX_POOL_MODULE_ID, m->blk);
			if (ret)
				pr_warn("ERR:csi_tx_callback() crvmpp_vb_unlock_block fail = %d\r\n",
					ret);
			map_entry_free(m);
		}
		vk_spin_unlock_irqrestore(&map_lock, flags);
		return 0;
	}
	vk_spin_unlock_irqrestore(&map_lock, flags);
	pr_warn("ERR:csi_tx_callback() fail to find crvmpp blk for addr(%lx,%lx)\n",
		(unsigned long)addr0, (unsigned long)addr1);
	return 0;
}

static int vstrm_csi_tx_init(void)
{
	if (crvmpp_vb_add_module(CSI_TX_POOL_MODULE_ID)) {
		pr_warn("ERR:vstrm_csi_tx_init() csitx fail to register crvmpp module\n");
		return -1;
	}
	return 0;
}

/*
 * Every driver call is made whatever failed before it; the first failing
 * code is the result, and only a full success empties the block map.
 */
static int vstrm_csi_tx_open(u32 rate)
{
	int ret, cb_ret;

	if (rate > CSI_TX_CLK_RATE_MAX) {
		pr_warn("ERR:vstrm_csi_tx_open() clock_rate(%u) should not exceed 1800000000\n",
			rate);
		return -1;
	}
	vos_sem_wait(csi_tx_sem);
	clk_rate = rate;
	csi_tx_set_config(CSI_TX_CONFIG_ID_CLK_RATE, rate);
	ret = csi_tx_open();
	if (ret)
		pr_warn("ERR:vstrm_csi_tx_open() fail to open csi tx with %d\n", ret);
	else
		tx_opened = true;
	cb_ret = csi_tx_set_cb_func(csi_tx_callback);
	if (cb_ret)
		pr_warn("ERR:vstrm_csi_tx_open() fail to register csi tx callback\n");
	else
		cb_set = true;
	if (!ret && !cb_ret) {
		/* Frames of an earlier open never report back: their blocks go back to the pool. */
		csi_tx_release_blk_map();
		pxlfmt = CSI_TX_PXLFMT_Y8;
	}
	vos_sem_sig(csi_tx_sem);
	return ret ? ret : cb_ret;
}

static u32 lane_setting(u32 lane)
{
	return lane == 1 ? 0 : lane == 2 ? 1 : 2;
}

static int _vstrm_send_csi_frame(const CSITX_FRAME *frame, u32 send_mode, bool wait)
{
	struct csi_tx_general_config gen;
	struct csi_tx_buffer_config buf;
	u32 frames;
	int ret;

	if (!frame) {
		pr_warn("ERR:_vstrm_send_csi_frame() p_param is NULL\n");
		return -1;
	}
	if (!frame->addr[0]) {
		pr_warn("ERR:_vstrm_send_csi_frame() fail to translte addr[0]=%lx to physical addrss\n",
			0UL);
		return -1;
	}
	if (frame->pxlfmt == CSI_TX_PXLFMT_Y8) {
		if (frame->addr[1]) {
			pr_warn("ERR:_vstrm_send_csi_frame() Y8 format should not have buffer address #2 set\n");
			return -1;
		}
	} else if (frame->pxlfmt == CSI_TX_PXLFMT_YUV422) {
		if (!frame->addr[1]) {
			pr_warn("ERR:_vstrm_send_csi_frame() fail to translte addr[0]=%lx to physical addrss\n",
				(unsigned long)frame->addr[0]);
			return -1;
		}
	} else {
		pr_warn("ERR:_vstrm_send_csi_frame() format(%x) is not supported\n", frame->pxlfmt);
		return -1;
	}
	if (clk_rate > CSI_TX_CLK_RATE_MAX) {
		pr_warn("ERR:_vstrm_send_csi_frame() clock_rate(%u) should not exceed 1800000000\n",
			clk_rate);
		return -1;
	}

	gen.clk_rate = clk_rate;
	gen.send_mode = send_mode;
	gen.lane = lane_setting(frame->lane);
	gen.two_plane = frame->pxlfmt == CSI_TX_PXLFMT_YUV422;
	gen.size = frame->size;
	gen.param0 = frame->param0;
	gen.param1 = frame->param1;
	ret = csi_tx_set_general_config(&gen);
	if (ret) {
		pr_warn("ERR:_vstrm_send_csi_frame() csi_tx_set_general_config() fail with %d\n", ret);
		return -1;
	}
	buf.addr[0] = frame->addr[0];
	buf.addr[1] = frame->addr[1];
	ret = csi_tx_set_buffer_config(&buf);
	if (ret) {
		pr_warn("ERR:_vstrm_send_csi_frame() csi_tx_set_buffer_config() fail with %d\n", ret);
		return -1;
	}
	ret = csi_tx_set_tx_en(1, 0);
	if (ret) {
		pr_warn("ERR:_vstrm_send_csi_frame() enable tx fail with %d\n", ret);
		return -1;
	}
	if (wait) {
		ret = csi_tx_wait_frame_end(&frames);
		if (ret) {
			pr_warn("ERR:_vstrm_send_csi_frame() wait_frame_end fail with %d\n", ret);
			return -1;
		}
	}
	return 0;
}

static int vstrm_send_csi_frame(const CSITX_FRAME *frame)
{
	int ret;

	vos_sem_wait(csi_tx_sem);
	ret = _vstrm_send_csi_frame(frame, CSI_TX_SEND_WAIT, true);
	if (ret)
		pr_warn("ERR:vstrm_send_csi_frame() _vstrm_send_csi_frame() fail with %d\n", ret);
	vos_sem_sig(csi_tx_sem);
	return ret;
}

/* Map entry and pool lock for a buffer sent without waiting: the entry index, or -1. */
static int map_and_lock(const char *who, u64 addr0, u64 addr1, CRVMPP_VB_BLK blk)
{
	int idx, ret;

	idx = csi_tx_add_buf_blk_map(addr0, addr1, blk);
	if (idx < 0) {
		pr_warn("ERR:%s() fail to find free map, is csi tx api called too fast?\r\n", who);
		return -1;
	}
	ret = crvmpp_vb_lock_block(CSI_TX_POOL_MODULE_ID, blk);
	if (ret) {
		pr_warn("ERR:%s() crvmpp_vb_lock_block fail = %d\r\n", who, ret);
		csi_tx_undo_buf_blk_map(idx, addr0, addr1, blk, false);
		return -1;
	}
	return idx;
}

static int vstrm_send_csi_frame_auto(const CSITX_FRAME *frame)
{
	int idx, ret = 0;

	if (!frame) {
		pr_warn("ERR:vstrm_send_csi_frame_auto() p_param is NULL\n");
		return -1;
	}
	vos_sem_wait(csi_tx_sem);
	idx = map_and_lock("vstrm_send_csi_frame_auto", frame->addr[0], frame->addr[1], frame->blk);
	if (idx < 0) {
		ret = -1;
	} else if (_vstrm_send_csi_frame(frame, CSI_TX_SEND_NO_WAIT, false)) {
		pr_warn("ERR:vstrm_send_csi_frame_auto() _vstrm_send_csi_frame() fail\n");
		csi_tx_undo_buf_blk_map(idx, frame->addr[0], frame->addr[1], frame->blk, true);
		ret = -1;
	} else {
		pxlfmt = frame->pxlfmt;
	}
	vos_sem_sig(csi_tx_sem);
	return ret;
}

static int vstrm_send_csi_buf(const CSITX_BUF *buf)
{
	int idx, ret;

	if (!buf) {
		pr_warn("ERR:vstrm_send_csi_buf() p_param is NULL\n");
		return -1;
	}
	if (!buf->addr[0]) {
		pr_warn("ERR:vstrm_send_csi_buf() y buf is NULL\n");
		return -1;
	}
	vos_sem_wait(csi_tx_sem);
	idx = map_and_lock("vstrm_send_csi_buf", buf->addr[0], buf->addr[1], buf->blk);
	if (idx < 0) {
		ret = -1;
		goto out;
	}
	if (pxlfmt == CSI_TX_PXLFMT_Y8 || pxlfmt == CSI_TX_PXLFMT_YUV422) {
		ret = csi_tx_trigger_buf_address(pxlfmt == CSI_TX_PXLFMT_YUV422, buf->addr[0],
						 buf->addr[1]);
		if (ret)
			pr_warn("ERR:vstrm_send_csi_buf() csi_tx_trigger_buf_address(y, %lx) fail with %d\n",
				(unsigned long)buf->addr[0], ret);
	} else {
		pr_warn("ERR:vstrm_send_csi_buf() format(%x) is not supported\n", pxlfmt);
		ret = -1;
	}
	if (ret) {
		csi_tx_undo_buf_blk_map(idx, buf->addr[0], buf->addr[1], buf->blk, true);
		ret = -1;
	}
out:
	vos_sem_sig(csi_tx_sem);
	return ret;
}

/* Under the semaphore. */
static int csi_tx_stop_and_close(void)
{
	int ret;

	/* Once stopped, nothing in flight reports back. */
	if (!csi_tx_set_tx_en(0, 1))
		csi_tx_release_blk_map();
	ret = csi_tx_close();
	if (!ret)
		tx_opened = false;
	return ret;
}

static int vstrm_csi_tx_close(void)
{
	int ret;

	vos_sem_wait(csi_tx_sem);
	ret = csi_tx_stop_and_close();
	if (ret)
		pr_warn("ERR:vstrm_csi_tx_close() fail to close csi tx with %d\n", ret);
	vos_sem_sig(csi_tx_sem);
	return ret;
}

long crv_csi_tx_ioctl(void __user *arg)
{
	CSI_TX_IOCTL_RECORD rec;

	if (copy_from_user(&rec, arg, sizeof(rec))) {
		pr_warn("ERR:crv_csi_tx_ioctl() csi_tx_copy_from_user() fail\r\n");
		return CSI_TX_ERR_PARAM;
	}
	if (rec.version != CSI_TX_IOCTL_VERSION) {
		pr_warn("ERR:crv_csi_tx_ioctl() mismatch version : lib =%d ; ko = %d\r\n",
			rec.version, CSI_TX_IOCTL_VERSION);
		return CSI_TX_ERR_PARAM;
	}
	switch (rec.cmd) {
	case CSI_TX_CMD_INIT:
		return vstrm_csi_tx_init();
	case CSI_TX_CMD_OPEN:
		return vstrm_csi_tx_open(rec.payload.clk_rate);
	case CSI_TX_CMD_SEND_FRAME:
		return vstrm_send_csi_frame(&rec.payload.frame);
	case CSI_TX_CMD_CLOSE:
		return vstrm_csi_tx_close();
	case CSI_TX_CMD_NOP:
		return 0;
	case CSI_TX_CMD_SEND_FRAME_AUTO:
		return vstrm_send_csi_frame_auto(&rec.payload.frame);
	case CSI_TX_CMD_SEND_BUF:
		return vstrm_send_csi_buf(&rec.payload.buf);
	case 1:
	case 2:
	case 3:
		pr_warn("ERR:crv_csi_tx_ioctl() unsupported command = %d\r\n", rec.cmd);
		return CSI_TX_ERR_PARAM;
	default:
		pr_warn("ERR:crv_csi_tx_ioctl() invalid command = %d\r\n", rec.cmd);
		return CSI_TX_ERR_PARAM;
	}
}

int csitx_flow_init(void)
{
	int i;

	vk_spin_lock_init(&map_lock);
	for (i = 0; i < CSI_TX_BLK_MAP_SIZE; i++)
		map_entry_free(&blk_map[i]);
	clk_rate = CSI_TX_CLK_RATE_MAX;
	pxlfmt = CSI_TX_PXLFMT_Y8;
	tx_opened = false;
	cb_set = false;
	return vos_sem_create(&csi_tx_sem, 1, "VSTRM_CSI_TX_SEM_ID");
}

/* No client can reach the commands any more. */
void csitx_flow_exit(void)
{
	if (tx_opened)
		csi_tx_set_tx_en(0, 1);
	if (cb_set)
		csi_tx_set_cb_func(NULL);	/* returns once no callback runs */
	cb_set = false;
	csi_tx_release_blk_map();
	if (tx_opened)
		csi_tx_close();
	tx_opened = false;
	vos_sem_destroy(csi_tx_sem);
}
