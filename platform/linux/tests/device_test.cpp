// Modelled devices on the stand-in: register windows with a device model,
// level interrupt lines, clocks, device-tree properties, the fake physical
// map, the poll clock, managed resources and the resource ledger, driven
// through a small platform driver (device_fixture_module.c).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "kstub_fixture.h"

#include "device_fixture_module.h"
#include "kapi_fixture.h"

namespace {

// An address cut to 32 bits would become 0xf0c00000 and miss the window.
constexpr uint64_t kWinPhys = 0x2f0c00000ull;	// above 4 GiB, as on the SoC

// The demo device: start sets "done" at once or when the test says;
// status is write-1-to-clear; the line is asserted while status AND
// enable is not 0; DMA idle shows after idle_after reads.
struct DemoModel {
	struct kstub_regs *regs = nullptr;
	unsigned int irq = 0;
	bool complete_at_once = true;
	int idle_after = 0;	// < 0: never
	// Keeps counting until a test resets it, and idle_after is compared with this running total.
	int dma_reads = 0;

	// Must follow every change of status or enable, since the line has no other link to the
	// registers. Status 1 with enable 0 leaves it low; setting enable to 1 then raises it.
	void update_line()
	{
		kstub_irq_set_level(irq, kstub_regs_get(regs, DEMO_INT_STS) &
						 kstub_regs_get(regs, DEMO_INT_EN));
	}
	// Stores the status with kstub_regs_set(), which bypasses write(); going through write() would
	// clear the bit instead of setting it.
	void finish()
	{
		kstub_regs_set(regs, DEMO_INT_STS, kstub_regs_get(regs, DEMO_INT_STS) | 1);
		update_line();
	}
	static uint32_t read(void *m, struct kstub_regs *r, uint32_t off)
	{
		auto *d = static_cast<DemoModel *>(m);
		if (off == DEMO_DMA) {
			d->dma_reads++;
			// The counter has already moved on, so idle_after 3 gives 0 for reads 1 to 3 and 1
			// from the fourth.
			return d->idle_after >= 0 && d->dma_reads > d->idle_after;
		}
		return kstub_regs_get(r, off);
	}
	static void write(void *m, struct kstub_regs *r, uint32_t off, uint32_t v)
	{
		auto *d = static_cast<DemoModel *>(m);
		// Write-1-to-clear: with status 1, writing 1 stores 1 & ~1 = 0, and update_line() below
		// then lowers the line. Other registers simply take the value.
		if (off == DEMO_INT_STS)
			kstub_regs_set(r, off, kstub_regs_get(r, off) & ~v);
		else
			kstub_regs_set(r, off, v);
		if (off == DEMO_CTRL && (v & 1) && d->complete_at_once)
			d->finish();
		else
			d->update_line();
	}
};

class DeviceStandIn : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		// Copied into a string because the ledger's text is valid just until the next call, and
		// taken before the test acquires anything, so TearDown() can compare against it.
		ledger_before_ = kstub_ledger_text();
		model_.regs = kstub_regs_create("demo", kWinPhys, DEMO_WIN);
		ASSERT_NE(model_.regs, nullptr);
		// The window keeps a pointer to model_, which lives in the fixture and so outlasts the
		// window destroyed in TearDown().
		kstub_regs_set_model(model_.regs, DemoModel::read, DemoModel::write, &model_);
		model_.irq = kstub_irq_line_alloc();
		ASSERT_NE(model_.irq, 0u);
		ASSERT_EQ(kstub_clk_add("demo_clk", 24000000), 0);
		kstub_mmio_log_clear();
		// These globals belong to the linked-in module and survive from test to test, so each test
		// starts from the same values.
		demo_ack = 1;
		demo_managed = 0;
	}
	void TearDown() override
	{
		// Unloading the driver detaches it from the device first. Both flags are checked because a
		// test may have unloaded or deleted already, or never have called probe().
		if (loaded_)
			kstub_module_unload("kstub_device_fixture");
		if (dev_)
			kstub_platform_device_del(dev_);
		kstub_fail_calls_off();
		kstub_set_clock_step_ns(0);
		// Compared after driver and device are gone, so a line still added to the ledger is
		// something the driver did not give back.
		EXPECT_EQ(std::string(kstub_ledger_text()), ledger_before_) << "resources left";
		// Clock and window go after the driver has let go of them: removing a clock in use or
		// destroying a mapped window is a fault.
		kstub_clk_remove("demo_clk");
		kstub_irq_line_free(model_.irq);
		kstub_regs_destroy(model_.regs);
		KstubTest::TearDown();
	}
	// The device as a device tree would describe it, then the driver.
	int probe(bool with_rate = false)
	{
		dev_ = kstub_platform_device_new("demo0", "kstub,demo");
		kstub_platform_add_mem(dev_, kWinPhys, DEMO_WIN, nullptr);
		kstub_platform_add_irq(dev_, model_.irq, nullptr);
		if (with_rate)
			kstub_of_set_u32(kstub_platform_of_node(dev_), "demo,rate", 12000000);
		// The driver is not loaded yet, so nothing probes here; the module load below registers
		// the driver, which then finds this device.
		kstub_platform_device_register(dev_);
		EXPECT_EQ(kstub_module_load("kstub_device_fixture"), 0);
		loaded_ = true;
		// A failed probe does not fail the module load, so the probe's own result is returned
		// separately.
		return kstub_platform_probe_result(dev_);
	}
	// The first call copies nothing and returns the number of entries, which sizes the vector; the
	// second fills it.
	std::vector<kstub_mmio_access> log()
	{
		std::vector<kstub_mmio_access> v(kstub_mmio_log(nullptr, 0));
		kstub_mmio_log(v.data(), v.size());
		return v;
	}

	DemoModel model_;
	struct kstub_pdev *dev_ = nullptr;
	bool loaded_ = false;
	std::string ledger_before_;
};

TEST_F(DeviceStandIn, ProbeMapsTheWindowAndAJobEndsInTheHandler)
{
	ASSERT_EQ(probe(true), 0);
	EXPECT_EQ(kstub_regs_mapped(model_.regs), 1);
	EXPECT_TRUE(kstub_irq_requested(model_.irq));
	EXPECT_EQ(kstub_clk_prepared("demo_clk"), 1);
	EXPECT_EQ(kstub_clk_enabled("demo_clk"), 1);
	EXPECT_EQ(demo_rate(), 12000000u) << "the rate came from the node's property";
	// The window is 0x10 bytes and the ledger prints the last byte, so the range ends at
	// 0x2f0c0000f.
	EXPECT_NE(std::string(kstub_ledger_text()).find("iomem 0x2f0c00000-0x2f0c0000f demo0"),
		  std::string::npos);

	kstub_mmio_log_clear();
	ASSERT_EQ(demo_start(), 0);
	// The start write completes the job in the model, which raises the line; the handler runs
	// before demo_start() returns.
	EXPECT_EQ(demo_handled(), 1) << "delivered at the end of the start write";
	EXPECT_EQ(kstub_irq_fired(model_.irq), 1u);
	EXPECT_EQ(kstub_irq_storms(model_.irq), 0u);
	EXPECT_EQ(kstub_irq_level(model_.irq), 0);
	auto l = log();
	ASSERT_EQ(l.size(), 4u);	// start, the handler's two reads and its clear
	EXPECT_TRUE(l[0].write);
	// Entries 1 and 2 are the handler's reads of status and enable. C does not fix which operand
	// of & is read first, so their order is not checked.
	EXPECT_EQ(l[0].offset, uint32_t(DEMO_CTRL));
	EXPECT_EQ(l[3].offset, uint32_t(DEMO_INT_STS));
	EXPECT_EQ(l[3].value, 1u);
	EXPECT_TRUE(l[3].write);
}

TEST_F(DeviceStandIn, ALineRaisedWithInterruptsOffWaitsForTheUnlock)
{
	ASSERT_EQ(probe(), 0);
	// The return value is the count read while the lock was held; a 1 here would mean the handler
	// ran with interrupts off.
	EXPECT_EQ(demo_start_locked(), 0) << "nothing ran inside the irqsave region";
	EXPECT_EQ(demo_handled(), 1) << "it ran when the lock was dropped";
}

TEST_F(DeviceStandIn, AStatusNobodyClearsStormsAndIsMasked)
{
	ASSERT_EQ(probe(), 0);
	demo_ack = 0;
	demo_start();
	auto f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("storms"), std::string::npos) << f[0];
	// The handler returns with the status still set, so it is called again at once, until the 64th
	// time in a row masks the line and raises the single fault.
	EXPECT_EQ(kstub_irq_storms(model_.irq), 64u);
	EXPECT_EQ(kstub_irq_level(model_.irq), 1);
	// Masked now: a further access delivers nothing.
	demo_handled();
	EXPECT_EQ(kstub_irq_fired(model_.irq), 64u);
}

TEST_F(DeviceStandIn, AStuckLineTheHandlerDoesNotOwnIsCountedUnhandled)
{
	ASSERT_EQ(probe(), 0);
	kstub_irq_set_level(model_.irq, 1);	// asserted with no status bit set
	// The level is set behind the model's back while status is 0, so each run returns IRQ_NONE and
	// leaves the line asserted. Delivery stops at the same limit of 64.
	EXPECT_EQ(kstub_irq_deliver(), 64);
	auto f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("storms"), std::string::npos);
	EXPECT_EQ(kstub_irq_unhandled(model_.irq), 64u);
	EXPECT_EQ(demo_handled(), 0);
	kstub_irq_set_level(model_.irq, 0);
}

TEST_F(DeviceStandIn, ALaterCompletionIsDeliveredByTheModel)
{
	model_.complete_at_once = false;
	ASSERT_EQ(probe(), 0);
	demo_start();
	EXPECT_EQ(demo_handled(), 0);
	// finish() makes no register access through the driver, so it is no delivery point: the line
	// goes up, and the handler waits for kstub_irq_deliver().
	model_.finish();
	EXPECT_EQ(kstub_irq_deliver(), 1);
	EXPECT_EQ(demo_handled(), 1);
}

TEST_F(DeviceStandIn, BusyWaitTimeOutRunsOnThePollClock)
{
	ASSERT_EQ(probe(), 0);
	// Three reads show busy and the fourth shows idle, which ends the wait with 0 after exactly
	// four reads.
	model_.idle_after = 3;
	EXPECT_EQ(demo_wait_idle(3000000), 0);
	EXPECT_EQ(model_.dma_reads, 4);

	model_.idle_after = -1;
	model_.dma_reads = 0;
	// Without a step the virtual clock would stand still and a wait on a device that never goes
	// idle could not time out. At 1 ms a clock read, 3000000 us takes about 3000 reads.
	kstub_set_clock_step_ns(1000000);	// 1 ms a clock read
	int64_t t0 = kstub_monotonic_ns();
	EXPECT_EQ(demo_wait_idle(3000000), -ETIMEDOUT);
	int64_t spent = kstub_monotonic_ns() - t0;
	EXPECT_GE(spent, 3000000000ll);
	// Allows 10 ms over the time-out, that is ten further clock reads at this step.
	EXPECT_LE(spent, 3010000000ll);
	EXPECT_GE(model_.dma_reads, 2999);
}

// Each step of the probe fails once: every earlier acquire is given back
// and the driver data stays clear; the managed variant unwinds by itself.
TEST_F(DeviceStandIn, EveryProbeStepUnwinds)
{
	struct Case {
		// The function that is made to fail. Points name the underlying call: request_irq() is
		// reached as request_threaded_irq, and the devm_* calls share the points of the plain
		// ones.
		const char *point;
		int managed;
		int expect;
	};
	const Case cases[] = {
		{ "platform_get_irq", 0, -ENXIO },
		{ "request_mem_region", 0, -EBUSY },
		{ "ioremap", 0, -ENOMEM },
		{ "clk_get", 0, -ENOENT },
		{ "clk_prepare", 0, -ENOMEM },
		{ "request_threaded_irq", 0, -ENOMEM },
		{ "request_mem_region", 1, -EBUSY },
		{ "ioremap", 1, -ENOMEM },
		{ "clk_get", 1, -ENOENT },
		{ "clk_enable", 1, -EINVAL },
		{ "request_threaded_irq", 1, -ENOMEM },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.point) + (c.managed ? " (managed)" : ""));
		demo_managed = c.managed;
		// 0 means the very next call of that function fails, so the probe below runs into it.
		kstub_fail_call(c.point, 0);
		EXPECT_EQ(probe(), c.expect);
		kstub_fail_calls_off();
		// The module is still loaded after the failed probe, so its driver registration is the one
		// entry allowed beyond the starting ledger.
		EXPECT_EQ(std::string(kstub_ledger_text()), ledger_before_ + "platform_driver kstub_demo\n");
		EXPECT_EQ(kstub_regs_mapped(model_.regs), 0);
		EXPECT_EQ(kstub_clk_users("demo_clk"), 0);
		// Undone by hand so that the next row can call probe() afresh; clearing loaded_ and dev_
		// keeps TearDown() from doing it a second time.
		kstub_module_unload("kstub_device_fixture");
		loaded_ = false;
		kstub_platform_device_del(dev_);
		dev_ = nullptr;
	}
	kstub_printk_clear();
}

TEST_F(DeviceStandIn, RemoveGivesEverythingBackPlainOrManaged)
{
	for (int managed = 0; managed < 2; managed++) {
		demo_managed = managed;
		ASSERT_EQ(probe(), 0);
		// The ledger has one line per resource, so counting newlines gives the starting number; a
		// bound device must add more than four.
		EXPECT_GT(kstub_ledger_live(), (long)std::count(ledger_before_.begin(),
								ledger_before_.end(), '\n') + 4);
		// Deleting the device while the driver stays registered runs demo_remove(), so the check
		// covers remove itself and not the module unload.
		kstub_platform_device_del(dev_);
		dev_ = nullptr;
		EXPECT_EQ(std::string(kstub_ledger_text()), ledger_before_ + "platform_driver kstub_demo\n");
		EXPECT_EQ(kstub_clk_prepared("demo_clk"), 0);
		EXPECT_FALSE(kstub_irq_requested(model_.irq));
		kstub_module_unload("kstub_device_fixture");
		loaded_ = false;
	}
}

TEST_F(DeviceStandIn, AccessesOutsideAMappingAreFaults)
{
	ASSERT_EQ(probe(), 0);
	char local[8];
	// A read from an address outside the mapped windows raises a fault and yields all ones.
	EXPECT_EQ(fx_readl(local), 0xffffffffu);
	kstub_platform_device_del(dev_);	// unmaps
	dev_ = nullptr;
	// Remove cleared the_demo, so this returns before touching the unmapped window; the one fault
	// counted below is from the stack read.
	EXPECT_EQ(demo_start(), -ENODEV);
	auto f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("no register window is mapped there"), std::string::npos);
}

using StandInApi = KstubTest;

TEST_F(StandInApi, ClocksCountParentsRatesAndTheKernelsWarnings)
{
	ASSERT_EQ(kstub_clk_add("pll", 1200000000), 0);
	ASSERT_EQ(kstub_clk_add("mux", 0), 0);
	// Rate 0 means no rate of its own: mux reads 0 until it gets a parent, then follows pll to
	// 1200000000 and later to 600000000.
	EXPECT_EQ(kstub_clk_add("pll", 1), -1);
	struct clk *pll = fx_clk_get("pll"), *mux = fx_clk_get("mux");
	ASSERT_EQ(fx_ptr_err(pll), 0);
	EXPECT_EQ(fx_ptr_err(fx_clk_get("none")), -ENOENT);
	EXPECT_EQ(fx_clk_get_rate(mux), 0u);
	EXPECT_EQ(fx_clk_set_parent(mux, pll), 0);
	EXPECT_EQ(fx_clk_set_parent(pll, mux), -EINVAL) << "a loop";
	EXPECT_EQ(fx_clk_get_rate(mux), 1200000000u) << "a clock without a rate runs at its parent's";
	EXPECT_STREQ(kstub_clk_parent("mux"), "pll");
	EXPECT_EQ(fx_clk_set_rate(pll, 600000000), 0);
	EXPECT_EQ(kstub_clk_rate("mux"), 600000000);
	// Phases wrap at a full turn: 450 - 360 = 90.
	EXPECT_EQ(fx_clk_set_phase(mux, 450), 0);
	EXPECT_EQ(kstub_clk_phase("mux"), 90);
	EXPECT_EQ(fx_clk_get_parent(mux) != nullptr, true);

	fx_clk_enable(mux);	// not prepared
	fx_clk_prepare(mux);
	fx_clk_enable(mux);
	fx_clk_unprepare(mux);	// still enabled
	fx_clk_disable(mux);
	fx_clk_disable(mux);	// once too often
	fx_clk_unprepare(mux);
	EXPECT_EQ(kstub_clk_enabled("mux"), 0);
	EXPECT_EQ(kstub_clk_prepared("mux"), 0);
	auto f = take_faults();
	ASSERT_EQ(f.size(), 3u);
	EXPECT_NE(f[0].find("enabling unprepared clock mux"), std::string::npos);
	EXPECT_NE(f[1].find("unpreparing clock mux while it is enabled"), std::string::npos);
	EXPECT_NE(f[2].find("already disabled"), std::string::npos);
	// Counts handles from clk_get(), not prepares or enables, so the single handle taken above is
	// still there.
	EXPECT_EQ(kstub_clk_users("mux"), 1);

	// What takes the framework's prepare mutex sleeps; enable and disable do not.
	kstub_softirq_enter();
	fx_clk_get_rate(mux);
	fx_clk_set_phase(mux, 0);
	fx_clk_get_parent(mux);
	fx_clk_put(pll);
	kstub_softirq_exit();
	f = take_faults();
	// All four calls fault in the order they were made; the names below must stay in step with the
	// calls.
	ASSERT_EQ(f.size(), 4u);
	const char *sleepers[] = { "clk_get_rate()", "clk_set_phase()", "clk_get_parent()", "clk_put()" };
	for (size_t i = 0; i < 4; i++) {
		EXPECT_NE(f[i].find(std::string("sleeping call ") + sleepers[i]), std::string::npos) << f[i];
	}
	// The handle has to be put before the clock is removed below, since removing a clock in use
	// faults.
	fx_clk_put(mux);
	EXPECT_EQ(fx_clk_prepare_enable(nullptr), 0) << "the NULL clock is the absent optional one";

	// An error pointer from a failed clk_get: disable and unprepare pass
	// it over, every other call looks into it (an oops in the kernel).
	struct clk *bad = fx_clk_get("none");
	fx_clk_disable(bad);
	fx_clk_unprepare(bad);
	EXPECT_TRUE(take_faults().empty());
	fx_clk_put(bad);
	EXPECT_EQ(fx_clk_prepare(bad), -EINVAL);
	EXPECT_EQ(fx_clk_enable(bad), -EINVAL);
	EXPECT_EQ(fx_clk_get_rate(bad), 0u);
	EXPECT_EQ(fx_clk_set_rate(bad, 1), -EINVAL);
	// Both arguments are bad, yet the call gives one fault: the total below is eight, one for each
	// call since fx_clk_put(bad).
	EXPECT_EQ(fx_clk_set_parent(bad, bad), -EINVAL);
	EXPECT_EQ(fx_clk_get_parent(bad), nullptr);
	EXPECT_EQ(fx_clk_set_phase(bad, 0), -EINVAL);
	f = take_faults();
	const char *derefs[] = { "clk_put()", "clk_prepare()", "clk_enable()", "clk_get_rate()",
				 "clk_set_rate()", "clk_set_parent()", "clk_get_parent()",
				 "clk_set_phase()" };
	ASSERT_EQ(f.size(), 8u);
	for (size_t i = 0; i < 8; i++) {
		EXPECT_NE(f[i].find(std::string(derefs[i]) + " of an error pointer"), std::string::npos) << f[i];
	}
	kstub_clk_remove("mux");
	kstub_clk_remove("pll");
}

TEST_F(StandInApi, DeviceTreePropertiesReadAsTheKernelReadsThem)
{
	struct device_node *clocks = kstub_of_node_add(nullptr, "clocks");
	struct device_node *n = kstub_of_node_add(clocks, "clk_ai6");
	const uint32_t cells[] = { 7, 8, 9 };
	kstub_of_set_u32(n, "current_rate", 550000000);
	kstub_of_set_u32s(n, "cells", cells, 3);
	kstub_of_set_string(n, "label", "rou");
	kstub_of_set_prop(n, "empty", nullptr, 0);
	// Length 3 leaves out the terminating NUL, so reading this as a string must give -EILSEQ.
	kstub_of_set_prop(n, "unended", "abc", 3);

	struct device_node *found = fx_of_find_by_name(nullptr, "clk_ai6");
	ASSERT_EQ(found, n);
	EXPECT_STREQ(kstub_of_full_name(found), "/clocks/clk_ai6");
	// A successful find takes a reference, which the caller has to put.
	EXPECT_EQ(kstub_of_node_refs(n), 1);
	uint32_t v = 0, arr[4] = {};
	const char *s = nullptr;
	struct {
		const char *prop;
		int expect;
	} reads[] = { { "current_rate", 0 }, { "missing", -EINVAL }, { "empty", -ENODATA } };
	for (const auto &r : reads)
		EXPECT_EQ(fx_of_read_u32(found, r.prop, &v), r.expect) << r.prop;
	// The two failing reads came after the good one, so this also shows that a failed read leaves
	// the output alone.
	EXPECT_EQ(v, 550000000u);
	EXPECT_EQ(fx_of_read_u32_array(found, "cells", arr, 4), -EOVERFLOW);
	EXPECT_EQ(fx_of_read_u32_array(found, "cells", arr, 3), 0);
	EXPECT_EQ(arr[2], 9u);
	EXPECT_EQ(fx_of_read_u32_index(found, "cells", 1, &v), 0);
	EXPECT_EQ(v, 8u);
	// Fewer cells asked than the property holds: the kernel reads what was
	// asked for, and a bounded read of a longer property is refused.
	struct {
		uint32_t v[3];
		uint32_t guard;
	} out = { { 0, 0, 0 }, 0x5A5A5A5A };
	EXPECT_EQ(fx_of_read_u32(found, "cells", out.v), 0);
	EXPECT_EQ(out.v[0], 7u);
	EXPECT_EQ(out.v[1], 0u) << "one cell asked, one written";
	EXPECT_EQ(fx_of_read_u32_array(found, "cells", out.v, 2), 0);
	EXPECT_EQ(out.v[2], 0u) << "two cells asked, two written";
	// The last two arguments are the least and most cells accepted. The property holds 3: 1 to 2
	// is refused as too long, 1 to 3 returns the count, and 4 to 8 is refused as too short.
	EXPECT_EQ(fx_of_read_u32_variable(found, "cells", out.v, 1, 2), -EOVERFLOW);
	EXPECT_EQ(fx_of_read_u32_variable(found, "cells", out.v, 1, 3), 3);
	EXPECT_EQ(fx_of_read_u32_variable(found, "cells", out.v, 4, 8), -EOVERFLOW);
	// Sits directly behind the three-cell array, so a read that wrote a fourth cell would have
	// changed it.
	EXPECT_EQ(out.guard, 0x5A5A5A5Au);
	EXPECT_EQ(fx_of_read_u32_index(found, "cells", 0, &v), 0) << "an index below the end";
	EXPECT_EQ(v, 7u);
	// Three cells have indexes 0 to 2, so 3 is the first one past the end.
	EXPECT_EQ(fx_of_read_u32_index(found, "cells", 3, &v), -EOVERFLOW);
	uint64_t wide = 0;
	EXPECT_EQ(fx_of_read_u64(found, "cells", &wide), 0) << "the first two cells";
	// The first cell is the high half: 7 and 8 give 0x700000008. A single cell such as
	// current_rate is too short for 64 bits.
	EXPECT_EQ(wide, 7ull << 32 | 8);
	EXPECT_EQ(fx_of_read_u64(found, "current_rate", &wide), -EOVERFLOW);
	EXPECT_EQ(fx_of_count_u32(found, "cells"), 3);
	EXPECT_EQ(fx_of_read_string(found, "label", &s), 0);
	EXPECT_STREQ(s, "rou");
	EXPECT_EQ(fx_of_read_string(found, "unended", &s), -EILSEQ);
	// A boolean property is true by being present; its length of 0 does not matter.
	EXPECT_TRUE(fx_of_read_bool(found, "empty"));
	EXPECT_EQ(fx_of_find_by_path("/clocks/clk_ai6"), n);
	EXPECT_EQ(kstub_of_node_refs(n), 2);
	EXPECT_NE(std::string(kstub_ledger_text()).find("of_node /clocks/clk_ai6"), std::string::npos);
	// The search also puts the reference on the node it starts from, so the count drops from 2 to
	// 1 here. The first put below brings it to 0, and the second has nothing left to give back.
	EXPECT_EQ(fx_of_find_by_name(found, "clk_ai6"), nullptr) << "the search goes on after from";
	fx_of_put(n);
	EXPECT_EQ(kstub_of_node_refs(n), 0);
	fx_of_put(n);
	ASSERT_EQ(take_faults().size(), 1u) << "a put without a reference";
	// Takes clk_ai6 with it, and comes last because deleting a node that is still referenced is a
	// fault.
	kstub_of_node_del(clocks);
}

TEST_F(StandInApi, PageBlocksLiveAbove4GiBWithGapsBetween)
{
	char *a = static_cast<char *>(fx_alloc_pages(8192, 1));
	char *b = static_cast<char *>(fx_alloc_pages(100, 0));
	ASSERT_NE(a, nullptr);
	uint64_t pa = fx_virt_to_phys(a), pb = fx_virt_to_phys(b);
	EXPECT_GE(pa, 1ull << 32);
	EXPECT_LT(pb, 1ull << 36);
	EXPECT_EQ(fx_virt_to_phys(a + 100), pa + 100);
	// 8000 + 192 = 8192 ends exactly at the block's end and is accepted; one byte more is refused,
	// because a single live block must hold the whole range.
	EXPECT_EQ(kstub_phys_to_virt(pa + 8000, 192), a + 8000);
	EXPECT_EQ(kstub_phys_to_virt(pa + 8000, 193), nullptr) << "past the block";
	EXPECT_GT(pb, pa + 8192) << "a gap between blocks";
	EXPECT_TRUE(fx_virt_addr_valid(b));
	char stack[4];
	EXPECT_FALSE(fx_virt_addr_valid(stack));
	fx_free_pages(a, 8192);
	fx_free_pages(b, 100);
	// A freed block no longer backs its physical address, so even one byte at its start is not
	// found.
	EXPECT_EQ(kstub_phys_to_virt(pa, 1), nullptr);
}

} // namespace
