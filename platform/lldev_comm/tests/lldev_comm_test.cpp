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
	unsigned long sw = lldev_comm_sram_switches();
	EXPECT_EQ(crv_disable_sram_shutdown(192), 0);
	EXPECT_EQ(crv_disable_sram_shutdown(192), 0) << "powering a powered SRAM changes nothing";
	EXPECT_EQ(crv_disable_sram_shutdown(224), 0);
	EXPECT_EQ(lldev_comm_sram_powered(192), 1);
	EXPECT_EQ(lldev_comm_srams_powered(), 2);
	EXPECT_EQ(lldev_comm_sram_switches(), sw + 2);
	EXPECT_EQ(crv_enable_sram_shutdown(192), 0);
	EXPECT_EQ(lldev_comm_sram_powered(192), 0);
	EXPECT_EQ(crv_disable_sram_shutdown(CRV_SRAM_ID_MAX + 1), -22);
	EXPECT_EQ(crv_enable_sram_shutdown(0xffffffffu), -22);

	kstub_module_unload("lldev_comm");
	EXPECT_EQ(kstub_printk_count("lldev_comm: 1 SRAM(s) left powered"), 1);
	crv_enable_sram_shutdown(224);
}

TEST_F(LldevComm, TheChipIdIsTheModuleParameter)
{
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

} // namespace
