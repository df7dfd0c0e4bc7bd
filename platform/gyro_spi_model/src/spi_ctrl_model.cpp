// The SPI controller model: registers, word exchange, DMA and the gyro engine.
#include "gyro_spi_model.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "kstub.h"

namespace gyro_model {

namespace {

// Plays the SPI controller's registers: read() and write() carry out the side effects of each
// access, and run_frame() moves the gyro engine forward transfer by transfer. Bytes go to the
// attached slave, and results land in the status bits, the FIFO or DMA memory. All of this state
// is guarded by mu_, and helpers ending in _locked expect it to be held. Changes of status end in
// line_locked(), which sets the interrupt level. The driver's handler comes back through read()
// and write(), so service() has to be called with mu_ released.
constexpr uint32_t CTRL_EN = 1u << 0;
constexpr uint32_t CTRL_CS_LEVEL = 1u << 1;
constexpr uint32_t CTRL_DMA_START = 1u << 2;
constexpr uint32_t CTRL_DMA_STOP = 1u << 3;
constexpr uint32_t CTRL_GYRO_START = 1u << 6;
constexpr uint32_t CTRL_GYRO_STOP = 1u << 7;
constexpr uint32_t CTRL_TAKE_EVEN = 1u << 8;
constexpr uint32_t CTRL_RUNNING = 1u << 18;
// Pulse bits act once when written and are never stored, so they read back as 0.
constexpr uint32_t CTRL_PULSES = CTRL_DMA_START | CTRL_DMA_STOP | CTRL_GYRO_START | CTRL_GYRO_STOP;
constexpr uint32_t CFG_CS_ACT_HIGH = 1u << 0;
constexpr uint32_t XFER_16BIT = 1u << 2;
constexpr uint32_t XFER_GYRO_DMA = 1u << 7;
constexpr uint32_t STS_LATCHED = 0xFFFE;	// bits 1-15 are write-1-to-clear

// The two tables run in parallel: entry i of each belongs to trs_sts_[i] and trs_en_[i], which
// cover transfers 32 * i to 32 * i + 31.
constexpr uint32_t kTrsSts[3] = { REG_TRS_STS0, REG_TRS_STS1, REG_TRS_STS2 };
constexpr uint32_t kTrsEn[3] = { REG_TRS_EN0, REG_TRS_EN1, REG_TRS_EN2 };

struct SetRegs {
	uint32_t fmt, opitv, trsitv, cnt, ofs, dma;
};
// Indexed by frame parity, 0 for even and 1 for odd. The dma entry is the low address word; the
// high one is 4 bytes further on.
constexpr SetRegs kSet[2] = {
	{ REG_FMT_EVEN, REG_OPITV_EVEN, REG_TRSITV_EVEN, REG_CNT_EVEN, REG_OFS_EVEN, REG_DMA_EVEN },
	{ REG_FMT_ODD, REG_OPITV_ODD, REG_TRSITV_ODD, REG_CNT_ODD, REG_OFS_ODD, REG_DMA_ODD },
};

int word_index(const uint32_t *table, uint32_t off)
{
	for (int i = 0; i < 3; i++)
		if (table[i] == off)
			return i;
	return -1;
}

}  // namespace

// A rate of 0 becomes 1, because run_frame divides by it.
SpiCtrlModel::SpiCtrlModel(uint32_t rate_hz) : rate_(rate_hz ? rate_hz : 1) {}

// Only the first error is kept, as later ones are often just its consequences.
void SpiCtrlModel::note_error_locked(const std::string &e)
{
	if (error_.empty())
		error_ = e;
}

std::string SpiCtrlModel::error()
{
	std::lock_guard<std::mutex> g(mu_);
	return error_;
}

// TX_READY and XFER_DONE are worked out on each call from the word in flight and the enabled
// transfer bits. Writing XFER_DONE to the status register therefore does not silence it; the
// transfer bits themselves must be cleared or disabled.
uint32_t SpiCtrlModel::sts_locked() const
{
	uint32_t s = sts_;
	if (!word_busy_)
		s |= STS_TX_READY;
	for (int i = 0; i < 3; i++)
		if (trs_sts_[i] & trs_en_[i])
			s |= STS_XFER_DONE;
	return s;
}

bool SpiCtrlModel::cs_asserted_locked() const
{
	uint32_t ctrl = regs_[REG_CTRL / 4], cfg = regs_[REG_CFG / 4];
	if (!(ctrl & CTRL_EN))
		return false;
	// Chip select is asserted when the driven level matches the configured polarity: with
	// CFG_CS_ACT_HIGH clear, a level bit of 0 asserts it and 1 releases it.
	return !!(ctrl & CTRL_CS_LEVEL) == !!(cfg & CFG_CS_ACT_HIGH);
}

// Acts on edges only, so rewriting the same level neither restarts the slave nor splits a frame.
// The frame is logged at release, with the bytes collected since assertion.
void SpiCtrlModel::cs_update_locked()
{
	bool now = cs_asserted_locked();
	if (now == cs_)
		return;
	cs_ = now;
	if (now) {
		cur_frame_ = CsFrame{ {}, {}, false };
		if (slave_)
			slave_->select((regs_[REG_CFG / 4] >> 2) & 3);
	} else {
		if (slave_)
			slave_->deselect();
		cs_frames_.push_back(cur_frame_);
	}
}

uint32_t SpiCtrlModel::read(uint32_t off)
{
	std::lock_guard<std::mutex> g(mu_);
	uint32_t v;
	int w;

	switch (off) {
	case REG_CTRL:
		// The stop latency counts down by control reads: with a latency of 2, the first read still
		// shows the running bit and the second shows it clear. Testing for 0 first keeps the
		// unsigned counter from wrapping.
		if (!engine_ && engine_bit_ && (stop_wait_ == 0 || --stop_wait_ == 0))
			engine_bit_ = false;
		v = r(REG_CTRL) | (engine_bit_ ? CTRL_RUNNING : 0);
		break;
	case REG_STS:
		// A word in flight counts down in the same way, so the read that finishes it already
		// returns WORD_DONE and TX_READY.
		if (word_busy_ && (word_wait_ == 0 || --word_wait_ == 0)) {
			word_busy_ = false;
			sts_ |= STS_WORD_DONE;
		}
		v = sts_locked();
		break;
	case REG_RX:
		v = rx_;
		break;
	case REG_FIFO_CNT:
		v = (uint32_t)fifo_.size();
		break;
	case REG_FIFO:
		if (fifo_.empty()) {
			note_error_locked("FIFO read while empty");
			v = 0;
		} else {
			v = fifo_.front();
			fifo_.erase(fifo_.begin());
		}
		break;
	default:
		// The transfer words lie inside the window too, so they are looked up before the plain
		// case; otherwise the unused copy in regs_ would be returned.
		if ((w = word_index(kTrsSts, off)) >= 0)
			v = trs_sts_[w];
		else if ((w = word_index(kTrsEn, off)) >= 0)
			v = trs_en_[w];
		else if (off < WINDOW_SIZE && off % 4 == 0)
			v = r(off);
		else {
			note_error_locked("read outside the window");
			v = 0;
		}
		break;
	}
	// Reading can change the line as well, since a status read may complete a word.
	line_locked();
	// A poll without a time-out must see its register change.
	if (off == last_off_ && v == last_val_) {
		if (++same_reads_ >= poll_guard_) {
			fprintf(stderr, "poll guard: register 0x%x read %u times as 0x%x\n", off,
				same_reads_, v);
			abort();
		}
	} else {
		same_reads_ = 0;
		last_off_ = off;
		last_val_ = v;
	}
	return v;
}

void SpiCtrlModel::write(uint32_t off, uint32_t val)
{
	std::lock_guard<std::mutex> g(mu_);
	int w;

	writes_.emplace_back(off, val);
	// A write restarts the poll guard's count, because the next read of a register may rightly
	// repeat its old value.
	last_off_ = ~0u;
	switch (off) {
	case REG_CTRL: {
		uint32_t pulses = val & CTRL_PULSES;
		r(REG_CTRL) = val & ~(CTRL_PULSES | CTRL_RUNNING);
		// Stop is handled before start, so one write with both bits aborts the held chunk and then
		// begins a new one.
		if ((pulses & CTRL_DMA_STOP) && dma_active_)
			finish_dma_locked(true);
		if (pulses & CTRL_DMA_START)
			start_dma_locked();
		if ((pulses & CTRL_GYRO_START) && !engine_)
			engine_start_locked();
		if ((pulses & CTRL_GYRO_STOP) && engine_) {
			// The engine stops at once, while engine_bit_ may stay set for stop_wait_ control
			// reads, as a driver polling for the end would see it.
			engine_ = false;
			stop_wait_ = stop_latency_;
			if (!stop_wait_)
				engine_bit_ = false;
			sts_ |= (r(REG_XFER) & XFER_GYRO_DMA) ? STS_STOP_DMA : STS_STOP_PIO;
		}
		// Chip select follows after the pulses, so a chunk that completes at its start moves its
		// bytes under the chip-select state from before this write.
		cs_update_locked();
		break;
	}
	case REG_CFG:
		r(REG_CFG) = val;
		cs_update_locked();
		break;
	case REG_STS:
		// Ones clear and zeros leave alone: writing 0x80 drops only FRAME_END.
		sts_ &= ~(val & STS_LATCHED);
		break;
	case REG_TX: {
		if (!(r(REG_CTRL) & CTRL_EN)) {
			note_error_locked("word written while the controller is disabled");
			break;
		}
		// The overlap is recorded as an error, but the word still goes out.
		if (word_busy_)
			note_error_locked("word written while one is in flight");
		unsigned bytes = (r(REG_XFER) & XFER_16BIT) ? 2 : 1;
		uint32_t rx = 0;
		for (unsigned i = 0; i < bytes; i++) {
			// The high byte goes first: in 16-bit mode 0xA1B2 is sent as A1, then B2, and the
			// answers are put together in the same order. Without chip select or a slave the
			// answer is 0xFF.
			uint8_t tx = (val >> (8 * (bytes - 1 - i))) & 0xFF;
			uint8_t in = 0xFF;
			if (cs_ && slave_)
				in = slave_->exchange(tx);
			if (cs_) {
				cur_frame_.tx.push_back(tx);
				cur_frame_.rx.push_back(in);
			}
			rx = rx << 8 | in;
		}
		rx_ = rx;
		// The previous word's done bit is dropped before the latency starts, so a poll cannot
		// mistake it for this word's.
		sts_ &= ~STS_WORD_DONE;
		if (word_latency_) {
			word_busy_ = true;
			word_wait_ = word_latency_;
		} else {
			sts_ |= STS_WORD_DONE;
		}
		break;
	}
	case REG_RX:
	case REG_FIFO_CNT:
	case REG_FIFO:
	case REG_COUNTER:
		break;	// read only
	default:
		// Transfer status bits are cleared by writing ones, whereas the enable words are simply
		// replaced.
		if ((w = word_index(kTrsSts, off)) >= 0)
			trs_sts_[w] &= ~val;
		else if ((w = word_index(kTrsEn, off)) >= 0)
			trs_en_[w] = val;
		else if (off < WINDOW_SIZE && off % 4 == 0)
			r(off) = val;
		else
			note_error_locked("write outside the window");
		break;
	}
	line_locked();
}

void SpiCtrlModel::set_irq_line(unsigned int irq)
{
	std::lock_guard<std::mutex> g(mu_);
	irq_ = irq;
	// Status that is already pending and enabled shows on the new line immediately.
	line_locked();
}

// After every change of status or enable.
void SpiCtrlModel::line_locked()
{
	if (irq_)
		kstub_irq_set_level(irq_, (sts_locked() & regs_[REG_INTEN / 4]) != 0);
}

bool SpiCtrlModel::irq_level()
{
	std::lock_guard<std::mutex> g(mu_);
	return (sts_locked() & r(REG_INTEN)) != 0;
}

// Takes no lock here, since the handler it may run needs mu_ for its register accesses.
int SpiCtrlModel::service()
{
	return kstub_irq_deliver();
}

void SpiCtrlModel::start_dma_locked()
{
	dma_starts_++;
	dma_active_ = true;
	// A held chunk stays active until complete_dma() or a stop pulse ends it.
	if (!hold_dma_)
		finish_dma_locked(false);
}

bool SpiCtrlModel::dma_active()
{
	std::lock_guard<std::mutex> g(mu_);
	return dma_active_;
}

void SpiCtrlModel::complete_dma()
{
	std::lock_guard<std::mutex> g(mu_);
	finish_dma_locked(false);
	line_locked();
}

void SpiCtrlModel::finish_dma_locked(bool abort_now)
{
	// Makes a late complete_dma() harmless after a stop pulse has already ended the chunk.
	if (!dma_active_)
		return;
	dma_active_ = false;
	// An aborted chunk moves no bytes and sets DMA_DONE together with DMA_ABORT, so a waiter on
	// either bit wakes up. The fail request serves one chunk and is used up by a stop pulse too.
	if (abort_now || fail_dma_) {
		fail_dma_ = false;
		sts_ |= STS_DMA_ABORT | STS_DMA_DONE;
		return;
	}
	uint32_t len = r(REG_DMA_LEN) & 0xFFFFFF;
	uint64_t pa = (uint64_t)r(REG_DMA_ADDR_HI) << 32 | r(REG_DMA_ADDR);
	void *p = phys_ ? phys_(pa, len) : nullptr;
	if (!p) {
		note_error_locked("DMA to an address outside the physical map");
		sts_ |= STS_DMA_ABORT | STS_DMA_DONE;
		return;
	}
	unsigned bytes = (r(REG_XFER) & XFER_16BIT) ? 2 : 1;
	bool tx = r(REG_DMA_DIR) == 1;
	auto *words = static_cast<uint32_t *>(p);
	// Each 32-bit word of memory holds one bus word in its low bits: a length of 16 moves 4 bytes
	// in 8-bit mode and 8 in 16-bit mode.
	for (uint32_t i = 0; i < len / 4; i++) {
		uint32_t out = tx ? words[i] : 0, in = 0;
		for (unsigned b = 0; b < bytes; b++) {
			uint8_t t = (out >> (8 * (bytes - 1 - b))) & 0xFF;
			uint8_t rb = (cs_ && slave_) ? slave_->exchange(t) : 0xFF;
			if (cs_) {
				cur_frame_.tx.push_back(t);
				cur_frame_.rx.push_back(rb);
			}
			in = in << 8 | rb;
		}
		// Only the receive direction writes memory; when sending, the answers are kept just in the
		// frame log.
		if (!tx)
			words[i] = in;
	}
	sts_ |= STS_DMA_DONE;
}

// Copies the registers, so the driver may rewrite a set while the engine goes on using the old
// values.
void SpiCtrlModel::latch_set_locked(int k)
{
	active_[k] = { r(kSet[k].fmt), r(kSet[k].opitv), r(kSet[k].trsitv), r(kSet[k].cnt),
		       r(kSet[k].ofs) };
}

void SpiCtrlModel::engine_start_locked()
{
	engine_ = true;
	engine_bit_ = true;
	parity_ = 0;
	pos_ = 0;
	fifo_.clear();
	// Both sets are taken at the start, which is why both take bits are cleared as served just
	// below.
	latch_set_locked(0);
	latch_set_locked(1);
	r(REG_CTRL) &= ~(CTRL_TAKE_EVEN | CTRL_TAKE_EVEN << 1);
}

bool SpiCtrlModel::engine_running()
{
	std::lock_guard<std::mutex> g(mu_);
	return engine_;
}

SpiCtrlModel::SetTiming SpiCtrlModel::active_set(int k)
{
	std::lock_guard<std::mutex> g(mu_);
	return active_[k & 1];
}

void SpiCtrlModel::inject(uint32_t sts_bits, unsigned at)
{
	std::lock_guard<std::mutex> g(mu_);
	// Bits add up over several calls, but the last position applies to all of them. They stay
	// pending until a frame reaches that transfer.
	inject_bits_ |= sts_bits;
	inject_at_ = at;
}

void SpiCtrlModel::push_fifo_word(uint32_t w)
{
	std::lock_guard<std::mutex> g(mu_);
	fifo_.push_back(w);
}

void SpiCtrlModel::raise(uint32_t sts_bits)
{
	std::lock_guard<std::mutex> g(mu_);
	sts_ |= sts_bits & STS_LATCHED;
	line_locked();
}

unsigned SpiCtrlModel::fifo_count()
{
	std::lock_guard<std::mutex> g(mu_);
	return (unsigned)fifo_.size();
}

bool SpiCtrlModel::run_frame(int until)
{
	std::unique_lock<std::mutex> g(mu_);
	if (!engine_)
		return false;
	const int k = parity_;
	if (pos_ == 0) {
		// Take bits are looked at only on a frame's first transfer, so a set changed halfway waits
		// for the next frame of its parity. The odd bit is the even one shifted by one.
		if (r(REG_CTRL) & (CTRL_TAKE_EVEN << k)) {
			latch_set_locked(k);
			r(REG_CTRL) &= ~(CTRL_TAKE_EVEN << k);
		}
		cur_ = active_[k];
	}
	const SetTiming t = cur_;
	// Both fields hold the number less one: a low count byte of 0x1F means 32 transfers, and 1 in
	// bits 8-9 of the format means two operations.
	const unsigned count = (t.cnt & 0xFF) + 1, opc = ((t.fmt >> 8) & 3) + 1;
	const bool dma = r(REG_XFER) & XFER_GYRO_DMA;
	const uint64_t buf_pa = (uint64_t)r(kSet[k].dma + 4) << 32 | r(kSet[k].dma);
	// The interval is given in bus clocks: 24000 at 24 MHz is 1000000 ns, or one millisecond.
	const int64_t interval_ns = (int64_t)(t.trsitv & 0x1FFFFF) * 1000000000LL / rate_;
	const unsigned end = until < 0 ? count : std::min<unsigned>(count, (unsigned)until);

	// engine_ is tested again each time because the handler run below may stop the engine while
	// the lock is released.
	for (; pos_ < end && engine_; pos_++) {
		const unsigned x = pos_;
		kstub_advance_ns(interval_ns);
		// Sampled once per transfer, after the clock has moved, so all operations of a transfer
		// read the same sample.
		if (slave_)
			slave_->sample();
		for (unsigned op = 0; op < opc; op++) {
			const unsigned len = ((t.fmt >> (16 + 4 * op)) & 7) + 1;
			const uint32_t cmd[2] = { r(REG_OP0 + 0x10 * op), r(REG_OP0 + 0x10 * op + 4) };
			uint8_t ans[8] = {};
			CsFrame f{ {}, {}, true };
			if (cs_)
				note_error_locked("engine transfer inside a chip-select frame of the driver");
			if (slave_)
				slave_->select((r(REG_CFG) >> 2) & 3);
			for (unsigned b = 0; b < len; b++) {
				// Command bytes are taken from the low end of each word, unlike the high-first
				// order of REG_TX.
				uint8_t c = (cmd[b / 4] >> (8 * (b % 4))) & 0xFF;
				ans[b] = slave_ ? slave_->exchange(c) : 0xFF;
				f.tx.push_back(c);
				f.rx.push_back(ans[b]);
			}
			if (slave_)
				slave_->deselect();
			cs_frames_.push_back(f);
			uint32_t a[2];
			// Answers shorter than 8 bytes are padded with zeros, so an operation always yields
			// two words.
			memcpy(a, ans, sizeof(a));
			if (!dma) {
				for (uint32_t word : a) {
					if (fifo_.size() >= fifo_limit_)
						sts_ |= STS_FIFO_OVERRUN;
					else
						fifo_.push_back(word);
				}
			} else {
				// Every operation has an 8-byte slot: with two operations per transfer, operation
				// 1 of transfer 3 lands at (3 * 2 + 1) * 8 = 56.
				uint64_t at = buf_pa + (uint64_t)(x * opc + op) * 8;
				void *p = phys_ ? phys_(at, 8) : nullptr;
				if (p)
					memcpy(p, a, sizeof(a));
				else
					note_error_locked("engine DMA outside the physical map");
			}
			r(REG_COUNTER) = x | op << 16;
		}
		// There are status bits for 96 transfers only; transfer 40, for example, sets bit 8 of
		// word 1, and later transfers of a long frame set none.
		if (x < 96)
			trs_sts_[x / 32] |= 1u << (x % 32);
		if (inject_bits_ && x == inject_at_) {
			sts_ |= inject_bits_;
			inject_bits_ = 0;
		}
		line_locked();
		// The handler takes mu_ in read() and write(), and std::mutex is not recursive, so holding
		// it here would deadlock.
		g.unlock();
		service();
		g.lock();
	}
	// A frame cut short by a stop reports no end, even if the stop came after its last transfer.
	if (pos_ >= count && engine_) {
		sts_ |= STS_FRAME_END;
		if (dma)
			sts_ |= k ? STS_BUF_DONE_ODD : STS_BUF_DONE_EVEN;
		parity_ ^= 1;
		frames_++;
		pos_ = 0;
	}
	line_locked();
	g.unlock();
	service();
	return true;
}

// Status and control are composed as in read(), but without counting down latencies, taking FIFO
// words or feeding the poll guard.
uint32_t SpiCtrlModel::reg(uint32_t off)
{
	std::lock_guard<std::mutex> g(mu_);
	int w;
	if (off == REG_STS)
		return sts_locked();
	if ((w = word_index(kTrsSts, off)) >= 0)
		return trs_sts_[w];
	if ((w = word_index(kTrsEn, off)) >= 0)
		return trs_en_[w];
	if (off == REG_CTRL)
		return r(REG_CTRL) | (engine_bit_ ? CTRL_RUNNING : 0);
	return off < WINDOW_SIZE ? r(off) : 0;
}

std::vector<std::pair<uint32_t, uint32_t>> SpiCtrlModel::writes()
{
	std::lock_guard<std::mutex> g(mu_);
	return writes_;
}

void SpiCtrlModel::clear_writes()
{
	std::lock_guard<std::mutex> g(mu_);
	writes_.clear();
}

std::vector<CsFrame> SpiCtrlModel::frames_seen()
{
	std::lock_guard<std::mutex> g(mu_);
	// A frame of the driver that is still open is not included until chip select is released.
	return cs_frames_;
}

void SpiCtrlModel::clear_frames()
{
	std::lock_guard<std::mutex> g(mu_);
	cs_frames_.clear();
}

}  // namespace gyro_model
