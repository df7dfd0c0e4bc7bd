// A model of the camera SoC's AI accelerator for host tests of its driver,
// on the kernel stand-in (platform/linux): nine engine blocks, each a
// register window with a device model and a level interrupt line, the
// seven engine clocks and their parents, the clock nodes of the device
// tree, and the platform device "lldev_ai" that describes it all.
//
// What the blocks do:
// - status registers are write-1-to-clear; a block's line is asserted
//   while its status AND enable is not 0;
// - a start bit (an engine's link list 0 or 1, a job-manager list, an
//   image path) reads 1 while the job runs; the job completes at once, or
//   when the test says (set_auto_complete(false), complete()), and then
//   sets its done bits and adds to the cycle, link-list and busy counters;
//   a job whose address is not page-allocator memory of the fake physical
//   map sets its error bit instead (the DMA reaches nothing there);
// - a job-manager list leaves the CONV output checksum of its first 64
//   bytes (job_checksum()), as the self-test expects;
// - a DMA idle bit (or state) shows only after N reads of its register
//   since the last write to it (N < 0: never, for the time-out paths);
// - the job manager's counter-clear registers zero the busy counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "kstub.h"

namespace ai_accel {

enum Block { CONV, NUE2, PPU, LSU, JOBM, JMISP, UTIL, ROU, CAL, BLOCKS };

constexpr uint64_t kWindowBase = 0x2f0c00000ull;	// beyond 32 bits, as on the SoC
constexpr uint64_t kWindowStride = 0x10000;
constexpr uint32_t kWindowSize = 0x1000;
constexpr int kClocks = 7;

struct Config {
	unsigned mem_resources = BLOCKS;	// fewer: the device tree lacks the rest
	unsigned irq_resources = BLOCKS;
	uint32_t current_rate_hz[kClocks] = {};	// "current_rate" of clk_ai<k>; 0: none
	uint32_t cycles_per_job = 1000;
};

class Model {
public:
	explicit Model(const Config &cfg = Config());
	~Model();
	Model(const Model &) = delete;
	Model &operator=(const Model &) = delete;

	// The platform device, registered on the bus (a loaded driver probes it).
	void plug();
	void unplug();
	struct kstub_pdev *device() { return dev_; }

	struct kstub_regs *regs(Block b) { return win_[b].regs; }
	unsigned irq(Block b) const { return win_[b].irq; }
	static uint64_t phys(Block b) { return kWindowBase + kWindowStride * b; }
	static std::string clock_name(int k);	// "2f0c00000.ai" and so on

	void set_auto_complete(bool on);
	// Jobs started and not yet completed on a block (all channels).
	size_t pending(Block b);
	// Completes the oldest started job of the channel (link list, list or
	// path), delivering the interrupt: false when none is running.
	bool complete(Block b, unsigned channel);
	void set_dma_idle_after(Block b, int reads);
	// Starts seen on a block since the model was made, by channel.
	unsigned starts(Block b, unsigned channel);

	static uint32_t job_checksum(const void *data, size_t len);

	// Register-file callbacks (public for the C callback trampolines).
	uint32_t on_read(Block b, uint32_t off);
	void on_write(Block b, uint32_t off, uint32_t v);

	struct Job {
		unsigned channel;
		uint64_t addr;
	};
	struct Window {
		Model *model;
		Block block;
		struct kstub_regs *regs;
		unsigned irq;
		std::deque<Job> jobs;
		int idle_after = 2;
		int dma_reads = 0;
		unsigned starts[8] = {};
	};

private:
	void start(Block b, unsigned channel, uint64_t addr);
	void finish(Block b, const Job &j);
	void update_line(Block b);
	void engine_done(Block b, unsigned ll, bool ok);
	uint32_t get(Block b, uint32_t off) { return kstub_regs_get(win_[b].regs, off); }
	void set(Block b, uint32_t off, uint32_t v) { kstub_regs_set(win_[b].regs, off, v); }
	void add(Block b, uint32_t off, uint32_t v) { set(b, off, get(b, off) + v); }

	Config cfg_;
	Window win_[BLOCKS];
	struct kstub_pdev *dev_ = nullptr;
	bool plugged_ = false;
	bool auto_complete_ = true;
	struct device_node *clocks_node_ = nullptr;
	std::recursive_mutex lock_;
};

}  // namespace ai_accel
