// Test fixture for module code on the kernel stand-in: faults are recorded
// instead of aborting, and every test must end with none it did not expect,
// no lock or disabled region left behind and no leaked block.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kstub.h"

class KstubTest : public ::testing::Test {
protected:
	static std::vector<std::string> &faults()
	{
		static std::vector<std::string> f;
		return f;
	}
	static void record(const char *what) { faults().push_back(what); }

	void SetUp() override
	{
		faults().clear();
		kstub_clear_faults();
		kstub_set_fault_handler(record);
		kstub_printk_clear();
		kstub_fail_alloc_off();
		live_before_ = kstub_alloc_live();
		skb_before_ = kstub_skb_live();
	}
	void TearDown() override
	{
		kstub_set_fault_handler(nullptr);
		kstub_fail_alloc_off();
		for (const auto &f : faults())
			ADD_FAILURE() << "unexpected kernel stand-in fault: " << f;
		EXPECT_EQ(kstub_preempt_depth(), 0);
		EXPECT_EQ(kstub_bh_depth(), 0);
		EXPECT_EQ(kstub_irq_depth(), 0);
		EXPECT_EQ(kstub_alloc_live(), live_before_) << "kmalloc blocks leaked";
		EXPECT_EQ(kstub_skb_live(), skb_before_) << "socket buffers leaked";
	}
	// What the resource ledger lists now (see kstub.h).
	static std::string ledger() { return kstub_ledger_text(); }
	// Takes the faults so far as expected; returns them.
	std::vector<std::string> take_faults()
	{
		std::vector<std::string> f;
		f.swap(faults());
		return f;
	}

	long live_before_ = 0;
	long skb_before_ = 0;
};
