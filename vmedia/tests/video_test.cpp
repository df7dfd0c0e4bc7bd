// Video units: per unit a table of (path, item, value) to the exact flow
// requests, or to the code with nothing sent; the result rule; the
// frame-buffer layer state machine of the output.
#include "support.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <functional>

#include "vendor_video.h"

namespace {

// Device half 0x2000 with 0xFFFF in the low half, which marks the control path. Requests for it go
// to dest 0x0081FFFF.
constexpr uint32_t kCapCtrl = 0x2000FFFF;

class Video : public VmediaTest {
protected:
	// misc_fd is a global that outlives a test, and some layer tests end with it open. Closing it
	// and storing -1 makes the next test start without a device, as the layer tests expect.
	void TearDown() override
	{
		if (misc_fd >= 0)
			close(misc_fd);
		misc_fd = -1;
		VmediaTest::TearDown();
	}
};

// ---- the result rule ----

TEST_F(Video, ResultRule)
{
	// When the ioctl returns 0, the code is 0 for rv 0 and -11 for another rv, with nothing
	// printed. When it fails, rv values -1, -5 and -1000 come back unchanged and silently, -1001
	// comes back with a printed line, and 0 or 3 becomes -11 with a line.
	struct rule_case {
		int ioctl_result;
		int32_t rv;
		int code;
		bool line;
	};
	const rule_case cases[] = {
		{0, 0, 0, false},     {0, 5, -11, false},     {0, -1001, -11, false}, {-1, -5, -5, false},
		{-1, -1, -1, false},  {-1, -1000, -1000, false}, {-1, -1001, -1001, true},
		{-1, 0, -11, true},   // no driver code: still a failure
		{-1, 3, -11, true},
	};
	uint32_t v = 1;
	for (const rule_case &c : cases) {
		SCOPED_TRACE(std::to_string(c.ioctl_result) + " " + std::to_string(c.rv));
		// One responder serves both calls below, so decoder and capture are held to the same codes
		// and differ in the wording of the line alone.
		respond(flow_answer(c.ioctl_result, c.rv));
		std::string out = stdout_of([&] { EXPECT_EQ(vendor_videodec_set(0x23000100, 0, &v), c.code); });
		EXPECT_EQ(out, c.line ? "vendor_videodec_set: system fail, rv=" + std::to_string(c.rv) + "\r\n" : "");
		out = stdout_of([&] { EXPECT_EQ(vendor_videocap_set(kCapCtrl, 3, &v), c.code); });
		EXPECT_EQ(out, c.line ? "\33[1;31mERR:vendor_videocap_set() system fail, rv=" + std::to_string(c.rv) +
						"\r\n\33[0m"
				      : "");
	}
}

// ---- capture ----

TEST_F(Video, CaptureSetsGoToTheUnitByPathForm)
{
	// The dest's upper half is 0x81 plus the device index: 0x2005 is index 5 and gives 0x0086. The
	// last index accepted here is 13 (0x200D, giving 0x008E); 0x200E is refused with -31. Port
	// items still go to the unit, low half 0xFFFF, whatever their port bytes say.
	const std::vector<send_case> cases = {
		{"control item on the control path", kCapCtrl, 3, bytes().u32(7), 0, {plain(0x0081FFFF, 0x80001021, 7)}},
		{"control item on a port path", 0x20000101, 3, bytes().u32(7), -34, {}},
		{"port item on the control path", kCapCtrl, 4, bytes().u32(7), -34, {}},
		{"port item, port bytes unused", 0x20050203, 4, bytes().u32(9), 0, {plain(0x0086FFFF, 0x8000101F, 9)}},
		{"port item with port bytes 0", 0x200D0000, 33, bytes().u32(1), 0, {plain(0x008EFFFF, 0x8000103F, 1)}},
		{"abort sends nothing of the value", 0x2001FFFF, 14, bytes().u32(0xFFFF), 0, {plain(0x0082FFFF, 0x80001026, 0)}},
		{"CCIR info", 0x20000001, 6, bytes().u32(1).u32(2).u32(3).u32(4), 0,
		 {rec(0x0081FFFF, 0x80001012, bytes().u32(1).u32(2).u32(3).u32(4))}},
		{"DVS info, fourth byte cleared", 0x20000001, 13, bytes().u32(1).u8(20).u8(30).u8(40).u8(50), 0,
		 {rec(0x0081FFFF, 0x80001027, bytes().u32(1).u8(20).u8(30).u8(40).u8(0))}},
		{"AE preset", 0x20000001, 17, bytes().u32(1).u32(2).u32(3), 0,
		 {rec(0x0081FFFF, 0x8000102D, bytes().u32(1).u32(2).u32(3))}},
		{"gyro info", 0x20000001, 26, bytes().u32(1).u32(64), 0, {rec(0x0081FFFF, 0x80001037, bytes().u32(1).u32(64))}},
		{"EVS info", 0x20000001, 32, bytes().u32(0x1000), 0, {rec(0x0081FFFF, 0x8000103D, bytes().u32(0x1000))}},
		{"TSEN out-of-chip, last word cleared", 0x20000001, 36, bytes().u64(0x80001000).u32(1).u32(2).u32(3).u32(4), 0,
		 {rec(0x0081FFFF, 0x80001042, bytes().u64(0x80001000).u32(1).u32(2).u32(3).u32(0))}},
		{"unknown item", kCapCtrl, 40, bytes().u32(0), -34, {}},
		{"device half 0", 0x0000FFFF, 3, bytes().u32(0), -30, {}},
		{"device beyond the range", 0x200EFFFF, 3, bytes().u32(0), -31, {}},
	};
	run_sends(cases, vendor_videocap_set);

	uint32_t v = 0;
	// run_sends swallows standard output, so the warning for an unknown item needs a call of its
	// own.
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_videocap_set(kCapCtrl, 40, &v), -34); });
	EXPECT_EQ(out, "\33[1;33mWRN:vendor_videocap_param_cvt_name() unknown param_id(40)\r\n\33[0m");
	EXPECT_EQ(vendor_videocap_set(kCapCtrl, 3, nullptr), -37);
	// With no flow descriptor a valid set ends in -21 before a request is made, which the empty
	// log below confirms for the null pointer as well.
	medial_standin_set_flow_fd(-1);
	EXPECT_EQ(vendor_videocap_set(kCapCtrl, 3, &v), -21);
	EXPECT_TRUE(flow_sends().empty());
}

// Gives byte i the value i modulo 256, so a field that lands at the wrong offset in the driver's
// record shows up as wrong bytes. The name and if_type are then written over the pattern, as the
// call interprets if_type.
VENDOR_VIDEOCAP_SENSOR sensor(uint32_t if_type)
{
	VENDOR_VIDEOCAP_SENSOR s;
	uint8_t *b = reinterpret_cast<uint8_t *>(&s);
	for (size_t i = 0; i < sizeof(s); i++)
		b[i] = static_cast<uint8_t>(i);
	strcpy(s.driver_name, "nvp_sensor");
	s.if_type = if_type;
	return s;
}

TEST_F(Video, ProbeSensorReordersTheRecordForTheDriver)
{
	VENDOR_VIDEOCAP_SENSOR s = sensor(10);
	const uint8_t *in = reinterpret_cast<const uint8_t *>(&s);
	// The record takes source ranges in the order 0-31, 68-83, 84-147, 148-163, then 8 zero bytes,
	// the interface code, 52-67, 36-51 and 164-179. Source bytes 32 to 35 are not copied. The
	// if_type 10 passed above becomes interface code 2.
	bytes expect;
	expect.raw(in, 32).raw(in + 68, 16).raw(in + 84, 64).raw(in + 148, 16).zeros(8).u32(2);
	expect.raw(in + 52, 16).raw(in + 36, 16).raw(in + 164, 16);
	EXPECT_EQ(vendor_videocap_set(kCapCtrl, 22, &s), 0);
	EXPECT_EQ(flow_sends(), std::vector<std::string>{rec(0x0081FFFF, 0x80001032, expect)});

	struct if_case {
		uint32_t if_type;
		int code; // the interface code sent, or the call's code
	};
	// A code of 0 or more is expected inside the record and the call returns 0; a negative one is
	// the return value itself. Types 4 and 12 lie just outside the accepted 5 to 11.
	const if_case cases[] = {{5, 2}, {6, 1}, {7, 3}, {8, 0}, {9, 0}, {11, 0}, {4, -35}, {12, -35}};
	for (const if_case &c : cases) {
		SCOPED_TRACE(c.if_type);
		fakedev::reset();
		s = sensor(c.if_type);
		std::string out = stdout_of([&] { EXPECT_EQ(vendor_videocap_set(kCapCtrl, 22, &s), c.code < 0 ? c.code : 0); });
		if (c.code < 0) {
			EXPECT_EQ(out, "\33[1;31mERR:set_if_cfg() not support if_type = " + std::to_string(c.if_type) + "\r\n\33[0m");
			EXPECT_TRUE(flow_sends().empty());
		} else {
			auto r = flow_requests();
			ASSERT_EQ(r.size(), 1u);
			uint32_t code;
			// The interface code sits at 136, after 32 + 16 + 64 + 16 copied bytes and 8 zero
			// bytes.
			memcpy(&code, &r[0].record[136], 4);
			EXPECT_EQ(code, static_cast<uint32_t>(c.code));
		}
	}
}

TEST_F(Video, UserPinmuxIsFlattenedForTheDriver)
{
	// Seven entries, one above the limit, so that the count of 7 tried below still describes a
	// real array.
	VENDOR_VIDEOCAP_PINMUX_ENTRY entries[7] = {{0x10, 0x20}, {0x11, 0x21}};
	VENDOR_VIDEOCAP_USER_PINMUX p = {2, entries};
	EXPECT_EQ(vendor_videocap_set(kCapCtrl, 27, &p), 0);
	bytes expect;
	// The array of pairs becomes two columns of six words: the count, then the first members, then
	// the second members. With two entries, 16 zero bytes fill the four unused slots of each
	// column, making 4 + 24 + 24 = 52 bytes.
	expect.u32(2).u32(0x10).u32(0x11).zeros(16).u32(0x20).u32(0x21).zeros(16);
	EXPECT_EQ(flow_sends(), std::vector<std::string>{rec(0x0081FFFF, 0x80001038, expect)});

	fakedev::reset();
	// A count of 0 with a valid pointer is still sent, as an all-zero record, whereas a null
	// pointer with the same count is refused further down.
	p.count = 0;
	EXPECT_EQ(vendor_videocap_set(kCapCtrl, 27, &p), 0);
	EXPECT_EQ(flow_sends(), std::vector<std::string>{rec(0x0081FFFF, 0x80001038, bytes().zeros(52))});

	fakedev::reset();
	p.count = 7;
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_videocap_set(kCapCtrl, 27, &p), -35); });
	EXPECT_EQ(out, "\33[1;31mERR:vendor_videocap_set() Only support max 6 items.\r\n\33[0m");
	p = {0, nullptr};
	out = stdout_of([&] { EXPECT_EQ(vendor_videocap_set(kCapCtrl, 27, &p), -35); });
	EXPECT_EQ(out, "\33[1;31mERR:vendor_videocap_set() p_sen_cfg_ext null!\r\n\33[0m");
	EXPECT_TRUE(flow_sends().empty());
}

TEST_F(Video, CaptureTracesAtItsDebugLevel)
{
	VENDOR_VIDEOCAP_TSEN_CFG t = {3, {}, 9};
	for (int i = 0; i < 16; i++)
		t.tx_data[i] = 0xA0 + i;
	// Level 2 stays silent and level 3 logs the TSEN values; the call's result is 0 at both.
	set_level(MDX_DBG_VIDEOCAP, 2);
	EXPECT_EQ(vendor_videocap_set(0x20000001, 35, &t), 0);
	EXPECT_EQ(flow_log(), "");
	set_level(MDX_DBG_VIDEOCAP, 3);
	EXPECT_EQ(vendor_videocap_set(0x20000001, 35, &t), 0);
	std::string expect = "vendor_videocap_set(TSEN_CFG):\n    len(3) id(9)\n";
	for (int i = 0; i < 16; i++) {
		char line[32];
		snprintf(line, sizeof(line), "    tx_data[%d] = 0x%X\n", i, 0xA0 + i);
		expect += line;
	}
	EXPECT_EQ(flow_log(), expect);
	set_level(MDX_DBG_VIDEOCAP, 4);
	uint32_t v = 0x1F;
	EXPECT_EQ(vendor_videocap_set(0x2000FFFF, 9, &v), 0);
	EXPECT_EQ(flow_log().substr(expect.size()), "vendor_videocap_set(SET_FPS):\n    id(0x2000ffff) param(0x1F)\n");
}

TEST_F(Video, CaptureGetsReadTheControlPath)
{
	respond(flow_answer(0, 0, 0x55));
	uint32_t v = 0;
	EXPECT_EQ(vendor_videocap_get(0x2003FFFF, 7, &v), 0);
	EXPECT_EQ(v, 0x55u);
	EXPECT_EQ(vendor_videocap_get(0x2003FFFF, 20, &v), 0);
	// By the second get v already holds 0x55, yet its request carries 0: the caller's value is not
	// sent to the driver.
	EXPECT_EQ(flow_sends(), (std::vector<std::string>{"get " + plain(0x0084FFFF, 0x80001022, 0),
							   "get " + plain(0x0084FFFF, 0x80001030, 0)}));

	fakedev::reset();
	// This answer is 16 bytes, written through the address in the request. That address is the
	// caller's own structure, so width and fps appear in info without a copy by the test.
	respond(flow_answer(0, 0, 0, bytes().u32(1920).u32(1080).u32(30).u32(1)));
	VENDOR_VIDEOCAP_PLUG_INFO info{};
	EXPECT_EQ(vendor_videocap_get(kCapCtrl, 8, &info), 0);
	EXPECT_EQ(info.width, 1920u);
	EXPECT_EQ(info.fps, 30u);
	auto r = flow_requests();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].value, reinterpret_cast<uintptr_t>(&info)) << "the caller's buffer";
	EXPECT_EQ(r[0].size, 36u);

	fakedev::reset();
	// The ioctl itself succeeds here and rv 4 alone makes the get fail, so the 0x66 in the answer
	// must not reach v.
	respond(flow_answer(0, 4, 0x66));
	v = 9;
	EXPECT_EQ(vendor_videocap_get(kCapCtrl, 7, &v), -11);
	EXPECT_EQ(v, 9u) << "untouched on failure";
	const struct {
		uint32_t path, item;
		int code;
	} refusals[] = {{0x20000001, 7, -34}, {kCapCtrl, 3, -34}, {0x200EFFFF, 7, -31}, {0x0000FFFF, 7, -30}};
	// Clears the request of the failed get, so the empty log at the end speaks for the refusals
	// alone.
	fakedev::reset();
	for (const auto &c : refusals)
		EXPECT_EQ(vendor_videocap_get(c.path, c.item, &v), c.code);
	EXPECT_EQ(vendor_videocap_get(kCapCtrl, 7, nullptr), -37);
	EXPECT_TRUE(flow_sends().empty());
}

TEST_F(Video, CaptureNamesAndTheLiteSet)
{
	// No length is passed to the conversion, so the buffer must fit the longest name asked for:
	// KEEP_PINMUX_SETTING has 19 characters, and its terminator takes the twentieth byte.
	char name[20];
	EXPECT_EQ(vendor_videocap_param_cvt_name(19, name), 0);
	EXPECT_STREQ(name, "QUEUE_FLUSH_SCHEME");
	EXPECT_EQ(vendor_videocap_param_cvt_name(30, name), 0);
	EXPECT_STREQ(name, "KEEP_PINMUX_SETTING");
	EXPECT_EQ(vendor_videocap_param_cvt_name(8, name), 0);
	EXPECT_STREQ(name, "GET_PLUG_INFO");
	std::string out = stdout_of([&] { vendor_videocap_param_cvt_name(2, name); });
	// An unknown id still writes to the buffer, leaving the text error there, besides printing the
	// warning.
	EXPECT_STREQ(name, "error");
	EXPECT_EQ(out, "\33[1;33mWRN:vendor_videocap_param_cvt_name() unknown param_id(2)\r\n\33[0m");

	uint32_t v = 0;
	out = stdout_of([&] { EXPECT_EQ(vendor_videocap_set_lite(kCapCtrl, 3, &v), -10); });
	EXPECT_EQ(out, "\33[1;31mERR:vendor_videocap_set_lite() Not Ready!\r\n\33[0m");
	// The null check comes before the Not Ready refusal, hence -37 and not -10.
	EXPECT_EQ(vendor_videocap_set_lite(kCapCtrl, 3, nullptr), -37);
}

// ---- video process ----

TEST_F(Video, VideoProcessPathBytesNameOnScreenObjects)
{
	struct osg_case {
		uint32_t path, item;
		int code;
		std::string call; // the setter and its first three arguments
	};
	// The setter's first argument is 0x91 plus the device index, so 0x2402 gives 0x93. For the A0,
	// B1 and E0 forms the second argument is the low byte less one: 0x10 gives 0xf. Path
	// 0x24000000 is not refused: item 19 passes three zeros, while item 21 still passes 0x91.
	const osg_case cases[] = {
		{0x24000081, 19, -30, ""},
		{0x24000181, 19, 0, "_mdx_osg_set_vpe_mask 0x91 0x80 0x10000"},
		{0x240001C5, 20, 0, "_mdx_osg_set_vpe_mosaic 0x91 0x80 0x40004"},
		{0x24000281, 19, -32, ""},
		{0x24008185, 19, -32, ""},
		{0x240081D1, 19, -32, ""},
		{0x24008100, 19, -30, ""},
		{0x2402A003, 22, 0, "_mdx_osg_set_vproc_polygon_mask 0x93 0x2 0x1001f"},
		{0x2400E010, 23, 0, "_mdx_osg_set_vpe_polygon_mask 0x91 0xf 0x8000f"},
		{0x2400B101, 21, 0, "_mdx_osg_set_ime_fisheye 0x91 0x0 0x20010"},
		{0x24000000, 19, 0, "_mdx_osg_set_vpe_mask 0x0 0x0 0x0"},
		{0x24000000, 21, 0, "_mdx_osg_set_ime_fisheye 0x91 0x0 0x0"},
		{0x24000181, 0, -32, ""}, // the path form is checked for every item
	};
	uint8_t value[16] = {};
	for (const osg_case &c : cases) {
		SCOPED_TRACE(hex(c.path));
		medial_standin_clear_calls();
		if (!c.call.empty())
			medial_standin_push_result(c.call.substr(0, c.call.find(' ')).c_str(), 4);
		// Rows that name a setter expect the 4 queued for it, a value none of the path checks
		// returns, which proves that the setter's result is handed back. Rows without one expect
		// their code and an empty call log.
		stdout_of([&] { EXPECT_EQ(vendor_videoproc_set(c.path, c.item, value), c.call.empty() ? c.code : 4); });
		EXPECT_EQ(calls(), c.call.empty() ? "" : c.call + " " + hex(value) + "\n");
	}
	EXPECT_TRUE(flow_sends().empty());
}

TEST_F(Video, VideoProcessItemsOnTheControlAndPortPaths)
{
	// Out-port n becomes n - 1 in the low half of dest, so 3 gives 2 and 16 gives 0x0F; 0 and 17
	// are refused with -32. In-port 1 is 0x0080. The device index is added to 0x91: 0x247F is
	// index 127 and gives 0x0110, and 0x2480 is out of range.
	const std::vector<send_case> cases = {
		{"in depth to in-port 1", 0x2401FFFF, 1, bytes().u32(3), 0, {plain(0x00920080, 0x80001035, 3)}},
		{"scale ratio to in-port 1", 0x2400FFFF, 5, bytes().u32(2), 0, {plain(0x00910080, 0x8000103B, 2)}},
		{"subsample to in-port 1", 0x2400FFFF, 6, bytes().u32(2), 0, {plain(0x00910080, 0x8000103C, 2)}},
		{"strip to the unit", 0x247FFFFF, 7, bytes().u32(1), 0, {plain(0x0110FFFF, 0x8000103D, 1)}},
		{"thermal info", 0x2400FFFF, 25, bytes().u32(6), 0, {plain(0x0091FFFF, 0x8000104A, 6)}},
		{"height align on out-port 3", 0x24000003, 0, bytes().u32(16), 0, {plain(0x00910002, 0x80001033, 16)}},
		{"even line offset", 0x24000001, 9, bytes().u32(4), 0, {plain(0x00910000, 0x80001034, 4)}},
		{"odd line offset", 0x24000001, 9, bytes().u32(3), -34, {}},
		{"word at byte 8", 0x24000010, 14, bytes().u32(1).u32(2).u32(0x33), 0, {plain(0x0091000F, 0x80001043, 0x33)}},
		{"port item on out-port 17", 0x24000011, 0, bytes().u32(1), -32, {}},
		{"port item on out-port 0", 0x24000000, 4, bytes().u32(1), -32, {}},
		{"control item on a port path", 0x24000001, 7, bytes().u32(1), -34, {}},
		{"port item on the control path", 0x2400FFFF, 0, bytes().u32(1), -34, {}},
		{"device beyond the range", 0x2480FFFF, 7, bytes().u32(1), -31, {}},
		{"device half 0", 0x0000FFFF, 7, bytes().u32(1), -30, {}},
	};
	run_sends(cases, vendor_videoproc_set);

	// Records go by the caller's own address.
	VENDOR_VIDEOPROC_CLEAR_WIN win = {0xFF00FF, 1, 2, 3, 4};
	// Starts from an empty log so that the two records sent next are at indexes 0 and 1.
	fakedev::reset();
	EXPECT_EQ(vendor_videoproc_set(0x24000002, 13, &win), 0);
	VENDOR_VIDEOPROC_VSP_CFG vsp{};
	EXPECT_EQ(vendor_videoproc_set(0x2400FFFF, 10, &vsp), 0);
	auto r = flow_requests();
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].dest, 0x00910001u);
	EXPECT_EQ(r[0].value, reinterpret_cast<uintptr_t>(&win));
	EXPECT_EQ(r[0].size, 20u);
	EXPECT_EQ(r[1].value, reinterpret_cast<uintptr_t>(&vsp));
	EXPECT_EQ(r[1].size, 632u);

	uint32_t v = 3;
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_videoproc_set(0x24000001, 9, &v), -34); });
	EXPECT_EQ(out, "vendor_videoproc_set: should multiple 2\r\n");
	out = stdout_of([&] { EXPECT_EQ(vendor_videoproc_set(0x2400FFFF, 30, &v), -34); });
	EXPECT_EQ(out, "vendor_videoproc_set not support item 30 \n");
	EXPECT_EQ(vendor_videoproc_set(0x2400FFFF, 7, nullptr), -37);
}

TEST_F(Video, VideoProcessSourcePathIsAChainOfFour)
{
	// The first member is itself a path; its low byte, 5, is what the first request of the chain
	// carries.
	VENDOR_VIDEOPROC_SRC_PATH s = {0x24000105, 2, 0x77, 1, {}};
	for (int i = 0; i < 16; i++)
		s.param[i] = static_cast<uint8_t>(0xC0 + i);
	EXPECT_EQ(vendor_videoproc_set(0x24000001, 24, &s), 0);
	// The four requests go to dest 0 rather than to the unit in the path. The third carries the 16
	// parameter bytes padded to 24, and the fourth the structure's first three values followed by
	// 12 zero bytes.
	const std::vector<std::string> all = {
		rec(0, 0x101F, bytes().u32(0x05).u32(0)),
		rec(0, 0x1010, bytes().u32(1).zeros(12)),
		rec(0, 0x80001031, bytes().raw(s.param, 16).zeros(8)),
		rec(0, 0x80001049, bytes().u32(0x24000105).u32(2).u32(0x77).zeros(12)),
	};
	EXPECT_EQ(flow_sends(), all);

	// A failed request ends the chain; a driver rv alone does not.
	fakedev::reset();
	int n = 0;
	// The second ioctl fails with rv -3. The chain stops there, so two requests are logged and -3
	// is returned.
	respond([&n](unsigned long, void *arg) {
		int32_t rv = ++n == 2 ? -3 : 0;
		memcpy(arg, &rv, 4);
		errno = EIO;
		return n == 2 ? -1 : 0;
	});
	EXPECT_EQ(vendor_videoproc_set(0x24000001, 24, &s), -3);
	EXPECT_EQ(flow_sends().size(), 2u);
	fakedev::reset();
	n = 0;
	// Here the first ioctl succeeds but leaves rv 9. That does not count as a failure, so the
	// remaining three requests follow and the last one's 0 is returned.
	respond([&n](unsigned long, void *arg) {
		int32_t rv = ++n == 1 ? 9 : 0;
		memcpy(arg, &rv, 4);
		return 0;
	});
	EXPECT_EQ(vendor_videoproc_set(0x24000001, 24, &s), 0) << "the fourth set decides";
	EXPECT_EQ(flow_sends().size(), 4u);
	fakedev::reset();
	EXPECT_EQ(vendor_videoproc_set(0x24000000, 24, &s), -32);
	EXPECT_TRUE(flow_sends().empty());
}

TEST_F(Video, VideoProcessGetServesTheIspCallbackOnly)
{
	// The answer is an 8-byte record written through the request's address, so all 64 bits of the
	// callback have to arrive in cb.
	respond(flow_answer(0, 0, 0, bytes().u64(0x1122334455667788ull)));
	uint64_t cb = 0;
	EXPECT_EQ(vendor_videoproc_get(0x2402FFFF, 18, &cb), 0);
	EXPECT_EQ(cb, 0x1122334455667788ull);
	auto r = flow_requests();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].req, 0xC0204906u);
	EXPECT_EQ(r[0].dest, 0x0093FFFFu);
	EXPECT_EQ(r[0].param_id, 0x80001048u);
	EXPECT_EQ(r[0].size, 8u);
	// A port path is refused with the same message as an unknown item, even though item 18 is
	// valid on the control path.
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_videoproc_get(0x24020001, 18, &cb), -34); });
	EXPECT_EQ(out, "vendor_videoproc_get not support item 18 \n");
	EXPECT_EQ(vendor_videoproc_get(0x2402FFFF, 18, nullptr), -37);
}

// ---- decoder ----

TEST_F(Video, DecoderSetsAndGets)
{
	// In-port 1 becomes 0x80 and in-port 16 becomes 0x8F in dest; 17 is refused with -32. Path
	// 0x23000000 names no in-port, yet item 2 gives -34, since the item is judged before the port.
	const std::vector<send_case> cases = {
		{"item 0 on in-port 1", 0x23000100, 0, bytes().u32(5), 0, {plain(0x01210080, 0x08000A10, 5)}},
		{"item 1 on in-port 16", 0x23001000, 1, bytes().u32(6), 0, {plain(0x0121008F, 0x08000A11, 6)}},
		{"item 3", 0x23000200, 3, bytes().u32(7), 0, {plain(0x01210081, 0x08000A12, 7)}},
		{"item 2 before the port", 0x23000000, 2, bytes().u32(7), -34, {}},
		{"in-port 17", 0x23001100, 0, bytes().u32(7), -32, {}},
		{"another device", 0x23010100, 0, bytes().u32(7), -31, {}},
	};
	run_sends(cases, vendor_videodec_set);

	respond(flow_answer(0, 0, 0xABC));
	uint32_t v = 0;
	EXPECT_EQ(vendor_videodec_get(0x23000003, 2, &v), 0);
	EXPECT_EQ(v, 0xABCu);
	EXPECT_EQ(flow_sends().back(), "get " + plain(0x01210002, 0x08000A0F, 0));
	v = 1;
	// Item 5 succeeds without a request and without writing to v, so a result of 0 does not by
	// itself mean that a value was delivered.
	EXPECT_EQ(vendor_videodec_get(0x23000003, 5, &v), 0);
	EXPECT_EQ(v, 1u) << "other items leave out alone";
	EXPECT_EQ(vendor_videodec_get(0x23000000, 2, &v), -30);
	EXPECT_EQ(vendor_videodec_get(0x23000011, 2, &v), -32);
	EXPECT_EQ(vendor_videodec_get(0x22000001, 2, &v), -31);
	EXPECT_EQ(vendor_videodec_get(0x23000001, 2, nullptr), -37);
	fakedev::reset();
	medial_standin_set_flow_fd(-1);
	EXPECT_EQ(vendor_videodec_get(0x23000001, 2, &v), -21) << "the descriptor is checked before the request";
	// An item without a request never needs the descriptor, so it still returns 0 where item 2
	// fails with -21.
	EXPECT_EQ(vendor_videodec_get(0x23000001, 5, &v), 0);
	EXPECT_TRUE(flow_sends().empty());
}

// ---- output ----

TEST_F(Video, OutputItems)
{
	// Items 3 and 4 take either a bare device index or a control path: 1 and 0x2101FFFF both reach
	// 0x0090FFFF. They share one parameter id, with 1 to enable and 0 to disable, and need no
	// value. Items 5 and 8 send their word as a record, while 7, 10 and 11 send it plain.
	const std::vector<send_case> cases = {
		{"enable by device index 1", 1, 3, {}, 0, {plain(0x0090FFFF, 0x9000100B, 1)}},
		{"enable on the control path", 0x2101FFFF, 3, {}, 0, {plain(0x0090FFFF, 0x9000100B, 1)}},
		{"disable by device index 0", 0, 4, {}, 0, {plain(0x008FFFFF, 0x9000100B, 0)}},
		{"enable on a port path", 0x21010001, 3, {}, -34, {}},
		{"enable on device half 0", 0x0000FFFF, 3, {}, -30, {}},
		{"item 5 to in-port 1", 0x21000100, 5, bytes().u32(0x44), 0, {rec(0x008F0080, 0x9000100C, bytes().u32(0x44))}},
		{"item 5 on in-port 2", 0x21000200, 5, bytes().u32(0x44), -32, {}},
		{"item 7", 0x2100FFFF, 7, bytes().u32(3), 0, {plain(0x008FFFFF, 0x9000100E, 3)}},
		{"item 7 on a port path", 0x21000100, 7, bytes().u32(3), -34, {}},
		{"item 8", 0x21010100, 8, bytes().u32(0x99), 0, {rec(0x00900080, 0x9000100F, bytes().u32(0x99))}},
		{"item 10", 0x2100FFFF, 10, bytes().u32(8), 0, {plain(0x008FFFFF, 0x90001011, 8)}},
		{"item 11", 0x2100FFFF, 11, bytes().u32(9), 0, {plain(0x008FFFFF, 0x90001012, 9)}},
		{"item 12 beyond the devices", 0x2102FFFF, 12, bytes().u32(9), -31, {}},
		{"item 6", 0x2100FFFF, 6, {}, -1, {}},
		{"item 13", 0x2100FFFF, 13, {}, -1, {}},
	};
	run_sends(cases, vendor_videoout_set);

	uint32_t v = 0;
	fakedev::reset();
	EXPECT_EQ(vendor_videoout_set(0x2100FFFF, 9, &v), 0);
	auto r = flow_requests();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].param_id, 0x90001010u);
	EXPECT_EQ(r[0].value, reinterpret_cast<uintptr_t>(&v)) << "the address itself, plain";
	EXPECT_EQ(r[0].size, 0u);

	struct null_case {
		uint32_t item;
		int code;
		std::string line;
	};
	// Null handling differs by item. Items 0, 5, 7, 8 and 10 return -37, though item 0 alone
	// prints a line, while 11 and 12 return -34 with a line. Items 6 and 20 give -1 with their own
	// messages.
	const null_case nulls[] = {
		{0, -37, "vendor_osg_set_incontinuous_mask: vendor_osg_set_incontinuous_mask() : p_param is NULL\n"},
		{5, -37, ""}, {7, -37, ""}, {8, -37, ""}, {10, -37, ""},
		{11, -34, "vendor_videoout_set: p_param is NULL\n"}, {12, -34, "vendor_videoout_set: p_param is NULL\n"},
		{6, -1, "vendor_videoout_set: please modify crv-xxx-display.dtsi\r\n"},
		{20, -1, "vendor_videoout_set: unsupported item = 20\n"},
	};
	for (const null_case &c : nulls) {
		SCOPED_TRACE(c.item);
		std::string out = stdout_of([&] { EXPECT_EQ(vendor_videoout_set(0x2100FFFF, c.item, nullptr), c.code); });
		EXPECT_EQ(out, c.line);
	}
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_videoout_get(0x2100FFFF, 1, &v), -1); });
	EXPECT_EQ(out, "vendor_videoout_get: unsupported item = 1\n");

	respond(flow_answer(-1, -7));
	out = stdout_of([&] { EXPECT_EQ(vendor_videoout_set(0x21000100, 8, &v), -7); });
	// The driver's -7 is returned as it is, but printed as unsigned hex, hence fffffff9.
	EXPECT_EQ(out, "===>1:r=-1,rv=fffffff9\r\n");
}

TEST_F(Video, OutputIncontinuousMaskGoesToTheMediaLibrary)
{
	uint8_t mask[36];
	for (int i = 0; i < 36; i++)
		mask[i] = static_cast<uint8_t>(i + 1);
	// A queued failure shows that the media library's result is passed back unchanged.
	medial_standin_push_result("mdx_videoout_set", -6);
	EXPECT_EQ(vendor_videoout_set(0x21010000, 0, mask), -6);
	// The library receives the caller's path untouched and a 40-byte structure: the word 15, then
	// the 36 mask bytes in their order.
	EXPECT_EQ(calls(), "mdx_videoout_set 0x21010000 0x11 " + rec_hex(bytes().u32(15).raw(mask, 36)) + "\n");
	EXPECT_TRUE(flow_sends().empty());
}

// ---- frame-buffer layers ----

class FbLayer : public Video {
protected:
	std::vector<fakedev::request> sent() const { return fakedev::requests_to(fakedev::fb_misc); }
	// Takes the layer by value, so a test can pass a braced list and the call gets the address of
	// a private copy. Output is captured even when out is null, which keeps the library's messages
	// out of the test log.
	int set(uint32_t dev, uint32_t item, VENDOR_VIDEOOUT_FB_LAYER p, std::string *out = nullptr)
	{
		int r = 0;
		std::string text = stdout_of([&] { r = vendor_videoout_set(dev, item, &p); });
		if (out)
			*out = text;
		return r;
	}
	// Builds the 32 bytes that both layer ioctls carry, matching the size 0x20 encoded in their
	// request numbers. The device is at byte 24, the layer at 25 and the rle word at 28.
	static std::vector<uint8_t> layer_ioc(uint64_t addr, uint64_t size, uint8_t dev, uint8_t layer, int32_t rle)
	{
		return bytes().u64(0).u64(addr).u64(size).u8(dev).u8(layer).u16(0).i32(rle);
	}
};

TEST_F(FbLayer, InitOpensTheDeviceAndDeinitClosesIt)
{
	std::string out;
	// With no device open, deinit returns 0 without opening one or sending a request.
	EXPECT_EQ(set(0, 2, {1, 0, 0}, &out), 0) << "deinit before any init";
	EXPECT_EQ(out, "fb_id(1) \n");
	EXPECT_TRUE(sent().empty());
	EXPECT_EQ(misc_fd, -1);

	medial_standin_push_result("_mdx_videoout_query_fb_rle", 0x5A);
	EXPECT_EQ(set(1, 1, {0, 0x80000000, 0x100000}, &out), 0);
	EXPECT_EQ(out, "fb_id(0) buf(0x80000000) size(0x100000)\n");
	EXPECT_GE(misc_fd, 0);
	EXPECT_EQ(fakedev::open_count(fakedev::fb_misc), 1);
	EXPECT_EQ(calls(), "_mdx_videoout_query_fb_rle 0x1 0x0 2\n");
	ASSERT_EQ(sent().size(), 1u);
	// Framebuffer 0 maps to layer 2, and the 0x5A queued for the rle query ends up in the record's
	// last word.
	EXPECT_EQ(sent()[0].req, 0xC0204603u);
	EXPECT_EQ(sent()[0].bytes, layer_ioc(0x80000000, 0x100000, 1, 2, 0x5A));

	EXPECT_EQ(set(1, 1, {2, 0x90000000, 0x1000}), 0) << "a second layer on the same descriptor";
	EXPECT_EQ(fakedev::open_count(fakedev::fb_misc), 1);

	fakedev::reset();
	EXPECT_EQ(set(1, 2, {2, 0x90000000, 0x1000}), 0);
	ASSERT_EQ(sent().size(), 1u);
	EXPECT_EQ(sent()[0].req, 0x40204604u);
	// Deinit zeroes address, size and rle, although the caller passed 0x90000000 and 0x1000.
	// Framebuffer 2 maps to layer 1.
	EXPECT_EQ(sent()[0].bytes, layer_ioc(0, 0, 1, 1, 0));
	// One deinit closes the shared descriptor, even though framebuffer 0 was also set up on it.
	EXPECT_EQ(misc_fd, -1);
	EXPECT_EQ(fakedev::open_count(fakedev::fb_misc), 0);
}

TEST_F(FbLayer, InitOfALayerSetUpAlreadyTakesItDownFirst)
{
	int n = 0;
	fakedev::respond(fakedev::fb_misc, [&n](unsigned long req, void *) {
		// The counter advances on init requests alone, because the request number is tested first.
		// So the first init reports EALREADY, and both the deinit and the repeated init succeed.
		if (req == 0xC0204603 && ++n == 1) {
			errno = EALREADY;
			return -1;
		}
		return 0;
	});
	EXPECT_EQ(set(0, 1, {1, 0x1000, 0x2000}), 0);
	auto s = sent();
	ASSERT_EQ(s.size(), 3u);
	EXPECT_EQ(s[0].req, 0xC0204603u);
	EXPECT_EQ(s[1].req, 0x40204604u);
	EXPECT_EQ(s[2].req, 0xC0204603u);
	// Unlike a deinit asked for by the caller, this one keeps the address and size of the init.
	EXPECT_EQ(s[1].bytes, s[0].bytes) << "the deinit carries the same record";

	fakedev::reset();
	// Now the deinit in between fails too. The call gives up with -19 after two requests and does
	// not try the init again.
	fakedev::respond(fakedev::fb_misc, [](unsigned long req, void *) {
		errno = req == 0xC0204603 ? EALREADY : EINVAL;
		return -1;
	});
	std::string out;
	EXPECT_EQ(set(0, 1, {1, 0x1000, 0x2000}, &out), -19);
	EXPECT_EQ(out, "fb_id(1) buf(0x1000) size(0x2000)\nvendor_videoout_set: FB_INIT fail -1\r\n");
	EXPECT_EQ(sent().size(), 2u);

	fakedev::reset();
	// An init error other than EALREADY is not retried: one request goes out and the result is -1.
	fakedev::respond(fakedev::fb_misc, fakedev::fail_with(EBUSY));
	EXPECT_EQ(set(0, 1, {1, 0x1000, 0x2000}), -1);
	EXPECT_EQ(sent().size(), 1u);
	EXPECT_GE(misc_fd, 0) << "kept open after a failed init";
}

TEST_F(FbLayer, FailuresAndRefusals)
{
	std::string out;
	fakedev::fail_open(fakedev::fb_misc, ENOENT);
	EXPECT_EQ(set(0, 1, {0, 1, 2}, &out), -12);
	EXPECT_EQ(out, "vendor_videoout_set: Cannot open fb_misc device.\n");
	EXPECT_EQ(misc_fd, -1);
	// Error 0 lifts the open failure, so the next init can open the device.
	fakedev::fail_open(fakedev::fb_misc, 0);

	// Framebuffer 3 has no layer, but the init is still sent: the lookup prints its message and
	// yields -1, which becomes 0xFF in the record's layer byte, number 25.
	EXPECT_EQ(set(0, 1, {3, 0x1000, 0x10}, &out), 0);
	EXPECT_EQ(out, "_mdx_videoout_get_crvfb_lyr: not sup 3\r\nfb_id(3) buf(0x1000) size(0x10)\n");
	EXPECT_EQ(calls(), "_mdx_videoout_query_fb_rle 0x0 0x3 -1\n");
	EXPECT_EQ(sent()[0].bytes[25], 0xFF);

	fakedev::reset();
	// The descriptor is still open from the init above, so this deinit does reach the device and
	// can fail there.
	fakedev::respond(fakedev::fb_misc, fakedev::fail_with(EINVAL));
	EXPECT_EQ(set(0, 2, {0, 0, 0}, &out), -12);
	EXPECT_EQ(out, "fb_id(0) \nvendor_videoout_set: IOCTL_FB_LAYER_DEINIT error\n");
	EXPECT_GE(misc_fd, 0) << "kept open after a failed deinit";

	fakedev::reset();
	// Layer items take the bare device index 0 or 1. Index 2 and the path form 0x2100FFFF, which
	// other output items accept, are both refused with -34.
	EXPECT_EQ(set(2, 1, {0, 0, 0}), -34);
	EXPECT_EQ(set(0x2100FFFF, 2, {0, 0, 0}), -34);
	EXPECT_EQ(vendor_videoout_set(0, 1, nullptr), -37);
	EXPECT_TRUE(sent().empty());
}

} // namespace
