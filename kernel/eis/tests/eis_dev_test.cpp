// The character device and the platform driver: exact ioctl dispatch,
// every user copy failing, and the probe unwinding whatever step fails.
#include "eis_fixture.h"
#include "oshim_test_api.h"

namespace {

using EisDev = EisTest;

TEST_F(EisDev, CommandNumbersAreTheClientsAbi)
{
	// An _IOWR number packs the direction into the top two bits, the argument size into the next
	// fourteen, then the type letter and the number. 0xC7084501 is read-write, 0x708 = 1800 bytes,
	// 'E' and 1, so resizing a record also changes its command.
	EXPECT_EQ(EIS_IOC_TSK_CTRL, 0xC0044500u);
	EXPECT_EQ(EIS_IOC_GET_MSG, 0xC7084501u);
	EXPECT_EQ(EIS_IOC_PUT_OUT, 0xC0204502u);
	EXPECT_EQ(EIS_IOC_SET_PATH_INFO, 0xC0104503u);
	EXPECT_EQ(EIS_IOC_SET_OFFSET, 0xC0044504u);
	EXPECT_EQ(sizeof(EIS_MSG_RECORD), 1800u);
	EXPECT_EQ(sizeof(EIS_OUT_RECORD), 32u);
	EXPECT_EQ(sizeof(EIS_OUT_REQUEST), 32u);
	EXPECT_EQ(sizeof(EIS_PATH_INFO), 16u);
}

TEST_F(EisDev, UnknownCommandsAreRefusedBeforeAnythingIsCopied)
{
	// The size field has fourteen bits, so a command can announce at most 16383 bytes. This buffer
	// covers that, so a refusal cannot come from a short argument.
	uint8_t big[16384] = {};
	struct Case {
		unsigned int cmd;
		const char *line;
	} cases[] = {
		{ _IOWR('E', 5, uint32_t), "ERR:eis_ioctl() unknown cmd 0xc0044505" },
		// The right number with another size field is another command.
		{ _IOWR('E', 1, uint32_t), "ERR:eis_ioctl() unknown cmd 0xc0044501" },
		{ _IOWR('E', 2, char[16000]), "ERR:eis_ioctl() unknown cmd 0xfe804502" },
		{ _IOWR('F', 0, uint32_t), "ERR:eis_ioctl() unknown cmd 0xc0044600" },
		{ _IOR('E', 0, uint32_t), "ERR:eis_ioctl() unknown cmd 0x80044500" },
	};
	for (const Case &c : cases) {
		// The counter keeps running across cases, so each one is compared with its own starting
		// value.
		long copies = kstub_user_copies();
		kstub_printk_clear();
		EXPECT_EQ(ioctl(c.cmd, big), -EINVAL) << std::hex << c.cmd;
		EXPECT_EQ(kstub_user_copies(), copies) << "nothing copied for an unknown command";
		EXPECT_EQ(kstub_printk_count(c.line), 1) << kstub_printk_log();
	}
}

TEST_F(EisDev, TaskControlValues)
{
	kstub_printk_clear();
	EXPECT_EQ(ctrl(3), -EFAULT);
	EXPECT_EQ(ctrl(0xffffffff), -EFAULT);
	EXPECT_STREQ(kstub_printk_log(), "") << "a bad value says nothing";
	EXPECT_EQ(ctrl(EIS_TSK_OPEN), 0);
	EXPECT_EQ(ctrl(EIS_TSK_IDLE), 0);
	EXPECT_EQ(ctrl(EIS_TSK_CLOSE), 0);
	// The second close fails because the task is already closed. TearDown() of the fixture relies
	// on this: it closes until the call stops returning 0.
	EXPECT_EQ(ctrl(EIS_TSK_CLOSE), -EFAULT);
	EXPECT_EQ(kstub_dev_llseek(dev_, 0, 0), -ESPIPE);
}

// Each user copy an ioctl makes, made to fail in turn: -EFAULT, and a
// table whose body did not arrive is not queued.
TEST_F(EisDev, EveryFailedUserCopyGivesMinus14)
{
	// The first open builds the pools; without it pools() could not report kAllFree.
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	auto lut = table(1, 432);
	EIS_OUT_RECORD out = {};
	out.frame_count = 1;
	out.lut_buffer = lut.data();
	out.lut_len = 432;
	EIS_MSG_RECORD rec = {};
	EIS_PATH_INFO pi = { 0, 5, 6, 7 };
	uint32_t open = EIS_TSK_OPEN;
	int32_t off = 3;
	struct Case {
		const char *what;
		unsigned int cmd;
		void *arg;
		long nth;	// which copy of the ioctl fails
	} cases[] = {
		{ "task control", EIS_IOC_TSK_CTRL, &open, 0 },
		{ "message record in", EIS_IOC_GET_MSG, &rec, 0 },
		{ "message record out", EIS_IOC_GET_MSG, &rec, 1 },
		{ "output record", EIS_IOC_PUT_OUT, &out, 0 },
		{ "table body", EIS_IOC_PUT_OUT, &out, 1 },
		{ "path info", EIS_IOC_SET_PATH_INFO, &pi, 0 },
		{ "offset", EIS_IOC_SET_OFFSET, &off, 0 },
	};
	for (const Case &c : cases) {
		kstub_printk_clear();
		// The count starts at zero: 0 fails the first copy, 1 lets the record through and fails
		// the one after it.
		kstub_user_fail_after(c.nth);
		EXPECT_EQ(ioctl(c.cmd, c.arg), -EFAULT) << c.what;
		// Disarmed before pools(), which itself goes through a proc write and must not meet the
		// armed failure.
		kstub_user_fail_after(-1);
		EXPECT_EQ(pools(), kAllFree) << c.what;
	}
	// Frame 1 is the count both PUT_OUT cases carried, and -73 means no table is queued for it.
	// The zero time-out keeps the miss from waiting.
	EXPECT_EQ(fetch(1, 0).ret, -73) << "the failed table was not queued";
	EIS_PATH_INFO got = {};
	ASSERT_EQ(vdoprc_eis_path_info(&got), 0);
	EXPECT_EQ(got.value0, 0u) << "the failed path info was not stored";

	// A body that faults half-way is refused as well, with the copy's line.
	out.lut_buffer = static_cast<uint8_t *>(kstub_user_bad_ptr()) - 100;
	kstub_printk_clear();
	// lut_len is still 432, so the copy gets 100 bytes before it reaches the bad address, with 332
	// to go.
	EXPECT_EQ(ioctl(EIS_IOC_PUT_OUT, &out), -EFAULT);
	EXPECT_EQ(kstub_printk_count("ERR:copy_cb() os copy error"), 1);
	EXPECT_EQ(pools(), kAllFree);
	EXPECT_EQ(ioctl(EIS_IOC_GET_MSG, kstub_user_bad_ptr()), -EFAULT);
}

// A copy failure while the pool is full still costs the dropped table:
// that one was already given up for the new one.
TEST_F(EisDev, FailedCopyWithAFullPoolLeavesNineTables)
{
	ASSERT_EQ(ctrl(EIS_TSK_OPEN), 0);
	for (uint64_t f = 1; f <= 10; f++)
		ASSERT_EQ(put_table(f), 0);
	// Lets the record of table 11 in and fails its body, after room has been made for it.
	kstub_user_fail_after(1);
	EXPECT_EQ(put_table(11), -EFAULT);
	// Tables 1 to 10 hold all ten nodes. Table 11 pushes one out, its body fails to arrive and the
	// node stays free: nine used, one free.
	EXPECT_EQ(pools(), (EisPools{ 0, 10, 9, 1 }));
	EXPECT_EQ(fetch(11, 0).ret, -73);
	// Frame 2 is still there, so the drop took the oldest table and went no further.
	EXPECT_EQ(fetch(2, 0).ret, 0);
}

// Loads the modules but adds no device, so each test can arm a failure first and then watch the
// probe run.
class EisProbe : public KstubTest {
protected:
	void SetUp() override
	{
		KstubTest::SetUp();
		regions_ = kstub_chrdev_regions();
		cdevs_ = kstub_cdevs();
		proc_ = kstub_proc_entries();
		ASSERT_EQ(kstub_module_load("oshim"), 0);
		ASSERT_EQ(kstub_module_load("vstrm_videoprocess"), 0);
		ASSERT_EQ(kstub_module_load("crv_eis"), 0);
		// A second baseline, with the modules loaded but no device probed. expect_nothing_left()
		// compares with this one, TearDown() with proc_ from before loading.
		proc_loaded_ = kstub_proc_entries();
	}
	void TearDown() override
	{
		// A failure still armed by a test that stopped early must not hit the unloading, which
		// runs in reverse order of loading.
		kstub_fail_calls_off();
		kstub_module_unload("crv_eis");
		kstub_module_unload("vstrm_videoprocess");
		kstub_module_unload("oshim");
		EXPECT_EQ(kstub_proc_entries(), proc_);
		KstubTest::TearDown();
	}
	// Call it after the device is deleted and while the modules are still loaded. Regions and
	// cdevs are compared with counts from before loading, so a loaded driver without a device may
	// hold neither.
	void expect_nothing_left(const char *what)
	{
		EXPECT_EQ(kstub_chrdev_regions(), regions_) << what;
		EXPECT_EQ(kstub_cdevs(), cdevs_) << what;
		EXPECT_FALSE(kstub_class_exists("crv_eis")) << what;
		EXPECT_FALSE(kstub_device_exists("crv_eis")) << what;
		EXPECT_EQ(kstub_proc_entries(), proc_loaded_) << what;
		EXPECT_FALSE(vdoprc_eis_registered()) << what;
		EXPECT_EQ(kstub_alloc_live(), live_before_) << what;
	}
	int regions_ = 0, cdevs_ = 0, proc_ = 0, proc_loaded_ = 0;
};

TEST_F(EisProbe, EachFailingStepUnwindsWhatCameBefore)
{
	// nth picks the call to fail, from zero: proc_create 0 is the cmd entry, 1 is help. probe_fail
	// tells the two endings apart: device steps give -ENODEV and "probe fail", proc steps give
	// -EINVAL and "failed in creating proc."
	struct Case {
		const char *point;
		long nth;
		int result;
		const char *line;
		bool probe_fail;
	} cases[] = {
		{ "alloc_chrdev_region", 0, -ENODEV, "Can't get device ID", true },
		{ "cdev_add", 0, -ENODEV, "Can't add cdev", true },
		{ "class_create", 0, -ENODEV, "failed in creating class.", true },
		{ "device_create", 0, -ENODEV, "failed in creating device0.", true },
		{ "proc_mkdir", 0, -EINVAL, "failed to create Module root", false },
		{ "proc_create", 0, -EINVAL, "failed to create proc cmd!", false },
		{ "proc_create", 1, -EINVAL, "failed to create proc help!", false },
	};
	for (const Case &c : cases) {
		kstub_printk_clear();
		kstub_fail_calls_off();
		// Armed before the device is added, because adding it runs the probe.
		ASSERT_EQ(kstub_fail_call(c.point, c.nth), 0);
		struct kstub_pdev *d = kstub_platform_device_add("crv_eis", "crv,crv_eis");
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(kstub_platform_probe_result(d), c.result) << c.line;
		EXPECT_EQ(kstub_printk_count(c.line), 1) << kstub_printk_log();
		EXPECT_EQ(kstub_printk_count("ERR:eis_probe() probe fail"), c.probe_fail ? 1 : 0) << c.line;
		if (!c.probe_fail) {
			EXPECT_EQ(kstub_printk_count("failed in creating proc."), 1);
		}
		// The device stays on the bus after a failed probe, so it is deleted here; that must not
		// release anything a second time.
		kstub_platform_device_del(d);
		expect_nothing_left(c.line);
	}
	kstub_fail_calls_off();
	EXPECT_EQ(take_faults().size(), 0u);
}

TEST_F(EisProbe, OutOfMemoryAndOutOfFlagGroups)
{
	kstub_fail_alloc(0);
	struct kstub_pdev *d = kstub_platform_device_add("crv_eis", "crv,crv_eis");
	// Switched off straight after the probe, so that later allocations succeed again.
	kstub_fail_alloc_off();
	EXPECT_EQ(kstub_platform_probe_result(d), -ENOMEM);
	EXPECT_EQ(kstub_printk_count("ERR:eis_probe() [crv_eis]failed to allocate memory"), 1);
	kstub_platform_device_del(d);
	expect_nothing_left("kzalloc");

	// Every flag group taken: the plug-in cannot register.
	std::vector<uint32_t> ids;
	uint32_t id;
	// Takes groups until creation is refused; the ids are kept so that they can be given back.
	while (vos_flag_create(&id, nullptr, "hog") == 0)
		ids.push_back(id);
	kstub_printk_clear();
	d = kstub_platform_device_add("crv_eis", "crv,crv_eis");
	EXPECT_EQ(kstub_platform_probe_result(d), -ENODEV);
	EXPECT_EQ(kstub_printk_count("ERR:eis_probe() probe fail"), 1);
	kstub_platform_device_del(d);
	// The test's own groups go first, otherwise they could count as leftovers in the check below.
	for (uint32_t i : ids)
		vos_flag_destroy(i);
	expect_nothing_left("flag group");
}

TEST_F(EisProbe, DeviceWithoutTheCompatibleStringIsRefused)
{
	// The name equals the driver's, so the bus still matches it and the probe runs; the refusal
	// comes from the probe itself.
	struct kstub_pdev *d = kstub_platform_device_add("crv_eis", nullptr);
	EXPECT_EQ(kstub_platform_probe_result(d), -EINVAL);
	EXPECT_EQ(kstub_printk_count("ERR:eis_probe() [crv_eis] OF not found \n"), 1);
	kstub_platform_device_del(d);
	expect_nothing_left("no compatible");

	// Matched by its compatible string alone, whatever the device's name.
	d = kstub_platform_device_add("soc-eis.0", "crv,crv_eis");
	EXPECT_EQ(kstub_platform_probe_result(d), 0);
	// The counterpart of expect_nothing_left(): a successful probe leaves the device, the proc
	// entries and the registered plug-in, and deleting the device must take them all away again.
	EXPECT_TRUE(kstub_device_exists("crv_eis"));
	EXPECT_TRUE(kstub_proc_exists("medial/vendor/eis/help"));
	EXPECT_TRUE(vdoprc_eis_registered());
	kstub_platform_device_del(d);
	expect_nothing_left("remove");
}

} // namespace
