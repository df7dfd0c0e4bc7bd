// Models of the hardware behind the gyro drivers, for host tests: the
// SoC's SPI controller 2 (its register window, word exchange with an
// attached slave inside chip-select frames, DMA through the stand-in's
// physical map, and the gyro auto-transfer engine with its 255-word FIFO)
// and the ICM-42607 sensor with a sample generator.
//
// Nothing happens on its own: the test runs the engine frame by frame
// (run_frame, on whichever thread plays the hardware). The interrupt is a
// level line of the kernel stand-in, asserted while status AND enable is
// non-zero; the stand-in runs the driver's handler at the next point where
// a thread could take it (the end of a register access, the release of the
// last lock, service()).
//
// The driver's polls have no time-out, so a read that returns the same
// value N times in a row (the poll guard) ends the test binary with the
// register named.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace gyro_model {

// Register offsets the models and the tests share (the driver has its own names).
enum : uint32_t {
	REG_CTRL = 0x00,
	REG_CFG = 0x04,
	REG_XFER = 0x08,
	REG_DLY = 0x0C,
	REG_SAMPLE = 0x14,
	REG_STS = 0x18,
	REG_INTEN = 0x1C,
	REG_RX = 0x20,
	REG_TX = 0x24,
	REG_DMA_DIR = 0x30,
	REG_DMA_LEN = 0x34,
	REG_DMA_ADDR = 0x38,
	REG_DMA_ADDR_HI = 0x3C,
	REG_FMT_EVEN = 0x40,
	REG_OPITV_EVEN = 0x44,
	REG_TRSITV_EVEN = 0x48,
	REG_FIFO_CNT = 0x4C,
	REG_TRS_STS0 = 0x50,
	REG_TRS_EN0 = 0x54,
	REG_COUNTER = 0x58,
	REG_FIFO = 0x5C,
	REG_OP0 = 0x60,		// OP k word w at 0x60 + 0x10 k + 4 w
	REG_CNT_EVEN = 0x100,
	REG_TRS_STS1 = 0x104,
	REG_TRS_EN1 = 0x108,
	REG_TRS_STS2 = 0x10C,
	REG_TRS_EN2 = 0x110,
	REG_OFS_EVEN = 0x114,
	REG_OFS_ODD = 0x118,
	REG_DMA_EVEN = 0x120,	// high word at +4
	REG_DMA_ODD = 0x128,
	REG_FMT_ODD = 0x130,
	REG_OPITV_ODD = 0x134,
	REG_TRSITV_ODD = 0x138,
	REG_CNT_ODD = 0x13C,
	WINDOW_SIZE = 0x140,
};

// Status bits.
enum : uint32_t {
	STS_TX_READY = 1u << 0,
	STS_WORD_DONE = 1u << 1,
	STS_DMA_ABORT = 1u << 2,
	STS_DMA_DONE = 1u << 3,
	STS_XFER_DONE = 0x20,	// some enabled transfer-done bit is set
	STS_FIFO_OVERRUN = 0x40,
	STS_FRAME_END = 0x80,
	STS_SEQ_ERR = 0x100,
	STS_TRS_TIMEOUT = 0x200,
	STS_STOP_PIO = 0x800,
	STS_STOP_DMA = 0x1000,
	STS_BUF_DONE_EVEN = 0x2000,
	STS_BUF_DONE_ODD = 0x4000,
};

constexpr unsigned kFifoWords = 255;

// A device on the bus: one byte in, one byte out, inside a chip-select frame.
class SpiSlave {
public:
	virtual ~SpiSlave() = default;
	virtual void select(unsigned spi_mode) = 0;
	virtual uint8_t exchange(uint8_t tx) = 0;
	virtual void deselect() = 0;
	// The engine begins a transfer: a sensor latches its next sample.
	virtual void sample() {}
};

// One chip-select frame as the bus saw it.
struct CsFrame {
	std::vector<uint8_t> tx, rx;
	bool by_engine;
};

class SpiCtrlModel {
public:
	// rate_hz: the bus clock, for the engine's intervals on the virtual clock.
	explicit SpiCtrlModel(uint32_t rate_hz = 24000000);

	// The register window: what readl/writel of the driver reach.
	uint32_t read(uint32_t off);
	void write(uint32_t off, uint32_t val);

	// The interrupt line the model drives (0: none yet).
	void set_irq_line(unsigned int irq);
	bool irq_level();
	// Takes the interrupt on this thread if the line is asserted.
	int service();

	void attach(SpiSlave *slave) { slave_ = slave; }

	// Physical addresses of DMA back to host memory (the stand-in's map).
	void set_phys_map(std::function<void *(uint64_t pa, size_t len)> map) { phys_ = std::move(map); }
	// DMA waits for complete_dma() instead of finishing at its start.
	void hold_dma(bool hold) { std::lock_guard<std::mutex> g(mu_); hold_dma_ = hold; }
	bool dma_active();
	void complete_dma();
	// The next DMA chunk is aborted by the hardware when it completes.
	void fail_next_dma() { std::lock_guard<std::mutex> g(mu_); fail_dma_ = true; }
	unsigned dma_starts() const { return dma_starts_; }

	// A word completes after this many reads of the status register.
	void set_word_latency(unsigned reads) { word_latency_ = reads; }
	// The engine's running bit clears this many control reads after a stop request.
	void set_stop_latency(unsigned reads) { stop_latency_ = reads; }
	void set_poll_guard(unsigned reads) { poll_guard_ = reads; }

	// The engine: the current frame's transfers from where it stands up to
	// transfer `until` (exclusive; -1 for all), false when not running. The
	// frame ends, and the next one takes its set, after its last transfer.
	bool run_frame(int until = -1);
	bool engine_running();
	unsigned frames() const { return frames_; }
	// Faults the next frame raises at transfer `at`.
	void inject(uint32_t sts_bits, unsigned at = 0);
	// The FIFO drops words beyond this fill (kFifoWords by default).
	void set_fifo_limit(unsigned words) { fifo_limit_ = words; }
	void push_fifo_word(uint32_t w);	// a stray word, for odd counts
	// Latches status bits as the hardware would (a spurious source, say).
	void raise(uint32_t sts_bits);
	unsigned fifo_count();

	// Observation.
	uint32_t reg(uint32_t off);		// stored value, no side effects
	std::vector<std::pair<uint32_t, uint32_t>> writes();	// (offset, value) in order
	void clear_writes();
	std::vector<CsFrame> frames_seen();
	void clear_frames();
	// Timing set k as the engine uses it now (latched at start or by a take bit).
	struct SetTiming {
		uint32_t fmt, opitv, trsitv, cnt, ofs;
	};
	SetTiming active_set(int k);
	std::string error();	// the first misuse the model saw ("" for none)

private:
	uint32_t sts_locked() const;
	void line_locked();
	void cs_update_locked();
	void start_dma_locked();
	void finish_dma_locked(bool abort);
	void engine_start_locked();
	void latch_set_locked(int k);
	bool cs_asserted_locked() const;
	void note_error_locked(const std::string &e);
	uint32_t &r(uint32_t off) { return regs_[off / 4]; }

	std::mutex mu_;
	std::array<uint32_t, WINDOW_SIZE / 4> regs_{};
	uint32_t sts_ = 0;		// latched status bits
	std::array<uint32_t, 3> trs_sts_{}, trs_en_{};
	uint32_t rx_ = 0;
	unsigned word_wait_ = 0;	// reads until the word in flight is done
	bool word_busy_ = false;
	unsigned word_latency_ = 0, stop_latency_ = 0, stop_wait_ = 0;
	bool engine_ = false, engine_bit_ = false;
	int parity_ = 0;
	unsigned frames_ = 0;
	unsigned pos_ = 0;		// next transfer of the frame in progress
	SetTiming cur_{};		// its timing
	std::array<SetTiming, 2> active_{};
	std::vector<uint32_t> fifo_;
	unsigned fifo_limit_ = kFifoWords;
	uint32_t inject_bits_ = 0;
	unsigned inject_at_ = 0;
	bool cs_ = false;
	SpiSlave *slave_ = nullptr;
	uint32_t rate_;
	unsigned int irq_ = 0;
	std::function<void *(uint64_t, size_t)> phys_;
	bool hold_dma_ = false, dma_active_ = false, fail_dma_ = false;
	unsigned dma_starts_ = 0;
	unsigned poll_guard_ = 100000, same_reads_ = 0;
	uint32_t last_off_ = ~0u, last_val_ = 0;
	std::vector<std::pair<uint32_t, uint32_t>> writes_;
	std::vector<CsFrame> cs_frames_;
	CsFrame cur_frame_;
	std::string error_;
};

// The sensor's samples: sample k's gyroscope and accelerometer x, y, z.
struct Sample {
	int16_t g[3], a[3];
	bool operator==(const Sample &o) const;
};
Sample generated_sample(uint32_t k);

class Icm42607Model : public SpiSlave {
public:
	Icm42607Model();
	void select(unsigned spi_mode) override;
	uint8_t exchange(uint8_t tx) override;
	void deselect() override;
	void sample() override;

	void set_who_am_i(uint8_t v) { regs_[0x75] = v; }
	void set_generator(std::function<Sample(uint32_t)> gen) { gen_ = std::move(gen); }
	// Loads sample values into the data registers (single-mode reads).
	void load(const Sample &s);
	uint32_t samples() const { return samples_; }	// sample() calls so far
	// Virtual-clock microseconds of each sample() call.
	std::vector<int64_t> sample_times() const { return times_; }

	struct Write {
		uint8_t reg, val;
		int64_t t_us;	// virtual clock when it was written
	};
	std::vector<Write> writes() const { return writes_; }
	void clear_writes() { writes_.clear(); }
	uint8_t reg(uint8_t r) const { return regs_[r & 0x7F]; }
	unsigned bad_mode_frames() const { return bad_mode_; }

private:
	std::array<uint8_t, 128> regs_{};
	std::function<Sample(uint32_t)> gen_;
	uint32_t samples_ = 0;
	unsigned idx_ = 0, bad_mode_ = 0;
	uint8_t addr_ = 0;
	bool read_ = false, garbage_ = false;
	std::vector<Write> writes_;
	std::vector<int64_t> times_;
};

}  // namespace gyro_model
