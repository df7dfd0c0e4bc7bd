// crv_gyro_icm42607 through the operations object it gives the gyro
// aggregation stand-in, on the modelled controller and sensor: identity,
// initialisation, configuration, modes, free-run batches and fetches, and
// the module's unload.
#include "gyro_fixture.h"
#include "gyro_seam.h"
#include "imu_hub.h"
#include "imu_hub_drive.h"

using namespace gyro_model;

namespace {

constexpr uint32_t kPeriod = 33333;
constexpr uint32_t kN = 90, kTrig = 10;
constexpr uint32_t kInterval = (kPeriod - 1000) / kN;	// 359 us

// Register writes of the initialisation table, in order; the waits before
// them in microseconds (a millisecond wait or a busy wait of the table).
struct InitWrite {
	uint8_t reg, val;
	int64_t wait_before_us;
};
const InitWrite kInit[] = {
	{ 0x02, 0x10, 0 }, { 0x1F, 0x10, 10000 }, { 0x79, 0x00, 10000 }, { 0x7A, 0x2B, 0 },
	{ 0x7B, 0x06, 0 }, { 0x79, 0x00, 10 }, { 0x79, 0x28, 0 }, { 0x7A, 0x06, 0 },
	{ 0x7B, 0x04, 0 }, { 0x79, 0x00, 10 }, { 0x79, 0x28, 255 }, { 0x7A, 0x06, 0 },
	{ 0x7B, 0x0C, 0 }, { 0x79, 0x00, 10 }, { 0x1F, 0x10, 255 }, { 0x06, 0x03, 10000 },
	{ 0x20, 0x65, 0 }, { 0x21, 0x65, 0 }, { 0x23, 0x31, 0 }, { 0x24, 0x01, 0 },
	{ 0x2B, 0x08, 0 }, { 0x1F, 0x00, 10 }, { 0x1F, 0x0F, 0 }, { 0x01, 0x04, 10000 },
};

}  // namespace

class IcmTest : public GyroHubTest {
protected:
	void SetUp() override
	{
		GyroHubTest::SetUp();
		ASSERT_EQ(kstub_module_load("crv_gyro_icm42607"), 0);
		obj = imu_hub_obj(0);
		ASSERT_NE(obj, nullptr);
		batch = new imu_hub_batch;
		kstub_printk_clear();
	}
	void TearDown() override
	{
		if (obj)
			obj->close();
		delete batch;
		kstub_module_unload("crv_gyro_icm42607");
		EXPECT_EQ(imu_hub_obj(0), nullptr) << "the object outlived the module";
		GyroHubTest::TearDown();
	}
	int set_mode(uint32_t mode) { return obj->set_cfg(GYRO_CFG_OP_MODE, &mode); }
	int set_param(uint32_t period, uint32_t n, uint32_t trig, uint32_t flag = 0)
	{
		GYRO_FREE_RUN_PARAM p = { period, n, trig, flag };
		return obj->set_cfg(GYRO_CFG_FREE_RUN_PARAM, &p);
	}
	int start_free_run(uint32_t n = kN, uint32_t trig = kTrig, uint32_t flag = 0)
	{
		GYRO_FREE_RUN_PARAM p = { kPeriod, n, trig, flag };
		return imu_hub_start(&p);
	}
	// One frame's fetch at the frame time now (a new frame id each time).
	int fetch() { return imu_hub_fetch(kstub_monotonic_ns() / 1000, batch); }
	int fetch_at(uint64_t frame_time) { return imu_hub_fetch(frame_time, batch); }
	// The batch's sample i as the sensor produced it.
	Sample fetched(uint32_t i)
	{
		Sample s;
		s.g[0] = (int16_t)batch->x[i];
		s.g[1] = (int16_t)batch->y[i];
		s.g[2] = (int16_t)batch->z[i];
		s.a[0] = (int16_t)batch->ax[i];
		s.a[1] = (int16_t)batch->ay[i];
		s.a[2] = (int16_t)batch->az[i];
		return s;
	}
	// Checks that fetched samples from..to-1 are the generator's k0, k0+1, ...
	void expect_samples(uint32_t from, uint32_t to, uint32_t k0)
	{
		for (uint32_t i = from; i < to; i++) {
			ASSERT_TRUE(fetched(i) == generated_sample(k0 + i - from))
				<< "sample " << i << " should be generator's " << k0 + i - from;
		}
	}
	void expect_zero(uint32_t from, uint32_t to)
	{
		for (uint32_t i = from; i < to; i++) {
			ASSERT_EQ(batch->x[i], 0) << i;
			ASSERT_EQ(batch->ax[i], 0) << i;
		}
	}
	GYRO_OBJ *obj = nullptr;
	imu_hub_batch *batch = nullptr;
};

TEST_F(IcmTest, IdentityDecidesTheOpen)
{
	struct Case {
		uint8_t id;
		int ret;
	} cases[] = { { 0x51, 0 }, { 0x60, 0 }, { 0x67, 0 }, { 0x68, 0 }, { 0x69, SPI_E_SYS }, { 0x00, SPI_E_SYS } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		kstub_printk_clear();
		icm.set_who_am_i(c.id);
		icm.clear_writes();
		EXPECT_EQ(obj->open(), c.ret);
		if (c.ret) {
			char line[64];
			snprintf(line, sizeof(line), "ERR:gyro_open() gyroid = 0x%x", c.id);
			EXPECT_EQ(logged(line), 1) << kstub_printk_log();
			EXPECT_TRUE(icm.writes().empty()) << "a sensor refused was initialised";
		}
		EXPECT_EQ(obj->close(), 0);
	}
	// The identity is read in mode 3 with one 16-bit word: register 0x75.
	EXPECT_EQ(icm.bad_mode_frames(), 0u);
}

TEST_F(IcmTest, OpenInitialisesTheSensorOnce)
{
	spi.clear_frames();
	ASSERT_EQ(obj->open(), 0);
	auto w = icm.writes();
	ASSERT_EQ(w.size(), sizeof(kInit) / sizeof(kInit[0]));
	for (size_t i = 0; i < w.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(w[i].reg, kInit[i].reg);
		EXPECT_EQ(w[i].val, kInit[i].val);
		if (i) {
			EXPECT_GE(w[i].t_us - w[i - 1].t_us, kInit[i].wait_before_us);
		}
	}
	// Each write is a chip-select frame of its own: command, value.
	int two_byte = 0;
	for (auto &f : spi.frames_seen())
		two_byte += f.tx.size() == 2 && !(f.tx[0] & 0x80);
	EXPECT_EQ(two_byte, (int)w.size());
	EXPECT_EQ(spi.reg(REG_CFG) >> 2 & 3, 3u);
	// A second open touches nothing.
	spi.clear_frames();
	EXPECT_EQ(obj->open(), 0);
	EXPECT_TRUE(spi.frames_seen().empty());
}

TEST_F(IcmTest, ConfigurationTypes)
{
	uint32_t v = 0;
	EXPECT_EQ(obj->get_cfg(), SPI_E_NOSPT);
	EXPECT_EQ(obj->set_cfg(GYRO_CFG_OP_MODE, nullptr), SPI_E_PAR);
	EXPECT_EQ(logged("ERR:gyro_set_cfg() value is null "), 1);
	EXPECT_EQ(obj->set_cfg(5, &v), SPI_E_NOSPT);
	EXPECT_EQ(logged("ERR:gyro_set_cfg() not sup 5 "), 1);

	struct Case {
		uint32_t period, n, trig;
		int ret;
		const char *message;
	} params[] = {
		{ kPeriod, 512, 511, 0, nullptr },
		{ kPeriod, 513, 10, SPI_E_PAR, "ERR:gyro_setFreeRunParam() uiDataNum over limit 512" },
		{ kPeriod, 90, 90, SPI_E_PAR, "ERR:gyro_setFreeRunParam() uiTriggerIdx 90, uiDataNum  90" },
		{ kPeriod, 0, 0, SPI_E_PAR, "uiTriggerIdx 0, uiDataNum  0" },
	};
	for (const auto &c : params) {
		SCOPED_TRACE(c.n);
		kstub_printk_clear();
		EXPECT_EQ(set_param(c.period, c.n, c.trig), c.ret);
		if (c.message) {
			EXPECT_EQ(logged(c.message), 1) << kstub_printk_log();
		}
	}
	EXPECT_EQ(obj->set_cfg(GYRO_CFG_FREE_RUN_PARAM, nullptr), SPI_E_PAR);
	// The timing extension goes to the engine at once.
	v = 5;
	EXPECT_EQ(obj->set_cfg(GYRO_CFG_SPI_TG_EXT, &v), 0);
	ASSERT_EQ(start_free_run(), 0);
	EXPECT_EQ(spi.reg(REG_FMT_EVEN) >> 12 & 0xF, 5u);
}

TEST_F(IcmTest, ModeChanges)
{
	EXPECT_EQ(set_mode(GYRO_OP_FREE_RUN), SPI_E_SYS);	// closed
	ASSERT_EQ(obj->open(), 0);
	EXPECT_EQ(set_mode(GYRO_OP_FREE_RUN), SPI_E_SYS);
	EXPECT_EQ(logged("ERR:gyro_setMode() gyro_setMode, run mode param is not set!!"), 1);
	EXPECT_EQ(set_mode(GYRO_OP_SINGLE), 0);
	EXPECT_EQ(set_mode(7), SPI_E_SYS);
	EXPECT_EQ(logged("ERR:gyro_setMode() gyro_setMode, opMode=7!!"), 1);
	// The engine holds 96 transfers a frame: 100 samples are refused, and
	// the sensor stays open in single mode instead of claiming free run.
	ASSERT_EQ(set_param(kPeriod, 100, 10), 0);
	EXPECT_EQ(set_mode(GYRO_OP_FREE_RUN), SPI_E_NOSPT);
	EXPECT_FALSE(spi.engine_running());
	__u32 count = 9;
	icm.load(generated_sample(3));
	EXPECT_EQ(obj->get_data(&count, batch->stamps, batch->x, batch->y, batch->z), 0);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(batch->x[0], generated_sample(3).g[0]);
	// Within the engine's limits free run starts, and again is a no-op.
	ASSERT_EQ(set_param(kPeriod, kN, kTrig), 0);
	EXPECT_EQ(set_mode(GYRO_OP_FREE_RUN), 0);
	EXPECT_TRUE(spi.engine_running());
	EXPECT_EQ(set_mode(GYRO_OP_FREE_RUN), 0);
	EXPECT_EQ(set_mode(3), SPI_E_SYS);
	// No batch yet: the accelerometer fetch has nothing.
	EXPECT_EQ(obj->get_gs_data(batch->ax, batch->ay, batch->az), SPI_E_STATE);
	EXPECT_EQ(set_mode(GYRO_OP_SINGLE), 0);
	EXPECT_FALSE(spi.engine_running());
}

// The engine's record: both sets alike, OP interval 1 us, the transfer
// interval (period - 1000) / n, two 7-byte OPs reading 0x11 and 0x0B.
TEST_F(IcmTest, FreeRunProgramsTheEngine)
{
	ASSERT_EQ(start_free_run(), 0);
	EXPECT_EQ(spi.reg(REG_TRSITV_EVEN), kInterval * 24);
	EXPECT_EQ(spi.reg(REG_TRSITV_ODD), kInterval * 24);
	EXPECT_EQ(spi.reg(REG_OPITV_EVEN), 24u);
	EXPECT_EQ(spi.reg(REG_CNT_EVEN), (kN - 1) | (2 * kN) << 16);
	EXPECT_EQ(spi.reg(REG_FMT_EVEN), 0x77660100u);
	EXPECT_EQ(spi.reg(REG_OP0), 0x91u);
	EXPECT_EQ(spi.reg(REG_OP0 + 0x10), 0x8Bu);
	EXPECT_EQ(spi.reg(REG_XFER) >> 12 & 3, 1u);
	EXPECT_EQ(spi.reg(REG_XFER) & 4, 0u);	// 8-bit words
}

// The first batch after a start covers the samples since the start: it
// fills the last n - uiTriggerIdx entries of its n, the rest read as zero;
// later batches are whole and continue the first.
TEST_F(IcmTest, FirstBatchAndTheNext)
{
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch(), 0);
	EXPECT_EQ(batch->count, kN);
	expect_zero(0, kTrig);
	expect_samples(kTrig, kN, 0);
	EXPECT_EQ(logged("ERR:gyro_isr()"), 0) << kstub_printk_log();
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch(), 0);
	expect_samples(0, kN, kN - kTrig);
	EXPECT_EQ(imu_hub_data_ready_count(), 2u);
}

// A record that never reaches the batch (taken by someone else here) costs
// its own entry only: the others still go by their OP sequence to the right
// ring and entry, instead of every later record shifting into the other ring.
TEST_F(IcmTest, RecordsGoWhereTheirSequenceSays)
{
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_TRUE(spi.run_frame(30));	// transfers 0..24 drained
	SPI_GYRO_DATA stolen;
	ASSERT_EQ(spi_getGyroData(SPI_ID_3, &stolen), 0);
	EXPECT_EQ(stolen.uiOpSeq, 0u);	// transfer 0, the gyroscope
	ASSERT_TRUE(spi.run_frame());
	EXPECT_EQ(logged("ERR:gyro_isr() que 160,err 1"), 1) << kstub_printk_log();
	ASSERT_EQ(fetch(), 0);
	// Sample 0 sits at entry 10: its gyroscope part is gone, its accelerometer part is there.
	EXPECT_EQ(batch->x[kTrig], 0);
	EXPECT_EQ(batch->ax[kTrig], generated_sample(0).a[0]);
	Sample s = fetched(kTrig + 1);
	EXPECT_TRUE(s == generated_sample(1));
	expect_samples(kTrig + 1, kN, 1);
}

// A few hundred frames end to end: every fetch returns the generator's
// samples in order, and the stamps are the samples' times, spaced by the
// interval.
TEST_F(IcmTest, SamplesArriveInOrderWithTheirTimes)
{
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch(), 0);
	for (uint32_t f = 1; f < 300; f++) {
		SCOPED_TRACE(f);
		ASSERT_TRUE(spi.run_frame());
		ASSERT_EQ(fetch(), 0);
		ASSERT_EQ(batch->gs_ret, 0);
		ASSERT_EQ(batch->count, kN);
		uint32_t k0 = f * kN - kTrig;
		expect_samples(0, kN, k0);
		auto times = icm.sample_times();
		for (uint32_t i = 0; i < kN; i++) {
			ASSERT_EQ(batch->stamps[i], (uint32_t)times[k0 + i]) << i;
			if (i) {
				ASSERT_EQ(batch->stamps[i] - batch->stamps[i - 1], kInterval);
			}
		}
	}
	EXPECT_EQ(logged("ERR:"), 0) << kstub_printk_log();
}

// A fetch for a frame whose batch has not come waits half a frame period
// (17 ms here, not 16666 ms), then returns -69 with nothing.
TEST_F(IcmTest, FetchBeforeTheBatchWaitsHalfAPeriod)
{
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_EQ(fetch_at(1000), SPI_E_STATE);	// the first fetch only names its frame
	EXPECT_EQ(logged("ft1000,0,0"), 1) << kstub_printk_log();
	int64_t t0 = kstub_monotonic_ns();
	for (uint32_t i = 0; i < kN; i++)
		batch->x[i] = 7;
	ASSERT_EQ(fetch_at(2000), SPI_E_STATE);
	int64_t waited_ms = (kstub_monotonic_ns() - t0) / 1000000;
	EXPECT_GE(waited_ms, 17);
	EXPECT_LT(waited_ms, 100);
	EXPECT_EQ(logged("wai2000 -85 16666 0 0"), 1) << kstub_printk_log();
	EXPECT_EQ(batch->count, 0u);
	expect_zero(0, kN);
	// The batch comes: the same frame gets it.
	ASSERT_TRUE(spi.run_frame());
	EXPECT_EQ(fetch_at(2000), 0);
	// That batch's wake-up, which nobody waited for, does not cut the
	// next frame's wait short.
	t0 = kstub_monotonic_ns();
	ASSERT_EQ(fetch_at(3000), SPI_E_STATE);
	EXPECT_GE((kstub_monotonic_ns() - t0) / 1000000, 17);
}

// A reader more than 511 samples behind skips to what is written: the
// gyroscope and accelerometer positions together, so the next frame's
// fetches return the same new batch.
TEST_F(IcmTest, LaggingReaderCatchesUp)
{
	ASSERT_EQ(start_free_run(), 0);
	for (int f = 0; f < 7; f++) {
		ASSERT_TRUE(spi.run_frame());
	}
	// A frame time older than every batch: nothing is stale, all is lag.
	ASSERT_EQ(fetch_at(1), SPI_E_QUEUE);
	EXPECT_EQ(batch->count, kN);
	expect_zero(0, kN);
	EXPECT_EQ(logged("pt"), 1);
	__u32 w, r, ra;
	icm_seam_counts(&w, &r, &ra);
	EXPECT_EQ(r, w);
	EXPECT_EQ(ra, w);
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch_at(1), 0);
	EXPECT_EQ(batch->gs_ret, 0);
	expect_samples(0, kN, 7 * kN - kTrig);
}

// A batch older than the frame is dropped while a newer one waits.
TEST_F(IcmTest, StaleBatchIsDropped)
{
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_TRUE(spi.run_frame());
	uint64_t first = kstub_monotonic_ns() / 1000;
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch_at(first + 1), 0);
	EXPECT_EQ(logged("g_ts="), 1) << kstub_printk_log();
	expect_samples(0, kN, kN - kTrig);
}

// The sample counts wrap at 2^32 like any other number: a batch that ends
// at 0 is not taken for the first again, and a fetch compares differences.
TEST_F(IcmTest, CountsWrapAt32Bits)
{
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch(), 0);
	// Nothing unread, and the next n samples cross 2^32.
	icm_seam_set_counts(0u - kN / 2, 0u - kN / 2, 0u - kN / 2);
	ASSERT_EQ(fetch_at(1), SPI_E_STATE);	// nothing unread: nothing copied
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch_at(1), 0);
	expect_samples(0, kN, kN - kTrig);
	// A batch ending exactly at 0, then the next one: both whole.
	icm_seam_set_counts(0u - kN, 0u - kN, 0u - kN);
	ASSERT_TRUE(spi.run_frame());
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch_at(1), 0);
	expect_samples(0, kN, 2 * kN - kTrig);
	ASSERT_EQ(fetch_at(1), 0);
	expect_samples(0, kN, 3 * kN - kTrig);
	__u32 w, r, ra;
	icm_seam_counts(&w, &r, &ra);
	EXPECT_EQ(w, kN);
}

// Single mode reads the data registers: signed 16-bit plus the offsets,
// clamped to the 16-bit range.
TEST_F(IcmTest, SingleModeReadsTheRegisters)
{
	ASSERT_EQ(obj->open(), 0);
	__s32 ofs[6] = { -32700, 0, 5, 1, 2, 3 };
	ASSERT_EQ(obj->set_cfg(GYRO_CFG_OFFSET, ofs), 0);
	Sample s = {};
	s.g[0] = (int16_t)0xFF38;	// -200
	s.g[1] = 1000;
	s.g[2] = 32765;
	s.a[0] = -5;
	s.a[1] = 6;
	s.a[2] = -32768;
	icm.load(s);
	__u32 count = 0;
	ASSERT_EQ(obj->get_data(&count, batch->stamps, batch->x, batch->y, batch->z), 0);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(batch->x[0], -32768);
	EXPECT_EQ(batch->y[0], 1000);
	EXPECT_EQ(batch->z[0], 32767);
	ASSERT_EQ(obj->get_gs_data(batch->ax, batch->ay, batch->az), 0);
	EXPECT_EQ(batch->ax[0], -4);
	EXPECT_EQ(batch->ay[0], 8);
	EXPECT_EQ(batch->az[0], -32765);
	EXPECT_EQ(obj->get_data(&count, batch->stamps, nullptr, batch->y, batch->z), SPI_E_PAR);
	EXPECT_EQ(logged("ERR:gyro_getSingleData() puiDatX is NULL"), 1);
	EXPECT_EQ(obj->get_gs_data(batch->ax, batch->ay, nullptr), SPI_E_PAR);
	EXPECT_EQ(logged("ERR:gyro_getGsData() puiDatZ is NULL"), 1);
}

// With the flag the engine syncs in mode 3 and fetches return no stamps.
TEST_F(IcmTest, FlagLeavesTheStampsAlone)
{
	ASSERT_EQ(start_free_run(kN, kTrig, 1), 0);
	EXPECT_EQ(spi.reg(REG_XFER) >> 12 & 3, 3u);
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch_at(0x123456789ull), 0);
	EXPECT_EQ(batch->stamps[0], 0x23456789u);
	EXPECT_EQ(batch->stamps[1], 0x1u);
	EXPECT_EQ(batch->stamps[2], 0u);
	expect_samples(kTrig, kN, 0);
}

// Leaving free run and entering it again starts the rings over.
TEST_F(IcmTest, FreeRunAgainStartsOver)
{
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_TRUE(spi.run_frame());
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(set_mode(GYRO_OP_SINGLE), 0);
	ASSERT_EQ(set_mode(GYRO_OP_FREE_RUN), 0);
	uint32_t k = icm.samples();
	ASSERT_TRUE(spi.run_frame());
	ASSERT_EQ(fetch(), 0);
	expect_zero(0, kTrig);
	expect_samples(kTrig, kN, k);
}

// Unloading the sensor driver while the engine runs stops the engine: its
// batch callback is never called after the module is gone.
TEST_F(IcmTest, UnloadStopsARunningEngine)
{
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_TRUE(spi.run_frame());
	obj = nullptr;
	kstub_module_unload("crv_gyro_icm42607");
	EXPECT_FALSE(spi.engine_running());
	EXPECT_EQ(imu_hub_obj(0), nullptr);
	EXPECT_FALSE(spi.run_frame());
	EXPECT_EQ(spi_stopGyro(SPI_ID_3), SPI_E_STATE);
	// The controller was released as well.
	EXPECT_EQ(spi_open(SPI_ID_3), 0);
	EXPECT_EQ(spi_close(SPI_ID_3), 0);
	ASSERT_EQ(kstub_module_load("crv_gyro_icm42607"), 0);
	obj = imu_hub_obj(0);
}

// close() ends a fetch that waits for its batch.
TEST_F(IcmTest, CloseEndsAWaitingFetch)
{
	kstub_set_autoadvance(0);
	ASSERT_EQ(start_free_run(), 0);
	ASSERT_EQ(fetch_at(1), SPI_E_STATE);
	std::atomic<int> ret{ 99 };
	long sleeps = kstub_sleep_count();
	std::thread t([&] { ret = fetch_at(2); });
	EXPECT_EQ(kstub_wait_sleeping(1, sleeps + 1), 0) << "the call did not wait";
	EXPECT_EQ(obj->close(), 0);
	t.join();
	EXPECT_EQ(ret.load(), SPI_E_STATE);
	EXPECT_FALSE(spi.engine_running());
	kstub_set_autoadvance(1);
}
