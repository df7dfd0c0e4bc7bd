// The AI accelerator model (see ai_accel_model.h). The register layout is
// the hardware's: offsets of the interrupt, link-list, DMA and counter
// registers of each block.
#include "ai_accel_model.h"

#include <cstdio>

namespace ai_accel {

namespace {

constexpr uint32_t kCtrl = 0x000;
constexpr uint32_t kCtrlReset = 1u << 0;
// Link list 0 starts with bit 28 and link list 1 with bit 30. Blocks with a single list use just
// the first.
constexpr uint32_t kStartLl[2] = { 1u << 28, 1u << 30 };
constexpr uint32_t kStsDone = 1u << 0;

// The engine blocks' registers (CONV, NUE2, PPU, LSU, UTIL, ROU, CAL).
struct EngineRegs {
	uint32_t int_en, int_sts;
	uint32_t ll_lo[2], ll_hi[2];	// ll_lo[1] 0: one link list
	uint32_t dma_ctrl, idle_bit;
	uint32_t cycle, ll_cycle[2], counter;
	uint32_t done_bit, err_bit[2];
};

// Returns null for the two job managers, and the callers take that as the sign to use the manager
// registers. For a block with one list the second entries are fillers, as ll_lo[1] being 0 keeps
// that list from starting.
const EngineRegs *engine_regs(Block b)
{
	static const EngineRegs conv = { 0x004, 0x008, { 0x040, 0x4D0 }, { 0x044, 0x4D4 }, 0x3B4, 15,
					 0x390, { 0x394, 0x38C }, 0x398, 24, { 25, 29 } };
	static const EngineRegs rou = { 0x004, 0x008, { 0x040, 0x4D0 }, { 0x044, 0x4D4 }, 0x404, 28,
					0x420, { 0x424, 0x380 }, 0x428, 24, { 25, 29 } };
	static const EngineRegs cal = { 0x004, 0x008, { 0x040, 0x4D0 }, { 0x044, 0x4D4 }, 0x224, 15,
					0x200, { 0x204, 0x20C }, 0x208, 24, { 25, 29 } };
	static const EngineRegs util = { 0x004, 0x008, { 0x040, 0x4D0 }, { 0x044, 0x4D4 }, 0x330, 8,
					 0x300, { 0x304, 0x30C }, 0x308, 24, { 25, 29 } };
	static const EngineRegs lsu = { 0x004, 0x008, { 0x040, 0 }, { 0x044, 0 }, 0x0E8, 15,
					0x0C0, { 0x0C4, 0 }, 0x0C8, 24, { 25, 25 } };
	static const EngineRegs ppu = { 0x004, 0x008, { 0x040, 0 }, { 0x044, 0 }, 0x404, 29,
					0x420, { 0x424, 0 }, 0x428, 24, { 25, 25 } };
	static const EngineRegs nue2 = { 0x03C, 0x040, { 0x014, 0 }, { 0x154, 0 }, 0x098, 15,
					 0x0C0, { 0x0C4, 0 }, 0x0C8, 8, { 9, 9 } };
	switch (b) {
	case CONV: return &conv;
	case ROU: return &rou;
	case CAL: return &cal;
	case UTIL: return &util;
	case LSU: return &lsu;
	case PPU: return &ppu;
	case NUE2: return &nue2;
	default: return nullptr;
	}
}

// Link-list statistics and the CONV output checksum.
constexpr uint32_t kLlStaEn = 0x4EC;
constexpr uint32_t kLlAcc[2] = { 0x4F4, 0x4F8 };
constexpr uint32_t kConvChecksum = 0x474;

// The job manager and the image-path job manager.
constexpr uint32_t kMgrIntEn = 0x004, kMgrIntSts = 0x008;
constexpr uint32_t kMgrDmaCtrl = 0x0F0, kMgrDmaState = 0x0F4;
constexpr uint32_t kJobmLists = 5, kJmispPaths = 4;
// One bit for each list or path, starting at bit 1: 0x3E is bits 1 to 5 for five lists, 0x1E is
// bits 1 to 4 for four paths.
constexpr uint32_t kJobmIdle = 0x3E, kJmispIdle = 0x1E;
// Base of list k, to which the address, cycle and wait offsets are added. The cycle register of
// list 2 is 0x120 + 0x150 = 0x270.
uint32_t jobm_list(uint32_t k) { return 0x90 * k; }
constexpr uint32_t kJobmAddr = 0x120, kJobmCycle = 0x150, kJobmWait = 0x154;
constexpr uint32_t kJobmClr[2] = { 0x9E0, 0xCE0 };
uint32_t jobm_conv_busy(uint32_t bank) { return 0x9E4 + 0x300 * bank; }
uint32_t jobm_urc_busy(uint32_t bank) { return 0x9F8 + 0x300 * bank; }
constexpr uint32_t kJobmLsuBusy = 0x9F4;
uint32_t jmisp_addr(uint32_t p) { return 0x300 * p + 0x120; }
uint32_t jmisp_cycle(uint32_t p) { return 0x038 + 48 * p; }
uint32_t jmisp_wait(uint32_t p) { return 0x03C + 48 * p; }

constexpr size_t kJobBytes = 64;	// what a job reads of its list
// Indexed by Block in the constructor, so the order must follow the enumerators.
constexpr const char *kNames[BLOCKS] = { "conv", "nue2", "ppu", "lsu", "jobm", "jmisp",
					 "util", "rou", "cal" };

// The cookie is the Window registered in the constructor, which leads back to the model and tells
// which block was read.
uint32_t read_cb(void *m, struct kstub_regs *, uint32_t off)
{
	auto *w = static_cast<Model::Window *>(m);
	return w->model->on_read(w->block, off);
}

void write_cb(void *m, struct kstub_regs *, uint32_t off, uint32_t v)
{
	auto *w = static_cast<Model::Window *>(m);
	w->model->on_write(w->block, off, v);
}

}  // namespace

// The digits are the low 32 bits of the block's address, always eight of them, so the name takes
// 12 characters and fits. Constructor and destructor both call this, so the names match on
// removal.
std::string Model::clock_name(int k)
{
	char name[16];
	snprintf(name, sizeof(name), "2%08x.ai", (unsigned)(phys(Block(k)) & 0xffffffffu));
	return name;
}

// Sets up registers, interrupt lines, clocks and device tree nodes first and the platform device
// last. The device is only created here; plug() registers it. The callbacks keep pointers into
// win_, so the model must stay at one address.
Model::Model(const Config &cfg) : cfg_(cfg)
{
	for (int b = 0; b < BLOCKS; b++) {
		Window &w = win_[b];
		w.model = this;
		w.block = Block(b);
		w.regs = kstub_regs_create(kNames[b], phys(Block(b)), kWindowSize);
		kstub_regs_set_model(w.regs, read_cb, write_cb, &w);
		w.irq = kstub_irq_line_alloc();
	}
	kstub_clk_add("pll10", 1200000000);
	kstub_clk_add("fix480m", 480000000);
	kstub_clk_add("fix320m", 320000000);
	kstub_clk_add("fix240m", 240000000);
	for (int k = 0; k < kClocks; k++)
		kstub_clk_add(clock_name(k).c_str(), 0);
	clocks_node_ = kstub_of_node_add(nullptr, "clocks");
	for (int k = 0; k < kClocks; k++) {
		char name[16];
		snprintf(name, sizeof(name), "clk_ai%d", k);
		struct device_node *n = kstub_of_node_add(clocks_node_, name);
		// A rate of zero leaves the property out altogether, so a reader finds it absent and not
		// zero.
		if (cfg_.current_rate_hz[k])
			kstub_of_set_u32(n, "current_rate", cfg_.current_rate_hz[k]);
	}
	dev_ = kstub_platform_device_new("lldev_ai", "crv,lldev_ai");
	// A smaller count in the configuration drops the blocks at the end of the order, and a larger
	// one is cut to BLOCKS.
	for (unsigned b = 0; b < cfg_.mem_resources && b < BLOCKS; b++)
		kstub_platform_add_mem(dev_, phys(Block(b)), kWindowSize, nullptr);
	for (unsigned b = 0; b < cfg_.irq_resources && b < BLOCKS; b++)
		kstub_platform_add_irq(dev_, win_[b].irq, nullptr);
}

Model::~Model()
{
	// The device goes first, while the clocks, interrupt lines and register windows it may use
	// still exist.
	unplug();
	if (dev_ && !plugged_)
		kstub_platform_device_del(dev_);	// made but never added
	kstub_of_node_del(clocks_node_);
	for (int k = 0; k < kClocks; k++)
		kstub_clk_remove(clock_name(k).c_str());
	for (const char *c : { "pll10", "fix480m", "fix320m", "fix240m" })
		kstub_clk_remove(c);
	for (auto &w : win_) {
		kstub_irq_line_free(w.irq);
		kstub_regs_destroy(w.regs);
	}
}

void Model::plug()
{
	if (dev_ && !plugged_) {
		plugged_ = true;
		kstub_platform_device_register(dev_);
	}
}

void Model::unplug()
{
	if (dev_ && plugged_) {
		kstub_platform_device_del(dev_);
		// The device cannot be registered again after this. Clearing the pointer turns later calls
		// of plug() and unplug() into no-ops and keeps the destructor from deleting it twice.
		dev_ = nullptr;
		plugged_ = false;
	}
}

void Model::set_auto_complete(bool on)
{
	std::lock_guard<std::recursive_mutex> g(lock_);
	// Affects later starts only. Jobs already queued stay there until complete() or a reset takes
	// them.
	auto_complete_ = on;
}

size_t Model::pending(Block b)
{
	std::lock_guard<std::recursive_mutex> g(lock_);
	return win_[b].jobs.size();
}

unsigned Model::starts(Block b, unsigned channel)
{
	std::lock_guard<std::recursive_mutex> g(lock_);
	return channel < 8 ? win_[b].starts[channel] : 0;
}

void Model::set_dma_idle_after(Block b, int reads)
{
	std::lock_guard<std::recursive_mutex> g(lock_);
	// The idle state shows after this many reads of the DMA register: with 2 the third read is the
	// first to report it, with 0 the first read does, and a negative number means never.
	win_[b].idle_after = reads;
	win_[b].dma_reads = 0;
}

// Finishes the oldest queued job of the channel and returns false if there is none. The interrupt
// is delivered after the lock is released, so a handler on another thread can reach the registers
// without waiting for this call.
bool Model::complete(Block b, unsigned channel)
{
	{
		std::lock_guard<std::recursive_mutex> g(lock_);
		auto &jobs = win_[b].jobs;
		auto it = jobs.begin();
		while (it != jobs.end() && it->channel != channel)
			++it;
		if (it == jobs.end())
			return false;
		// Copied out because the erase invalidates the iterator.
		Job j = *it;
		jobs.erase(it);
		finish(b, j);
	}
	kstub_irq_deliver();
	return true;
}

// The usual CRC-32 with the reflected polynomial, worked bit by bit. The subtraction turns the low
// bit into a mask of all ones or all zeros. Empty input gives 0.
uint32_t Model::job_checksum(const void *data, size_t len)
{
	const auto *p = static_cast<const uint8_t *>(data);
	uint32_t crc = 0xffffffffu;
	for (size_t i = 0; i < len; i++) {
		crc ^= p[i];
		for (int k = 0; k < 8; k++)
			crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
	}
	return ~crc;
}

// The line is a level: high while a status bit is both set and enabled. It has to be worked out
// again after a change to either register.
void Model::update_line(Block b)
{
	const EngineRegs *e = engine_regs(b);
	uint32_t en = e ? e->int_en : kMgrIntEn, sts = e ? e->int_sts : kMgrIntSts;
	kstub_irq_set_level(win_[b].irq, (get(b, sts) & get(b, en)) != 0);
}

// The start is counted before the outcome is known, so failed jobs count too. With auto-complete
// the job ends inside the register write that started it and is never queued.
void Model::start(Block b, unsigned channel, uint64_t addr)
{
	win_[b].starts[channel]++;
	Job j = { channel, addr };
	if (auto_complete_)
		finish(b, j);
	else
		win_[b].jobs.push_back(j);
}

// A job reaches its list through the fake physical map, as its DMA would.
static const void *job_data(uint64_t addr)
{
	// A null result, when the address is not mapped, makes finish() report the job as failed.
	return kstub_phys_to_virt(addr, kJobBytes);
}

void Model::engine_done(Block b, unsigned ll, bool ok)
{
	const EngineRegs *e = engine_regs(b);
	uint32_t c = cfg_.cycles_per_job;

	set(b, kCtrl, get(b, kCtrl) & ~kStartLl[ll]);
	if (!ok) {
		set(b, e->int_sts, get(b, e->int_sts) | 1u << e->err_bit[ll]);
		// A failed job leaves its error bit and nothing else: no done bit and no change to the
		// counters.
		return;
	}
	set(b, e->int_sts, get(b, e->int_sts) | kStsDone | 1u << (ll ? 28 : e->done_bit));
	add(b, e->cycle, c);
	add(b, e->ll_cycle[ll], c);
	add(b, e->counter, 1);
	// Blocks with one list have no such statistics, and the others count only while the enable
	// register is non-zero.
	if (e->ll_lo[1] && get(b, kLlStaEn))
		add(b, kLlAcc[ll], c);
	if (b == CONV)
		add(JOBM, jobm_conv_busy(ll), c);
	else if (b == UTIL || b == ROU || b == CAL)
		add(JOBM, jobm_urc_busy(ll), c);
	else if (b == LSU)
		add(JOBM, kJobmLsuBusy, c);
}

// Ends a job by clearing its start bit, setting status and adding to the counters. For job manager
// list 2, start bit 18 is cleared, then status bits 2 and 18 mean success and bit 10 failure. On
// the image path bit 16 + p means failure instead.
void Model::finish(Block b, const Job &j)
{
	const void *data = job_data(j.addr);
	uint32_t c = cfg_.cycles_per_job;

	if (engine_regs(b)) {
		engine_done(b, j.channel, data != nullptr);
		if (b == CONV && data)
			set(CONV, kConvChecksum, job_checksum(data, kJobBytes));
	} else if (b == JOBM) {
		uint32_t k = j.channel;
		set(b, kCtrl, get(b, kCtrl) & ~(0x10000u << k));
		if (data) {
			set(b, kMgrIntSts, get(b, kMgrIntSts) | 1u << k | 1u << (16 + k));
			add(b, jobm_list(k) + kJobmCycle, c);
			// The wait time is a made-up quarter of the cycles, rounded down: 100 cycles give a
			// wait of 25.
			add(b, jobm_list(k) + kJobmWait, c / 4);
			set(CONV, kConvChecksum, job_checksum(data, kJobBytes));
		} else {
			set(b, kMgrIntSts, get(b, kMgrIntSts) | 1u << (8 + k));
		}
	} else if (b == JMISP) {
		uint32_t p = j.channel;
		set(b, kCtrl, get(b, kCtrl) & ~(0x10000u << p));
		if (data) {
			set(b, kMgrIntSts, get(b, kMgrIntSts) | 1u << p);
			add(b, jmisp_cycle(p), c);
			add(b, jmisp_wait(p), c / 4);
		} else {
			set(b, kMgrIntSts, get(b, kMgrIntSts) | 1u << (16 + p));
		}
	}
	update_line(b);
}

uint32_t Model::on_read(Block b, uint32_t off)
{
	std::lock_guard<std::recursive_mutex> g(lock_);
	Window &w = win_[b];
	const EngineRegs *e = engine_regs(b);
	// Each call counts one read, so it must run only for the DMA register. The conditions below
	// make sure of that by testing the offset first.
	auto idle = [&w] { return w.idle_after >= 0 && ++w.dma_reads > w.idle_after; };

	if (e && off == e->dma_ctrl)
		return get(b, off) | (idle() ? 1u << e->idle_bit : 0);
	if (!e && off == kMgrDmaState)
		return idle() ? (b == JOBM ? kJobmIdle : kJmispIdle) : 0;
	return get(b, off);
}

void Model::on_write(Block b, uint32_t off, uint32_t v)
{
	std::lock_guard<std::recursive_mutex> g(lock_);
	Window &w = win_[b];
	const EngineRegs *e = engine_regs(b);
	uint32_t sts = e ? e->int_sts : kMgrIntSts;
	// Kept from before the store, because a start is recognised by its bit going from 0 to 1.
	uint32_t old = get(b, off);

	if (off == sts) {
		set(b, off, old & ~v);	// write 1 to clear
		update_line(b);
		return;
	}
	if (e && off == e->dma_ctrl) {
		set(b, off, v & ~(1u << e->idle_bit));	// the idle bit is the hardware's
		// A write to DMA control begins a new wait for idle, so the reads are counted from zero
		// again. The manager's register does the same below but goes on to the ordinary store.
		w.dma_reads = 0;
		return;
	}
	if (!e && off == kMgrDmaCtrl)
		w.dma_reads = 0;
	if (b == JOBM && (off == kJobmClr[0] || off == kJobmClr[1])) {
		// The comparison gives the bank number, 0 or 1. Bits 0, 4 and 5 of the written value
		// choose which busy counters are zeroed.
		uint32_t bank = off == kJobmClr[1];
		if (v & 1)
			set(b, jobm_conv_busy(bank), 0);
		if (v & 0x10)
			set(b, kJobmLsuBusy, 0);
		if (v & 0x20)
			set(b, jobm_urc_busy(bank), 0);
	}
	set(b, off, v);
	// Reset comes before the start checks and returns, so start bits in the same write have no
	// effect. Status and queued jobs are dropped, while the cycle counters and start counts stay.
	if (off == kCtrl && (v & kCtrlReset)) {
		set(b, sts, 0);
		w.jobs.clear();
		set(b, kCtrl, v & kCtrlReset);
		update_line(b);
		return;
	}
	if (off == kCtrl && e) {
		for (unsigned ll = 0; ll < (e->ll_lo[1] ? 2u : 1u); ll++) {
			// Tests the written value and not the register, because with auto-complete start() has
			// already cleared the bit there. Writing a 1 over a bit still set does not start the
			// list again.
			if ((v & kStartLl[ll]) && !(old & kStartLl[ll])) {
				// A 36-bit address, with the top four bits in the second register: low 0x80000000
				// and high 0x1 give 0x180000000.
				uint64_t a = get(b, e->ll_lo[ll]) |
					     uint64_t(get(b, e->ll_hi[ll]) & 0xf) << 32;
				start(b, ll, a);
			}
		}
	} else if (off == kCtrl) {
		unsigned n = b == JOBM ? kJobmLists : kJmispPaths;
		for (unsigned k = 0; k < n; k++) {
			uint32_t bit = 0x10000u << k;
			if ((v & bit) && !(old & bit)) {
				// The address pair must be written before the start bit, since it is read at this
				// moment and kept in the job.
				uint32_t a = b == JOBM ? jobm_list(k) + kJobmAddr : jmisp_addr(k);
				start(b, k, get(b, a) | uint64_t(get(b, a + 4) & 0xf) << 32);
			}
		}
	}
	// Reached by ordinary writes too, so enabling an interrupt whose status bit is already set
	// raises the line at once.
	update_line(b);
}

}  // namespace ai_accel
