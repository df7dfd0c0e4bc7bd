// crv_gyro_spi's platform driver: probe and its unwinding, remove, the
// character device, suspend and resume, and calls before any probe.
#include "gyro_fixture.h"
#include "lldev_comm.h"
#include "lldev_comm_standin.h"

using namespace gyro_model;

class SpiDrvTest : public GyroSpiTest {
protected:
	SpiDrvTest() { probe_at_setup_ = false; }
};

TEST_F(SpiDrvTest, ProbeBringsTheControllerUp)
{
	ASSERT_EQ(probe_result(), 0);
	EXPECT_EQ(kstub_clk_rate("crv_gyro"), (long)kRate);
	EXPECT_EQ(kstub_clk_enabled("crv_gyro"), 1);
	EXPECT_EQ(kstub_irq_requested(irq_), 1);
	EXPECT_TRUE(kstub_device_exists("crv_gyro_spi"));
	EXPECT_TRUE(kstub_class_exists("crv_gyro_spi"));
	int err = 0;
	struct kstub_file *f = kstub_dev_open("crv_gyro_spi", &err);
	ASSERT_NE(f, nullptr) << err;
	// The node accepts an ioctl with a null argument and returns 0, while a seek on it must fail
	// with a negative result.
	EXPECT_EQ(kstub_dev_ioctl(f, 0x1234, nullptr), 0);
	EXPECT_LT(kstub_dev_llseek(f, 0, 0), 0);
	kstub_dev_close(f);
}

TEST_F(SpiDrvTest, ProbeMessagesAndTheClockRate)
{
	struct Case {
		// Rate in Hz that the device carries into probe. With none the clock gets 12 MHz, 60000000
		// is cut to 48000000, and 30000000 is used as it is without a message.
		uint32_t property;	// 0: none
		long rate;
		const char *message;
	} cases[] = {
		{ 0, 12000000, "crv_gyro_spi_probe: Set clock to default 12MHz" },
		{ 60000000, 48000000, "crv_gyro_spi_probe: Set current clock but exceed to 48MHz, set to 48MHz" },
		{ 30000000, 30000000, nullptr },
	};
	lldev_comm_set_pinmux(CRV_PINMUX_FUNC_SPI3, 0x2A);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.property);
		remove_device();
		// Clearing after the removal and before the add makes the counts of 1 below cover this
		// probe alone.
		kstub_printk_clear();
		rate_property_ = c.property;
		add_device();
		ASSERT_EQ(probe_result(), 0);
		EXPECT_EQ(kstub_clk_rate("crv_gyro"), c.rate);
		EXPECT_EQ(logged("crv_gyro_spi_probe: get pinmux 0x2a"), 1);
		EXPECT_EQ(logged("crv_gyro_spi_probe: Probe success done"), 1);
		if (c.message) {
			EXPECT_EQ(logged(c.message), 1) << kstub_printk_log();
		}
	}
	lldev_comm_set_pinmux(CRV_PINMUX_FUNC_SPI3, 0);
}

// Every acquire that fails undoes the earlier ones: the ledger is as before.
TEST_F(SpiDrvTest, ProbeUnwindsEveryStep)
{
	struct Case {
		const char *call;
		// Negative values are Linux error numbers: -12 is ENOMEM and -19 is ENODEV. The pinmux
		// case differs, since the injected -5 appears in the message but probe returns
		// SPI_E_NOSPT.
		int ret;
		const char *message;
	} cases[] = {
		{ "crv_pinmux_capture", SPI_E_NOSPT, "crv_gyro_spi_probe: get pinmux fail -5" },
		{ "kmalloc", -12, "crv_gyro_spi_probe: failed to allocate memory" },
		{ "request_mem_region", -19, "crv_gyro_spi_probe: failed to request memory resource0" },
		{ "ioremap", -19, "crv_gyro_spi_probe: ioremap() failed in module0" },
		{ "platform_get_irq", -19, "crv_gyro_spi_probe: No IRQ resource defined" },
		{ "clk_get", -19, "crv_gyro_spi_probe: faile to get clock0 source" },
		{ "alloc_chrdev_region", -19, "crv_gyro_spi_probe: Can't get device ID" },
		{ "cdev_add", -19, "crv_gyro_spi_probe: Can't add cdev" },
		{ "class_create", -19, "crv_gyro_spi_probe: failed in creating class." },
		{ "device_create", -19, "crv_gyro_spi_probe: failed in creating device0." },
		{ "request_threaded_irq", -19, "crv_gyro_spi_drv_init: failed to register an IRQ Int:" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.call);
		remove_device();
		// Taken with the device removed, so the final comparison must also come after the
		// fixture's registers, interrupt line and clock are gone.
		std::string before = kstub_ledger_text();
		long blocks = kstub_alloc_live();
		kstub_printk_clear();
		if (!strcmp(c.call, "crv_pinmux_capture"))
			lldev_comm_fail_pinmux(-5);
		else if (!strcmp(c.call, "kmalloc"))
			kstub_fail_alloc(0);
		else
			ASSERT_EQ(kstub_fail_call(c.call, 0), 0);
		add_device();
		// Probe has already run inside add_device(), so the injection can end here and cannot hit
		// the clean add at the end of the loop.
		kstub_fail_calls_off();
		kstub_fail_alloc_off();
		EXPECT_EQ(probe_result(), c.ret);
		EXPECT_EQ(logged(c.message), 1) << kstub_printk_log();
		// Checked while the platform device still exists, so a block left by the failed probe
		// cannot be hidden by the removal that follows.
		EXPECT_EQ(kstub_alloc_live(), blocks);
		kstub_platform_device_del(pdev_);
		pdev_ = nullptr;
		// Serves as the failure text below: it shows what was still held once the device was
		// deleted but before the fixture's own resources went.
		std::string after = kstub_ledger_text();
		kstub_regs_destroy(regs_);
		regs_ = nullptr;
		kstub_irq_line_free(irq_);
		irq_ = 0;
		spi.set_irq_line(0);
		kstub_clk_remove("crv_gyro");
		EXPECT_EQ(kstub_ledger_text(), before) << after;
		// Nothing of the controller is usable after a failed probe.
		EXPECT_EQ(spi_open(kGyro), SPI_E_SYS);
		// Gives the next round's remove_device() a complete device to take down, and leaves one in
		// place after the last round.
		add_device();
	}
}

TEST_F(SpiDrvTest, CallsBeforeAnyProbeReportIt)
{
	// Removal brings the driver back to the state before a probe: spi_open() then reports that
	// initialisation never ran.
	remove_device();
	kstub_printk_clear();
	uint32_t w;
	SPI_GYRO_DATA d;
	EXPECT_EQ(spi_open(kGyro), SPI_E_SYS);
	EXPECT_EQ(logged("spi_open: spi_open: spi_platform_init() never exec"), 1);
	EXPECT_EQ(spi_setConfig(kGyro, SPI_CONFIG_ID_FREQ, 1), SPI_E_SYS);
	EXPECT_EQ(spi_readSingle(kGyro, &w), SPI_E_SYS);
	EXPECT_EQ(spi_getGyroData(kGyro, &d), SPI_E_SYS);
	// The queue count and the status are returned as plain values with no error code, so a missing
	// device reads as 0.
	EXPECT_EQ(spi_getGyroQueueCount(kGyro), 0u);
	EXPECT_EQ(spi_getGyroStatus(kGyro), 0u);
	EXPECT_EQ(spi_stopGyro(kGyro), SPI_E_SYS);
	EXPECT_EQ(logged("spi_stopGyro: spi_stopGyro: spi_platform_init() never exec"), 1);
	// gyro_spi_debug_level 0 silences even the errors.
	ASSERT_EQ(kstub_param_set("crv_gyro_spi", "gyro_spi_debug_level", "0"), 0);
	// The log still holds the errors printed at the earlier level, which would fail the empty-log
	// check.
	kstub_printk_clear();
	EXPECT_EQ(spi_open(kGyro), SPI_E_SYS);
	EXPECT_STREQ(kstub_printk_log(), "");
	ASSERT_EQ(kstub_param_set("crv_gyro_spi", "gyro_spi_debug_level", "5"), 0);
	add_device();
}

// Remove frees the interrupt before the objects its handler uses, so an
// interrupt that comes during the remove finds a handler that is gone, not
// one working on destroyed objects.
TEST_F(SpiDrvTest, RemoveStopsTheInterruptFirst)
{
	ASSERT_EQ(probe_result(), 0);
	ASSERT_EQ(spi_open(kGyro), 0);
	ASSERT_EQ(spi_close(kGyro), 0);
	// Read before the source is raised, so a handler run at any point up to the check after the
	// removal changes the count.
	unsigned long fired = kstub_irq_fired(irq_);
	// A stray source holds the line while the device goes away.
	spi.raise(1u << 4);
	kstub_platform_device_del(pdev_);
	pdev_ = nullptr;
	EXPECT_EQ(kstub_irq_fired(irq_), fired);
	EXPECT_EQ(kstub_clk_enabled("crv_gyro"), 0);
	EXPECT_EQ(kstub_clk_users("crv_gyro"), 0) << "the clock handle was not put";
	EXPECT_FALSE(kstub_device_exists("crv_gyro_spi"));
	EXPECT_EQ(spi_open(kGyro), SPI_E_SYS);
	// The platform device is already deleted and its pointer cleared. This call clears up the rest
	// of the fixture before a fresh device is added.
	remove_device();
	add_device();
}

// Only a suspend that removes the clocks stops them, and resume starts them again.
TEST_F(SpiDrvTest, SuspendFollowsTheSuspendMode)
{
	ASSERT_EQ(probe_result(), 0);
	for (const char *mode : { "0", "1" }) {
		SCOPED_TRACE(mode);
		ASSERT_EQ(kstub_param_set("lldev_comm", "suspend_mode", mode), 0);
		EXPECT_EQ(kstub_platform_suspend(pdev_), 0);
		EXPECT_EQ(kstub_clk_enabled("crv_gyro"), *mode == '1' ? 0 : 1);
		EXPECT_EQ(kstub_clk_prepared("crv_gyro"), *mode == '1' ? 0 : 1);
		// In mode 0 suspend stopped nothing, so the enabled value must still be 1 after resume; in
		// mode 1 it goes from 0 back to 1.
		EXPECT_EQ(kstub_platform_resume(pdev_), 0);
		EXPECT_EQ(kstub_clk_enabled("crv_gyro"), 1);
	}
	ASSERT_EQ(kstub_param_set("lldev_comm", "suspend_mode", "0"), 0);
}
