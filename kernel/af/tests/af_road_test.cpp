// One autofocus command end to end on the host: a process calls
// libispctl, whose ioctl on "/dev/crv_isp" (interposed into the ISP
// driver stand-in's device) reaches the AF module's af_ioctl, and the next
// frames run the search it started.
#include "af_fixture.h"
#include "node_interpose.h"
#include "vendor_isp.h"

namespace {

class AfRoad : public AfTest {
protected:
	void SetUp() override
	{
		AfTest::SetUp();
		ASSERT_EQ(load(), 0);
		interpose::Node isp;
		isp.open = [this] {
			int err;
			node_ = kstub_dev_open("crv_isp", &err);
			return node_ != nullptr;
		};
		isp.ioctl = [this](unsigned long cmd, void *arg) {
			return kstub_dev_ioctl(node_, (unsigned int)cmd, arg);
		};
		isp.close = [this] {
			kstub_dev_close(node_);
			node_ = nullptr;
		};
		interpose::set("/dev/crv_isp", isp);
		ASSERT_EQ(vendor_isp_init(), 0);
	}
	void TearDown() override
	{
		EXPECT_EQ(vendor_isp_uninit(), 0);
		EXPECT_EQ(node_, nullptr);
		interpose::reset();
		AfTest::TearDown();
	}
	struct kstub_file *node_ = nullptr;
};

TEST_F(AfRoad, SetItemStartsTheSearchThatTheFramesRun)
{
	uint32_t version = 0;
	ASSERT_EQ(vendor_isp_get_af(AF_ITEM_VERSION, &version), 0);
	EXPECT_EQ(version, 0x01000000u);

	struct crv_isp_lens l = default_lens();
	l.max = 400;
	l.width = 25;
	l.peak = 230;
	set_lens(2, l);
	struct af_item_u32 method = { 2, AF_HYBRID_SEARCH };
	ASSERT_EQ(vendor_isp_set_af(AF_ITEM_ALG_METHOD, &method), 0);
	struct af_item_u32 go = { 2, 1 };
	ASSERT_EQ(vendor_isp_set_af(AF_ITEM_RETRIGGER, &go), 0);
	struct af_item_exec_sts sts = { 2, 99, { 0, 0, 0 } };
	ASSERT_EQ(vendor_isp_get_af(AF_ITEM_EXEC_STS, &sts), 0);
	EXPECT_EQ(sts.status, 0u) << "a new search";

	int n = 0;
	for (; n < 1000 && sts.status == 0; n++) {
		frame(2);
		ASSERT_EQ(vendor_isp_get_af(AF_ITEM_EXEC_STS, &sts), 0);
	}
	frames(2, 4);	// the approach and the final move
	EXPECT_EQ(sts.status, (uint32_t)AF_EXEC_DONE);
	EXPECT_LE(std::abs(crv_isp_sim_lens_position(2) - 230), 10) << n << " frames";
	struct af_item_u32 cmd = { 2, 0 };
	ASSERT_EQ(vendor_isp_get_af(AF_ITEM_ALG_CMD, &cmd), 0);
	EXPECT_EQ(cmd.value, (uint32_t)AF_ALG_CMD_HOLD);

	// The AF module's refusals come back as the library's failure.
	struct af_item_u32 inactive = { 1, 0 };
	testing::internal::CaptureStdout();
	EXPECT_EQ(vendor_isp_get_af(AF_ITEM_ENABLE, &inactive), -10);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "AF_IOC_GET_ENABLE fail. \n");
	EXPECT_EQ(logged("aft_api_get_cmd:item(31) id(1) not valid\r\n"), 1);
}

} // namespace
