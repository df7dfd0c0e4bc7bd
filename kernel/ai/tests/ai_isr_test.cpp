// Interrupt fan-out: one handler for the nine lines, each unit's service
// and the trampolines that call the clients' callbacks by engine id, in
// order; callbacks that can be removed; a handler that claims only what it
// served; engines that go down with their interrupts off.
#include "ai_fixture.h"

namespace ai_test {
namespace {

struct Call {
	uint32_t id, cycle, ll_cycle, counter, status;
	bool operator==(const Call &o) const
	{
		return id == o.id && cycle == o.cycle && ll_cycle == o.ll_cycle &&
		       counter == o.counter && status == o.status;
	}
};

std::ostream &operator<<(std::ostream &os, const Call &c)
{
	return os << "{id " << c.id << " " << c.cycle << "/" << c.ll_cycle << "/" << c.counter
		  << " sts 0x" << std::hex << c.status << std::dec << "}";
}

std::vector<Call> calls;

void on_done(uint32_t cycle, uint32_t ll_cycle, uint32_t counter, uint32_t status, uint32_t id,
	    void *reserved)
{
	EXPECT_EQ(reserved, nullptr);
	EXPECT_NE(kstub_irq_depth(), 0) << "callbacks run in hard-interrupt context";
	calls.push_back({ id, cycle, ll_cycle, counter, status });
}

class AiIsr : public AiTest {
protected:
	void SetUp() override
	{
		AiTest::SetUp();
		calls.clear();
		ASSERT_EQ(init(), 0);
	}
	void set_cb(uint32_t id, AI_ISR_CB cb)
	{
		AI_ISR_CB_PARAM p = { id, 0, cb };
		EXPECT_EQ(lldev_ai_set(AI_PARAM_ISR_CB, &p), 0);
	}
	AI_ISR_CB get_cb(uint32_t id)
	{
		AI_ISR_CB cb = reinterpret_cast<AI_ISR_CB>(1);
		AI_ISR_CB_SLOT s = { id, 0, &cb };
		EXPECT_EQ(lldev_ai_get(AI_PARAM_ISR_CB, &s), 0);
		return cb;
	}
	// A block's status and enable as the hardware would hold them, its line up.
	void fire(Block b, uint32_t status, uint32_t enable)
	{
		uint32_t sts = b == ai_accel::NUE2 ? 0x40 : 0x08, en = b == ai_accel::NUE2 ? 0x3C : 0x04;
		set_reg(b, en, enable);
		set_reg(b, sts, status);
		kstub_irq_set_level(model_->irq(b), (status & enable) != 0);
		kstub_irq_deliver();
	}
};

TEST_F(AiIsr, StatusFansOutToTheEngineIdsInOrder)
{
	for (uint32_t id = 0; id < AI_ENG_MAX; id++)
		set_cb(id, on_done);
	// The counters the trampolines read, per block.
	set_reg(ai_accel::CONV, 0x390, 100);
	set_reg(ai_accel::CONV, 0x394, 10);
	set_reg(ai_accel::CONV, 0x38C, 11);
	set_reg(ai_accel::CONV, 0x398, 7);
	set_reg(ai_accel::ROU, 0x420, 200);
	set_reg(ai_accel::ROU, 0x380, 21);
	set_reg(ai_accel::ROU, 0x428, 2);
	set_reg(ai_accel::NUE2, 0x0C0, 300);
	set_reg(ai_accel::NUE2, 0x0C4, 30);
	set_reg(ai_accel::NUE2, 0x0C8, 3);
	set_reg(ai_accel::JOBM, 0x150, 400);		// list A
	set_reg(ai_accel::JOBM, 0x154, 40);
	set_reg(ai_accel::JOBM, 0x150 + 0x90, 500);	// list B
	set_reg(ai_accel::JOBM, 0x154 + 0x90, 50);
	set_reg(ai_accel::JMISP, 0x038 + 96, 600);	// path 2
	set_reg(ai_accel::JMISP, 0x03C + 96, 60);

	struct {
		Block block;
		uint32_t status, enable;
		std::vector<Call> expect;
	} cases[] = {
		{ ai_accel::CONV, 0x1000001, 0x1000000, { { 0, 100, 10, 7, 0x1000001 } } },
		{ ai_accel::CONV, 0x1000000, 0x1000000, {} },	// no done bit 0
		{ ai_accel::CONV, 0x11000001, 0x1000000, { { 0, 100, 10, 7, 0x11000001 } } },
		{ ai_accel::CONV, 0x11000001, 0x11000000,
		  { { 0, 100, 10, 7, 0x11000001 }, { 1, 100, 11, 7, 0x11000001 } } },
		{ ai_accel::ROU, 0x10000001, 0x10000000, { { 25, 200, 21, 2, 0x10000001 } } },
		{ ai_accel::NUE2, 0x101, 0x100, { { 8, 300, 30, 3, 0x101 } } },
		{ ai_accel::NUE2, 0x100, 0x100, {} },
		{ ai_accel::JOBM, 0x10001, 0x1F1F1F1F,
		  { { 19, 400, 400, 40, 0x10001 }, { 10, 400, 400, 40, 0x10001 } } },
		{ ai_accel::JOBM, 0x3, 0x01000101 | 0x02000202,
		  { { 10, 400, 400, 40, 0x3 }, { 11, 500, 500, 50, 0x3 } } },
		{ ai_accel::JOBM, 0x10001, 0x01000101, { { 10, 400, 400, 40, 0x1 } } },	// masked
		{ ai_accel::JMISP, 0x4, 0xFF000F, { { 17, 600, 600, 60, 0x4 } } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.block) + " status " + std::to_string(c.status));
		calls.clear();
		fire(c.block, c.status, c.enable);
		EXPECT_EQ(calls, c.expect);
		EXPECT_EQ(kstub_irq_level(model_->irq(c.block)), 0) << "the service cleared what it served";
	}
	// The other blocks of the family, link list 0 and 1 by status bit.
	struct {
		Block block;
		uint32_t status, id;
	} family[] = {
		{ ai_accel::LSU, 0x1000001, 4 }, { ai_accel::UTIL, 0x1000001, 5 },
		{ ai_accel::ROU, 0x1000001, 6 }, { ai_accel::CAL, 0x1000001, 7 },
		{ ai_accel::PPU, 0x1000001, 9 }, { ai_accel::UTIL, 0x10000001, 24 },
		{ ai_accel::CAL, 0x10000001, 26 }, { ai_accel::JMISP, 0x1, 15 },
		{ ai_accel::JMISP, 0x8, 18 },
	};
	for (const auto &f : family) {
		calls.clear();
		fire(f.block, f.status, f.status & ~1u ? f.status & ~1u : 0xF);
		ASSERT_EQ(calls.size(), 1u) << f.id;
		EXPECT_EQ(calls[0].id, f.id);
	}
	EXPECT_EQ(logged("ERR:"), 0);
}

TEST_F(AiIsr, AnIdWithoutACallbackIsSkippedQuietly)
{
	set_cb(10, on_done);
	fire(ai_accel::JOBM, 0x10003, 0x1F1F1F1F);	// 19, 10 and 11 due; only 10 registered
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].id, 10u);
	EXPECT_EQ(logged("ERR:"), 0);
}

TEST_F(AiIsr, ErrorBitsAreReported)
{
	struct {
		Block block;
		uint32_t status;
		const char *line;
	} cases[] = {
		{ ai_accel::CONV, 0x2000000, "ERR:conv_eng_isr_hw_reg() conv_eng_isr_hw_reg: linked-list0 error..." },
		{ ai_accel::CONV, 0x20000000, "ERR:conv_eng_isr_hw_reg() conv_eng_isr_hw_reg: linked-list1 error..." },
		{ ai_accel::ROU, 0x20000000, "ERR:rou_eng_isr_hw_reg() ROU linked-list 1 error" },
		{ ai_accel::CAL, 0x2000000, "ERR:cal_eng_isr_hw_reg() CAL linked-list error" },
		{ ai_accel::UTIL, 0x2000000, "ERR:util_eng_isr_hw_reg() util_eng_isr_hw_reg: UTIL linked-list 0 error" },
		{ ai_accel::LSU, 0x10, "ERR:lsu_eng_isr_hw_reg() lsu_eng_isr_hw_reg: LSU ACD bitstream lens error" },
		{ ai_accel::PPU, 0x2000000, "ERR:ppu_eng_isr_hw_reg() ppu_eng_isr_hw_reg: PPU linked-list error" },
		{ ai_accel::NUE2, 0x200, "ERR:nue2_eng_isr_hw_reg() nue2_eng_isr_hw_reg: linked-list error..." },
		{ ai_accel::JOBM, 0x400, "ERR:jobm_eng_isr_hw_reg() jobm_eng_isr_hw_reg: JLC error..., please check command" },
		{ ai_accel::JMISP, 0x20000, "ERR:jmisp_eng_isr_hw_reg() jmisp_eng_isr_hw_reg: PL1 error..." },
	};
	for (const auto &c : cases) {
		kstub_printk_clear();
		fire(c.block, c.status, c.status);
		EXPECT_EQ(logged(c.line), 1) << c.line << "\n" << log_text();
	}
}

// A NULL callback clears the entry, and the lines are synchronised before
// the call returns, so a client may unload once it did that.
TEST_F(AiIsr, ANullCallbackRemovesTheEntryAfterTheHandlersRan)
{
	set_cb(AI_ENG_CONV_LL0, on_done);
	EXPECT_EQ(get_cb(AI_ENG_CONV_LL0), on_done);
	std::vector<unsigned long> syncs;
	for (int b = 0; b < ai_accel::BLOCKS; b++)
		syncs.push_back(kstub_irq_syncs(model_->irq(Block(b))));
	set_cb(AI_ENG_CONV_LL0, nullptr);
	EXPECT_EQ(get_cb(AI_ENG_CONV_LL0), nullptr);
	for (int b = 0; b < ai_accel::BLOCKS; b++) {
		EXPECT_EQ(kstub_irq_syncs(model_->irq(Block(b))), syncs[b] + 1) << b;
	}
	Contig ll(4096);
	EXPECT_EQ(lldev_ai_trigger(AI_ENG_CONV_LL0, ll.pa()), 0);
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(logged("data param is NULL"), 0);

	const struct {
		uint32_t id;
		const char *line;
	} refused[] = { { 27, "ERR:lldev_ai_set_isr_cb() unknown eng : 27" },
			{ 0xFFFFFFFF, "ERR:lldev_ai_set_isr_cb() unknown eng : -1" } };
	for (const auto &r : refused) {
		set_cb(r.id, on_done);
		EXPECT_EQ(logged(r.line), 1);
	}
	get_cb(27);
	EXPECT_EQ(logged("ERR:lldev_ai_get_isr_cb() unknown eng : 27"), 1);
}

// Link list 1 starts with link list 0's interrupt enable, as the engines'
// drivers always did: its completion raises no interrupt and reaches no
// callback; the status shows it done.
TEST_F(AiIsr, LinkList1CompletionsRaiseNoInterrupt)
{
	Contig ll(4096);
	for (uint32_t id : { 1u, 24u, 25u, 26u })
		set_cb(id, on_done);
	unsigned long fired = kstub_irq_fired(model_->irq(ai_accel::CONV));
	EXPECT_EQ(lldev_ai_trigger(AI_ENG_CONV_LL1, ll.pa()), 0);
	EXPECT_EQ(model_->starts(ai_accel::CONV, 1), 1u);
	EXPECT_EQ(reg(ai_accel::CONV, 0x004), 0x1000000u);
	EXPECT_EQ(reg(ai_accel::CONV, 0x008), 0x10000001u) << "done, unannounced";
	EXPECT_EQ(kstub_irq_fired(model_->irq(ai_accel::CONV)), fired);
	for (AI_ENG_ID id : { AI_ENG_UTIL_LL1, AI_ENG_ROU_LL1, AI_ENG_CAL_LL1 })
		lldev_ai_trigger(id, ll.pa());
	EXPECT_TRUE(calls.empty());
}

// Engines going down turn their interrupts off: a job that completes
// after uninit leaves every line low, and the handler has nothing to claim.
TEST_F(AiIsr, AfterUninitALateCompletionAssertsNoLine)
{
	Contig ll(4096);
	model_->set_auto_complete(false);
	set_cb(AI_ENG_JOBM_JLA, on_done);
	EXPECT_EQ(lldev_ai_trigger(AI_ENG_JOBM_JLA, ll.pa()), 0);
	EXPECT_EQ(lldev_ai_trigger(AI_ENG_CAL_LL0, ll.pa()), 0);
	uninit();
	for (int b = 0; b < ai_accel::BLOCKS; b++) {
		uint32_t en = b == ai_accel::NUE2 ? 0x3C : 0x04;
		EXPECT_EQ(reg(Block(b), en), 0u) << b;
	}
	EXPECT_TRUE(model_->complete(ai_accel::JOBM, 0));
	EXPECT_TRUE(model_->complete(ai_accel::CAL, 0));
	EXPECT_EQ(kstub_irq_level(model_->irq(ai_accel::JOBM)), 0);
	EXPECT_EQ(kstub_irq_level(model_->irq(ai_accel::CAL)), 0);
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(lldev_comm_srams_powered(), 0);
}

// A line asserted while the engines are down is nobody's: IRQ_NONE, so
// the kernel's spurious-interrupt handling (here: the storm fault) takes it.
TEST_F(AiIsr, ALineWithNothingServedIsNotClaimed)
{
	uninit();
	fire(ai_accel::CONV, 0x1000001, 0x1000000);
	EXPECT_GE(kstub_irq_unhandled(model_->irq(ai_accel::CONV)), 1u);
	EXPECT_EQ(kstub_irq_unhandled(model_->irq(ai_accel::CONV)),
		  kstub_irq_fired(model_->irq(ai_accel::CONV)));
	auto f = take_faults();
	ASSERT_EQ(f.size(), 1u);
	EXPECT_NE(f[0].find("storms"), std::string::npos);
	set_reg(ai_accel::CONV, 0x08, 0);
	kstub_irq_set_level(model_->irq(ai_accel::CONV), 0);
	EXPECT_EQ(logged("eng_ctl.p_eng == NULL"), 0) << "no message per interrupt";
}

TEST_F(AiIsr, InitAndUninitAreCountedSoTheSelfTestLeavesAClientUp)
{
	Contig list(4096);
	set_cb(AI_ENG_CONV_LL0, on_done);
	AI_TEST_PARAM tp = { ai_accel::Model::job_checksum(list.va(), 64), 0, list.pa(), 2, 0 };
	EXPECT_EQ(ioctl(AI_IOC_SELF_TEST, &tp), 0);
	EXPECT_EQ(lldev_ai_trigger(AI_ENG_CONV_LL0, list.pa()), 0);
	EXPECT_EQ(calls.size(), 1u) << "the client's engines are still up";
	EXPECT_EQ(lldev_comm_sram_powered(224), 1);
	uninit();
	EXPECT_EQ(lldev_comm_srams_powered(), 0);
	EXPECT_EQ(lldev_ai_uninit(), 0) << "one uninit too many does nothing";
}

}  // namespace
}  // namespace ai_test
