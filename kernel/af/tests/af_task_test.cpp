// Registration with the ISP driver, the records, one thread per AF id with
// its flag handshakes, and the flow of a trigger.
#include "af_fixture.h"

namespace {

using AfTask = AfTest;

int popcount6(int mask)
{
	int n = 0;
	for (int i = 0; i < 6; i++)
		n += (mask >> i) & 1;
	return n;
}

TEST_F(AfTask, LoadRegistersOneThreadAndRecordPerActiveId)
{
	struct Case {
		int mask;
		int ids;		// ids that run
		bool modified;		// 0 becomes 1
	} cases[] = { { 5, 0x05, false }, { 0, 0x01, true }, { 0x3F, 0x3F, false }, { 0x24, 0x24, false } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mask);
		kstub_printk_clear();
		ASSERT_EQ(load(c.mask), 0);
		EXPECT_EQ(logged("af_init_module:af_id_list = 0, modify to 1 \r\n"), c.modified ? 1 : 0);
		ISP_AF_MODULE *d = crv_isp_sim_af_module();
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(std::string(d->name, 8), std::string("CRV_AF\0\0", 8));
		EXPECT_EQ(d->reserved, 0u);
		EXPECT_EQ(d->ioctl, &af_ioctl);
		EXPECT_EQ(d->trig, &af_task_trig);
		EXPECT_EQ(kstub_kthreads_live() - threads_, popcount6(c.ids));
		// Records in the order the ids were initialised, each filled.
		AF_INFO *rec = static_cast<AF_INFO *>(d->info);
		int bound = 0;
		for (uint32_t id = 0; id < 6; id++) {
			bool on = (c.ids >> id) & 1;
			EXPECT_EQ(af_get_valid(id), on) << id;
			EXPECT_EQ(af_get_param(id) != nullptr, on) << id;
			if (!on)
				continue;
			AF_INFO *i = af_get_info(id);
			EXPECT_EQ(i, rec + bound++) << id;
			EXPECT_EQ(i->id, id);
			EXPECT_EQ(i->exec_sts, (uint32_t)AF_EXEC_OVER_MAX);
			EXPECT_EQ(i->enable, id == 0 || id == 2 ? 1u : 0u);
			EXPECT_EQ(i->blk_pixel_num, 76800u);
			EXPECT_EQ(i->div_factor, 40u) << "20 x (65 / 32)";
			EXPECT_STREQ(i->cfg_name, "null");
			EXPECT_EQ(i->state, (uint32_t)AF_STE_INIT);
			EXPECT_EQ(i->alg_cmd, (uint32_t)AF_ALG_CMD_IDLE);
		}
		EXPECT_EQ(crv_isp_sim_vmem_live(), 2) << "the records and the /proc message buffer";
		// The motor table is fetched on the first search frame, not at init.
		EXPECT_GE(logged("crv_afalg_init:motor drv is null!\r\n"), 1);
		unload();
		EXPECT_EQ(kstub_kthreads_live(), threads_);
		EXPECT_FALSE(kstub_proc_exists("medial/vendor/af"));
	}
}

// No id among bits 0 to 5, or no memory for the records: the module stays
// loaded with nothing registered, no thread, nothing that reaches a record.
TEST_F(AfTask, WithoutRecordsNothingIsRegistered)
{
	struct Case {
		int mask;
		bool fail_alloc;
	} cases[] = { { 5, true }, { 0x40, false } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mask);
		kstub_printk_clear();
		if (c.fail_alloc)
			crv_isp_sim_fail_vmem(0);
		ASSERT_EQ(load(c.mask), 0);
		EXPECT_EQ(logged("af_init_module:fail to allocate AF_INFO!\r\n"), 1);
		EXPECT_EQ(crv_isp_sim_af_module(), nullptr);
		EXPECT_EQ(kstub_kthreads_live(), threads_);
		EXPECT_FALSE(af_get_valid(0));
		EXPECT_EQ(af_get_info(0), nullptr);
		// The ISP driver has no AF module to give the family to.
		uint32_t v = 0;
		EXPECT_EQ(get(AF_ITEM_VERSION, &v), -ENODEV);
		EXPECT_EQ(crv_isp_sim_frame(0), -ENODEV);
		// /proc still answers, without a status to show.
		std::string info = proc_read("info");
		EXPECT_NE(info.find(" AF enable : 1\n"), std::string::npos) << info;
		EXPECT_EQ(info.find(" AF state"), std::string::npos) << info;
		EXPECT_EQ(proc_write("cmd", "r enable 0\n"), 11);
		EXPECT_EQ(logged("af_proc_get_cmd_enable:af id 0 is not active"), 1);
		unload();
		crv_isp_sim_fail_vmem(-1);
	}
}

// A thread that cannot be created must not leave the load waiting for its
// idle bit: the id stays closed, the others run.
TEST_F(AfTask, IdWhoseThreadCannotStartIsLeftClosed)
{
	ASSERT_EQ(kstub_fail_call("kthread_create", 1), 0);	// id 2's thread
	ASSERT_EQ(load(0x07), 0);
	EXPECT_EQ(logged("af_task_open:THREAD_CREATE fail (0)\r\n"), 1);
	EXPECT_EQ(kstub_kthreads_live() - threads_, 2);
	EXPECT_TRUE(af_get_valid(0));
	EXPECT_FALSE(af_get_valid(1));
	EXPECT_TRUE(af_get_valid(2)) << "id 2 took the next record";
	EXPECT_FALSE(af_task_opened(1));
	EXPECT_EQ(crv_isp_sim_call(1, CRV_ISP_INIT), -5);
	EXPECT_EQ(logged("af_task_init:ctrl status fail 0!\r\n"), 1);
	kstub_printk_clear();
	unload();
	EXPECT_EQ(logged("already closed"), 0) << log();
}

TEST_F(AfTask, ControlStatesRefuseWhatTheyCannotDo)
{
	ASSERT_EQ(load(), 0);
	struct Step {
		uint32_t id;
		enum crv_isp_call call;
		int ret;
		const char *line;	// printed, or nullptr
	} steps[] = {
		{ 0, CRV_ISP_INIT, -5, "af_task_init:ctrl status fail 2!\r\n" },
		{ 0, CRV_ISP_RESUME, -5, "af_task_resume:status fail 2!\r\n" },
		{ 0, CRV_ISP_PAUSE, 0, "af_tsk:AF_PAUSE\r\n" },
		{ 0, CRV_ISP_PAUSE, -5, "af_task_pause:status fail 3!\r\n" },
		{ 0, CRV_ISP_UNINIT, -5, "af_task_uninit:ctrl status fail 3!\r\n" },
		{ 0, CRV_ISP_RESUME, 0, "af_tsk:AF_RESUME\r\n" },
		{ 0, CRV_ISP_UNINIT, 0, nullptr },
		{ 0, CRV_ISP_UNINIT, -5, "af_task_uninit:ctrl status fail 1!\r\n" },
		{ 0, CRV_ISP_PAUSE, -5, "af_task_pause:status fail 1!\r\n" },
		// a second init runs the flow again, which keeps the record
		{ 0, CRV_ISP_INIT, 0, "af_flow_init:AF (0) already init!\r\n" },
		{ 1, CRV_ISP_PAUSE, -5, "af_task_pause:status fail 0!\r\n" },
		{ 6, CRV_ISP_PAUSE, -5, "af_task_pause:af_task_get_ctrl_obj(id = 6) NULL!\r\n" },
		{ 6, CRV_ISP_INIT, -5, "af_task_get_ctrl_obj:input fail 6\r\n" },
	};
	AF_INFO *rec0 = af_get_info(0);
	for (const Step &s : steps) {
		kstub_printk_clear();
		EXPECT_EQ(crv_isp_sim_call(s.id, s.call), s.ret) << s.id << " " << s.call;
		if (s.id < 6)
			wait_idle(s.id);
		if (s.line) {
			EXPECT_EQ(logged(s.line), 1) << s.line << log();
		}
	}
	EXPECT_EQ(af_get_info(0), rec0);
	EXPECT_EQ(rec0->id, 0u);
}

TEST_F(AfTask, TriggersReachRunningAndPausedIdsOnly)
{
	ASSERT_EQ(load(), 0);
	AF_INFO *info = af_get_info(2);
	frames(2, 3);
	EXPECT_EQ(info->trig_cnt, 3u);
	// pause and resume do not wait for the thread: the test does
	ASSERT_EQ(crv_isp_sim_call(2, CRV_ISP_PAUSE), 0);
	wait_idle(2);
	frames(2, 2);
	EXPECT_EQ(info->trig_cnt, 5u) << "a paused id still takes its triggers";
	ASSERT_EQ(crv_isp_sim_call(2, CRV_ISP_RESUME), 0);
	wait_idle(2);
	ASSERT_EQ(crv_isp_sim_call(2, CRV_ISP_UNINIT), 0);
	wait_idle(2);
	frames(2, 2);
	EXPECT_EQ(info->trig_cnt, 5u) << "an opened id takes none";
	// trig has no result; a wrong id is only reported
	kstub_printk_clear();
	af_trig_info t = {};
	af_task_trig(9, &t);
	EXPECT_EQ(logged("af_task_trig:af_task_get_ctrl_obj(id = 9) NULL!\r\n"), 1);
	EXPECT_EQ(af_flow_init(7), -5);
	EXPECT_EQ(af_flow_uninit(7), -5);
	EXPECT_EQ(logged("af_flow_init:wrong AF ID (7)!\r\n"), 1);
}

TEST_F(AfTask, OperationValueTakesEffectAtTheOperationTrigger)
{
	ASSERT_EQ(load(), 0);
	AF_INFO *info = af_get_info(0);
	struct Case {
		uint32_t value;
		uint32_t proc_mode;	// after the operation trigger
		bool frames_count;	// frame triggers then run the flow
	} cases[] = { { 2, AF_PROC_SUSPEND, false }, { 1, 1, true }, { 0, AF_PROC_MOVIE, true } };
	uint32_t mode = AF_PROC_MOVIE;
	for (const Case &c : cases) {
		ASSERT_EQ(set_u32(0, AF_ITEM_OPERATION, c.value), 0);
		EXPECT_EQ(get_u32(0, AF_ITEM_OPERATION), c.value);
		EXPECT_EQ(info->proc_mode, mode) << "nothing changes before the trigger";
		mode = c.proc_mode;
		crv_isp_sim_operation_change(0);
		wait_idle(0);
		EXPECT_EQ(info->proc_mode, c.proc_mode);
		uint32_t before = info->trig_cnt;
		frames(0, 2);
		EXPECT_EQ(info->trig_cnt - before, c.frames_count ? 2u : 0u) << c.value;
	}
	// A value of 3 or more is refused by the UI store; the item still succeeds.
	kstub_printk_clear();
	EXPECT_EQ(set_u32(0, AF_ITEM_OPERATION, 3), 0);
	EXPECT_EQ(logged("af_ui_set_info:id: 0, index: 0x1, Value = 3 >= Max = 3!\r\n"), 1);
	EXPECT_EQ(get_u32(0, AF_ITEM_OPERATION), 0u);
	EXPECT_EQ(af_ui_set_info(0, 2, 0), -5);
	EXPECT_EQ(logged("af_ui_set_info:id: 0, index: 0x2 over than max count!\r\n"), 1);
	EXPECT_EQ(af_ui_set_info(6, 0, 0), -5);
	EXPECT_EQ(logged("af_ui_set_info:AF id#6 error!\r\n"), 1);
	EXPECT_EQ(af_ui_get_info(6, 0), 0xFFFFFFFFu);
	EXPECT_EQ(af_ui_get_info(0, 2), 0xFFFFFFFFu);
	EXPECT_EQ(af_ui_set_info(0, 0, 3), 0) << "index 0 goes up to 4";
}

TEST_F(AfTask, ReTriggerWaitsForAeAtMostFiftyFrames)
{
	ASSERT_EQ(load(), 0);
	AF_INFO *info = af_get_info(0);
	AF_PARAM *p = af_get_param(0);
	crv_isp_sim_set_ae_busy(0, 60);
	ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
	frames(0, 50);
	EXPECT_EQ(info->alg_cmd, (uint32_t)AF_ALG_CMD_IDLE);
	EXPECT_EQ(info->ae_wait_cnt, 50u);
	EXPECT_EQ(*p->re_trigger, 1u);
	kstub_printk_clear();
	frame(0);
	EXPECT_EQ(info->alg_cmd, (uint32_t)AF_ALG_CMD_RUN) << "the 51st frame starts the search";
	EXPECT_EQ(*p->re_trigger, 0u);
	EXPECT_EQ(logged("af_flow_process:wait AE converge time-out!\r\n"), 1);

	// AE settled: the next frame starts; a failing read starts at once too.
	for (int fail = 0; fail < 2; fail++) {
		crv_isp_sim_set_ae_busy(0, 0);
		crv_isp_sim_fail_sync(0, fail);
		info->alg_cmd = AF_ALG_CMD_IDLE;
		ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
		kstub_printk_clear();
		frame(0);
		EXPECT_EQ(info->alg_cmd, (uint32_t)AF_ALG_CMD_RUN) << fail;
		EXPECT_EQ(logged("wait AE converge time-out"), 0);
	}
	crv_isp_sim_fail_sync(0, 0);
}

} // namespace
