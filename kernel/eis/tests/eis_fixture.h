// crv_eis loaded on the kernel stand-in with the stand-ins it needs
// (oshim, the video-process flow), probed through a platform device and
// opened as the EIS client opens "/dev/crv_eis". Helpers speak for the
// client (ioctls) and for the flow (the plug-in operations).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "crv_eis.h"
#include "kstub.h"
#include "kstub_fixture.h"
#include "vdoprc_eis.h"

struct EisPools {
	int msg_used, msg_free, out_used, out_free;
	bool operator==(const EisPools &o) const
	{
		return msg_used == o.msg_used && msg_free == o.msg_free && out_used == o.out_used &&
		       out_free == o.out_free;
	}
};

inline std::ostream &operator<<(std::ostream &os, const EisPools &p)
{
	return os << "msg " << p.msg_used << "/" << p.msg_free << " out " << p.out_used << "/"
		  << p.out_free;
}

constexpr EisPools kAllFree = { 0, 10, 0, 10 };
constexpr const char *kCmd = "medial/vendor/eis/cmd";

class EisTest : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		kstub_set_autoadvance(1);
		regions_ = kstub_chrdev_regions();
		proc_ = kstub_proc_entries();
		ASSERT_EQ(kstub_module_load("oshim"), 0);
		ASSERT_EQ(kstub_module_load("vstrm_videoprocess"), 0);
		ASSERT_EQ(kstub_module_load("crv_eis"), 0);
		pdev_ = kstub_platform_device_add("crv_eis", "crv,crv_eis");
		ASSERT_NE(pdev_, nullptr);
		ASSERT_EQ(kstub_platform_probe_result(pdev_), 0);
		int err;
		dev_ = kstub_dev_open("crv_eis", &err);
		ASSERT_NE(dev_, nullptr) << err;
	}
	void TearDown() override
	{
		kstub_user_fail_after(-1);
		kstub_fail_calls_off();
		if (dev_) {
			// Whatever the scenario did, every node is on exactly one list
			// (once a first open has built the pools).
			EisPools p = pools();
			if (!(p == EisPools{ 0, 0, 0, 0 })) {
				EXPECT_EQ(p.msg_used + p.msg_free, 10) << p;
				EXPECT_EQ(p.out_used + p.out_free, 10) << p;
			}
			// The task state outlives clients: leave it closed for the next test.
			while (ctrl(EIS_TSK_CLOSE) == 0)
				;
			set_offset(0);
			kstub_dev_close(dev_);
		}
		if (pdev_)
			kstub_platform_device_del(pdev_);
		kstub_module_unload("crv_eis");
		kstub_module_unload("vstrm_videoprocess");
		kstub_module_unload("oshim");
		EXPECT_EQ(kstub_chrdev_regions(), regions_);
		EXPECT_EQ(kstub_proc_entries(), proc_);
		EXPECT_FALSE(kstub_class_exists("crv_eis"));
		EXPECT_FALSE(vdoprc_eis_registered());
		kstub_set_autoadvance(0);
		KstubTest::TearDown();
	}

	// The client's side.
	long ioctl(unsigned int cmd, void *arg) { return kstub_dev_ioctl(dev_, cmd, arg); }
	long ctrl(uint32_t v) { return ioctl(EIS_IOC_TSK_CTRL, &v); }
	long set_offset(int32_t off) { return ioctl(EIS_IOC_SET_OFFSET, &off); }
	int get_msg(uint32_t timeout_ms, EIS_MSG_RECORD *rec = nullptr)
	{
		EIS_MSG_RECORD local;
		EIS_MSG_RECORD *r = rec ? rec : &local;
		memset(r->msg, 0, sizeof(r->msg));
		r->timeout_ms = timeout_ms;
		r->result = 99;
		EXPECT_EQ(ioctl(EIS_IOC_GET_MSG, r), 0);
		return r->result;
	}
	static uint64_t msg_count(const EIS_MSG_RECORD &r)
	{
		uint64_t c;
		memcpy(&c, r.msg, sizeof(c));
		return c;
	}
	long put_out(uint64_t count, const void *lut, uint32_t len, uint32_t extra = 0,
		     uint32_t path = 0)
	{
		EIS_OUT_RECORD o = {};
		o.frame_count = count;
		o.path_id = path;
		o.lut_buffer = const_cast<void *>(lut);
		o.lut_len = len;
		o.extra = extra;
		return ioctl(EIS_IOC_PUT_OUT, &o);
	}
	// A table whose bytes say which frame it belongs to.
	static std::vector<uint8_t> table(uint64_t count, size_t len)
	{
		std::vector<uint8_t> t(len);
		for (size_t i = 0; i < len; i++)
			t[i] = (uint8_t)(count * 7 + i);
		return t;
	}
	long put_table(uint64_t count, size_t len = 432, uint32_t extra = 0)
	{
		auto t = table(count, len);
		return put_out(count, t.data(), (uint32_t)len, extra);
	}

	// The flow's side.
	static int trigger(uint64_t count) { return vdoprc_eis_trigger(count, nullptr, 0); }
	struct Fetched {
		int ret;
		std::vector<uint8_t> lut;
		uint32_t extra;
	};
	static Fetched fetch(uint64_t count, uint32_t timeout_ms, uint32_t buf_size = EIS_LUT_MAX_SIZE)
	{
		Fetched f;
		f.lut.resize(buf_size);
		EIS_OUT_REQUEST req = {};
		req.frame_count = count;
		req.timeout_ms = timeout_ms;
		req.buf = f.lut.data();
		req.buf_size = buf_size;
		f.ret = vdoprc_eis_output(&req);
		f.lut.resize(f.ret == 0 ? req.buf_size : 0);
		f.extra = req.extra;
		return f;
	}

	// The module's own dump, counted: nodes on each of the four lists.
	EisPools pools()
	{
		kstub_printk_clear();
		EXPECT_EQ(kstub_proc_write(kCmd, "dump\n", 5), 5);
		std::istringstream in(kstub_printk_log());
		std::string line;
		int *section = nullptr;
		EisPools p = { 0, 0, 0, 0 };
		while (std::getline(in, line)) {
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			if (line.find("---- IN USED LIST ----") != std::string::npos)
				section = &p.msg_used;
			else if (line.find("---- IN FREE LIST ----") != std::string::npos)
				section = &p.msg_free;
			else if (line.find("---- USED LIST[0] ----") != std::string::npos)
				section = &p.out_used;
			else if (line.find("---- FREE LIST[0] ----") != std::string::npos)
				section = &p.out_free;
			else if (line.rfind("idx gyro_in", 0) == 0)
				section = nullptr;
			else if (section && !line.empty() && line.find("info_addr") == std::string::npos)
				(*section)++;
		}
		kstub_printk_clear();
		return p;
	}

	struct kstub_pdev *pdev_ = nullptr;
	struct kstub_file *dev_ = nullptr;
	int regions_ = 0, proc_ = 0;
};
