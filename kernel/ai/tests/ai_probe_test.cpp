// Probe and remove of lldev_ai on the modelled accelerator: what probe
// takes, that remove gives all of it back (the clocks included), and that
// a failure at any step of probe unwinds everything before it.
#include "ai_fixture.h"

namespace ai_test {
namespace {

using AiProbe = AiTest;

// The ledger without device numbers, which the stand-in hands out anew.
std::string without_numbers(std::string s)
{
	for (size_t p = s.find("cdev "); p != std::string::npos; p = s.find("cdev ", p + 1))
		s.erase(p + 5, s.find('\n', p) - p - 5);
	return s;
}

// Brought up and down by the test itself, once per case.
class AiBare : public AiTest {
protected:
	void SetUp() override {}
	void TearDown() override {}
};

TEST_F(AiProbe, ProbeTakesWindowsLinesClocksNodeAndProcButStartsNothing)
{
	EXPECT_TRUE(kstub_device_exists("crv_ai_module0"));
	EXPECT_TRUE(kstub_class_exists("lldev_ai"));
	for (const char *e : { "cmd", "utilization", "gating_en", "dbglevel", "help" }) {
		std::string path = std::string("lldev_ai/") + e;
		EXPECT_TRUE(kstub_proc_exists(path.c_str())) << e;
		EXPECT_EQ(kstub_proc_mode(path.c_str()), 0555) << e;
	}
	for (int b = 0; b < ai_accel::BLOCKS; b++) {
		EXPECT_EQ(kstub_regs_mapped(model_->regs(Block(b))), 1) << b;
		EXPECT_TRUE(kstub_irq_requested(model_->irq(Block(b)))) << b;
	}
	for (int k = 0; k < ai_accel::kClocks; k++) {
		std::string name = ai_accel::Model::clock_name(k);
		EXPECT_EQ(kstub_clk_users(name.c_str()), 1) << name;
		EXPECT_EQ(kstub_clk_enabled(name.c_str()), 0) << name;
	}
	EXPECT_EQ(ai_accel::Model::clock_name(0), "2f0c00000.ai");
	EXPECT_EQ(lldev_comm_srams_powered(), 0) << "the engines are not started by probe";
	EXPECT_EQ(kstub_platform_suspend(model_->device()), 0);
	EXPECT_EQ(kstub_platform_resume(model_->device()), 0);
}

TEST_F(AiProbe, RemoveGivesEverythingBackClocksIncluded)
{
	std::string probed = ledger();
	EXPECT_NE(probed.find("clk 2f0c00000.ai"), std::string::npos);
	kstub_module_unload("lldev_ai");
	ai_loaded_ = false;
	EXPECT_EQ(ledger(), ledger_before_);
	EXPECT_FALSE(kstub_device_exists("crv_ai_module0"));
	EXPECT_FALSE(kstub_proc_exists("lldev_ai"));
	// And it probes again as the first time.
	ASSERT_EQ(kstub_module_load("lldev_ai"), 0);
	ai_loaded_ = true;
	EXPECT_EQ(kstub_platform_probe_result(model_->device()), 0);
	EXPECT_EQ(without_numbers(ledger()), without_numbers(probed));
}

// Each acquire of probe fails in turn; the probe's line and result are
// the step's, and nothing but the registered driver is left.
TEST_F(AiBare, EveryProbeStepUnwinds)
{
	struct Case {
		const char *point;	// failure point, or "" for a device that lacks something
		long nth;
		unsigned mems, irqs;
		const char *line;
		int result;
	};
	const Case cases[] = {
		{ "kmalloc", 0, 9, 9, "failed to allocate memory", -12 },
		{ "", 0, 0, 9, "No IO memory resource defined:0", -19 },
		{ "", 0, 8, 9, "No IO memory resource defined:8", -19 },
		{ "request_mem_region", 0, 9, 9, "failed to request memory resource0", -19 },
		{ "request_mem_region", 8, 9, 9, "failed to request memory resource8", -19 },
		{ "ioremap", 0, 9, 9, "ioremap() failed in module0", -19 },
		{ "ioremap", 8, 9, 9, "ioremap() failed in module8", -19 },
		{ "", 0, 9, 8, "No IRQ resource defined", -19 },
		{ "clk_get", 0, 9, 9, "faile to get clock0 source", -19 },
		{ "clk_get", 6, 9, 9, "faile to get clock6 source", -19 },
		{ "alloc_chrdev_region", 0, 9, 9, "Can't get device ID", -19 },
		{ "cdev_add", 0, 9, 9, "Can't add cdev", -19 },
		{ "class_create", 0, 9, 9, "failed in creating class.", -19 },
		{ "device_create", 0, 9, 9, "failed in creating device0.", -19 },
		{ "proc_mkdir", 0, 9, 9, "failed to create Module root", -22 },
		{ "proc_create", 0, 9, 9, "proc_create_data fail cmd", -22 },
		{ "proc_create", 3, 9, 9, "proc_create_data fail dbglevel", -22 },
		{ "proc_create", 4, 9, 9, "failed to create proc help!", -22 },
		{ "request_threaded_irq", 0, 9, 9, "failed to register an IRQ Int:", -19 },
		{ "request_threaded_irq", 8, 9, 9, "failed to register an IRQ Int:", -19 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.point) + " " + c.line);
		ai_accel::Config cfg;
		cfg.mem_resources = c.mems;
		cfg.irq_resources = c.irqs;
		SetUpWith(cfg, false);
		model_->plug();
		if (!strcmp(c.point, "kmalloc"))
			kstub_fail_alloc(0);
		else if (*c.point)
			kstub_fail_call(c.point, c.nth);
		ASSERT_EQ(kstub_module_load("lldev_ai"), 0) << "a failed probe leaves the driver registered";
		ai_loaded_ = true;
		kstub_fail_calls_off();
		kstub_fail_alloc_off();
		EXPECT_EQ(kstub_platform_probe_result(model_->device()), c.result);
		EXPECT_EQ(kstub_printk_count(c.line), 1) << kstub_printk_log();
		EXPECT_EQ(ledger(), ledger_before_ + "platform_driver lldev_ai\n");
		if (c.result == -22) {
			EXPECT_EQ(kstub_printk_count("failed in creating proc."), 1);
		}
		kstub_printk_clear();
		AiTest::TearDown();
	}
}

TEST_F(AiProbe, ADeviceWithoutTheCompatibleStringIsRefused)
{
	kstub_module_unload("lldev_ai");
	ai_loaded_ = false;
	model_->unplug();
	struct kstub_pdev *bare = kstub_platform_device_add("lldev_ai", nullptr);
	ASSERT_EQ(kstub_module_load("lldev_ai"), 0);
	ai_loaded_ = true;
	EXPECT_EQ(kstub_platform_probe_result(bare), -22);
	EXPECT_EQ(logged("Platform device not found "), 1);
	kstub_platform_device_del(bare);
}

// A driver that could not register fails the load; the stand-in would
// fault on an unregister of a driver never registered.
TEST_F(AiBare, ARegistrationFailureFailsTheLoad)
{
	SetUpWith(ai_accel::Config(), false);
	kstub_fail_call("platform_driver_register", 0);
	EXPECT_EQ(kstub_module_load("lldev_ai"), -12);
	EXPECT_EQ(logged("platform driver register fail (-12)"), 1);
	AiTest::TearDown();
}

TEST_F(AiBare, InitBeforeAnyDeviceFails)
{
	SetUpWith(ai_accel::Config(), false);
	ASSERT_EQ(kstub_module_load("lldev_ai"), 0);
	ai_loaded_ = true;
	EXPECT_EQ(lldev_ai_init(), -1) << "no windows to drive";
	EXPECT_EQ(lldev_ai_uninit(), 0);
	AiTest::TearDown();
}

}  // namespace
}  // namespace ai_test
