// The context tracker and the faults it raises for module code.
#include "kstub_fixture.h"

#include "fixture_module.h"

using ContextTest = KstubTest;

TEST_F(ContextTest, SleepingUnderBhSpinlockIsAFault)
{
	fixture_sleep_under_bh_lock();
	auto f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("msleep() in atomic context"), std::string::npos) << f[0];
	// The fault text also carries the context depths: one _bh lock held gives a depth of 1.
	EXPECT_NE(f[0].find("bh 1"), std::string::npos) << f[0];
}

TEST_F(ContextTest, MutexTakenTwiceIsASelfDeadlock)
{
	fixture_mutex_twice();
	auto f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("self-deadlock"), std::string::npos) << f[0];
}

TEST_F(ContextTest, AllocationFlagsAgainstContext)
{
	// Each row pairs a context with an allocation kind. Softirq with GFP_KERNEL is the one pair
	// that must fault, because that allocation may sleep.
	struct Case {
		const char *name;
		bool softirq;
		int atomic_alloc;
		bool fault;
	} cases[] = {
		{ "GFP_KERNEL in process context", false, 0, false },
		{ "GFP_ATOMIC in a timer callback", true, 1, false },
		{ "GFP_KERNEL in a timer callback", true, 0, true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		if (c.softirq)
			kstub_softirq_enter();
		void *p = fixture_alloc(c.atomic_alloc);
		if (c.softirq)
			kstub_softirq_exit();
		fixture_free(p);
		EXPECT_EQ(take_faults().size(), c.fault ? 1u : 0u);
	}
}

TEST_F(ContextTest, InjectedAllocationFailure)
{
	// The count starts at 0 for the next allocation, so 1 lets a through, fails b and is used up
	// before c.
	kstub_fail_alloc(1);
	void *a = fixture_alloc(1);
	void *b = fixture_alloc(1);
	void *c = fixture_alloc(1);
	EXPECT_NE(a, nullptr);
	EXPECT_EQ(b, nullptr);
	EXPECT_NE(c, nullptr);
	fixture_free(a);
	fixture_free(c);
}

TEST_F(ContextTest, DoubleKfreeIsAFault)
{
	void *p = fixture_alloc(1);
	fixture_free(p);
	fixture_free(p);
	// The first free is legal, so exactly one fault is expected from the pair.
	auto f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("freed twice"), std::string::npos) << f[0];
}

TEST_F(ContextTest, ModuleParamAndInitPrintk)
{
	ASSERT_EQ(kstub_param_set("kstub_fixture", "fixture_param", "42"), 0);
	// A refused value must leave the variable as it was: the load below still logs 42.
	EXPECT_EQ(kstub_param_set("kstub_fixture", "fixture_param", "x"), -1);
	EXPECT_EQ(kstub_param_set("kstub_fixture", "nothing", "1"), -1);
	ASSERT_EQ(kstub_module_load("kstub_fixture"), 0);
	EXPECT_EQ(kstub_printk_count("fixture loaded with 42\n"), 1);
	kstub_module_unload("kstub_fixture");
	// The module is linked into the test, so its variable outlives the unload, and 42 would
	// otherwise carry over into later tests.
	kstub_param_set("kstub_fixture", "fixture_param", "7");
}
