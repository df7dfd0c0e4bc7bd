// crv_af loaded on the kernel stand-in with the stand-ins it calls: oshim,
// the ISP driver with its simulated lenses, the SoC support's device-tree
// reader. Helpers speak for the ISP driver (frames, the descriptor's
// callbacks, the AF ioctl family of "/dev/crv_isp") and for a process
// using /proc.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "af_int_cxx.h"
#include "crv_isp_sim.h"
#include "kstub.h"
#include "kstub_fixture.h"
#include "oshim_test_api.h"

// The ioctl commands of the AF family as a process issues them.
constexpr uint32_t kRead = 2u, kWrite = 1u;
inline uint32_t af_cmd(uint32_t dir, uint32_t item, uint32_t size = 8)
{
	return dir << 30 | size << 16 | uint32_t('f') << 8 | item;
}

class AfTest : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		proc_ = kstub_proc_entries();
		threads_ = kstub_kthreads_live();
		ASSERT_EQ(kstub_module_load("oshim"), 0);
		ASSERT_EQ(kstub_module_load("crv_isp"), 0);
		for (uint32_t id = 0; id < 6; id++)
			set_lens(id, default_lens());
	}
	void TearDown() override
	{
		kstub_user_fail_after(-1);
		kstub_fail_calls_off();
		crv_isp_sim_fail_vmem(-1);
		crv_isp_sim_cfg_gate(0);
		if (dev_)
			kstub_dev_close(dev_);
		unload();
		kstub_module_unload("crv_isp");
		kstub_module_unload("oshim");
		EXPECT_EQ(kstub_printk_count("unloaded with"), 0) << "the ISP driver saw leftovers";
		EXPECT_EQ(kstub_printk_count("flag/semaphore ids left"), 0);
		EXPECT_EQ(kstub_proc_entries(), proc_);
		EXPECT_EQ(kstub_kthreads_live(), threads_);
		KstubTest::TearDown();
	}

	// Loads crv_af with an id mask (default: the module's own, 5).
	int load(int mask = 5)
	{
		EXPECT_EQ(kstub_param_set("crv_af", "af_id_list", std::to_string(mask).c_str()), 0);
		int ret = kstub_module_load("crv_af");
		loaded_ = ret == 0;
		return ret;
	}
	void unload()
	{
		if (loaded_)
			kstub_module_unload("crv_af");
		loaded_ = false;
		EXPECT_EQ(crv_isp_sim_af_module(), nullptr);
		EXPECT_EQ(crv_isp_sim_vmem_live(), 0) << "the module's memory was not given back";
	}

	static struct crv_isp_lens default_lens()
	{
		struct crv_isp_lens l;
		crv_isp_sim_default_lens(&l);
		return l;
	}
	static void set_lens(uint32_t id, const struct crv_isp_lens &l)
	{
		ASSERT_EQ(crv_isp_sim_set_lens(id, &l), 0);
	}

	// One frame from the ISP driver; returns once the id's thread is idle again.
	static void frame(uint32_t id)
	{
		crv_isp_sim_frame(id);
		wait_idle(id);
	}
	static void frames(uint32_t id, int n)
	{
		for (int i = 0; i < n; i++)
			frame(id);
	}
	static void wait_idle(uint32_t id)
	{
		AF_CTRL_OBJ *o = af_task_get_ctrl_obj(id);
		ASSERT_NE(o, nullptr);
		uint32_t seen = 0;
		if (o->task.thread)	// an id without a thread has nothing to wait for
			vos_flag_wait(&seen, o->task.flag_id, AF_EVT_IDLE, 2 /* leaves it set */);
	}

	// The AF family of "/dev/crv_isp", as a process calls it.
	long ioctl(uint32_t cmd, void *rec)
	{
		if (!dev_) {
			int err;
			dev_ = kstub_dev_open("crv_isp", &err);
			EXPECT_NE(dev_, nullptr) << err;
		}
		return kstub_dev_ioctl(dev_, cmd, rec);
	}
	long get(uint32_t item, void *rec) { return ioctl(af_cmd(kRead | kWrite, item), rec); }
	long set(uint32_t item, void *rec) { return ioctl(af_cmd(kWrite, item), rec); }
	long set_u32(uint32_t id, uint32_t item, uint32_t value)
	{
		struct af_item_u32 r = { id, value };
		return set(item, &r);
	}
	uint32_t get_u32(uint32_t id, uint32_t item)
	{
		struct af_item_u32 r = { id, 0xDEADBEEF };
		EXPECT_EQ(get(item, &r), 0) << "item " << item;
		return r.value;
	}

	// /proc "medial/vendor/af" as a process uses it.
	static long proc_write(const char *entry, const std::string &line)
	{
		return kstub_proc_write((std::string("medial/vendor/af/") + entry).c_str(), line.data(),
					line.size());
	}
	static std::string proc_read(const char *entry)
	{
		std::vector<char> buf(16384);
		long n = kstub_proc_read((std::string("medial/vendor/af/") + entry).c_str(), buf.data(),
					 buf.size());
		return n > 0 ? std::string(buf.data(), (size_t)n) : std::string();
	}
	static std::string log() { return kstub_printk_log(); }
	static int logged(const char *text) { return kstub_printk_count(text); }

	// Starts a search on id the way a client does (item 41) and runs it
	// until the search holds or the frames run out; the frames it took.
	int search(uint32_t id, int max_frames)
	{
		EXPECT_EQ(set_u32(id, AF_ITEM_RETRIGGER, 1), 0);
		AF_INFO *info = af_get_info(id);
		int n = 0;
		for (; n < max_frames; n++) {
			frame(id);
			if (n > 0 && info->alg_cmd == AF_ALG_CMD_HOLD)
				break;
			if (info->shot_mode == AF_MODE_CONTINUOUS &&
			    info->state == AF_STE_SCENE_CHG_DET)
				break;
		}
		return n + 1;
	}

	struct kstub_file *dev_ = nullptr;
	bool loaded_ = false;
	int proc_ = 0, threads_ = 0;
};
