// crv_af on a real kernel, as a camera process reaches it: libispctl on
// the ISP driver stand-in's "/dev/crv_isp", whose AF family goes to the
// module; frames from the suite's test module (/sys/module/af_frames).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "af_good_dtb.h"
#include "crv_af.h"
#include "vendor_isp.h"

namespace {

void write_param(const char *name, const std::string &value)
{
	std::ofstream f(std::string("/sys/module/af_frames/parameters/") + name);
	f << value;
	f.flush();
	ASSERT_TRUE(f.good()) << name << " " << value;
}

int lens_pos()
{
	std::ifstream f("/sys/module/af_frames/parameters/lens_pos");
	int v = -1;
	f >> v;
	return v;
}

class AfVm : public testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(vendor_isp_init(), 0); }
	void TearDown() override { EXPECT_EQ(vendor_isp_uninit(), 0); }
	static int set_u32(uint32_t id, uint32_t item, uint32_t value)
	{
		struct af_item_u32 r = { id, value };
		return vendor_isp_set_af(item, &r);
	}
	static uint32_t get_u32(uint32_t id, uint32_t item)
	{
		struct af_item_u32 r = { id, 0xDEADBEEF };
		EXPECT_EQ(vendor_isp_get_af(item, &r), 0) << item;
		return r.value;
	}
};

TEST_F(AfVm, ItemsThroughTheDeviceNode)
{
	uint32_t version = 0;
	ASSERT_EQ(vendor_isp_get_af(AF_ITEM_VERSION, &version), 0);
	EXPECT_EQ(version, 0x01000000u);
	struct af_item_size_table t = {};
	// the size table is an item the library does not pass on
	EXPECT_EQ(vendor_isp_get_af(AF_ITEM_SIZE_TABLE, &t), 0);
	EXPECT_EQ(t.entry[3].size, 0u);
	EXPECT_EQ(get_u32(0, AF_ITEM_ENABLE), 1u);
	EXPECT_EQ(get_u32(2, AF_ITEM_ENABLE), 1u);
	ASSERT_EQ(set_u32(2, AF_ITEM_MAX_COUNT, 321), 0);
	EXPECT_EQ(get_u32(2, AF_ITEM_MAX_COUNT), 321u);
	ASSERT_EQ(set_u32(2, AF_ITEM_MAX_COUNT, 200), 0);
	struct af_item_u32 inactive = { 1, 0 };
	EXPECT_EQ(vendor_isp_get_af(AF_ITEM_ENABLE, &inactive), -10) << "id 1 is not active";
	struct af_item_exec_sts sts = { 0, 7, { 1, 2, 3 } };
	ASSERT_EQ(vendor_isp_get_af(AF_ITEM_EXEC_STS, &sts), 0);
	EXPECT_EQ(sts.status, (uint32_t)AF_EXEC_OVER_MAX) << "before any search";
	EXPECT_EQ(sts.reserved[2], 3u);
}

TEST_F(AfVm, SearchConvergesOnTheSimulatedLens)
{
	for (uint32_t method : { AF_STEP_SEARCH, AF_HYBRID_SEARCH }) {
		SCOPED_TRACE(method);
		write_param("id", "0");
		write_param("lens", "0 400 0 230 25 2000 1");
		ASSERT_EQ(set_u32(0, AF_ITEM_ALG_METHOD, method), 0);
		ASSERT_EQ(set_u32(0, AF_ITEM_RETRIGGER, 1), 0);
		// Frames that reach the AF thread while it is busy are served as
		// one, so the search is waited for by its status and the lens by
		// its position, each with a bound for a stuck thread.
		struct af_item_exec_sts sts = { 0, 99, { 0, 0, 0 } };
		int rounds = 0;
		auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
		do {
			write_param("frames", "20");
			rounds++;
			ASSERT_EQ(vendor_isp_get_af(AF_ITEM_EXEC_STS, &sts), 0);
		} while (sts.status == 0 && std::chrono::steady_clock::now() < give_up);
		EXPECT_EQ(sts.status, (uint32_t)AF_EXEC_DONE) << rounds << " rounds of 20 frames";
		// The last moves (the hybrid's approach, then onto its peak) come
		// with frames the thread serves after the status is set, perhaps
		// only after the frames were sent: send more until the lens is
		// there. Once done, a search holds where it ended.
		int last = 0;
		give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (std::abs(lens_pos() - 230) > 10 && std::chrono::steady_clock::now() < give_up) {
			write_param("frames", "10");
			last++;
		}
		EXPECT_LE(std::abs(lens_pos() - 230), 10)
			<< rounds << " rounds of 20 frames, " << last << " of 10 after";
	}
}

TEST_F(AfVm, ParameterFiles)
{
	const char *cfg = "/tmp/af_vm.cfg";
	FILE *f = fopen(cfg, "w");
	ASSERT_NE(f, nullptr);
	fputs("[INFO]\naf_version = 0x01000000\n[CRV_AF]\nmax_search_cnt = 300\nthres = 30, 70, 90, 40\n", f);
	fclose(f);
	struct af_item_cfg c = {};
	c.id = 2;
	snprintf(c.path, sizeof(c.path), "%s", cfg);
	ASSERT_EQ(vendor_isp_set_af(AF_ITEM_RLD_CONFIG, &c), 0);
	EXPECT_EQ(get_u32(2, AF_ITEM_MAX_COUNT), 300u);

	const char *dtb = "/tmp/af_vm.dtb";
	f = fopen(dtb, "wb");
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(fwrite(af_good_dtb, 1, af_good_dtb_len, f), af_good_dtb_len);
	fclose(f);
	struct af_item_dtsi d = {};
	d.id = 2;
	snprintf(d.node, sizeof(d.node), "/af");
	snprintf(d.file, sizeof(d.file), "%s", dtb);
	ASSERT_EQ(vendor_isp_set_af(AF_ITEM_RLD_DTSI, &d), 0);
	struct af_item_thres t = { 2, 0, 0, 0, 0 };
	ASSERT_EQ(vendor_isp_get_af(AF_ITEM_THRES, &t), 0);
	EXPECT_EQ(t.rough, 25u);
	EXPECT_EQ(t.fine, 75u);
	EXPECT_EQ(t.final, 90u);
	EXPECT_EQ(t.restart, 50u);
	EXPECT_EQ(get_u32(2, AF_ITEM_MAX_COUNT), 300u) << "the tree's value";
	unlink(cfg);
	unlink(dtb);
}

} // namespace
