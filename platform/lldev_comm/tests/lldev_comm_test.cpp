// The SoC support stand-in: SRAM power by id, the chip id as a parameter,
// and the unload report of SRAMs a driver left powered.
#include <string>

#include "kstub_fixture.h"

#include "lldev_comm.h"
#include "lldev_comm_standin.h"

namespace {

using LldevComm = KstubTest;

TEST_F(LldevComm, SramPowerFollowsTheShutdownCalls)
{
	ASSERT_EQ(kstub_module_load("lldev_comm"), 0);
	EXPECT_EQ(lldev_comm_srams_powered(), 0) << "every SRAM starts shut down";
	// The switch count has no reset, so the test measures from a baseline.
	unsigned long sw = lldev_comm_sram_switches();
	EXPECT_EQ(crv_disable_sram_shutdown(192), 0);
	EXPECT_EQ(crv_disable_sram_shutdown(192), 0) << "powering a powered SRAM changes nothing";
	EXPECT_EQ(crv_disable_sram_shutdown(224), 0);
	EXPECT_EQ(lldev_comm_sram_powered(192), 1);
	EXPECT_EQ(lldev_comm_srams_powered(), 2);
	// Three power-up calls but two changes, as the second call for 192 found it on.
	EXPECT_EQ(lldev_comm_sram_switches(), sw + 2);
	EXPECT_EQ(crv_enable_sram_shutdown(192), 0);
	EXPECT_EQ(lldev_comm_sram_powered(192), 0);
	// 256 is the first id past the table; 0xffffffff would slip through a signed comparison as -1.
	// -22 is -EINVAL.
	EXPECT_EQ(crv_disable_sram_shutdown(CRV_SRAM_ID_MAX + 1), -22);
	EXPECT_EQ(crv_enable_sram_shutdown(0xffffffffu), -22);

	// 224 is still on here, so the exit function has one SRAM to report.
	kstub_module_unload("lldev_comm");
	EXPECT_EQ(kstub_printk_count("lldev_comm: 1 SRAM(s) left powered"), 1);
	// The module's exit does not clear the flags, so 224 is switched off here rather than left on
	// for later tests.
	crv_enable_sram_shutdown(224);
}

TEST_F(LldevComm, TheChipIdIsTheModuleParameter)
{
	// The null entry comes first so that the default is seen before this test sets the parameter.
	const struct {
		const char *param;
		uint32_t id0;
	} cases[] = { { nullptr, CRV_CHIP_ID_5A21 }, { "0x5A20", 0x5A20 }, { "0x5a21", 0x5A21 } };
	for (const auto &c : cases) {
		if (c.param) {
			ASSERT_EQ(kstub_param_set("lldev_comm", "chip_id", c.param), 0);
		}
		ASSERT_EQ(kstub_module_load("lldev_comm"), 0);
		EXPECT_EQ(crv_get_chip_id(0), c.id0) << (c.param ? c.param : "default");
		EXPECT_EQ(crv_get_chip_id(1), 0u) << "only index 0 names a chip";
		kstub_module_unload("lldev_comm");
	}
	EXPECT_EQ(kstub_printk_count("left powered"), 0);
}

TEST_F(LldevComm, PinMuxCaptureReadsBackTheConfiguration)
{
	ASSERT_EQ(kstub_module_load("lldev_comm"), 0);
	lldev_comm_set_pinmux(CRV_PINMUX_FUNC_SPI3, 0x21);
	// The 99s show that capture writes both records, also the 0 of a function this test never set.
	struct crv_pinmux_cfg cfg[2] = { { CRV_PINMUX_FUNC_SPI3, 99 }, { 0x02, 99 } };
	EXPECT_EQ(crv_pinmux_capture(cfg, 2), 0);
	EXPECT_EQ(cfg[0].config, 0x21u);
	EXPECT_EQ(cfg[1].config, 0u);
	cfg[1].func = CRV_PINMUX_FUNC_MAX + 1;
	EXPECT_EQ(crv_pinmux_capture(cfg, 2), -22);
	EXPECT_EQ(crv_pinmux_capture(nullptr, 1), -22);
	EXPECT_EQ(crv_pinmux_capture(cfg, 0), -22);
	// A failure a test asks for comes once.
	lldev_comm_fail_pinmux(-5);
	// The first capture uses up the pending failure, so the second one succeeds.
	EXPECT_EQ(crv_pinmux_capture(cfg, 1), -5);
	EXPECT_EQ(crv_pinmux_capture(cfg, 1), 0);
	// Unloading does not clear the table, so the word is put back to 0 by hand.
	lldev_comm_set_pinmux(CRV_PINMUX_FUNC_SPI3, 0);
	kstub_module_unload("lldev_comm");
}

TEST_F(LldevComm, SuspendModeAndTheMicrosecondCounter)
{
	ASSERT_EQ(kstub_module_load("lldev_comm"), 0);
	EXPECT_EQ(crv_get_suspend_mode(), 0);
	// Set while the module is loaded: the getter reads the parameter at each call, so the change
	// shows at once.
	ASSERT_EQ(kstub_param_set("lldev_comm", "suspend_mode", "1"), 0);
	EXPECT_EQ(crv_get_suspend_mode(), 1);
	ASSERT_EQ(kstub_param_set("lldev_comm", "suspend_mode", "0"), 0);
	// The counter is the monotonic clock in microseconds: it moves with it only.
	uint64_t t0 = hwclock_get_longcounter();
	EXPECT_EQ(hwclock_get_longcounter(), t0);
	kstub_advance_ns(1500000);
	// 1500000 ns is a whole number of microseconds, so the difference is exactly 1500 whatever
	// remainder the start time had.
	EXPECT_EQ(hwclock_get_longcounter(), t0 + 1500);
	kstub_module_unload("lldev_comm");
}

} // namespace
