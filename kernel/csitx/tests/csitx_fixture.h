// crv_vstrm_csitx loaded on the kernel stand-in with the stand-ins of the
// OS wrapper, the CSI-TX driver and the video-buffer pool, and driven as a
// client drives it: records through the ioctl of "/proc/crv_csi_tx". The
// driver stand-in ends frames only when a test says so.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crv_csi_tx.h"
#include "csi_tx_standin.h"
#include "kstub.h"
#include "kstub_fixture.h"
#include "vb_standin.h"

constexpr uint64_t kPoolModule = 0x667874697363ULL;

class CsiTxTest : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		kstub_set_autoadvance(1);
		proc_ = kstub_proc_entries();
		ASSERT_EQ(kstub_param_set("lldev_csi_tx", "frame_ms", "0"), 0);
		ASSERT_EQ(kstub_module_load("oshim"), 0);
		ASSERT_EQ(kstub_module_load("lldev_csi_tx"), 0);
		ASSERT_EQ(kstub_module_load("vstrm_common"), 0);
		csi_tx_standin_reset();
		vb_standin_reset();
		ASSERT_EQ(kstub_module_load("crv_vstrm_csitx"), 0);
		loaded_ = true;
		int err = 0;
		f_ = kstub_proc_open("crv_csi_tx", &err);
		ASSERT_NE(f_, nullptr) << err;
	}
	void TearDown() override
	{
		kstub_user_fail_after(-1);
		kstub_fail_calls_off();
		csi_tx_standin_reset();
		vb_standin_fail_lock(0);
		if (f_)
			kstub_proc_close(f_);
		if (loaded_)
			kstub_module_unload("crv_vstrm_csitx");
		// Whatever the scenario did, nothing is left with the driver or the pool.
		EXPECT_FALSE(csi_tx_standin_opened());
		EXPECT_EQ(csi_tx_standin_callback(), nullptr);
		EXPECT_EQ(vb_standin_locks_total(), 0) << "pool blocks left locked";
		EXPECT_EQ(vb_standin_unbalanced(), 0) << "unlocks without a lock";
		kstub_module_unload("vstrm_common");
		kstub_module_unload("lldev_csi_tx");
		kstub_module_unload("oshim");
		EXPECT_EQ(kstub_proc_entries(), proc_);
		kstub_set_autoadvance(0);
		KstubTest::TearDown();
	}

	static CSI_TX_IOCTL_RECORD record(uint32_t cmd, uint32_t version = CSI_TX_IOCTL_VERSION)
	{
		CSI_TX_IOCTL_RECORD r;
		memset(&r, 0, sizeof(r));
		r.version = version;
		r.cmd = cmd;
		return r;
	}
	long ioctl(CSI_TX_IOCTL_RECORD &r, unsigned int nr = 0)
	{
		return kstub_proc_ioctl(f_, nr, reinterpret_cast<unsigned long>(&r));
	}
	long command(uint32_t cmd)
	{
		CSI_TX_IOCTL_RECORD r = record(cmd);
		return ioctl(r);
	}
	long open_at(uint32_t rate)
	{
		CSI_TX_IOCTL_RECORD r = record(CSI_TX_CMD_OPEN);
		r.payload.clk_rate = rate;
		return ioctl(r);
	}
	// Registered with the pool and opened at the highest rate.
	void start()
	{
		ASSERT_EQ(command(CSI_TX_CMD_INIT), 0);
		ASSERT_EQ(open_at(CSI_TX_CLK_RATE_MAX), 0);
		csi_tx_standin_reset();
		kstub_printk_clear();
	}
	static CSITX_FRAME frame(uint64_t a0, uint64_t a1, uint64_t blk,
				 uint32_t fmt = CSI_TX_PXLFMT_YUV422)
	{
		CSITX_FRAME f;
		memset(&f, 0, sizeof(f));
		f.pxlfmt = fmt;
		f.addr[0] = a0;
		f.addr[1] = a1;
		f.blk = blk;
		return f;
	}
	long send(uint32_t cmd, const CSITX_FRAME &f)
	{
		CSI_TX_IOCTL_RECORD r = record(cmd);
		r.payload.frame = f;
		return ioctl(r);
	}
	long send_buf(uint64_t a0, uint64_t a1, uint64_t blk)
	{
		CSI_TX_IOCTL_RECORD r = record(CSI_TX_CMD_SEND_BUF);
		r.payload.buf.addr[0] = a0;
		r.payload.buf.addr[1] = a1;
		r.payload.buf.blk = blk;
		return ioctl(r);
	}
	static std::vector<csi_tx_call_rec> calls()
	{
		std::vector<csi_tx_call_rec> c(CSI_TX_STANDIN_LOG);
		c.resize(static_cast<size_t>(csi_tx_standin_calls(c.data(), CSI_TX_STANDIN_LOG)));
		return c;
	}
	static std::vector<int> call_kinds()
	{
		std::vector<int> k;
		for (const auto &c : calls())
			k.push_back(c.call);
		return k;
	}
	static bool logged(const char *text) { return kstub_printk_count(text) > 0; }

	kstub_proc_file *f_ = nullptr;
	bool loaded_ = false;
	int proc_ = 0;
};
