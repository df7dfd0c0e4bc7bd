// lldev_ai on the modelled accelerator: the stand-in providers (oshim,
// lldev_comm) and the driver loaded, the device probed, and helpers to
// reach the device node, /proc, the register log and contiguous memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kstub_fixture.h"

#include "ai_accel_model.h"
#include "lldev_ai.h"
#include "lldev_ai_ioctl.h"
#include "lldev_comm_standin.h"
#include "oshim_test_api.h"

namespace ai_test {

using ai_accel::Block;

// A register write or read of the log, by block.
struct Access {
	Block block;
	uint32_t offset;
	uint32_t value;
	bool write;
	bool operator==(const Access &o) const
	{
		return block == o.block && offset == o.offset && value == o.value && write == o.write;
	}
};

inline std::ostream &operator<<(std::ostream &os, const Access &a)
{
	static const char *names[] = { "CONV", "NUE2", "PPU", "LSU", "JOBM", "JMISP", "UTIL",
				       "ROU", "CAL" };
	char buf[64];
	snprintf(buf, sizeof(buf), "%s %s 0x%03x = 0x%08x", names[a.block], a.write ? "W" : "R",
		 a.offset, a.value);
	return os << buf;
}

inline Access W(Block b, uint32_t off, uint32_t v) { return { b, off, v, true }; }
inline Access R(Block b, uint32_t off, uint32_t v) { return { b, off, v, false }; }

// Contiguous memory from the OS wrapper: fake physical addresses above 4 GiB.
struct Contig {
	struct vos_mem_info info = {};
	void *handle = nullptr;
	explicit Contig(size_t size)
	{
		vos_mem_init_info(&info, 1, size, 0);
		handle = vos_mem_alloc_contiguous(&info);
	}
	~Contig() { vos_mem_release_contiguous(handle); }
	uint8_t *va() const { return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(info.va)); }
	uint64_t pa() const { return info.pa; }
};

class AiTest : public KstubTest {
protected:
	void SetUp() override { SetUpWith(ai_accel::Config()); }
	void SetUpWith(const ai_accel::Config &cfg, bool probe = true)
	{
		KstubTest::SetUp();
		kstub_set_autoadvance(1);	// time-outs run on the virtual clock
		ledger_empty_ = ledger();
		model_.reset(new ai_accel::Model(cfg));
		ASSERT_EQ(kstub_module_load("oshim"), 0);
		ASSERT_EQ(kstub_module_load("lldev_comm"), 0);
		// what the stand-ins hold themselves (oshim's /proc "medial/vendor")
		ledger_before_ = ledger();
		if (!probe)
			return;
		model_->plug();
		ASSERT_EQ(kstub_module_load("lldev_ai"), 0);
		ai_loaded_ = true;
		ASSERT_EQ(kstub_platform_probe_result(model_->device()), 0) << kstub_printk_log();
	}
	void TearDown() override
	{
		while (inits_-- > 0)
			lldev_ai_uninit();
		if (dev_)
			kstub_dev_close(dev_);
		if (ai_loaded_)
			kstub_module_unload("lldev_ai");
		kstub_module_unload("lldev_comm");
		kstub_module_unload("oshim");
		model_.reset();
		kstub_fail_calls_off();
		kstub_set_clock_step_ns(0);
		kstub_set_autoadvance(0);
		kstub_fs_unmap_all();
		kstub_user_fail_after(-1);
		EXPECT_EQ(ledger(), ledger_empty_) << "resources left behind";
		KstubTest::TearDown();
	}

	// lldev_ai_init, undone at the end of the test.
	int init()
	{
		int r = lldev_ai_init();
		if (r == 0)
			inits_++;
		return r;
	}
	void uninit()
	{
		inits_--;
		lldev_ai_uninit();
	}
	struct kstub_file *node()
	{
		if (!dev_) {
			int err;
			dev_ = kstub_dev_open("crv_ai_module0", &err);
			EXPECT_NE(dev_, nullptr) << err;
		}
		return dev_;
	}
	long ioctl(unsigned int cmd, void *arg) { return kstub_dev_ioctl(node(), cmd, arg); }
	long proc_write(const char *entry, const std::string &text)
	{
		return kstub_proc_write((std::string("lldev_ai/") + entry).c_str(), text.data(),
					text.size());
	}
	std::string proc_read(const char *entry)
	{
		char buf[512];
		long n = kstub_proc_read((std::string("lldev_ai/") + entry).c_str(), buf, sizeof(buf));
		return n > 0 ? std::string(buf, n) : std::string();
	}
	std::string log_text() { return kstub_printk_log(); }
	int logged(const char *s) { return kstub_printk_count(s); }

	Block block_of(const struct kstub_regs *r)
	{
		for (int b = 0; b < ai_accel::BLOCKS; b++)
			if (model_->regs(Block(b)) == r)
				return Block(b);
		return ai_accel::BLOCKS;
	}
	// The register accesses since the last clear; writes only when asked.
	std::vector<Access> accesses(bool writes_only = false)
	{
		std::vector<kstub_mmio_access> raw(kstub_mmio_log(nullptr, 0));
		kstub_mmio_log(raw.data(), raw.size());
		std::vector<Access> out;
		for (const auto &a : raw)
			if (!writes_only || a.write)
				out.push_back({ block_of(a.regs), a.offset, a.value, a.write != 0 });
		return out;
	}
	uint32_t reg(Block b, uint32_t off) { return kstub_regs_get(model_->regs(b), off); }
	void set_reg(Block b, uint32_t off, uint32_t v) { kstub_regs_set(model_->regs(b), off, v); }

	std::unique_ptr<ai_accel::Model> model_;
	struct kstub_file *dev_ = nullptr;
	bool ai_loaded_ = false;
	int inits_ = 0;
	std::string ledger_empty_;	// before the stand-ins loaded
	std::string ledger_before_;	// with them, before the driver
};

}  // namespace ai_test
