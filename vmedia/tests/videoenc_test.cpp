// Video encoder: what each item hands the media library or the driver, the
// range boundaries of the checked fields, the port rule and the read-back.
#include "support.h"

#include <errno.h>
#include <string.h>

#include <functional>

#include "vendor_videoenc.h"

namespace {

constexpr uint32_t kPath = 0x22000003; // out-port 3: port code 2
// The low part of a path counts ports from one and the calls take it less one, so 0x22000003 gives
// port 2 and 0x22000010 gives 0xf. Here it is zero, so there is no port to derive and the items
// that need one answer -32.
constexpr uint32_t kNoPort = 0x22000000;

std::string vendor(uint32_t id, uint64_t v, uint32_t port = 2)
{
	return "_mdx_videoenc_vstrm_param_set_by_vendor 0x111 " + hex(port) + " " + hex(id) + " " + hex(v) + "\n";
}

// Counterpart of vendor() for entries logged with their record's bytes, not a single value. The
// port is fixed at 2, so it only fits sets made on kPath.
std::string vendor_rec(uint32_t id, const bytes &b)
{
	return "_mdx_videoenc_vstrm_param_set_by_vendor 0x111 0x2 " + hex(id) + " " + rec_hex(b) + "\n";
}

// The string is either a record's bytes, from rec_hex(), or an address printed by hex(), depending
// on the kind. The path appears as the caller gave it, with no port derived.
std::string enc_set(uint32_t kind, const std::string &rec, uint32_t path = kPath)
{
	return "mdx_videoenc_set " + hex(path) + " " + hex(kind) + " " + rec + "\n";
}

// Expected record: a fixed marker word, the sub-code, then the payload. The temporary vector lives
// until the end of the full expression, so the pointer from data() is still valid while raw() uses
// it.
std::string tagged(uint32_t sub, const bytes &payload)
{
	return rec_hex(bytes().u32(0xABCDEFAB).u32(sub).raw(std::vector<uint8_t>(payload).data(), payload.size()));
}

class VideoEnc : public VmediaTest {
public:
	// Runs a set on a 700-byte value whose bytes are 1, 2, 3, ... with the
	// given head; returns the code.
	int set(uint32_t item, const bytes &head = bytes(), uint32_t path = kPath, std::string *out = nullptr)
	{
		// The pattern wraps at 256, so offset 255 holds 0. Refilling before each run also removes
		// whatever an earlier set wrote into the buffer.
		for (size_t i = 0; i < sizeof(value_); i++)
			value_[i] = static_cast<uint8_t>(i + 1);
		std::vector<uint8_t> h = head;
		// An empty vector may return a null data(), which memcpy must not be given even for zero
		// bytes. The head must not exceed the 700 bytes of value_.
		if (!h.empty())
			memcpy(value_, h.data(), h.size());
		// Only the logs are dropped here. Results queued by a test before it calls set() must
		// survive, since that is how the tests make the next call fail.
		medial_standin_clear_calls();
		fakedev::forget_requests();
		int r = 0;
		std::string text = stdout_of([&] { r = vendor_videoenc_set(path, item, value_); });
		if (out)
			*out = text;
		return r;
	}
	// Reads n bytes, at most 8, into the low end of a zeroed word, which relies on a little-endian
	// machine. After a set with no head, at(0) is 0x04030201 and at(0, 2) is 0x0201.
	uint64_t at(size_t off, size_t n = 4) const
	{
		uint64_t v = 0;
		memcpy(&v, value_ + off, n);
		return v;
	}
	// Aligned to 8 because some items hold 64-bit fields. The furthest field checked is the 8
	// bytes at offset 656 for item 48, ending at 664, so 700 leaves some room.
	alignas(8) uint8_t value_[700];
};

TEST_F(VideoEnc, EachItemReachesItsEntry)
{
	struct item_case {
		uint32_t item;
		bytes head;
		// A function, not a string, because the expected values are read from the buffer, which
		// set() fills only when the case runs. Null means that no library call is expected.
		std::function<std::string(VideoEnc &)> calls;
		// Expected driver requests in order; an empty list asserts that none was sent. The first
		// number joins 0x111 in the upper half with the port in the lower, hence 0x1110002 for
		// port 2.
		std::vector<std::string> sends;
	};
	auto v = [](uint32_t id, size_t off, size_t n = 4) {
		return [=](VideoEnc &t) { return vendor(id, t.at(off, n)); };
	};
	auto addr = [](uint32_t id) { return [=](VideoEnc &t) { return vendor(id, reinterpret_cast<uintptr_t>(t.value_)); }; };
	// Items with checked fields need a head, because the fill pattern reads as 0x04030201 and
	// would be refused. Item 31 is given 5, 6 and a 64-bit number, but its second word goes out as
	// 0, so the 6 must not reach the driver.
	const item_case cases[] = {
		{0, bytes().u32(9), nullptr, {"0x1110002 0xf04b plain 0x9"}},
		{1, bytes().u32(9), nullptr, {"0x1110002 0xf030 plain 0x9"}},
		{4, {}, addr(0xF04C), {}},
		{5, {}, addr(0xF04D), {}},
		{6, bytes().u32(1), v(0xF04E, 0), {}},
		{10, {}, [](VideoEnc &t) { return vendor(0xF00F, t.at(0)) + vendor(0xF010, t.at(4)); }, {}},
		{11, {}, v(0xF055, 0), {}},
		{12, {}, v(0xF056, 0), {}},
		{13, {}, v(0xF057, 0), {}},
		{15, {}, v(0xF059, 0), {}},
		{16, bytes().u32(2), nullptr, {"0x1110002 0xf05a plain 0x2"}},
		{17, {},
		 [](VideoEnc &t) { return vendor(0xF05C, t.at(0)) + vendor(0xF05D, t.at(4)) + vendor(0xF05E, t.at(8)) + vendor(0xF05F, t.at(12)); },
		 {}},
		{18, {}, v(0xF060, 0), {}},
		{28, bytes().u32(2), nullptr, {"0x1110002 0xf08d plain 0x2"}},
		{29, {},
		 [](VideoEnc &t) {
			 // The value at offset 8 is eight bytes wide and goes out in one call, so the next
			 // field starts at 16, not 12.
			 return vendor(0xF062, t.at(0)) + vendor(0xF063, t.at(4)) + vendor(0xF064, t.at(8, 8)) + vendor(0xF065, t.at(16));
		 },
		 {}},
		{30, {}, v(0xF066, 0), {}},
		{31, bytes().u32(5).u32(6).u64(0x0102030405060708ull), nullptr,
		 {"0x1110002 0xf067 rec " + rec_hex(bytes().u32(5).u32(0).u64(0x0102030405060708ull))}},
		{33, {}, addr(0xF069), {}},
		{37, bytes().u32(2), nullptr, {"0x1110002 0xf08e plain 0x2"}},
		{39, {}, addr(0xF06F), {}},
		{41, {}, addr(0xF074), {}},
		{42, {}, addr(0xF075), {}},
		{43, bytes().u32(1).u8(31).u8(0xF0).u8(15).u8(3).u8(1), addr(0xF077), {}},
		{46, bytes().u32(1).u8(0xF0).u8(15).u16(1000).u32(1).u8(7).u8(0xF0), addr(0xF079), {}},
		{47, bytes().u32(1).u32(0).u8(0).u8(1), addr(0xF07C), {}},
		{51, bytes().u32(1), [](VideoEnc &t) { return vendor_rec(0xF080, bytes().raw(t.value_, 20)); }, {}},
		{52, bytes().u32(1), v(0xF081, 0), {}},
	};
	for (const item_case &c : cases) {
		SCOPED_TRACE(c.item);
		EXPECT_EQ(set(c.item, c.head), 0);
		EXPECT_EQ(calls(), c.calls ? c.calls(*this) : "");
		EXPECT_EQ(flow_sends(), c.sends);
	}
}

TEST_F(VideoEnc, ResultsOfTheCalls)
{
	// "call" items give the entry's result, "0" items 0 whatever it said.
	medial_standin_push_result("_mdx_videoenc_vstrm_param_set_by_vendor", -5);
	EXPECT_EQ(set(12), -5);
	medial_standin_push_result("_mdx_videoenc_vstrm_param_set_by_vendor", -5);
	EXPECT_EQ(set(13), 0);
	medial_standin_push_result("_mdx_videoenc_vstrm_param_set_by_vendor", -5);
	// The first of the five calls fails with -5, yet the other four are still made and the item
	// returns 0. Equal limits of 40 and 40 are accepted.
	EXPECT_EQ(set(2, bytes().u32(1).u32(40).u32(40).u32(2)), 0);
	// The head covers 16 bytes, so the fifth value comes from the fill pattern: bytes 17 to 20,
	// read as 0x14131211.
	EXPECT_EQ(calls(), vendor(0xF048, 1) + vendor(0xF052, 40) + vendor(0xF053, 40) + vendor(0xF082, 2) + vendor(0xF083, at(16)));
	fakedev::respond(fakedev::flow, flow_answer(-1, -40));
	EXPECT_EQ(set(0), -40) << "flow items follow the result rule";
}

TEST_F(VideoEnc, RangeBoundaries)
{
	struct bound_case {
		uint32_t item;
		bytes good;	// accepted at the edge
		bytes bad;	// refused just past it
		std::string line;
	};
	const bytes gop_ok = bytes().u32(1).u32(4096).u32(15);
	// Some refused values break two rules, which pins the order of the checks. For item 2, a
	// minimum of 101 with a maximum of 100 is reported as out of range, not as minimum above
	// maximum; for item 40, start 11 with end 10 likewise gets the range message. Signed bytes are
	// written raw: 0xF1 is -15, 0xF0 is -16 and 0xEF is -17, so 0xF0 fails for item 40 but passes
	// for item 43.
	const bound_case cases[] = {
		{2, bytes().u32(1).u32(0).u32(100).u32(2), bytes().u32(2).u32(0).u32(100).u32(2), "invalid vbr_mode_en (2), should be 0~1\n"},
		{2, bytes().u32(0).u32(100).u32(100).u32(0), bytes().u32(0).u32(101).u32(100).u32(0), "invalid jpg_rc_min_q (101), should be 0~100\n"},
		{2, bytes().u32(0).u32(0).u32(100).u32(0), bytes().u32(0).u32(0).u32(101).u32(0), "invalid jpg_rc_max_q (101), should be 0~100\n"},
		{2, bytes().u32(0).u32(40).u32(40).u32(0), bytes().u32(0).u32(50).u32(40).u32(0), "invalid jpg_rc_min_q (50) >  jpg_rc_max_q (40)\n"},
		{2, bytes().u32(0).u32(0).u32(0).u32(2), bytes().u32(0).u32(0).u32(0).u32(3), "invalid vbr_priority (3), should be 0~2\n"},
		{6, bytes().u32(1), bytes().u32(2), "invalid h26x_vbr_policy (2), should be 0~1\n"},
		{7, bytes().u32(4096), bytes().u32(4097), "invalid h26x_rc_gop (4097), should be 0~4096\n"},
		{8, bytes().u32(4096), bytes().u32(4097), "invalid h26x_enc_gop (4097), should be 0~4096\n"},
		{9, bytes().u32(1), bytes().u32(2), "invalid jpg_yuv_trans_en (2), should be 0~1\n"},
		{14, bytes().u32(1), bytes().u32(2), "invalid h26x_svc_weight_mode (2), should be 0~1\n"},
		{19, bytes().u32(1), bytes().u32(2), "invalid padding_mode (2), should be 0~1\n"},
		{32, bytes().u32(6), bytes().u32(7), "invalid br_tolerance (7), should be 0~6\n"},
		{35, bytes().u32(1), bytes().u32(2), "invalid tile_split_mode (2)\n"},
		{36, bytes().u32(1), bytes().u32(2), "invalid b_h26x_low_power (2), should be 0~1\n"},
		{40, bytes().u32(1).u8(0xF1).u8(0).u8(10), bytes().u32(2).u8(0).u8(0).u8(10), "invalid maq_diff_en (2), should be 0~1\n"},
		{40, bytes().u32(0).u8(15).u8(0).u8(1), bytes().u32(0).u8(0xF0).u8(0).u8(1), "invalid maq_diff str (-16), should be -15~15\n"},
		{40, bytes().u32(0).u8(0).u8(9).u8(10), bytes().u32(0).u8(16).u8(0).u8(1), "invalid maq_diff str (16), should be -15~15\n"},
		{40, bytes().u32(0).u8(0).u8(0).u8(10), bytes().u32(0).u8(0).u8(11).u8(10), "invalid maq_diff start_idx (11), should be 0~10\n"},
		{40, bytes().u32(0).u8(0).u8(4).u8(5), bytes().u32(0).u8(0).u8(0).u8(11), "invalid maq_diff end_idx (11), should be 0~10\n"},
		{40, bytes().u32(0).u8(0).u8(4).u8(5), bytes().u32(0).u8(0).u8(5).u8(5),
		 "invalid maq_diff start_idx (5), should be less than end_idx (5)\n"},
		{43, bytes().u32(1).u8(31).u8(0).u8(0).u8(3).u8(1), bytes().u32(0).u8(32).u8(0).u8(0).u8(0).u8(0),
		 "invalid rdo bg avc_bg_skip_bias (32), should be 0~31\n"},
		{43, bytes().u32(0).u8(0).u8(0xF0).u8(15).u8(0).u8(0), bytes().u32(0).u8(0).u8(0xEF).u8(0).u8(0).u8(0),
		 "invalid rdo bg hevc_bg_skip_bias (-17), should be -16~15\n"},
		{43, bytes().u32(0).u8(0).u8(0).u8(0xF0).u8(0).u8(0), bytes().u32(0).u8(0).u8(0).u8(16).u8(0).u8(0),
		 "invalid rdo bg hevc_bg_merge_bias (16), should be -16~15\n"},
		{43, bytes().u32(0).u8(0).u8(0).u8(0).u8(3).u8(0), bytes().u32(0).u8(0).u8(0).u8(0).u8(4).u8(0),
		 "invalid rdo bg bg_bias_shift (4), should be 0~3\n"},
		{43, bytes().u32(0).u8(0).u8(0).u8(0).u8(0).u8(1), bytes().u32(0).u8(0).u8(0).u8(0).u8(0).u8(2),
		 "invalid rdo bg mode (2), should be 0~1\n"},
		{46, bytes().u32(0).u8(15).u8(0xF0).u16(1000).u32(0).u8(7).u8(0), bytes().u32(0).u8(0).u8(0).u16(1001).u32(0).u8(0).u8(0),
		 "invalid embedded md md_boundary_thr (1001), should be 0~1000\n"},
		{46, bytes().u32(0).u8(0).u8(0).u16(0).u32(0).u8(0).u8(15), bytes().u32(0).u8(0).u8(0).u16(0).u32(0).u8(8).u8(0),
		 "invalid embedded md motion_filter_thr (8), should be 0~7\n"},
		{46, bytes().u32(0).u8(0).u8(0).u16(0).u32(1).u8(0).u8(0xF0), bytes().u32(0).u8(0).u8(0).u16(0).u32(0).u8(0).u8(0xEF),
		 "invalid embedded md motion_filter_delta_qp (-17), should be -16~15\n"},
		{47, bytes().u32(1).u32(0).u8(0).u8(1), bytes().u32(0).u32(0).u8(0).u8(2), "invalid smart roi mode (2), should be 0~1\n"},
		{49, bytes().u32(1).u32(0).u32(15), bytes().u32(0).u32(0).u32(16), "invalid dynamic fr motion_sensitivity (16), should be 0~15\n"},
		{50, gop_ok, bytes().u32(0).u32(4097).u32(0), "invalid dynamic gop max_gop (4097), should be 0~4096\n"},
		{50, gop_ok, bytes().u32(2).u32(0).u32(0), "invalid dynamic gop enable (2), should be 0~1\n"},
		{51, bytes().u32(1), bytes().u32(2), "invalid sei_signed_vdo_en (2), should be 0~1\n"},
		{52, bytes().u32(1), bytes().u32(2), "invalid b_h26x_privacy (2), should be 0~1\n"},
	};
	for (const bound_case &c : cases) {
		SCOPED_TRACE(c.item);
		std::string out;
		EXPECT_EQ(set(c.item, c.good, kPath, &out), 0);
		EXPECT_EQ(out, "");
		// This second set() clears the logs of the accepted one, so the checks below that nothing
		// was sent speak for the refused value alone.
		EXPECT_EQ(set(c.item, c.bad, kPath, &out), -34);
		EXPECT_EQ(out, c.line);
		EXPECT_EQ(calls(), "") << "nothing sent";
		EXPECT_TRUE(flow_sends().empty());
	}
}

TEST_F(VideoEnc, QualityMapOffsetsAreSentFieldByField)
{
	// The byte 0xF1 is -15 and must arrive as 0xFFFFFFF1. Zero extension would give 0xF1, and
	// extension to 64 bits would print more digits, so either one fails the comparison.
	EXPECT_EQ(set(40, bytes().u32(1).u8(0xF1).u8(2).u8(9)), 0);
	EXPECT_EQ(calls(), vendor(0xF070, 1) + vendor(0xF071, 0xFFFFFFF1) + vendor(0xF072, 2) + vendor(0xF073, 9))
		<< "str sign-extended to 32 bits";
}

TEST_F(VideoEnc, TaggedRecordsForTheMediaLibrary)
{
	struct tag_case {
		uint32_t item;
		std::function<std::string(VideoEnc &)> calls;
	};
	// Not every payload is a plain copy of the value's start. Item 20 takes three bytes and sends
	// 0 for the fourth, although the buffer holds 4 there, and item 26 takes its eight bytes from
	// offset 8.
	const tag_case cases[] = {
		{20, [](VideoEnc &t) { return enc_set(19, tagged(1, bytes().u16(t.at(0, 2)).u8(t.value_[2]).u8(0)), kNoPort); }},
		{21, [](VideoEnc &t) { return enc_set(19, tagged(2, bytes().raw(t.value_, 8)), kNoPort); }},
		{22, [](VideoEnc &t) { return enc_set(19, tagged(3, bytes().u32(t.at(0))), kNoPort); }},
		{23, [](VideoEnc &t) { return enc_set(19, tagged(4, bytes().raw(t.value_, 48).u32(t.at(48))), kNoPort); }},
		{25, [](VideoEnc &t) { return enc_set(21, tagged(1, bytes().raw(t.value_, 40)), kNoPort); }},
		{26, [](VideoEnc &t) { return enc_set(21, tagged(2, bytes().raw(t.value_ + 8, 8)), kNoPort); }},
		{27, [](VideoEnc &t) { return enc_set(21, tagged(3, bytes().u32(t.at(0))), kNoPort); }},
	};
	for (const tag_case &c : cases) {
		SCOPED_TRACE(c.item);
		medial_standin_push_result("mdx_videoenc_set", -7);
		EXPECT_EQ(set(c.item, bytes(), kNoPort), -7) << "no port check, the call's result";
		EXPECT_EQ(calls(), c.calls(*this));
	}

	// Types 0 and 1 both go out as 1 and type 2 stays 2, while type 3 is refused below with -1
	// before any call. The unusual port number shows that the path is passed on unchecked.
	for (uint32_t type : {0u, 1u, 2u}) {
		SCOPED_TRACE(type);
		EXPECT_EQ(set(24, bytes().u32(type), 0x22000099), 0);
		EXPECT_EQ(calls(), enc_set(20, tagged(1, bytes().u32(type == 2 ? 2 : 1).raw(value_ + 4, 32).u32(at(36))), 0x22000099));
	}
	std::string out;
	EXPECT_EQ(set(24, bytes().u32(3), kPath, &out), -1);
	EXPECT_EQ(out, "set_encoder_mask() : type(3) is not supported\n");
	EXPECT_EQ(calls(), "");
}

TEST_F(VideoEnc, MediaLibraryFirstThenTheEntry)
{
	// These two kinds are logged with the address of the caller's value, not its bytes. The string
	// can be reused because value_ does not move during a test.
	const std::string record = hex(reinterpret_cast<uintptr_t>(value_));
	EXPECT_EQ(set(34), 0);
	EXPECT_EQ(calls(), enc_set(11, record) + vendor(0xF03F, reinterpret_cast<uintptr_t>(value_)));
	EXPECT_EQ(set(44), 0);
	EXPECT_EQ(calls(), enc_set(10, record) + vendor(0xF041, reinterpret_cast<uintptr_t>(value_)) + vendor(0xF07B, at(28)));

	// A failing media library call ends the item: its -3 is returned and neither of the two entry
	// calls follows.
	medial_standin_push_result("mdx_videoenc_set", -3);
	EXPECT_EQ(set(44), -3);
	EXPECT_EQ(calls(), enc_set(10, record));
	// The first call is made before the port is checked.
	EXPECT_EQ(set(34, bytes(), 0x22000011), -32);
	EXPECT_EQ(calls(), enc_set(11, hex(reinterpret_cast<uintptr_t>(value_)), 0x22000011));
}

TEST_F(VideoEnc, StreamInfoIsReadBackIntoTheRecord)
{
	// Bytes 0x80 to 0x9F cannot occur in the first 32 bytes of the fill pattern, so a match below
	// proves that the data came from the driver's answer.
	uint8_t answer[32];
	for (int i = 0; i < 32; i++)
		answer[i] = static_cast<uint8_t>(0x80 + i);
	fakedev::respond(fakedev::flow, flow_answer(0, 0, 0, bytes().raw(answer, 32)));
	EXPECT_EQ(set(3), 0);
	// The offsets differ between the two records: the answer's word at 8 stays at 8, but its eight
	// bytes at 24 land at 16 in the caller's value.
	EXPECT_EQ(memcmp(value_ + 8, answer + 8, 4), 0);
	EXPECT_EQ(memcmp(value_ + 16, answer + 24, 8), 0);
	EXPECT_EQ(value_[12], 13) << "the rest is the caller's";
	EXPECT_EQ(calls(), enc_set(16, hex(reinterpret_cast<uintptr_t>(value_))));
	auto r = flow_requests();
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].req, 0xC0204906u);
	EXPECT_EQ(r[0].dest, 0x01110002u);
	EXPECT_EQ(r[0].param_id, 0xF033u);
	// The request goes out as 32 zero bytes, so nothing of the caller's value is passed to the
	// driver.
	EXPECT_EQ(r[0].record, std::vector<uint8_t>(32, 0));

	fakedev::respond(fakedev::flow, flow_answer(-1, -100));
	EXPECT_EQ(set(3), -100);
	EXPECT_EQ(at(8), 0u);
	EXPECT_EQ(at(16, 8), 0u) << "zeroed when the read fails";
	fakedev::respond(fakedev::flow, flow_answer(0, 7, 0, bytes().raw(answer, 32)));
	EXPECT_EQ(set(3), -11) << "the result rule decides";

	// Even a positive result of the first call counts as a failure: 12 is returned as it is and
	// the read is skipped.
	medial_standin_push_result("mdx_videoenc_set", 12);
	EXPECT_EQ(set(3), 12);
	EXPECT_TRUE(flow_sends().empty());
	EXPECT_EQ(set(3, bytes(), 0x22000000), -32) << "the port after the call";
	EXPECT_EQ(calls(), enc_set(16, hex(reinterpret_cast<uintptr_t>(value_)), 0x22000000));
}

TEST_F(VideoEnc, GroupedEntriesAndSmartBoxes)
{
	// The 192 byte values are all different, so a field taken from the wrong entry or offset
	// changes the expected record.
	uint8_t entries[8 * 24];
	for (int i = 0; i < 8 * 24; i++)
		entries[i] = static_cast<uint8_t>(i);
	EXPECT_EQ(set(45, bytes().raw(entries, sizeof(entries))), 0);
	bytes g;
	auto field = [&](int k, size_t off, size_t n) { g.raw(entries + 24 * k + off, n); };
	// Eight 24-byte entries are regrouped by field: all the words at 0 first, then bytes 17 and
	// 18, words at 20, bytes 16, and the 8-byte fields at 8. Bytes 4 to 7 and 19 of an entry are
	// not sent. The record takes 8 * 19 = 152 bytes, with the last group starting at offset 88.
	for (int k = 0; k < 8; k++) field(k, 0, 4);
	for (int k = 0; k < 8; k++) field(k, 17, 1);
	for (int k = 0; k < 8; k++) field(k, 18, 1);
	for (int k = 0; k < 8; k++) field(k, 20, 4);
	for (int k = 0; k < 8; k++) field(k, 16, 1);
	for (int k = 0; k < 8; k++) field(k, 8, 8);
	EXPECT_EQ(calls(), vendor_rec(0xF078, g));

	medial_standin_push_result("_mdx_videoenc_vstrm_param_set_by_vendor", 6);
	fakedev::respond(fakedev::flow, flow_answer(-1, -1));
	EXPECT_EQ(set(48, bytes().zeros(8).u8(2)), 6) << "the driver's result is not used";
	bytes copy;
	// The byte at offset 8 counts the boxes in use. With 2, only 2 * 20 = 40 bytes from offset 12
	// are copied, and the other 30 boxes and the gaps at 9 to 11 and 652 to 655 are zero. That
	// puts the last eight bytes at 12 + 640 + 4 = 656, the same place as in the caller's value.
	copy.raw(value_, 8).u8(2).zeros(3).raw(value_ + 12, 40).zeros(30 * 20 + 4).raw(value_ + 656, 8);
	EXPECT_EQ(flow_sends(), std::vector<std::string>{"0x1110002 0xf07d rec " + rec_hex(copy)});
	EXPECT_EQ(calls(), vendor(0xF07D, reinterpret_cast<uintptr_t>(value_)));

	EXPECT_EQ(set(48, bytes().zeros(8).u8(0)), 0);
	EXPECT_EQ(flow_sends(), std::vector<std::string>{
					"0x1110002 0xf07d rec " +
					rec_hex(bytes().raw(value_, 8).zeros(4 + 32 * 20 + 4).raw(value_ + 656, 8))});
	std::string out;
	EXPECT_EQ(set(48, bytes().zeros(8).u8(33), kPath, &out), -34);
	EXPECT_EQ(out, "invalid smart bbox_num enable (33), should be 0~32\n");
	EXPECT_EQ(set(48, bytes().zeros(8).u8(1), 0x22000000), -32) << "port checked after the copy";

	// As with item 48, the driver's failure is dropped and the entry is still called with the
	// address of the caller's value, so the item returns 0.
	fakedev::respond(fakedev::flow, flow_answer(-1, -1));
	EXPECT_EQ(set(50, bytes().u32(1).u32(4096).u32(15)), 0);
	EXPECT_EQ(flow_sends(), std::vector<std::string>{"0x1110002 0xf07f rec " + rec_hex(bytes().u32(1).u32(4096).u32(15))});
	EXPECT_EQ(calls(), vendor(0xF07F, reinterpret_cast<uintptr_t>(value_)));
	EXPECT_EQ(set(49, bytes().u32(0).u32(77).u32(3)), 0);
	EXPECT_EQ(flow_sends(), std::vector<std::string>{"0x1110002 0xf07e rec " + rec_hex(bytes().u32(0).u32(77).u32(3))});
}

TEST_F(VideoEnc, PathAndItemRefusals)
{
	std::string out;
	EXPECT_EQ(set(53, bytes(), kPath, &out), -34);
	EXPECT_EQ(out, "vendor_videoenc_set not support item 53 \n");
	// Item 38 can be read by vendor_videoenc_get() but not set, so it is refused just like the
	// unknown item 53.
	EXPECT_EQ(set(38, bytes(), kPath, &out), -34);
	EXPECT_EQ(out, "vendor_videoenc_set not support item 38 \n");
	EXPECT_EQ(set(12, bytes().u32(1), 0x22000011), -32);
	// Both the value 7 and the port are bad here, and -34 shows which check comes first. Items 34
	// and 48 differ: they do part of their work before the port is looked at.
	EXPECT_EQ(set(32, bytes().u32(7), 0x22000011), -34) << "the value before the port";
	EXPECT_EQ(set(12, bytes().u32(1), 0x22000000), -32);
	EXPECT_EQ(set(12, bytes().u32(1), 0x00000001), -30);
	EXPECT_EQ(set(12, bytes().u32(1), 0x22010001), -31);
	// Called directly because the set() helper always passes value_ and cannot supply a null
	// pointer.
	EXPECT_EQ(vendor_videoenc_set(kPath, 12, nullptr), -37);
	// Kept at the end, since set() is refused with -21 once the descriptor is -1. That holds even
	// for item 20, which sends nothing to the driver.
	medial_standin_set_flow_fd(-1);
	EXPECT_EQ(set(20), -21);
	EXPECT_EQ(calls(), "");
}

TEST_F(VideoEnc, GetReadsItem38Only)
{
	uint8_t answer[24];
	for (int i = 0; i < 24; i++)
		answer[i] = static_cast<uint8_t>(0x40 + i);
	medial_standin_set_struct_param(answer);
	uint8_t out[24] = {};
	EXPECT_EQ(vendor_videoenc_get(0x22000010, 38, out), 0);
	EXPECT_EQ(memcmp(out, answer, 24), 0);
	EXPECT_EQ(calls(), "_mdx_get_struct_param 0x111 0xf 0xf06e 0x18\n");

	// When the call fails, its result is returned and the caller's buffer keeps its zero.
	medial_standin_push_result("_mdx_get_struct_param", -2);
	uint8_t untouched[24] = {};
	EXPECT_EQ(vendor_videoenc_get(0x22000001, 38, untouched), -2);
	EXPECT_EQ(untouched[0], 0);
	// A zero port is answered with -30 here, whereas vendor_videoenc_set() gives -32 for the same
	// path.
	EXPECT_EQ(vendor_videoenc_get(0x22000000, 38, out), -30);
	EXPECT_EQ(vendor_videoenc_get(0x22000011, 38, out), -32);
	EXPECT_EQ(vendor_videoenc_get(0x22010001, 38, out), -31);
	EXPECT_EQ(vendor_videoenc_get(0x22000001, 38, nullptr), -37);
	// An item other than 38 is not an error: the result is 0 and the caller's 5 stays, so 0 alone
	// does not mean that a value was read.
	uint32_t v = 5;
	EXPECT_EQ(vendor_videoenc_get(0x22000001, 5, &v), 0);
	EXPECT_EQ(v, 5u);
	medial_standin_set_flow_fd(-1);
	EXPECT_EQ(vendor_videoenc_get(0x22000001, 38, out), 0) << "the flow descriptor is not consulted";
}

} // namespace
