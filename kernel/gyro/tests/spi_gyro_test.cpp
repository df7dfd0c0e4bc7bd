// The gyro auto-transfer engine on the modelled controller: the start
// register image, timing refusals, the record queue and its events,
// staged timing across frames, stop, injected faults and DMA mode.
#include <mutex>

#include "gyro_fixture.h"
#include "gyro_seam.h"

using namespace gyro_model;

namespace {

struct Event {
	uint32_t event, value;
	uint32_t queued;	// spi_getGyroQueueCount() inside the callback
	bool operator==(const Event &o) const { return event == o.event && value == o.value; }
};

// The callback's record; what a callback does besides recording is the test's choice.
struct Recorder {
	std::mutex mu;
	std::vector<Event> events;
	std::vector<SPI_GYRO_DATA> popped;
	bool pop = false;	// pop everything on every event, as a client may
	void clear()
	{
		std::lock_guard<std::mutex> g(mu);
		events.clear();
		popped.clear();
	}
	std::vector<uint32_t> of(uint32_t kind)
	{
		std::lock_guard<std::mutex> g(mu);
		std::vector<uint32_t> v;
		for (auto &e : events)
			if (e.event == kind)
				v.push_back(e.value);
		return v;
	}
	size_t count(uint32_t kind) { return of(kind).size(); }
} rec;

void record_event(__u32 event, __u32 value)
{
	Event e{ event, value, spi_getGyroQueueCount(SPI_ID_3) };
	std::vector<SPI_GYRO_DATA> got;
	if (rec.pop) {
		SPI_GYRO_DATA d;
		while (spi_getGyroData(SPI_ID_3, &d) == 0)
			got.push_back(d);
	}
	std::lock_guard<std::mutex> g(rec.mu);
	rec.events.push_back(e);
	rec.popped.insert(rec.popped.end(), got.begin(), got.end());
}

// The sensor's kind of frame, its events to the recorder.
SPI_GYRO_INFO recorded(uint32_t n, uint32_t interval_us = 100)
{
	return sensor_info(n, interval_us, record_event);
}

}  // namespace

class SpiGyroTest : public GyroSpiTest {
protected:
	void SetUp() override
	{
		GyroSpiTest::SetUp();
		rec.clear();
		rec.pop = false;
		ASSERT_EQ(spi_open(kGyro), 0);
	}
	void TearDown() override
	{
		if (spi.engine_running() || running_)
			spi_stopGyro(kGyro);
		spi_close(kGyro);
		rec.pop = false;
		GyroSpiTest::TearDown();
	}
	int start(const SPI_GYRO_INFO &info, uint32_t offset = 0)
	{
		EXPECT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_GYRO_SYNC_END_OFFSET, offset), 0);
		int ret = spi_startGyro(kGyro, &info);
		running_ = ret == 0;
		return ret;
	}
	std::vector<SPI_GYRO_DATA> pop_all()
	{
		std::vector<SPI_GYRO_DATA> v;
		SPI_GYRO_DATA d;
		while (spi_getGyroData(kGyro, &d) == 0)
			v.push_back(d);
		return v;
	}
	// Transfers of each frame, from the records it queued (two per transfer).
	static std::vector<uint32_t> transfers_per_frame(const std::vector<SPI_GYRO_DATA> &recs)
	{
		std::vector<uint32_t> n;
		for (auto &d : recs) {
			if (n.size() <= d.uiFrameCnt - recs[0].uiFrameCnt)
				n.resize(d.uiFrameCnt - recs[0].uiFrameCnt + 1);
			n[d.uiFrameCnt - recs[0].uiFrameCnt] = d.uiOpSeq / 2 + 1;
		}
		return n;
	}
	bool running_ = false;
};

// 60 transfers of two OPs with offset 5: data ready at transfer 54, and the
// FIFO drained every 25 transfers and at the frame's last.
TEST_F(SpiGyroTest, StartRegisterImage)
{
	ASSERT_EQ(start(recorded(60), 5), 0);
	EXPECT_TRUE(spi.engine_running());
	EXPECT_EQ(spi.reg(REG_TRS_EN0), 0x1000000u);
	EXPECT_EQ(spi.reg(REG_TRS_EN1), 0x8420000u);
	EXPECT_EQ(spi.reg(REG_TRS_EN2), 0u);
	// The sensor's format word: two OPs of 7 bytes, the unused ones all ones.
	EXPECT_EQ(spi.reg(REG_FMT_EVEN), 0x77660100u);
	EXPECT_EQ(spi.reg(REG_FMT_ODD), 0x77660100u);
	EXPECT_EQ(spi.reg(REG_CNT_EVEN), 59u | 120u << 16);
	EXPECT_EQ(spi.reg(REG_OPITV_EVEN), 24u);	// 1 us at 24 MHz
	EXPECT_EQ(spi.reg(REG_TRSITV_ODD), 2400u);
	EXPECT_EQ(spi.reg(REG_OFS_EVEN), 0u);
	EXPECT_EQ(spi.reg(REG_XFER) >> 12 & 3, 1u);
	EXPECT_EQ(spi.reg(REG_XFER) & (1u << 8 | 1u << 7 | 1u << 16), 0u);
	EXPECT_EQ(spi.reg(REG_INTEN) & 0xFFE0, 0x8FE0u);
	EXPECT_EQ(spi.reg(REG_OP0), 0x91u);
	EXPECT_EQ(spi.reg(REG_OP0 + 0x10), 0x8Bu);
	EXPECT_EQ(spi.reg(REG_OP0 + 0x20), 0u);
}

TEST_F(SpiGyroTest, TimingThatTheHardwareCannotHoldIsRefused)
{
	struct Case {
		const char *name;
		std::function<void(SPI_GYRO_INFO &)> edit;
		uint32_t offset;
		int ret;
		const char *message;
	} cases[] = {
		{ "offset at the even count", [](SPI_GYRO_INFO &) {}, 60, SPI_E_NOSPT,
		  "spi_startGyro: [even] You have already invoke spi_setConfig() to setup SPI_CONFIG_ID_GYRO_SYNC_END_OFFSET as 60, but spi_startGyro() as 60" },
		{ "offset at the odd count", [](SPI_GYRO_INFO &i) { i.tgOdd.uiTransferCount = 5; }, 5,
		  SPI_E_NOSPT, "[odd] You have already invoke" },
		{ "five OPs", [](SPI_GYRO_INFO &i) { i.tgEven.uiOpCount = 5; }, 0, SPI_E_NOSPT,
		  "spi_getGyroTGInfo: [even] Transfer len 5 should between 1 OP and 4 OP" },
		{ "empty OP1", [](SPI_GYRO_INFO &i) { i.tgOdd.uiOpLength[1] = 0; }, 0, SPI_E_NOSPT,
		  "spi_getGyroTGInfo: [odd] OP1 Len 0 should between 1 and 8" },
		{ "empty OP1 not in use", [](SPI_GYRO_INFO &i) { i.tgOdd.uiOpLength[1] = 0; i.tgOdd.uiOpCount = 1; },
		  0, 0, nullptr },
		{ "97 transfers", [](SPI_GYRO_INFO &i) { i.tgEven.uiTransferCount = 97; }, 0, SPI_E_NOSPT,
		  "spi_getGyroTGInfo: [even] transfer count 97 should between 1 and 96" },
		{ "odd OP interval", [](SPI_GYRO_INFO &i) { i.tgOdd.uiOpInterval = 0x20000000 / 24; }, 0,
		  SPI_E_NOSPT, "spi_getGyroTGInfo: [odd] OP interval 0x1ffffff8 exceed MAX 0x1fffff" },
		// 178956971 us are 2^32 + 8 cycles: refused, not taken as 8.
		{ "interval wider than 32 bits", [](SPI_GYRO_INFO &i) { i.tgEven.uiTransferInterval = 178956971; },
		  0, SPI_E_NOSPT, "[even] transfer interval 0xffffffff exceed MAX 0x1fffff" },
		{ "offset delay", [](SPI_GYRO_INFO &i) { i.tgEven.uiTransferOffsetDelay = 100000; }, 0,
		  SPI_E_NOSPT, "[even] trs offset delay 0x249f00 exceed MAX 0x1fffff" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		kstub_printk_clear();
		SPI_GYRO_INFO info = recorded(60);
		c.edit(info);
		int ret = start(info, c.offset);
		EXPECT_EQ(ret, c.ret);
		if (c.message) {
			EXPECT_EQ(logged(c.message), 1) << kstub_printk_log();
		}
		if (ret == 0) {
			EXPECT_EQ(spi_stopGyro(kGyro), 0);
			running_ = false;
		}
		// Refused or stopped, the controller is free.
		EXPECT_EQ(spi_writeSingle(kGyro, 0), 0);
	}
	EXPECT_EQ(spi.dma_starts(), 0u);
}

TEST_F(SpiGyroTest, ExactTimesPrintNothingAndInexactOnesSayWhatTheyGive)
{
	SPI_GYRO_INFO info = recorded(10, 100);
	info.tgOdd.uiOpInterval = 0;	// 0 cycles give 0 us: exact
	ASSERT_EQ(start(info), 0);
	EXPECT_EQ(logged("expect"), 0) << kstub_printk_log();
	ASSERT_EQ(spi_stopGyro(kGyro), 0);
	// 24 MHz in cycle mode needs no conversion; in microseconds 1/3 us is not a cycle count.
	ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_GYRO_TIMING_IN_CYCLES, 1), 0);
	ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_GYRO_INT_MASK0, 0x201), 0);
	info = recorded(10, 7);
	ASSERT_EQ(start(info), 0);
	EXPECT_EQ(spi.reg(REG_TRSITV_EVEN), 7u);
	EXPECT_EQ(spi.reg(REG_TRS_EN0), 0x201u);
	ASSERT_EQ(spi_stopGyro(kGyro), 0);
	ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_GYRO_TIMING_IN_CYCLES, 0), 0);
}

// Nobody pops: the threshold event from 2049 records on, the overrun event at
// 3072, and the records beyond are dropped. The callback may look at the
// queue (it is never called under the queue's lock).
TEST_F(SpiGyroTest, QueueFillsUpWithEvents)
{
	ASSERT_EQ(start(recorded(96)), 0);	// 192 records a frame
	for (int f = 0; f < 17; f++) {
		ASSERT_TRUE(spi.run_frame());
	}
	EXPECT_EQ(spi_getGyroQueueCount(kGyro), 3072u);
	uint32_t first_threshold = 0, overruns = 0;
	{
		std::lock_guard<std::mutex> g(rec.mu);
		for (auto &e : rec.events) {
			if (e.event == SPI_GYRO_EVT_QUEUE_THRESHOLD && !first_threshold)
				first_threshold = e.queued;
			if (e.event == SPI_GYRO_EVT_QUEUE_THRESHOLD) {
				EXPECT_GT(e.queued, 2048u);
			}
			if (e.event == SPI_GYRO_EVT_QUEUE_OVERRUN) {
				EXPECT_EQ(e.queued, 3072u);
				overruns++;
			}
		}
	}
	EXPECT_GT(first_threshold, 2048u);
	EXPECT_GE(overruns, 1u);
	EXPECT_GE(logged("spi_addGyroQueue: SPI 2 drv s/w buf full: spi_getGyroData() invoking count is NOT enough"), 192);
	// What was kept leaves in order.
	auto recs = pop_all();
	ASSERT_EQ(recs.size(), 3072u);
	for (size_t i = 0; i < recs.size(); i++) {
		EXPECT_EQ(recs[i].uiFrameCnt, i / 192) << i;
		EXPECT_EQ(recs[i].uiOpSeq, i % 192) << i;
	}
	SPI_GYRO_DATA d;
	kstub_printk_clear();
	EXPECT_EQ(spi_getGyroData(kGyro, &d), SPI_E_QUEUE);
	EXPECT_EQ(logged("spi_getGyroDataPio: drv s/w buf empty: spi_getGyroData invoking count too much"), 1);
	EXPECT_EQ(spi_getGyroData(kGyro, nullptr), SPI_E_NULL);
}

// The callback pops at every event, as the sensor driver does at data ready.
TEST_F(SpiGyroTest, CallbackPopsWhatTheInterruptQueued)
{
	rec.pop = true;
	ASSERT_EQ(start(recorded(40), 3), 0);
	for (int f = 0; f < 3; f++) {
		ASSERT_TRUE(spi.run_frame());
	}
	std::lock_guard<std::mutex> g(rec.mu);
	ASSERT_EQ(rec.popped.size(), 3u * 80);
	for (size_t i = 0; i < rec.popped.size(); i++) {
		EXPECT_EQ(rec.popped[i].uiFrameCnt, i / 80);
		EXPECT_EQ(rec.popped[i].uiOpSeq, i % 80);
	}
	// The answer words: the gyro OP's bytes b0..b3 and b4..b6, lowest first.
	Sample s = generated_sample(0);
	uint32_t w0 = (uint32_t)((uint16_t)s.g[0] >> 8) << 8 | (uint32_t)((uint16_t)s.g[0] & 0xFF) << 16 |
		      (uint32_t)((uint16_t)s.g[1] >> 8) << 24;
	EXPECT_EQ(rec.popped[0].uiData[0], w0);
	std::vector<uint32_t> data_ready, frame_end;
	for (auto &e : rec.events) {
		if (e.event == SPI_GYRO_EVT_SYNC_END)
			data_ready.push_back(e.queued);
		if (e.event == SPI_GYRO_EVT_FRAME_END)
			frame_end.push_back(e.value);
	}
	EXPECT_EQ(data_ready.size(), 3u);
	EXPECT_EQ(frame_end, (std::vector<uint32_t>{ 1, 2, 3 }));
}

// The sync-end transfer raises data ready with every record up to it queued.
TEST_F(SpiGyroTest, DataReadyComesAtTheSyncEndTransfer)
{
	ASSERT_EQ(start(recorded(30), 4), 0);	// transfer 25
	ASSERT_TRUE(spi.run_frame());
	std::lock_guard<std::mutex> g(rec.mu);
	std::vector<uint32_t> at;
	for (auto &e : rec.events)
		if (e.event == SPI_GYRO_EVT_SYNC_END)
			at.push_back(e.queued);
	EXPECT_EQ(at, (std::vector<uint32_t>{ 26 * 2 }));
}

TEST_F(SpiGyroTest, FrameCounterWrapsAfterItsLimit)
{
	spi_gyro_seam_set_frame(0x7FFFFFFE);
	ASSERT_EQ(start(recorded(4)), 0);
	// A change staged across the wrap still takes effect with its frame.
	SPI_GYRO_INFO two = recorded(2);
	ASSERT_EQ(spi_changeGyro(kGyro, &two, 0), 0);
	for (int f = 0; f < 5; f++) {
		ASSERT_TRUE(spi.run_frame());
	}
	EXPECT_EQ(rec.of(SPI_GYRO_EVT_FRAME_END),
		  (std::vector<uint32_t>{ 0x7FFFFFFF, 0, 1, 2, 3 }));
	auto recs = pop_all();
	ASSERT_FALSE(recs.empty());
	EXPECT_EQ(recs.front().uiFrameCnt, 0x7FFFFFFEu);
	// Frames 0x7FFFFFFE and 0x7FFFFFFF run the old 4 transfers; the even set,
	// programmed at the end of 0x7FFFFFFE for frame 0, and the odd set,
	// programmed at the end of 0x7FFFFFFF for frame 1, then run 2.
	std::vector<uint32_t> per;
	for (auto &d : recs) {
		size_t i = d.uiFrameCnt >= 0x7FFFFFFE ? d.uiFrameCnt - 0x7FFFFFFE : d.uiFrameCnt + 2;
		if (per.size() <= i)
			per.resize(i + 1);
		per[i] = d.uiOpSeq / 2 + 1;
	}
	EXPECT_EQ(per, (std::vector<uint32_t>{ 4, 4, 2, 2, 2 }));
	EXPECT_EQ(rec.count(SPI_GYRO_EVT_DMA_SWITCH), 2u);
}

// A change is programmed into a set once that set's frame has ended and
// takes effect with the set's next frame; the hardware takes it through
// the set's take bit.
TEST_F(SpiGyroTest, StagedTimingTakesEffectWithItsFrame)
{
	ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_GYRO_TG_EXT, 5), 0);
	ASSERT_EQ(start(recorded(20)), 0);
	ASSERT_TRUE(spi.run_frame());	// frame 0
	SPI_GYRO_INFO next = recorded(10);
	EXPECT_EQ(spi_changeGyro(kGyro, &next, 2), 0);
	for (int f = 1; f < 6; f++) {
		ASSERT_TRUE(spi.run_frame());
	}
	EXPECT_EQ(transfers_per_frame(pop_all()), (std::vector<uint32_t>{ 20, 20, 20, 10, 10, 10 }));
	EXPECT_EQ(rec.count(SPI_GYRO_EVT_DMA_SWITCH), 2u);
	EXPECT_EQ(spi.active_set(0).cnt & 0xFF, 9u);
	EXPECT_EQ(spi.active_set(1).cnt & 0xFF, 9u);
	// The new sync-end transfer: 10 - 1 - 2.
	EXPECT_EQ(spi.reg(REG_TRS_EN0), 1u << 7 | 1u << 9);
	// The timing extension stays in the reprogrammed format words.
	EXPECT_EQ(spi.active_set(0).fmt >> 12 & 0xF, 5u);
	EXPECT_EQ(spi.active_set(1).fmt >> 12 & 0xF, 5u);
	ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_GYRO_TG_EXT, 0), 0);
}

// A change made while an older one waits is not overridden by the older one.
TEST_F(SpiGyroTest, NewerChangeWinsOverAnOlderPendingOne)
{
	SPI_GYRO_INFO a = recorded(10), b = recorded(14), c = recorded(12);
	ASSERT_EQ(start(recorded(20)), 0);
	ASSERT_TRUE(spi.run_frame());	// frame 0
	ASSERT_EQ(spi_changeGyro(kGyro, &a, 0), 0);
	ASSERT_TRUE(spi.run_frame());	// frame 1: the odd set gets a
	ASSERT_EQ(spi_changeGyro(kGyro, &c, 0), 0);	// waits behind a for the odd set
	ASSERT_TRUE(spi.run_frame());	// frame 2: a applies to the odd set, c programmed for the even one
	ASSERT_EQ(spi_changeGyro(kGyro, &b, 0), 0);	// the newest, for both sets
	for (int f = 3; f < 10; f++) {
		ASSERT_TRUE(spi.run_frame());
	}
	EXPECT_EQ(transfers_per_frame(pop_all()),
		  (std::vector<uint32_t>{ 20, 20, 20, 10, 12, 14, 14, 14, 14, 14 }));
}

TEST_F(SpiGyroTest, ChangeNeedsARunningEngine)
{
	ASSERT_EQ(spi_stopGyro(kGyro), SPI_E_STATE);
	EXPECT_EQ(logged("spi_stopGyro: spi2: not under gyro state"), 1);
	SPI_GYRO_INFO info = recorded(10);
	EXPECT_EQ(spi_changeGyro(kGyro, &info, 0), SPI_E_SYS);
	EXPECT_EQ(logged("spi_changeGyro: Gyro mode is not running (0x0), please use spi_startGyro()"), 1);
	ASSERT_EQ(start(recorded(10)), 0);
	EXPECT_EQ(spi_changeGyro(kGyro, &info, 10), SPI_E_NOSPT);
	EXPECT_EQ(logged("spi_changeGyro: [even] Input uiSyncEndOffset is 10, but transfer count is 10"), 1);
}

// Stop: the engine's running bit is polled until it clears, the stop event
// comes in the caller's context, and the controller can be taken at once.
TEST_F(SpiGyroTest, StopEndsTheEngineAndFreesTheController)
{
	ASSERT_EQ(start(recorded(10)), 0);
	ASSERT_TRUE(spi.run_frame());
	spi.set_stop_latency(4);
	rec.clear();
	ASSERT_EQ(spi_stopGyro(kGyro), 0);
	running_ = false;
	EXPECT_FALSE(spi.engine_running());
	EXPECT_EQ(spi.reg(REG_CTRL) & (1u << 18), 0u);
	EXPECT_EQ(spi.reg(REG_XFER) & (1u << 6 | 1u << 16 | 1u << 18), 0u);
	EXPECT_EQ(rec.count(SPI_GYRO_EVT_STOPPED), 1u);
	EXPECT_EQ(spi_writeSingle(kGyro, 0), 0);
	EXPECT_EQ(spi_stopGyro(kGyro), SPI_E_STATE);
	EXPECT_FALSE(spi.run_frame());
}

// A start keeps the controller until the engine's first interrupt; the
// interrupt gives it back once, and nothing else gives away a taken one.
TEST_F(SpiGyroTest, StartKeepsTheControllerUntilTheEngineInterrupts)
{
	ASSERT_EQ(start(recorded(10)), 0);
	std::atomic<int> ret{ 99 };
	long sleeps = kstub_sleep_count();
	// Waits for the controller to be idle (without taking it).
	std::thread user([&] { ret = spi_setTransferLen(kGyro, SPI_TRANSFER_LEN_8BIT); });
	EXPECT_EQ(kstub_wait_sleeping(1, sleeps + 1), 0) << "the call did not wait";
	EXPECT_EQ(ret.load(), 99);
	EXPECT_TRUE(spi.run_frame());
	user.join();
	EXPECT_EQ(ret.load(), 0);
}

TEST_F(SpiGyroTest, InjectedFaultsBecomeEvents)
{
	ASSERT_EQ(start(recorded(10)), 0);
	spi.inject(STS_SEQ_ERR | STS_TRS_TIMEOUT, 3);
	ASSERT_TRUE(spi.run_frame());
	EXPECT_EQ(rec.count(SPI_GYRO_EVT_SEQ_ERR), 1u);
	EXPECT_EQ(rec.count(SPI_GYRO_EVT_TRS_TIMEOUT), 1u);
	EXPECT_EQ(logged("spi_isrGyroHandlePio: Gyro TRS tmo"), 1);
	// An overrunning FIFO: the engine runs on and the records that fit are kept.
	spi.set_fifo_limit(6);
	ASSERT_TRUE(spi.run_frame());
	EXPECT_GE(rec.count(SPI_GYRO_EVT_FIFO_OVERRUN), 1u);
	spi.set_fifo_limit(kFifoWords);
	ASSERT_TRUE(spi.run_frame());
	EXPECT_EQ(rec.count(SPI_GYRO_EVT_FRAME_END), 3u);
}

// An odd word count in the FIFO (a record half written) is left for the
// next drain instead of sending the drain round forever.
TEST_F(SpiGyroTest, OddFifoCountDrainsWholeRecords)
{
	ASSERT_EQ(start(recorded(1)), 0);
	spi.push_fifo_word(0xDEAD);
	ASSERT_TRUE(spi.run_frame());
	EXPECT_EQ(spi.fifo_count(), 1u);
	EXPECT_EQ(spi_getGyroQueueCount(kGyro), 2u);
}

TEST_F(SpiGyroTest, RegisterCalls)
{
	ASSERT_EQ(start(recorded(3)), 0);
	spi.set_fifo_limit(kFifoWords);
	ASSERT_TRUE(spi.run_frame(2));	// two transfers, the frame not ended
	__u32 t = 9, o = 9;
	EXPECT_EQ(spi_readGyroCounter(kGyro, &t, &o), 0);
	EXPECT_EQ(t, 1u);
	EXPECT_EQ(o, 1u);
	EXPECT_EQ(spi_readGyroCounter(kGyro, nullptr, &o), SPI_E_PAR);
	EXPECT_EQ(logged("spi_readGyroCounter: input transfer buffer NULL"), 1);
	EXPECT_EQ(spi_readGyroCounter(kGyro, &t, nullptr), SPI_E_PAR);
	EXPECT_EQ(logged("spi_readGyroCounter: input OP buffer NULL"), 1);
	EXPECT_EQ(spi_getGyroStatus(kGyro) & 3, 3u);
	spi_clrGyroStatus(kGyro, 1);
	EXPECT_EQ(spi_getGyroStatus(kGyro) & 3, 2u);
	// Two transfers of two OPs wait in the FIFO: no drain was due yet.
	unsigned long n = 0, words[8] = {};
	EXPECT_EQ(spi_getGyroFifoCnt(kGyro, &n), 0);
	EXPECT_EQ(n, 8ul);
	EXPECT_EQ(spi_getGyroFifoCnt(kGyro, nullptr), 0);
	EXPECT_EQ(spi_readGyroFifo(kGyro, 2, words), 0);
	EXPECT_EQ(spi_readGyroFifo(kGyro, 8, words + 2), 0);
	EXPECT_EQ(logged("spi_readGyroFifo: current fifo count 6 is smaller than expected count 8"), 1);
	EXPECT_EQ(spi.fifo_count(), 0u);
	EXPECT_EQ(words[0] >> 8 & 0xFF, (unsigned long)((uint16_t)generated_sample(0).g[0] >> 8));
	EXPECT_EQ(spi_readGyroFifo(kGyro, 3, nullptr), SPI_E_PAR);
	// Controllers without the engine.
	EXPECT_EQ(spi_getGyroFifoCnt(SPI_ID_1, &n), SPI_E_NOSPT);
	EXPECT_EQ(spi_getGyroQueueCount(SPI_ID_5), 0u);
	EXPECT_EQ(spi_getGyroQueueCount(7), 0u);
}

// DMA needs both sets' buffers, in memory the controller reaches.
TEST_F(SpiGyroTest, DmaStartNeedsItsBuffers)
{
	SPI_GYRO_INFO info = recorded(4);
	info.uiDma = 1;
	EXPECT_EQ(start(info), SPI_E_PAR);
	EXPECT_EQ(logged("spi_startGyro: [even] DMA buffer not set"), 1);
	static __u32 not_dmaable[64];
	ASSERT_EQ(spi_setConfig64(kGyro, SPI_CONFIG_ID_GYRO_DMA_BUF0, (uintptr_t)not_dmaable), 0);
	ASSERT_EQ(spi_setConfig64(kGyro, SPI_CONFIG_ID_GYRO_DMA_BUF1, (uintptr_t)not_dmaable), 0);
	EXPECT_EQ(start(info), SPI_E_PAR);
	ASSERT_EQ(spi_setConfig64(kGyro, SPI_CONFIG_ID_GYRO_DMA_BUF0, 0), 0);
	ASSERT_EQ(spi_setConfig64(kGyro, SPI_CONFIG_ID_GYRO_DMA_BUF1, 0), 0);
	EXPECT_FALSE(spi.engine_running());
	EXPECT_EQ(spi_writeSingle(kGyro, 0), 0);
}

class SpiGyroDmaTest : public SpiGyroTest {
protected:
	void SetUp() override
	{
		SpiGyroTest::SetUp();
		for (int k = 0; k < 2; k++) {
			buf_[k] = dma_buf(256 * 4 * 2);
			ASSERT_EQ(spi_setConfig64(kGyro, SPI_CONFIG_ID_GYRO_DMA_BUF0 + k, (uintptr_t)buf_[k]), 0);
		}
	}
	void TearDown() override
	{
		// The engine stops writing before its buffers go.
		if (running_ && spi_stopGyro(kGyro) == 0)
			service();
		running_ = false;
		for (auto *b : buf_)
			free_dma_buf(b);
		SpiGyroTest::TearDown();
	}
	void *buf_[2] = {};
};

TEST_F(SpiGyroDmaTest, FramesLandInTheirSetsBuffers)
{
	SPI_GYRO_INFO info = recorded(4);
	info.uiDma = 1;
	ASSERT_EQ(start(info), 0);
	EXPECT_EQ(spi.reg(REG_INTEN) & 0xFFE0, 0xF740u);
	EXPECT_EQ(spi.reg(REG_TRS_EN0), 0u);
	ASSERT_TRUE(spi.run_frame());
	EXPECT_EQ(spi_getGyroQueueCount(kGyro), 8u);
	auto recs = pop_all();
	ASSERT_EQ(recs.size(), 8u);
	for (uint32_t i = 0; i < 8; i++) {
		EXPECT_EQ(recs[i].uiFrameCnt, 0u);
		EXPECT_EQ(recs[i].uiOpSeq, i);
	}
	EXPECT_EQ(logged("spi_getGyroDataDma: dma buf empty: spi_getGyroData invoking count too much"), 1);
	EXPECT_EQ(rec.count(SPI_GYRO_EVT_SYNC_END), 1u);
	// Two frames without a pop: the even buffer is about to be refilled unread.
	ASSERT_TRUE(spi.run_frame());
	ASSERT_TRUE(spi.run_frame());
	EXPECT_GE(rec.count(SPI_GYRO_EVT_QUEUE_OVERRUN), 1u);
	// Counts up to 256 are for DMA.
	ASSERT_EQ(spi_stopGyro(kGyro), 0);
	service();	// the stopped interrupt ends the gyro state
	running_ = false;
	info.tgEven.uiTransferCount = 256;
	info.tgOdd.uiTransferCount = 256;
	info.tgEven.uiOpCount = 1;
	info.tgOdd.uiOpCount = 1;
	ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_GYRO_SYNC_END_OFFSET, 0), 0);
	EXPECT_EQ(spi_startGyro(kGyro, &info), 0);
	running_ = true;
}
