// crv_gyro_spi controllers on the modelled controller 2: the register image
// an open leaves, configuration items, chip select, words on both wait
// paths, word buffers by programmed I/O and DMA, and the interrupt entry.
#include "gyro_fixture.h"
#include "gyro_seam.h"
#include "oshim_test_api.h"

using namespace gyro_model;

extern "C" {
void *vmalloc(unsigned long size);	// the stand-in's, as a module calls it
void vfree(const void *addr);
}

namespace {

constexpr uint32_t CTRL_EN = 1u << 0, CTRL_CS = 1u << 1;
constexpr uint32_t CFG_DATA_OUT = 1u << 12;

// A slave that answers each byte with a running count and keeps what it got.
class CountingSlave : public SpiSlave {
public:
	void select(unsigned) override { frames++; }
	uint8_t exchange(uint8_t tx) override
	{
		got.push_back(tx);
		return next++;
	}
	void deselect() override {}
	std::vector<uint8_t> got;
	uint8_t next = 0x10;
	int frames = 0;
};

struct ConfigItem {
	uint32_t id, value;
};

}  // namespace

class SpiCtrlTest : public GyroSpiTest {
protected:
	void configure(const std::vector<ConfigItem> &items)
	{
		for (const auto &c : items) {
			ASSERT_EQ(spi_setConfig(kGyro, c.id, c.value), 0) << "id " << c.id;
		}
	}
	// The bytes of every chip-select frame the driver (not the engine) drove.
	std::vector<std::vector<uint8_t>> driver_frames(bool rx = false)
	{
		std::vector<std::vector<uint8_t>> out;
		for (const auto &f : spi.frames_seen())
			if (!f.by_engine)
				out.push_back(rx ? f.rx : f.tx);
		return out;
	}
};

// What an open writes, for the configuration it is given.
TEST_F(SpiCtrlTest, OpenProgramsTheControllerFromItsConfiguration)
{
	struct Case {
		const char *name;
		std::vector<ConfigItem> cfg;
		uint32_t ctrl, cfgreg, xfer, sample, dly;
	} cases[] = {
		{ "defaults", {}, CTRL_EN | CTRL_CS, 0x3000, 0x1, 1u << 20, 1u << 16 | 1 },
		{ "mode 3, active high, ids 2, 3 and 8",
		  { { SPI_CONFIG_ID_BUSMODE, 3 }, { SPI_CONFIG_ID_CS_ACT_LEVEL, 1 },
		    { SPI_CONFIG_ID_XFER_BIT0, 0 }, { SPI_CONFIG_ID_CFG_B13_OFF, 1 },
		    { SPI_CONFIG_ID_CFG_B16, 7 } },
		  CTRL_EN, 3 << 2 | 1 | 0x1000 | 0x10000, 0, 1u << 16, 1u << 16 | 1 },
		{ "mode 2 latches like mode 0", { { SPI_CONFIG_ID_BUSMODE, 2 }, { SPI_CONFIG_ID_XFER_BIT0, 9 } },
		  CTRL_EN | CTRL_CS, 2 << 2 | 0x3000, 0x1, 1u << 20, 1u << 16 | 1 },
		// 24 MHz: 1 us is 24 cycles; the controller adds 4 to the packet delay.
		{ "delays of 1 us", { { SPI_CONFIG_ID_CS_DLY, 1 }, { SPI_CONFIG_ID_PKT_DLY, 1 } },
		  CTRL_EN | CTRL_CS, 0x3000, 0x1, 1u << 20, 20u << 16 | 24 },
		{ "delays in cycles",
		  { { SPI_CONFIG_ID_GYRO_TIMING_IN_CYCLES, 1 }, { SPI_CONFIG_ID_CS_DLY, 5 },
		    { SPI_CONFIG_ID_PKT_DLY, 300 } },
		  CTRL_EN | CTRL_CS, 0x3000, 0x1, 1u << 20, 300u << 16 | 5 },
		// Longer than the fields hold: the longest delay, not the low bits.
		{ "delays clamped", { { SPI_CONFIG_ID_CS_DLY, 20 }, { SPI_CONFIG_ID_PKT_DLY, 400 } },
		  CTRL_EN | CTRL_CS, 0x3000, 0x1, 1u << 20, 0x1FFFu << 16 | 0xFF },
		{ "cycles clamped",
		  { { SPI_CONFIG_ID_GYRO_TIMING_IN_CYCLES, 1 }, { SPI_CONFIG_ID_CS_DLY, 0x100 },
		    { SPI_CONFIG_ID_PKT_DLY, 0x2000 } },
		  CTRL_EN | CTRL_CS, 0x3000, 0x1, 1u << 20, 0x1FFFu << 16 | 0xFF },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		configure(c.cfg);
		ASSERT_EQ(spi_open(kGyro), 0);
		EXPECT_EQ(spi.reg(REG_CTRL), c.ctrl);
		EXPECT_EQ(spi.reg(REG_CFG), c.cfgreg);
		EXPECT_EQ(spi.reg(REG_XFER), c.xfer);
		EXPECT_EQ(spi.reg(REG_SAMPLE), c.sample);
		EXPECT_EQ(spi.reg(REG_DLY), c.dly);
		EXPECT_EQ(spi.reg(REG_INTEN), 0x18u);
		ASSERT_EQ(spi_close(kGyro), 0);
		// Back to the defaults for the next case.
		configure({ { SPI_CONFIG_ID_BUSMODE, 0 }, { SPI_CONFIG_ID_CS_ACT_LEVEL, 0 },
			    { SPI_CONFIG_ID_XFER_BIT0, 1 }, { SPI_CONFIG_ID_CFG_B13_OFF, 0 },
			    { SPI_CONFIG_ID_CFG_B16, 0 }, { SPI_CONFIG_ID_CS_DLY, 0 },
			    { SPI_CONFIG_ID_PKT_DLY, 0 }, { SPI_CONFIG_ID_GYRO_TIMING_IN_CYCLES, 0 } });
	}
}

TEST_F(SpiCtrlTest, DelayMessagesTellTheDelayTheCyclesGive)
{
	configure({ { SPI_CONFIG_ID_CS_DLY, 20 }, { SPI_CONFIG_ID_PKT_DLY, 400 } });
	ASSERT_EQ(spi_open(kGyro), 0);
	// 255 cycles of 24 MHz are 10 us; 8191 + 4 cycles are 341 us.
	EXPECT_EQ(logged("spi_open: expec CS delay is 20 us, real delay will be 10 us"), 1);
	EXPECT_EQ(logged("spi_open: expec PKT delay is 400 us, real delay will be 341 us"), 1);
	ASSERT_EQ(spi_close(kGyro), 0);
}

TEST_F(SpiCtrlTest, WordLengthSurvivesCloseAndOpen)
{
	ASSERT_EQ(spi_open(kGyro), 0);
	ASSERT_EQ(spi_setTransferLen(kGyro, SPI_TRANSFER_LEN_16BIT), 0);
	EXPECT_EQ(spi.reg(REG_XFER) & 4, 4u);
	EXPECT_EQ(spi_setTransferLen(kGyro, 2), SPI_E_PAR);
	EXPECT_EQ(logged("spi_setTransferLen: SPI2: incorrect length: 0x2. Only support 1 or 2 byte"), 1);
	ASSERT_EQ(spi_close(kGyro), 0);
	ASSERT_EQ(spi_open(kGyro), 0);
	EXPECT_EQ(spi.reg(REG_XFER), 0x5u);
	ASSERT_EQ(spi_close(kGyro), 0);
}

TEST_F(SpiCtrlTest, OpenWhenOpenAndCloseWhenClosedTouchNothing)
{
	EXPECT_EQ(spi_close(kGyro), 0);
	ASSERT_EQ(spi_open(kGyro), 0);
	spi.clear_writes();
	EXPECT_EQ(spi_open(kGyro), 0);
	EXPECT_TRUE(spi.writes().empty());
	ASSERT_EQ(spi_close(kGyro), 0);
	spi.clear_writes();
	EXPECT_EQ(spi_close(kGyro), 0);
	EXPECT_TRUE(spi.writes().empty());
}

// A second user waits for the first one's close instead of sharing the controller.
TEST_F(SpiCtrlTest, AnotherOpenerWaitsForTheClose)
{
	ASSERT_EQ(spi_open(kGyro), 0);
	std::atomic<int> result{ 99 };
	long sleeps = kstub_sleep_count();
	std::thread other([&] { result = spi_open(kGyro); });
	EXPECT_EQ(kstub_wait_sleeping(1, sleeps + 1), 0) << "the second open did not wait";
	EXPECT_EQ(result.load(), 99);
	ASSERT_EQ(spi_close(kGyro), 0);
	other.join();
	EXPECT_EQ(result.load(), 0);
	EXPECT_EQ(spi.reg(REG_CTRL) & CTRL_EN, CTRL_EN);
	// The close of the new holder from here is as good as its own.
	EXPECT_EQ(spi_close(kGyro), 0);
}

TEST_F(SpiCtrlTest, BadIdsAndControllersWithoutAWindowAreRefused)
{
	uint32_t w = 0;
	uint32_t buf[4] = {};
	for (uint32_t id : { 5u, 6u, 0xFFFFFFFFu }) {
		SCOPED_TRACE(id);
		EXPECT_EQ(spi_open(id), SPI_E_ID);
		EXPECT_EQ(spi_close(id), SPI_E_ID);
		EXPECT_EQ(spi_setConfig(id, SPI_CONFIG_ID_FREQ, 1), SPI_E_ID);
		EXPECT_EQ(spi_setConfig64(id, SPI_CONFIG_ID_GYRO_DMA_BUF0, 1), SPI_E_ID);
		EXPECT_EQ(spi_setTransferLen(id, 0), SPI_E_ID);
		EXPECT_EQ(spi_setBusWidth(id, 0), SPI_E_ID);
		EXPECT_EQ(spi_writeSingle(id, 1), SPI_E_ID);
		EXPECT_EQ(spi_writeReadSingle(id, 1, &w), SPI_E_ID);
		EXPECT_EQ(spi_readSingle(id, &w), SPI_E_ID);
		EXPECT_EQ(spi_writeReadData(id, 4, buf, nullptr, 0), SPI_E_ID);
		spi_setCSActive(id, 1);
	}
	// Controllers 0, 1, 3 and 4 have no register window mapped: refused, not
	// driven through a null base.
	for (uint32_t id : { SPI_ID_1, SPI_ID_2, SPI_ID_4, SPI_ID_5 }) {
		SCOPED_TRACE(id);
		EXPECT_EQ(spi_open(id), SPI_E_SYS);
		EXPECT_EQ(spi_writeSingle(id, 1), SPI_E_SYS);
		EXPECT_EQ(spi_writeReadData(id, 4, buf, nullptr, 0), SPI_E_SYS);
		EXPECT_EQ(spi_setConfig(id, SPI_CONFIG_ID_LATCH_DELAY, 1), SPI_E_SYS);
		spi_setCSActive(id, 1);
		// Configuration kept for later still works.
		EXPECT_EQ(spi_setConfig(id, SPI_CONFIG_ID_FREQ, 1000000), 0);
	}
	EXPECT_GE(logged("spi_open: SPI0: no register window"), 1);
}

TEST_F(SpiCtrlTest, ConfigurationItems)
{
	struct Case {
		uint32_t id, value;
		int ret;
		const char *message;
	} cases[] = {
		{ SPI_CONFIG_ID_FREQ, 50000000, 0, "spi_setConfig: SPI_ID_3 upper limit is 48MHz, not 50000000 Hz" },
		{ SPI_CONFIG_ID_FREQ, 48000000, 0, nullptr },
		{ SPI_CONFIG_ID_AUTOPINMUX, 1, SPI_E_NOSPT, "spi_setConfig: spi_setConfig: not support SPI_CONFIG_ID_AUTOPINMUX" },
		{ 13, 0, SPI_E_NOSPT, nullptr },
		{ 17, 0, SPI_E_NOSPT, nullptr },
		{ 28, 0, SPI_E_NOSPT, nullptr },
		{ SPI_CONFIG_ID_LATCH_DELAY, 3, 0, "configID 0xb with invalid configContext 0x3, force it to 2T" },
		{ SPI_CONFIG_ID_LATCH_EDGE, 2, 0, "configID 0xc with invalid configContext 0x2, force it to rising edge" },
		{ SPI_CONFIG_ID_GYRO_INT_MASK2, 0x55, 0, nullptr },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		kstub_printk_clear();
		EXPECT_EQ(spi_setConfig(kGyro, c.id, c.value), c.ret);
		if (c.message) {
			EXPECT_EQ(logged(c.message), 1) << kstub_printk_log();
		}
		else {
			EXPECT_STREQ(kstub_printk_log(), "");
		}
	}
	EXPECT_EQ(spi_setConfig64(kGyro, SPI_CONFIG_ID_FREQ, 1), SPI_E_NOSPT);
}

TEST_F(SpiCtrlTest, LatchItemsActAtOnceUntilTheNextOpen)
{
	ASSERT_EQ(spi_open(kGyro), 0);
	EXPECT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_LATCH_DELAY, 3), 0);
	EXPECT_EQ(spi.reg(REG_SAMPLE), 2u << 16 | 1u << 20);
	EXPECT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_LATCH_EDGE, 2), 0);
	EXPECT_EQ(spi.reg(REG_SAMPLE), 2u << 16);
	EXPECT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_XFER_BIT0_NOW, 0), 0);
	EXPECT_EQ(spi.reg(REG_XFER) & 1, 0u);
	ASSERT_EQ(spi_close(kGyro), 0);
	ASSERT_EQ(spi_open(kGyro), 0);
	EXPECT_EQ(spi.reg(REG_SAMPLE), 1u << 20);
	EXPECT_EQ(spi.reg(REG_XFER) & 1, 1u);
	ASSERT_EQ(spi_close(kGyro), 0);
}

TEST_F(SpiCtrlTest, ChipSelectFollowsItsActiveLevel)
{
	for (uint32_t high : { 0u, 1u }) {
		SCOPED_TRACE(high);
		ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_CS_ACT_LEVEL, high), 0);
		ASSERT_EQ(spi_open(kGyro), 0);
		EXPECT_EQ(spi.reg(REG_CTRL) & CTRL_CS, high ? 0 : CTRL_CS);
		spi_setCSActive(kGyro, 1);
		EXPECT_EQ(spi.reg(REG_CTRL) & CTRL_CS, high ? CTRL_CS : 0);
		spi_setCSActive(kGyro, 0);
		EXPECT_EQ(spi.reg(REG_CTRL) & CTRL_CS, high ? 0 : CTRL_CS);
		ASSERT_EQ(spi_close(kGyro), 0);
	}
	EXPECT_EQ(driver_frames().size(), 2u);
}

TEST_F(SpiCtrlTest, BusWidthCodesAndDirection)
{
	struct Case {
		uint32_t width;
		int ret;
		uint32_t bits;	// configuration bits 8, 9 and 12
	} cases[] = {
		{ 1, 0, 2u << 8 }, { 2, 0, 1u << 8 }, { 0, 0, CFG_DATA_OUT }, { 3, SPI_E_PAR, CFG_DATA_OUT },
	};
	ASSERT_EQ(spi_open(kGyro), 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.width);
		EXPECT_EQ(spi_setBusWidth(kGyro, c.width), c.ret);
		EXPECT_EQ(spi.reg(REG_CFG) & (0x300 | CFG_DATA_OUT), c.bits);
	}
	// In a multi-line width bit 12 drives the data lines for writes only.
	ASSERT_EQ(spi_setBusWidth(kGyro, 1), 0);
	uint32_t w;
	ASSERT_EQ(spi_readSingle(kGyro, &w), 0);
	EXPECT_EQ(spi.reg(REG_CFG) & CFG_DATA_OUT, 0u);
	ASSERT_EQ(spi_writeSingle(kGyro, 1), 0);
	EXPECT_EQ(spi.reg(REG_CFG) & CFG_DATA_OUT, CFG_DATA_OUT);
	ASSERT_EQ(spi_close(kGyro), 0);
	// An open writes the configuration whole: the code is back to 0.
	ASSERT_EQ(spi_open(kGyro), 0);
	EXPECT_EQ(spi.reg(REG_CFG) & 0x300, 0u);
	ASSERT_EQ(spi_setBusWidth(kGyro, 0), 0);
	ASSERT_EQ(spi_close(kGyro), 0);
}

// Above 500 kHz a word is polled, at or below it the word-done interrupt ends the wait.
TEST_F(SpiCtrlTest, WordsOnBothWaitPaths)
{
	for (uint32_t freq : { 24000000u, 500000u }) {
		SCOPED_TRACE(freq);
		ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_FREQ, freq), 0);
		ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_BUSMODE, 3), 0);
		ASSERT_EQ(spi_open(kGyro), 0);
		spi.clear_frames();
		spi.set_word_latency(freq > 500000 ? 3 : 0);
		uint32_t id = 0;
		int ret = serve_while([&] {
			spi_setCSActive(kGyro, 1);
			spi_setTransferLen(kGyro, SPI_TRANSFER_LEN_16BIT);
			int r = spi_writeReadSingle(kGyro, 0xF500, &id);
			spi_setCSActive(kGyro, 0);
			return r;
		});
		EXPECT_EQ(ret, 0);
		EXPECT_EQ(id, 0x0067u);
		auto f = driver_frames();
		ASSERT_EQ(f.size(), 1u);
		EXPECT_EQ(f[0], (std::vector<uint8_t>{ 0xF5, 0x00 }));
		// The interrupt path leaves the word-done interrupt disabled again.
		EXPECT_EQ(spi.reg(REG_INTEN), 0x18u);
		ASSERT_EQ(spi_close(kGyro), 0);
	}
}

TEST_F(SpiCtrlTest, SingleTransfersNeedAnOutput)
{
	ASSERT_EQ(spi_open(kGyro), 0);
	EXPECT_EQ(spi_writeReadSingle(kGyro, 1, nullptr), SPI_E_PAR);
	EXPECT_EQ(spi_readSingle(kGyro, nullptr), SPI_E_PAR);
	EXPECT_EQ(logged("spi_readSingle: SPI2: rx buffer is NULL"), 1);
	// The controller was not taken by the refusals.
	EXPECT_EQ(spi_writeSingle(kGyro, 1), 0);
	ASSERT_EQ(spi_close(kGyro), 0);
}

class SpiDataTest : public SpiCtrlTest {
protected:
	void SetUp() override
	{
		SpiCtrlTest::SetUp();
		spi.attach(&slave);
		ASSERT_EQ(spi_open(kGyro), 0);
		spi_setCSActive(kGyro, 1);
	}
	void TearDown() override
	{
		spi_setCSActive(kGyro, 0);
		EXPECT_EQ(spi_close(kGyro), 0);
		SpiCtrlTest::TearDown();
	}
	CountingSlave slave;
};

TEST_F(SpiDataTest, ProgrammedIoCases)
{
	__u32 tx[4] = { 0xA1, 0xB2, 0xC3, 0xD4 }, rx[4] = {};
	EXPECT_EQ(spi_writeReadData(kGyro, 0, tx, rx, 0), SPI_E_PAR);
	EXPECT_EQ(logged("spi_writeReadData: Input uiWordCount is 0, just return"), 1);

	// Full duplex in width 0: count words out and in.
	EXPECT_EQ(spi_writeReadData(kGyro, 4, tx, rx, 0), 0);
	EXPECT_EQ(slave.got, (std::vector<uint8_t>{ 0xA1, 0xB2, 0xC3, 0xD4 }));
	EXPECT_EQ(std::vector<__u32>(rx, rx + 4), (std::vector<__u32>{ 0x10, 0x11, 0x12, 0x13 }));
	// 8-bit words are sent with transfer kind 4 (code 3).
	EXPECT_EQ(spi.reg(REG_XFER) >> 4 & 3, 3u);

	// Neither buffer: dummy words.
	slave.got.clear();
	EXPECT_EQ(spi_writeReadData(kGyro, 2, nullptr, nullptr, 0), 0);
	EXPECT_EQ(slave.got, (std::vector<uint8_t>{ 0, 0 }));
	EXPECT_EQ(logged("both tx and rx buffer are NULL, send dummy data"), 1);

	// Full duplex in a multi-line width is refused in both modes.
	ASSERT_EQ(spi_setBusWidth(kGyro, 1), 0);
	EXPECT_EQ(spi_writeReadData(kGyro, 4, tx, rx, 0), SPI_E_PAR);
	EXPECT_EQ(logged("don't support full duplex transfer PIO mode without 1bit transfer mode"), 1);
	__u32 *a = dma_buf(4), *b = dma_buf(4);
	EXPECT_EQ(spi_writeReadData(kGyro, 4, a, b, 1), SPI_E_PAR);
	EXPECT_EQ(logged("don't support full duplex transfer DMA mode without 1bit transfer mode"), 1);
	free_dma_buf(a);
	free_dma_buf(b);
	ASSERT_EQ(spi_setBusWidth(kGyro, 0), 0);

	// 16-bit words use kind 2 (code 1).
	ASSERT_EQ(spi_setTransferLen(kGyro, SPI_TRANSFER_LEN_16BIT), 0);
	slave.got.clear();
	EXPECT_EQ(spi_writeReadData(kGyro, 1, tx, nullptr, 0), 0);
	EXPECT_EQ(slave.got, (std::vector<uint8_t>{ 0x00, 0xA1 }));
	EXPECT_EQ(spi.reg(REG_XFER) >> 4 & 3, 1u);
}

TEST_F(SpiDataTest, DmaMovesOneBuffer)
{
	__u32 *tx = dma_buf(3), *rx = dma_buf(3);
	tx[0] = 0x11;
	tx[1] = 0x22;
	tx[2] = 0x33;
	EXPECT_EQ(spi_writeReadData(kGyro, 3, tx, nullptr, 1), 0);
	EXPECT_EQ(spi.dma_starts(), 1u);
	EXPECT_EQ(slave.got, (std::vector<uint8_t>{ 0x11, 0x22, 0x33 }));
	EXPECT_EQ(spi.reg(REG_DMA_DIR), 1u);
	EXPECT_EQ(spi.reg(REG_DMA_LEN), 12u);
	service();	// the DMA-done interrupt gives the controller back
	slave.next = 0x10;

	// The receive: the data is the caller's once the controller is taken again.
	EXPECT_EQ(spi_writeReadData(kGyro, 3, nullptr, rx, 1), 0);
	EXPECT_EQ(spi.reg(REG_DMA_DIR), 0u);
	service();
	EXPECT_EQ(spi_writeSingle(kGyro, 0), 0);
	EXPECT_EQ(std::vector<__u32>(rx, rx + 3), (std::vector<__u32>{ 0x10, 0x11, 0x12 }));
	free_dma_buf(tx);
	free_dma_buf(rx);
}

// DMA only reaches word-aligned linear-map memory; anything else goes by programmed I/O.
TEST_F(SpiDataTest, DmaFallsBackToProgrammedIo)
{
	__u32 *buf = dma_buf(5);
	buf[0] = 0x44444444;
	buf[1] = 0x55555555;
	__u32 *misaligned = (__u32 *)((char *)buf + 2);
	EXPECT_EQ(spi_writeReadData(kGyro, 1, misaligned, nullptr, 1), 0);
	EXPECT_EQ(logged("spi_writeReadData: buffer not word alignment, switch to PIO"), 1);
	__u32 on_stack[2] = { 0x66, 0x77 };
	EXPECT_EQ(spi_writeReadData(kGyro, 2, on_stack, nullptr, 1), 0);
	EXPECT_EQ(logged("spi_writeReadData: buffer not DMA-able, switch to PIO"), 1);
	// vmalloc memory has no physical address the controller could use either.
	__u32 *virt = static_cast<__u32 *>(vmalloc(8));
	virt[0] = 0x88;
	EXPECT_EQ(spi_writeReadData(kGyro, 1, virt, nullptr, 1), 0);
	EXPECT_EQ(logged("spi_writeReadData: buffer not DMA-able, switch to PIO"), 2);
	vfree(virt);
	EXPECT_EQ(spi_writeReadData(kGyro, 1, buf, nullptr, 2), 0);
	EXPECT_EQ(spi.dma_starts(), 0u);
	EXPECT_EQ(slave.got, (std::vector<uint8_t>{ 0x44, 0x66, 0x77, 0x88, 0x44 }));
	free_dma_buf(buf);
}

// Requests are cut into chunks of 0x3FFFFF words; above 0xFFFFFF bytes the
// result says so after the transfer.
TEST_F(SpiDataTest, DmaChunks)
{
	const uint32_t words = 0x3FFFFF + 5;
	__u32 *tx = dma_buf(words);
	for (uint32_t i = 0; i < words; i++)
		tx[i] = i;
	spi.hold_dma(true);
	spi.clear_writes();
	int ret = serve_while([&] { return spi_writeReadData(kGyro, words, tx, nullptr, 1); });
	EXPECT_EQ(ret, SPI_E_LEN);
	EXPECT_EQ(spi.dma_starts(), 2u);
	std::vector<uint32_t> lens, addrs;
	for (auto &w : spi.writes()) {
		if (w.first == REG_DMA_LEN)
			lens.push_back(w.second);
		if (w.first == REG_DMA_ADDR)
			addrs.push_back(w.second);
	}
	EXPECT_EQ(lens, (std::vector<uint32_t>{ 0xFFFFFC, 20 }));
	ASSERT_EQ(addrs.size(), 2u);
	EXPECT_EQ(addrs[1] - addrs[0], 0xFFFFFCu);
	// The last chunk finishes in the background; the next call waits for it.
	ret = serve_while([&] { return spi_writeSingle(kGyro, 0); });
	EXPECT_EQ(ret, 0);
	ASSERT_EQ(slave.got.size(), (size_t)words + 1);
	EXPECT_EQ(slave.got[0x3FFFFF + 4], (uint8_t)(0x3FFFFF + 4));
	free_dma_buf(tx);
}

// A chunk the hardware aborts ends the request with an error, not 0.
TEST_F(SpiDataTest, AbortedChunkFailsTheRequest)
{
	const uint32_t words = 0x3FFFFF + 1;
	__u32 *rx = dma_buf(words);
	spi.hold_dma(true);
	spi.fail_next_dma();
	int ret = serve_while([&] { return spi_writeReadData(kGyro, words, nullptr, rx, 1); });
	EXPECT_EQ(ret, SPI_E_SYS);
	EXPECT_EQ(spi.dma_starts(), 1u);
	// The controller is free again.
	EXPECT_EQ(spi_writeSingle(kGyro, 0), 0);
	free_dma_buf(rx);
}

TEST_F(SpiDataTest, AbortTestStopsEveryStart)
{
	kstub_param_set("crv_gyro_spi", "gyro_spi_debug_level", "6");
	__u32 *tx = dma_buf(2);
	spi.hold_dma(true);
	ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_DMA_ABORT_TEST, 1), 0);
	EXPECT_EQ(spi_writeReadData(kGyro, 2, tx, nullptr, 1), 0);
	EXPECT_EQ(logged("abort DMA, 0x"), 1);
	EXPECT_TRUE(slave.got.empty());
	ASSERT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_DMA_ABORT_TEST, 0), 0);
	int ret = serve_while([&] { return spi_writeSingle(kGyro, 0); });
	EXPECT_EQ(ret, 0);
	EXPECT_EQ(logged("spi_waitClrFlag: spi_waitClrFlag: DMA aborted"), 1);
	kstub_param_set("crv_gyro_spi", "gyro_spi_debug_level", "5");
	free_dma_buf(tx);
}

// The interrupt entry: what it acknowledges, the word-done enable and the
// idle and done bits it hands to a waiting caller, for each pending set.
TEST_F(SpiDataTest, InterruptEntryTable)
{
	constexpr uint32_t WORD = 1u << 1, DMA = 1u << 3, STRAY = 1u << 4, FRAME_END = 0x80;
	constexpr uint32_t IDLE = 1u << kGyro, DONE = 0x400u << kGyro;
	constexpr uint32_t kWaitOr = 2;	// look, clear nothing
	struct Case {
		const char *name;
		uint32_t enable;	// besides the 0x18 of an open
		uint32_t raised;
		uint32_t status_after;
		bool word_enable_after;
		uint32_t flags;
	} cases[] = {
		{ "word done", WORD, WORD, 0, false, DONE },
		{ "DMA done, nothing left", 0, DMA, 0, false, IDLE },
		{ "only enabled bits are pending", 0, WORD | DMA, WORD, false, IDLE },
		{ "DMA done wins over word done", WORD, WORD | DMA, 0, true, IDLE },
		{ "a stray bit", 0, STRAY, 0, false, 0 },
		{ "engine bits of a stopped engine", FRAME_END, FRAME_END, 0, false, 0 },
	};
	const uint32_t fid = spi_seam_flag_id();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(vos_flag_clr(fid, IDLE | DONE), 0);
		spi.write(REG_INTEN, 0x18 | c.enable);
		spi.raise(c.raised);
		EXPECT_EQ(service(), 1);
		EXPECT_EQ(spi.reg(REG_STS) & 0xFFFE, c.status_after);
		EXPECT_EQ((spi.reg(REG_INTEN) & WORD) != 0, c.word_enable_after);
		uint32_t seen = 0;
		vos_flag_wait_timeout(&seen, fid, IDLE | DONE, kWaitOr, 0);
		EXPECT_EQ(seen, c.flags);
		spi.write(REG_STS, 0xFFFE);
		ASSERT_EQ(vos_flag_set(fid, IDLE), 0);
	}
	spi.write(REG_INTEN, 0x18);
}

// Only a DMA chunk, a word or the engine's first interrupt hand anything to a
// waiting caller: a stray interrupt leaves a taken controller taken.
TEST_F(SpiDataTest, StrayInterruptGivesNothingAway)
{
	__u32 *rx = dma_buf(4);
	spi.hold_dma(true);
	ASSERT_EQ(spi_writeReadData(kGyro, 4, nullptr, rx, 1), 0);	// in flight
	spi.raise(1u << 4);
	EXPECT_EQ(service(), 1);
	std::atomic<int> ret{ 99 };
	long sleeps = kstub_sleep_count();
	std::thread other([&] { ret = spi_writeSingle(kGyro, 0); });
	EXPECT_EQ(kstub_wait_sleeping(1, sleeps + 1), 0) << "the call did not wait";
	EXPECT_EQ(ret.load(), 99) << "the controller was handed out during the DMA";
	spi.complete_dma();
	service();
	other.join();
	EXPECT_EQ(ret.load(), 0);
	free_dma_buf(rx);
}
