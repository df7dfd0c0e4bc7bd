// libispctl on stand-in nodes: the ioctl number of every item, worked out
// here from the item lists as the control calls' description writes them
// (not from the library's tables); the lines and results of refusals and
// failures; init and uninit; and which mutex each call holds while its
// ioctl runs, alone and with calls of other families at the same time.
#include <gtest/gtest.h>

#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "node_interpose.h"
#include "vendor_isp.h"
#include "vendor_vpe.h"

namespace {

// The families with their item lists, as written: number, name, and
// "(get)" or "(set)" for an item of one direction.
struct FamilyText {
	// Selects the calls in call_of and the device in node_of, and forms the type byte in
	// expected_cmd.
	char magic;
	const char *prefix;
	// Counts written separately from the list, so a slip in copying it shows up. An item with both
	// directions counts in gets and in sets: for ISP common 43 + 26 - 45 = 24 such items.
	int items, gets, sets;
	const char *list;
} kFamilies[] = {
	{ 'c', "ISP_IOC_", 45, 43, 26,
	  R"(0 VERSION (get), 2 FUNC (get), 3 YUV, 4 RAW, 5 FRAME (get), 7 SENSOR_INFO (get), 8 SENSOR_REG, 9 SENSOR_MODE_INFO (get), 10 3DNR_STA (get), 22 CA_ROI, 23 LA_ROI, 24 VA_INDEP_ROI, 28 CA_DATA (get), 29 LA_DATA (get), 30 VA_DATA (get), 31 VA_INDEP_DATA (get), 32 WAIT_VD (get), 33 SENSOR_EXPT, 34 SENSOR_GAIN, 35 D_GAIN, 36 C_GAIN, 37 TOTAL_GAIN, 38 LV, 39 CT, 40 MOTOR_IRIS, 41 MOTOR_FOCUS, 42 MOTOR_ZOOM, 43 MOTOR_MISC, 44 SENSOR_DIRECTION, 45 SENSOR_SLEEP (set), 46 SENSOR_WAKEUP (set), 47 HISTO_DATA (get), 48 IR_INFO (get), 50 MD_STA (get), 51 SHDR_EV_RATIO, 52 CA_ENABLE, 53 LA_ENABLE, 54 IFE_VA_INDEP_ROI, 55 IFE_VA_DATA (get), 56 IFE_VA_INDEP_DATA (get), 59 WAIT_FRMEND (get), 60 WAIT_CFGSTR (get), 61 WAIT_PROCEND (get), 64 VPRC_INDEP, 65 SENSOR_MODE_MANUAL)" },
	{ 'q', "IQ_IOC_", 58, 56, 55,
	  R"(0 VERSION (get), 2 RLD_CONFIG (set), 3 RLD_DTSI (set), 10 NR_LV, 11 SHARPNESS_LV, 12 SATURATION_LV, 13 CONTRAST_LV, 14 BRIGHTNESS_LV, 15 NIGHT_MODE, 16 YCC_FORMAT, 17 OPERATION, 18 IMAGEEFFECT, 19 CCID, 20 HUE_SHIFT, 21 TONE_LV, 22 3DNR_LV, 23 GAMMA_LV, 31 OB, 32 NR, 33 CFA, 34 VA, 35 GAMMA, 36 CCM, 37 COLOR, 38 CONTRAST, 39 EDGE, 40 3DNR, 41 DPC, 42 SHADING, 43 RAW_VA, 44 PFR, 45 WDR, 46 DEFOG, 47 SHDR, 48 RGBIR, 49 COMPANDING, 52 SHDR_MODE, 53 3DNR_MISC, 55 DR_LEVEL (get), 56 RGBIR_ENH, 57 ENH_ISO (get), 59 POST_SHARPEN_2, 60 SHADING_EXT, 61 CST, 63 YCURVE, 65 POST_SHARPEN_1, 70 TONE, 71 EXPAND_DPC, 72 WDR_ENH, 77 FPN, 78 3DCC, 79 3DCC_EXT, 81 FIXTH, 82 OB_MODE_MANUAL, 100 DARK_ENH_RATIO, 101 CONTRAST_ENH_RATIO, 102 GREEN_ENH_RATIO, 103 SKIN_ENH_RATIO)" },
	{ 'e', "AE_IOC_", 43, 41, 41,
	  R"(0 VERSION (get), 2 RLD_CONFIG (set), 3 RLD_DTSI (set), 11 EXT_PARAM, 12 FREQUENCY, 13 METER, 14 EV, 15 ISO, 16 SKIP_LA, 17 LONGEXP, 18 LONGEXP_EXPT, 19 LONGEXP_ISO, 20 OPERATION, 21 DCIRIS, 22 SHDR HBS, 23 SHDR_METER, 24 AFD_PARAM, 25 AFD_TRIGGER, 26 AFD_DETECT_RESULT, 27 AFD_UNDETERMINED_FREQ, 28 STITCH_ID, 29 APERTURE_BOUND, 30 BASE_ISO, 31 BASE_GAIN_RATIO, 32 EXPECT_LUM, 33 LA_CLAMP, 34 OVER_EXPOSURE, 35 CONVERGENCE, 36 CURVE_GEN_MOVIE, 37 METER_WIN, 38 LUM_GAMMA, 39 SHDR, 40 IRIS_CFG, 41 CURVE_GEN_PHOTO, 42 MANUAL, 43 STATUS (get), 44 PRIORITY, 45 ROI_WIN, 46 SMART_IR, 47 EXPT_BOUND, 48 GAIN_BOUND, 49 LA_WIN, 100 EXP_RATIO)" },
	{ 'f', "AF_IOC_", 19, 16, 17,
	  R"(0 VERSION (get), 2 RLD_CONFIG (set), 3 RLD_DTSI (set), 10 OPERATION, 31 ENABLE, 32 ALG_METHOD, 33 SHOT_MODE, 34 SEARCH_DIR, 35 SKIP_FRAME, 36 THRES, 37 STEP_SIZE, 38 MAX_COUNT, 39 WIN_WEIGHT, 41 RETRIGGER (set), 43 EXEC_STS (get), 45 NIGHT_MODE, 46 ALG_CMD, 47 VA_OPT, 48 BACKLASH_COMP_STS)" },
	{ 'w', "AWB_IOC_", 29, 27, 24,
	  R"(0 VERSION (get), 2 RLD_CONFIG (set), 3 RLD_DTSI (set), 10 SCENE, 11 WB_RATIO, 12 OPERATION, 13 STITCH_ID, 30 CA_TH, 31 TH, 32 LV, 33 CT_WEIGHT, 34 TARGET, 35 CT_INFO, 36 MWB_GAIN, 37 CONVERGE, 38 EXPAND_BLOCK, 39 MANUAL, 40 STATUS (get), 41 CA (get), 42 FLAG (get), 43 LUMA_WEIGHT, 44 KGAIN_RATIO, 45 CGAIN_FROM_CT (get), 46 WIN, 47 EXPAND_CT_ENABLE, 48 AUTO_WEIGHT_ENABLE, 49 GRAY_WORLD_ENABLE, 100 GREEN_REMOVE, 101 SKIN_REMOVE)" },
	{ 'v', "VPE_IOC_", 9, 9, 8,
	  R"(0 VERSION (get), 10 DCE_CTL, 11 SHARPEN, 13 2DLUT, 14 DRT, 15 DCTG, 16 FLIP_ROT, 17 2DLUT_EXPAND, 18 DCOUT_MODE)" },
};

// The test's own record of an item, filled from the text above; an error in the library's tables
// therefore cannot carry over into what the test expects.
struct Item {
	uint32_t nr;
	std::string name;
	bool get, set;
};

// Splits the list at commas, then reads each entry as a number, a name and an optional direction
// mark.
std::vector<Item> parse(const char *list)
{
	std::vector<Item> items;
	std::stringstream in(list);
	std::string entry;
	while (std::getline(in, entry, ',')) {
		std::stringstream e(entry);
		Item it;
		e >> it.nr;
		std::string rest, word;
		// Words are rejoined with single spaces, so a name of two words such as "SHDR HBS"
		// survives and the mark stays at the end.
		while (e >> word)
			rest += (rest.empty() ? "" : " ") + word;
		it.get = it.set = true;
		size_t n = rest.size();
		// The length test comes first because n is unsigned and n - 6 would wrap for a short name.
		// For "VERSION (get)" n is 13 and the comparison starts at 7.
		if (n > 6 && rest.compare(n - 6, 6, " (get)") == 0)
			it.set = false;
		if (n > 6 && rest.compare(n - 6, 6, " (set)") == 0)
			it.get = false;
		// Cuts the six characters of the mark, its leading space included: 13 - 6 leaves
		// "VERSION".
		it.name = it.get && it.set ? rest : rest.substr(0, n - 6);
		items.push_back(it);
	}
	return items;
}

// The Linux encoding: sets write; gets read and write, but the VERSION
// gets and ISP common gets 2, 5, 7, 30, 31, 32, 55, 56, 59 and 60 only
// read; the size field is 8 (a pointer), 4 for the VERSION gets of all
// families but the ISP common one.
uint32_t expected_cmd(char magic, uint32_t nr, bool get)
{
	// These numbers apply to ISP common alone; item 32 of IQ, for instance, has a read-and-write
	// get.
	static const uint32_t read_only[] = { 0, 2, 5, 7, 30, 31, 32, 55, 56, 59, 60 };
	uint32_t dir = get ? 3 : 1;
	if (get && nr == 0)
		dir = 2;
	if (get && magic == 'c')
		for (uint32_t r : read_only)
			if (nr == r)
				dir = 2;
	uint32_t size = get && nr == 0 && magic != 'c' ? 4 : 8;
	// Example: the ISP common get of item 32 has direction 2, size 8 and letter 0x63, which gives
	// 0x80086320.
	return dir << 30 | size << 16 | uint32_t(magic) << 8 | nr;
}

using Call = int (*)(int64_t item, void *rec);
// Gives the twelve entry points one signature so that the tests can loop over them. The casts do
// what a caller's conversion would: -1 reaches an unsigned parameter as 0xFFFFFFFF.
Call call_of(char magic, bool get)
{
	switch (magic) {
	case 'c':
		// Each lambda captures nothing and is converted to Call explicitly, because the two
		// branches would otherwise have unrelated closure types.
		return get ? Call([](int64_t i, void *r) { return vendor_isp_get_common((uint32_t)i, r); })
			   : Call([](int64_t i, void *r) { return vendor_isp_set_common((int32_t)i, r); });
	case 'q':
		return get ? Call([](int64_t i, void *r) { return vendor_isp_get_iq((int32_t)i, r); })
			   : Call([](int64_t i, void *r) { return vendor_isp_set_iq((int32_t)i, r); });
	case 'e':
		return get ? Call([](int64_t i, void *r) { return vendor_isp_get_ae((int32_t)i, r); })
			   : Call([](int64_t i, void *r) { return vendor_isp_set_ae((int32_t)i, r); });
	case 'f':
		return get ? Call([](int64_t i, void *r) { return vendor_isp_get_af((uint32_t)i, r); })
			   : Call([](int64_t i, void *r) { return vendor_isp_set_af((uint32_t)i, r); });
	case 'w':
		return get ? Call([](int64_t i, void *r) { return vendor_isp_get_awb((int32_t)i, r); })
			   : Call([](int64_t i, void *r) { return vendor_isp_set_awb((int32_t)i, r); });
	default:
		return get ? Call([](int64_t i, void *r) { return vendor_vpe_get_cmd((uint32_t)i, r); })
			   : Call([](int64_t i, void *r) { return vendor_vpe_set_cmd((int32_t)i, r); });
	}
}

const char *node_of(char magic) { return magic == 'v' ? "/dev/crv_vpe" : "/dev/crv_isp"; }

// What a node saw, for the test to read.
struct Seen {
	// Never reset within a test, so tests compare it with an earlier reading or expect the total.
	std::atomic<int> calls{ 0 };
	std::atomic<unsigned long> cmd{ 0 };
	// Only the address is kept and nothing reads through it, which is why tests may pass a null or
	// unfilled record.
	std::atomic<void *> arg{ nullptr };
};

class Ispctl : public testing::Test {
protected:
	void SetUp() override
	{
		interpose::reset();
		for (const char *p : { "/dev/crv_isp", "/dev/crv_vpe" }) {
			interpose::Node n;
			// The handler keeps this pointer; it stays good because inserting into a std::map does
			// not move existing elements.
			Seen *s = &seen_[p];
			n.ioctl = [this, s](unsigned long cmd, void *arg) {
				s->calls++;
				s->cmd = cmd;
				s->arg = arg;
				// Read when the ioctl runs, so a test can change result_ without installing the
				// node again.
				return result_.load();
			};
			interpose::set(p, n);
		}
	}
	void TearDown() override
	{
		// Skipped when the test has already closed the node; out() swallows anything printed.
		if (is_vendor_isp_init)
			out([] { vendor_isp_uninit(); });
		// The VPE's flag is not exported, so uninit is called regardless and a possible "not
		// initialised" line is swallowed.
		out([] { vendor_vpe_uninit(); });
		interpose::reset();
	}
	void init_both()
	{
		ASSERT_EQ(vendor_isp_init(), 0);
		ASSERT_EQ(vendor_vpe_init(), 0);
	}
	// Runs fn and returns what it printed. googletest allows one stdout capture at a time, so fn
	// must not call out() itself.
	static std::string out(const std::function<void()> &fn)
	{
		testing::internal::CaptureStdout();
		fn();
		return testing::internal::GetCapturedStdout();
	}

	std::map<std::string, Seen> seen_;
	std::atomic<long> result_{ 0 };
};

// Checks the test's own ground first: the parsed lists against their counts, and expected_cmd
// against numbers written out in full.
TEST_F(Ispctl, TheListsAsTranscribedHaveTheirCounts)
{
	for (const FamilyText &f : kFamilies) {
		auto items = parse(f.list);
		int gets = 0, sets = 0;
		for (auto &i : items) {
			gets += i.get;
			sets += i.set;
		}
		EXPECT_EQ((int)items.size(), f.items) << f.magic;
		EXPECT_EQ(gets, f.gets) << f.magic;
		EXPECT_EQ(sets, f.sets) << f.magic;
	}
	// The six literals cover the distinct cases: a plain get, a plain set, a VERSION get of size
	// 4, the ISP one of size 8, and two waits of which 61 reads and writes while 60 only reads.
	EXPECT_EQ(expected_cmd('q', 10, true), 0xC008710Au);
	EXPECT_EQ(expected_cmd('q', 10, false), 0x4008710Au);
	EXPECT_EQ(expected_cmd('q', 0, true), 0x80047100u);
	EXPECT_EQ(expected_cmd('c', 0, true), 0x80086300u);
	EXPECT_EQ(expected_cmd('c', 61, true), 0xC008633Du);
	EXPECT_EQ(expected_cmd('c', 60, true), 0x8008633Cu);
}

// Every item number -1 to 256 in both directions of every family: an item
// of the family is one ioctl with its number and the caller's record, and
// gives the ioctl's result; any other number is a line and 0, no ioctl.
TEST_F(Ispctl, EveryItemIsOneIoctlWithItsNumber)
{
	init_both();
	// Nonzero, so a result passed on from the driver differs from the 0 of an unsupported item.
	result_ = 3;
	for (const FamilyText &f : kFamilies) {
		auto items = parse(f.list);
		for (bool get : { true, false }) {
			Call call = call_of(f.magic, get);
			Seen &s = seen_[node_of(f.magic)];
			std::string printed = out([&] {
				// The upper end 256 would show a number cut to eight bits, since it would turn
				// into item 0; -1 does the same for sign handling.
				for (int64_t nr = -1; nr <= 256; nr++) {
					SCOPED_TRACE(testing::Message() << f.magic << (get ? " get " : " set ") << nr);
					const Item *it = nullptr;
					for (auto &i : items)
						if ((int64_t)i.nr == nr && (get ? i.get : i.set))
							it = &i;
					// Comparing with this proves exactly one ioctl for a known item and none for
					// an unknown one.
					int before = s.calls;
					char rec[16];
					int ret = call(nr, rec);
					if (it) {
						EXPECT_EQ(ret, 3);
						EXPECT_EQ(s.calls, before + 1);
						EXPECT_EQ(s.cmd, expected_cmd(f.magic, (uint32_t)nr, get)) << it->name;
						EXPECT_EQ(s.arg, (void *)rec);
					} else {
						EXPECT_EQ(ret, 0);
						EXPECT_EQ(s.calls, before);
					}
				}
			});
			// one "not support" line per number the family lacks
			size_t lines = 0;
			// Stepping p past each hit keeps find from returning the same one again.
			for (size_t p = 0; (p = printed.find("not support", p)) != std::string::npos; p++)
				lines++;
			size_t have = 0;
			for (auto &i : items)
				have += get ? i.get : i.set;
			// The sweep from -1 to 256 makes 258 calls; for ISP common gets that leaves 258 - 43 =
			// 215 refusals.
			EXPECT_EQ(lines, 258 - have) << f.magic << get;
		}
	}
}

// Fails every supported item in each direction and compares the whole printed line, the rows with
// their own text included.
TEST_F(Ispctl, AFailedIoctlPrintsItsName)
{
	init_both();
	// Any negative driver result has to come back as -10, not as this value.
	result_ = -EIO;
	for (const FamilyText &f : kFamilies) {
		for (bool get : { true, false }) {
			for (auto &it : parse(f.list)) {
				if (!(get ? it.get : it.set))
					continue;
				// compare gives 0 for a name that starts with RLD_, and such a name gets no GET_
				// or SET_.
				std::string name = std::string(f.prefix) +
						   (it.name.compare(0, 4, "RLD_") ? (get ? "GET_" : "SET_") : "") + it.name;
				// VPE lines end without the full stop that the other families print.
				std::string line = name + (f.magic == 'v' ? " fail \n" : " fail. \n");
				if (f.magic == 'q' && !get && it.nr == 39)
					line = "IQ_IOC_SSET_EDGE fail. \n";
				if (f.magic == 'q' && !get && it.nr == 100)
					line = "IQ_IOC_DET_DARK_ENH_RATIO fail. \n";
				if (f.magic == 'e' && !get && it.nr == 37)
					line = "AE_IOC_SSET_METER_WIN fail. \n";
				if (f.magic == 'v' && get && it.nr == 13)
					line = "VPE_IOC_GET_2DLUT fail! \n";
				int ret = 0;
				EXPECT_EQ(out([&] { ret = call_of(f.magic, get)(it.nr, nullptr); }), line);
				EXPECT_EQ(ret, -10) << line;
			}
		}
	}
	// Spelled out in full, so these two do not depend on the line assembled in the loop.
	EXPECT_EQ(out([] { vendor_isp_get_ae(22, nullptr); }), "AE_IOC_GET_SHDR HBS fail. \n");
	EXPECT_EQ(out([] { vendor_vpe_get_cmd(18, nullptr); }), "VPE_IOC_GET_DCOUT_MODE fail \n");
	result_ = 9;
	EXPECT_EQ(vendor_vpe_get_cmd(18, nullptr), 9) << "the driver's own result";
}

// Unsupported numbers print the family's line and return 0. The cases cover unknown items, items
// asked for in the wrong direction, and 266, which would become IQ item 10 if cut to eight bits.
// 0xFFFFFFFF prints as -1 for ISP common but as 4294967295 for AF.
TEST_F(Ispctl, NotSupportLines)
{
	init_both();
	struct Case {
		std::function<int()> call;
		const char *line;
	} cases[] = {
		{ [] { return vendor_isp_get_common(1, nullptr); }, "vendor_common_get not support item 1 \n" },
		{ [] { return vendor_isp_set_common(0, nullptr); }, "vendor_common_set not support item 0 \n" },
		{ [] { return vendor_isp_set_common(2, nullptr); }, "vendor_common_set not support item 2 \n" },
		{ [] { return vendor_isp_get_common(0xFFFFFFFFu, nullptr); },
		  "vendor_common_get not support item -1 \n" },
		{ [] { return vendor_isp_get_iq(-1, nullptr); }, "vendor_iq_get not support item -1 \n" },
		{ [] { return vendor_isp_set_iq(0, nullptr); }, "vendor_iq_set not support item 0 \n" },
		{ [] { return vendor_isp_get_ae(1, nullptr); }, "vendor_ae_get not support item 1 \n" },
		{ [] { return vendor_isp_set_ae(43, nullptr); }, "vendor_ae_set not support item 43 \n" },
		{ [] { return vendor_isp_get_af(0xFFFFFFFFu, nullptr); },
		  "vendor_af_get not support item 4294967295\n" },
		{ [] { return vendor_isp_set_af(0, nullptr); }, "vendor_af_set not support item 0\n" },
		{ [] { return vendor_isp_get_af(40, nullptr); }, "vendor_af_get not support item 40\n" },
		{ [] { return vendor_isp_get_awb(1, nullptr); }, "vendor_awb_get not support item 1 \n" },
		{ [] { return vendor_isp_set_awb(40, nullptr); }, "vendor_awb_set not support item 40 \n" },
		{ [] { return vendor_vpe_get_cmd(1, nullptr); }, "vendor_vpe_get not support item 1 \n" },
		{ [] { return vendor_vpe_set_cmd(0, nullptr); }, "vendor_vpe_set not support item 0 \n" },
		{ [] { return vendor_isp_get_iq(256 + 10, nullptr); }, "vendor_iq_get not support item 266 \n" },
	};
	for (auto &c : cases) {
		// A value the library does not return here, so the check for 0 cannot pass on a result
		// that was never assigned.
		int ret = -99;
		EXPECT_EQ(out([&] { ret = c.call(); }), c.line);
		EXPECT_EQ(ret, 0) << c.line;
	}
	// Total over both nodes: no refused call reached a device.
	EXPECT_EQ(seen_["/dev/crv_isp"].calls + seen_["/dev/crv_vpe"].calls, 0);
}

// Takes each node through its life: calls before init, a failed open, a good open, a refused
// second init, uninit, then a second round. The steps depend on each other, as each one starts
// from the state the last one left.
TEST_F(Ispctl, InitAndUninit)
{
	struct Node {
		const char *path;
		int (*init)();
		int (*uninit)();
		int (*item)();
		const char *open_fail, *inited, *not_init;
	} nodes[] = {
		{ "/dev/crv_isp", vendor_isp_init, vendor_isp_uninit,
		  [] { return vendor_isp_get_iq(10, nullptr); }, "Open crv_isp fail. \n",
		  "crv_isp is already initialised. \n", "crv_isp is not initialised yet. \n" },
		{ "/dev/crv_vpe", vendor_vpe_init, vendor_vpe_uninit,
		  [] { return vendor_vpe_get_cmd(10, nullptr); }, "Open crv_vpe fail. \n",
		  "crv_vpe is already initialised. \n", "crv_vpe is not initialised yet. \n" },
	};
	for (const Node &n : nodes) {
		SCOPED_TRACE(n.path);
		int ret = 0;
		EXPECT_EQ(out([&] { ret = n.item(); }), n.not_init);
		EXPECT_EQ(ret, -21);
		EXPECT_EQ(out([&] { ret = n.uninit(); }), n.not_init);
		EXPECT_EQ(ret, -21);
		interpose::Node missing;
		missing.open = [] { return false; };
		interpose::set(n.path, missing);
		EXPECT_EQ(out([&] { ret = n.init(); }), n.open_fail);
		EXPECT_EQ(ret, -10);
		// The failed open must not have set the flag, so the item call is still refused.
		EXPECT_EQ(out([&] { ret = n.item(); }), n.not_init) << "still closed";
		SetUp();
		EXPECT_EQ(n.init(), 0);
		EXPECT_EQ(interpose::open_now(n.path), 1);
		EXPECT_EQ(out([&] { ret = n.init(); }), n.inited);
		EXPECT_EQ(ret, -20);
		// Still one open: the refused init returned before reaching the device.
		EXPECT_EQ(interpose::opens(n.path), 1) << "the open node stays as it was";
		EXPECT_EQ(n.item(), 0);
		EXPECT_EQ(n.uninit(), 0);
		EXPECT_EQ(interpose::open_now(n.path), 0);
		EXPECT_EQ(out([&] { ret = n.item(); }), n.not_init);
		EXPECT_EQ(n.init(), 0) << "a later init opens it again";
		EXPECT_EQ(interpose::opens(n.path), 2);
		EXPECT_EQ(n.uninit(), 0);
	}
	// The flag, not the descriptor, tells whether the node is in use, so the old number may
	// remain.
	EXPECT_NE(isp_fd, -1) << "uninit leaves the descriptor's number";
	EXPECT_EQ(is_vendor_isp_init, 0);
	EXPECT_STREQ(vendor_isp_get_ver(), "vendor_isp_ver_1_0_4");
	EXPECT_STREQ(vendor_vpe_get_ver(), "vendor_vpe_ver_1_0_0");
	// Compares pointers, not text: both calls must return the same storage.
	EXPECT_EQ(vendor_isp_get_ver(), vendor_isp_get_ver()) << "one array";
}

// While its ioctl runs, a call holds its family's mutex and no other; the
// four ISP common waits hold none.
TEST_F(Ispctl, EachCallHoldsItsFamilysMutexDuringTheIoctl)
{
	init_both();
	// The index here is the digit reported in held: 0 for ISP common, 1 IQ, 2 AE, 3 AF, 4 AWB.
	pthread_mutex_t *locks[] = { &isp_mutex_lock, &iq_mutex_lock, &ae_mutex_lock, &af_mutex_lock,
				     &awb_mutex_lock };
	std::string held;
	interpose::Node probe;
	// Runs inside the library's ioctl, on the calling thread, and so sees the locks as they are at
	// that moment.
	probe.ioctl = [&](unsigned long, void *) {
		held.clear();
		for (int i = 0; i < 5; i++) {
			// trylock reports EBUSY for a held mutex even when this same thread holds it, so the
			// probe cannot deadlock. One it does get is unlocked at once to leave the state
			// unchanged.
			if (pthread_mutex_trylock(locks[i]) == EBUSY)
				held += char('0' + i);
			else
				pthread_mutex_unlock(locks[i]);
		}
		return 0L;
	};
	interpose::set("/dev/crv_isp", probe);
	interpose::set("/dev/crv_vpe", probe);
	// The VPE case expects an empty string because its own mutex is not exported and cannot be
	// probed; the case shows only that none of the five ISP mutexes is held.
	struct Case {
		std::function<int()> call;
		const char *held;
	} cases[] = {
		{ [] { return vendor_isp_get_common(3, nullptr); }, "0" },
		{ [] { return vendor_isp_set_common(3, nullptr); }, "0" },
		{ [] { return vendor_isp_get_common(30, nullptr); }, "0" },
		{ [] { return vendor_isp_get_common(32, nullptr); }, "" },
		{ [] { return vendor_isp_get_common(59, nullptr); }, "" },
		{ [] { return vendor_isp_get_common(60, nullptr); }, "" },
		{ [] { return vendor_isp_get_common(61, nullptr); }, "" },
		{ [] { return vendor_isp_get_iq(10, nullptr); }, "1" },
		{ [] { return vendor_isp_set_iq(2, nullptr); }, "1" },
		{ [] { return vendor_isp_get_ae(11, nullptr); }, "2" },
		{ [] { return vendor_isp_set_ae(100, nullptr); }, "2" },
		{ [] { return vendor_isp_get_af(31, nullptr); }, "3" },
		{ [] { return vendor_isp_set_af(41, nullptr); }, "3" },
		{ [] { return vendor_isp_get_awb(10, nullptr); }, "4" },
		{ [] { return vendor_isp_set_awb(101, nullptr); }, "4" },
		{ [] { return vendor_vpe_get_cmd(18, nullptr); }, "" },
	};
	for (auto &c : cases) {
		// A marker the probe clears, so an empty result proves that the ioctl ran and found no
		// lock held.
		held = "x";
		EXPECT_EQ(c.call(), 0);
		EXPECT_EQ(held, c.held);
	}
}

// The kernel's thread id, which names the directory under /proc/self/task; a pthread_t would not
// do.
long tid() { return syscall(SYS_gettid); }

// Blocked in the kernel on a futex: waiting for a contended lock.
bool in_futex(long t)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/task/%ld/syscall", t);
	std::ifstream f(path);
	// That file starts with the number of the system call the thread is blocked in, or with the
	// word "running". A failed open or a failed parse leaves a value other than SYS_futex, so both
	// count as not waiting.
	long nr = -1;
	f >> nr;
	return nr == SYS_futex;
}

// Ioctls that block until the test lets them all go.
struct Gate {
	// Guards inside and open; the one condition variable signals both arrivals and the release.
	pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
	pthread_cond_t c = PTHREAD_COND_INITIALIZER;
	std::map<unsigned long, int> inside;	// by command
	bool open = false;

	long enter(unsigned long cmd)
	{
		pthread_mutex_lock(&m);
		inside[cmd]++;
		pthread_cond_broadcast(&c);
		// A loop because arrivals broadcast on the same condition, and waits may also wake without
		// cause.
		while (!open)
			pthread_cond_wait(&c, &m);
		inside[cmd]--;
		pthread_mutex_unlock(&m);
		return 0;
	}
	// Waits (bounded) until n calls of cmd are inside; how many are.
	int wait_inside(unsigned long cmd, int n)
	{
		struct timespec until;
		// A condition variable with default attributes measures its deadline on the realtime
		// clock, so the limit must come from that clock too.
		clock_gettime(CLOCK_REALTIME, &until);
		until.tv_sec += 20;
		pthread_mutex_lock(&m);
		// Ends when enough calls are inside or the wait times out after 20 seconds. On a timeout
		// the smaller count is returned, and the caller's expectation fails instead of the test
		// hanging.
		while (inside[cmd] < n && pthread_cond_timedwait(&c, &m, &until) == 0)
			;
		int got = inside[cmd];
		pthread_mutex_unlock(&m);
		return got;
	}
	int count(unsigned long cmd)
	{
		pthread_mutex_lock(&m);
		int got = inside[cmd];
		pthread_mutex_unlock(&m);
		return got;
	}
	// open stays true afterwards, so calls that reach the gate later pass straight through.
	void release()
	{
		pthread_mutex_lock(&m);
		open = true;
		pthread_cond_broadcast(&c);
		pthread_mutex_unlock(&m);
	}
};

// One library call on its own thread. ret needs no atomic because it is read only after the join;
// tid does, as the test polls it while the thread runs.
struct Caller {
	std::function<int()> call;
	std::atomic<long> tid{ 0 };
	pthread_t thread{};
	int ret = -99;
};

void *run_caller(void *arg)
{
	Caller *c = static_cast<Caller *>(arg);
	// Published before the call, because the call may block and the test needs the id to look for
	// the sleeping thread.
	c->tid = tid();
	c->ret = c->call();
	return nullptr;
}

// The ASSERT leaves only this function when thread creation fails; the test itself carries on.
void start(Caller &c) { ASSERT_EQ(pthread_create(&c.thread, nullptr, run_caller, &c), 0); }

// Waits (bounded) until the caller's thread sleeps on a lock.
bool waits_on_a_lock(Caller &c)
{
	// 200000 rounds of 100 microseconds give at least 20 seconds before giving up.
	for (int i = 0; i < 200000; i++) {
		long t = c.tid;
		// A tid of 0 means the thread has not started yet.
		if (t && in_futex(t))
			return true;
		usleep(100);
	}
	return false;
}

// A call of a family waits while another of the same family is in its
// ioctl; calls of other families, the VPE's and the waits go on meanwhile.
TEST_F(Ispctl, FamiliesExcludeThemselvesAndOverlapOthers)
{
	init_both();
	// Lives on the test's stack and is used by all the threads, so they are joined before the test
	// returns.
	Gate gate;
	interpose::Node blocking;
	blocking.ioctl = [&](unsigned long cmd, void *) { return gate.enter(cmd); };
	interpose::set("/dev/crv_isp", blocking);
	interpose::set("/dev/crv_vpe", blocking);
	// Full ioctl numbers, used as the keys of Gate::inside. For AE item 11: direction 3, size 8,
	// letter 0x65 and number 0x0B give 0xC008650B.
	const unsigned long iq10 = 0xC008710A, ae11 = 0xC008650B, wait32 = 0x80086320,
			    common3 = 0xC0086303, vpe10 = 0xC008760A;

	Caller iq_a{ [] { return vendor_isp_get_iq(10, nullptr); } };
	Caller iq_b{ [] { return vendor_isp_get_iq(10, nullptr); } };
	Caller ae{ [] { return vendor_isp_get_ae(11, nullptr); } };
	Caller wait{ [] { return vendor_isp_get_common(32, nullptr); } };
	Caller common{ [] { return vendor_isp_get_common(3, nullptr); } };
	Caller vpe_a{ [] { return vendor_vpe_get_cmd(10, nullptr); } };
	Caller vpe_b{ [] { return vendor_vpe_get_cmd(10, nullptr); } };

	start(iq_a);
	// The first call must be inside its ioctl before the second starts; otherwise either could be
	// the one that holds the mutex.
	ASSERT_EQ(gate.wait_inside(iq10, 1), 1);
	start(iq_b);
	EXPECT_TRUE(waits_on_a_lock(iq_b)) << "the second IQ call waits for the first";
	// Needed beside the futex check: a thread held in the gate sleeps on a futex as well, so only
	// the count still being 1 shows that the second call is stopped at the family's mutex.
	EXPECT_EQ(gate.count(iq10), 1);
	start(ae);
	EXPECT_EQ(gate.wait_inside(ae11, 1), 1) << "AE goes on beside IQ";
	start(wait);
	EXPECT_EQ(gate.wait_inside(wait32, 1), 1);
	start(common);
	// The wait on item 32 is still inside here; had it taken the ISP common mutex, this get of
	// item 3 could not arrive.
	EXPECT_EQ(gate.wait_inside(common3, 1), 1) << "a wait holds up no common call";
	start(vpe_a);
	EXPECT_EQ(gate.wait_inside(vpe10, 1), 1) << "VPE goes on beside the ISP families";
	start(vpe_b);
	EXPECT_TRUE(waits_on_a_lock(vpe_b)) << "VPE calls exclude each other";
	// As with IQ, the count shows that the second VPE call has not reached its ioctl.
	EXPECT_EQ(gate.count(vpe10), 1);

	// Lets the held calls finish; as they unlock, the second IQ and VPE calls get their mutex and
	// go through the open gate.
	gate.release();
	for (Caller *c : { &iq_a, &iq_b, &ae, &wait, &common, &vpe_a, &vpe_b }) {
		// Joining also makes the thread's write to ret visible before it is checked.
		pthread_join(c->thread, nullptr);
		EXPECT_EQ(c->ret, 0);
	}
}

} // namespace
