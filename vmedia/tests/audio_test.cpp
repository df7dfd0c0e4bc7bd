// Audio units: per unit a table of (path, item, value) to the exact flow
// requests or the code with nothing sent, the frame pull, the names and the
// trace lines.
#include "support.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "vendor_audio.h"

namespace {

using Audio = VmediaTest;

// Builds the 56-byte EXT record: a 32-byte name field followed by six words, of which only the
// first two vary. The tables use it both as the caller's value and as the record expected in the
// request, so a change of layout here moves both sides together.
bytes ext(const std::string &name, uint32_t a, uint32_t b)
{
	return bytes().text(name, 32).u32(a).u32(b).u32(16).u32(64).u32(1).u32(2);
}

TEST_F(Audio, CaptureSets)
{
	// Forty characters fill the 32-byte name field and leave no terminator inside it. The request
	// must still carry a terminated name, 30 characters and two zero bytes, with the six words
	// behind it intact.
	const std::string forty(40, 'n');
	// The upper half of a path picks unit and device, the lower half the port. 0x10010002 is
	// device 1, out-port 2, and becomes 0x0131 + 1 = 0x0132 with port 2 - 1 = 1, so 0x01320001. A
	// lower half of 0xFFFF is the control path and passes unchanged. Path 0x00000003 is wrong in
	// both halves and answers -32, which shows that the port is checked before the device. Rows
	// with an error code expect an empty request list.
	const std::vector<send_case> cases = {
		{"EXT", 0x1001FFFF, 0, ext("i2s_drv", 7, 8), 0, {rec(0x0132FFFF, 0x1901B, ext("i2s_drv", 7, 8))}},
		{"EXT, empty name", 0x1000FFFF, 0, ext("", 7, 8), 0, {rec(0x0131FFFF, 0x1901B, bytes().zeros(56))}},
		{"EXT, name copied literally", 0x1000FFFF, 0, ext("%s%n", 0, 0), 0, {rec(0x0131FFFF, 0x1901B, ext("%s%n", 0, 0))}},
		{"EXT, name cut to 30", 0x1000FFFF, 0, bytes().raw(forty.data(), 32).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6), 0,
		 {rec(0x0131FFFF, 0x1901B, bytes().text(std::string(30, 'n'), 32).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6))}},
		{"EXT on a port path", 0x10000001, 0, ext("x", 0, 0), -32, {}},
		{"default setting", 0x10010002, 1, bytes().u32(3), 0, {plain(0x01320001, 0x1901C, 3)}},
		{"default setting on out-port 3 before the device", 0x00000003, 1, bytes().u32(3), -32, {}},
		{"default setting on the control path", 0x1000FFFF, 1, bytes().u32(3), -32, {}},
		{"default setting on device half 0", 0x00000001, 1, bytes().u32(3), -30, {}},
		{"noise gate as a record", 0x10000001, 2, bytes().u32(0x30), 0, {rec(0x01310000, 0x1901D, bytes().u32(0x30))}},
		{"ALC enable, sign-extended", 0x1000FFFF, 4, bytes().u32(0xFFFFFFFF), 0, {plain(0x0131FFFF, 0x1901F, ~0ull)}},
		{"record source, zero-extended", 0x1000FFFF, 6, bytes().u32(0xFFFFFFFF), 0, {plain(0x0131FFFF, 0x19020, 0xFFFFFFFF)}},
		{"pre-power, sign-extended", 0x1000FFFF, 7, bytes().u32(0x80000000), 0,
		 {plain(0x0131FFFF, 0x19021, 0xFFFFFFFF80000000ull)}},
		{"loopback", 0x1000FFFF, 8, bytes().u32(1).u32(2), 0, {rec(0x0131FFFF, 0x19022, bytes().u32(1).u32(2))}},
		{"abort", 0x1000FFFF, 10, bytes().u32(1), 0, {plain(0x0131FFFF, 0x19023, 1)}},
		{"gain level", 0x1000FFFF, 11, bytes().u32(5), 0, {plain(0x0131FFFF, 0x19024, 5)}},
		{"TDM channels", 0x1000FFFF, 12, bytes().u32(8), 0, {plain(0x0131FFFF, 0x19025, 8)}},
		{"ALC config", 0x1000FFFF, 13, bytes().u32(10).u32(20).u32(31).u32(0), 0,
		 {rec(0x0131FFFF, 0x19026, bytes().u32(0).u32(10).u32(20).u32(31).u32(0))}},
		{"ALC max gain 32", 0x1000FFFF, 13, bytes().u32(10).u32(20).u32(32).u32(0), -35, {}},
		{"ALC min gain 32", 0x1000FFFF, 13, bytes().u32(10).u32(20).u32(1).u32(32), -35, {}},
		{"mono expand", 0x1000FFFF, 14, bytes().u32(1), 0, {plain(0x0131FFFF, 0x19027, 1)}},
		{"AGC config", 0x1000FFFF, 3, bytes().u32(1), -34, {}},
		{"frame", 0x1000FFFF, 9, bytes().u32(1), -34, {}},
		{"device beyond the range", 0x1002FFFF, 10, bytes().u32(1), -31, {}},
	};
	// Two rules in the table are easy to lose. An empty name sends 56 zero bytes, dropping even
	// the words 7 and 8. The ALC gains accept 31 but refuse 32, and an accepted ALC record goes
	// out with a zero word ahead of the caller's four.
	run_sends(cases, vendor_audiocap_set);

	// Items 15 and 3 both answer -34, so only the printed line tells an unknown item from a known
	// one that cannot be set.
	uint32_t v = 1;
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_audiocap_set(0x1000FFFF, 15, &v), -34); });
	EXPECT_EQ(out, "unknown param_id(15)\r\n");
	out = stdout_of([&] { EXPECT_EQ(vendor_audiocap_set(0x1000FFFF, 3, &v), -34); });
	EXPECT_EQ(out, "");
	// The null value answers -37 although item 15 is unknown too, so the pointer is checked before
	// the item. The flow descriptor is invalidated last, since even a valid call then answers -21.
	EXPECT_EQ(vendor_audiocap_set(0x1000FFFF, 15, nullptr), -37);
	medial_standin_set_flow_fd(-1);
	EXPECT_EQ(vendor_audiocap_set(0x1000FFFF, 10, &v), -21);
}

TEST_F(Audio, VolumesTellTheMediaLibraryFirst)
{
	// The flow request fails with -9 while the media library has already been called with the same
	// path halves, parameter and value (70 is 0x46). The -9 must come back to the caller, and the
	// earlier library call stays on record.
	respond(flow_answer(-1, -9));
	uint32_t v = 70;
	EXPECT_EQ(vendor_audiocap_set(0x10010002, 5, &v), -9) << "the flow set's result";
	EXPECT_EQ(calls(), "_mdx_audiocap_vstrm_param_set_by_vendor 0x132 0x1 0x19001 0x46\n");
	EXPECT_EQ(flow_sends(), std::vector<std::string>{plain(0x01320001, 0x19001, 70)});

	// The device requests and the library calls are logged separately, so both logs are emptied
	// before the output unit is checked; otherwise the capture entries would still be in the
	// comparisons.
	fakedev::reset();
	medial_standin_clear_calls();
	EXPECT_EQ(vendor_audioout_set(0x11030001, 8, &v), 0);
	EXPECT_EQ(calls(), "_mdx_audioout_vstrm_param_set_by_vendor 0x136 0x0 0x18001 0x46\n");
	EXPECT_EQ(flow_sends(), std::vector<std::string>{plain(0x01360000, 0x18001, 70)});

	medial_standin_clear_calls();
	// Volume needs a port, so the control path is refused here, unlike in most rows of the set
	// tables. Out-port 1 is the only one accepted for output in this test: 2, 0 and 0x81 answer
	// -32.
	for (uint32_t path : {0x1100FFFFu, 0x11000002u, 0x11000000u, 0x11000081u}) {
		SCOPED_TRACE(hex(path));
		EXPECT_EQ(vendor_audioout_set(path, 8, &v), -32);
	}
	EXPECT_EQ(vendor_audioout_set(0x11040001, 8, &v), -31);
	EXPECT_EQ(vendor_audiocap_set(0x10000003, 5, &v), -32);
	EXPECT_EQ(calls(), "") << "nothing told once a check fails";
}

TEST_F(Audio, CaptureFramePull)
{
	// The fill i * 7 modulo 256 does not repeat within 256 bytes, because 7 is odd. A field copied
	// from a nearby wrong offset therefore yields a different value instead of passing by chance.
	uint8_t buf[296];
	for (int i = 0; i < 296; i++)
		buf[i] = static_cast<uint8_t>(i * 7);
	uint64_t id = 0x1234567890ABCDEFull; // low half kept, 0x90AB + 0x1000, upper 32 bits cleared
	memcpy(buf + 8, &id, 8);
	uint32_t one = 1;
	memcpy(buf + 96, &one, 4);
	bool zeroed = false;
	// Plays the driver: the request holds the address of the frame buffer at byte 8, and the
	// answer is written through that address, not into the request. The zero check has to run
	// before the memcpy, which overwrites the buffer.
	respond([&](unsigned long req, void *arg) {
		EXPECT_EQ(req, 0xC020490Cu);
		uint64_t at;
		memcpy(&at, static_cast<uint8_t *>(arg) + 8, 8);
		uint8_t *dst = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(at));
		zeroed = std::all_of(dst, dst + 296, [](uint8_t b) { return b == 0; });
		memcpy(dst, buf, sizeof(buf));
		return 0;
	});
	VENDOR_AUDIO_FRAME f;
	memset(&f, 0xEE, sizeof(f));
	f.in_word = 0x5150;
	EXPECT_EQ(vendor_audiocap_get(0x10000002, 9, &f), 0);
	EXPECT_TRUE(zeroed) << "the frame buffer is zeroed before the pull";

	auto r = fakedev::requests_to(fakedev::flow);
	ASSERT_EQ(r.size(), 1u);
	// Bytes 0 to 7 and 16 to 31 are compared, while 8 to 15 are skipped because they hold a buffer
	// address that changes from run to run. The caller's in_word travels in the request at byte
	// 16.
	std::vector<uint8_t> head(r[0].bytes.begin(), r[0].bytes.begin() + 8);
	EXPECT_EQ(head, std::vector<uint8_t>(bytes().i32(0).u32(0x01310001)));
	std::vector<uint8_t> tail(r[0].bytes.begin() + 16, r[0].bytes.end());
	EXPECT_EQ(tail, std::vector<uint8_t>(bytes().u32(0x5150).zeros(12)));

	auto u32_at = [&](size_t off) {
		uint32_t v;
		memcpy(&v, buf + off, 4);
		return v;
	};
	auto u64_at = [&](size_t off) {
		uint64_t v;
		memcpy(&v, buf + off, 8);
		return v;
	};
	EXPECT_EQ(f.sign, 0x4D524641u);
	EXPECT_EQ(f.size, u32_at(88));
	EXPECT_EQ(memcmp(f.addr, buf + 72, 16), 0);
	EXPECT_EQ(f.info0, u32_at(92));
	EXPECT_EQ(f.channel_mode, 1u);
	EXPECT_EQ(f.info1, u32_at(100));
	EXPECT_EQ(f.info2, u64_at(112));
	EXPECT_EQ(f.id, 0xA0ABCDEFull);
	EXPECT_EQ(f.sign2, 0x4D524641u);
	EXPECT_EQ(f.ref_size, u32_at(228));
	EXPECT_EQ(f.ref_phy_addr, u64_at(128));
	EXPECT_EQ(f.info3, u64_at(232));
	// The record was filled with 0xEE before the call, so these bytes still hold 0xEE only if the
	// call fills single fields rather than clearing or copying the whole record.
	const uint8_t *raw = reinterpret_cast<const uint8_t *>(&f);
	for (size_t off : {4u, 19u, 52u, 63u, 84u, 99u, 112u, 143u, 152u, 164u})
		EXPECT_EQ(raw[off], 0xEE) << "byte " << off << " is not the call's";

	// Byte 96 other than 1 gives 2; bits 16-31 of the id wrap.
	uint32_t two = 7;
	memcpy(buf + 96, &two, 4);
	// The low 32 bits are 0xF500F123. Adding 0x1000 to the upper half gives 0x10500, whose carry
	// is dropped, leaving 0x0500F123.
	id = 0xFFFFF500F123ull;
	memcpy(buf + 8, &id, 8);
	EXPECT_EQ(vendor_audiocap_get(0x10000001, 9, &f), 0);
	EXPECT_EQ(f.channel_mode, 2u);
	EXPECT_EQ(f.id, 0x0500F123ull);
}

TEST_F(Audio, CaptureFramePullFailures)
{
	struct failure {
		const char *name;
		uint32_t path;
		fakedev::responder respond;
		int code;
	};
	// Only a negative driver code of a failed pull reaches the caller. With a code of 0 or 4, or
	// with a code of 3 after a successful ioctl, the answer is -11. Rows without a responder are
	// path errors, which must be caught before a request is sent; the request count below depends
	// on that.
	const failure cases[] = {
		{"driver code of a failed pull", 0x10000001, flow_answer(-1, -5), -5},
		{"failed pull without a driver code", 0x10000001, flow_answer(-1, 0), -11},
		{"failed pull with a positive rv", 0x10000001, flow_answer(-1, 4), -11},
		{"driver rv after a good pull", 0x10000001, flow_answer(0, 3), -11},
		{"out-port 0", 0x10000000, nullptr, -30},
		{"out-port 3", 0x10000003, nullptr, -32},
		{"device beyond the range", 0x10020001, nullptr, -31},
	};
	for (const failure &c : cases) {
		SCOPED_TRACE(c.name);
		fakedev::reset();
		respond(c.respond);
		VENDOR_AUDIO_FRAME f;
		memset(&f, 0xEE, sizeof(f));
		std::string out = stdout_of([&] { EXPECT_EQ(vendor_audiocap_get(c.path, 9, &f), c.code); });
		EXPECT_EQ(out, "");
		EXPECT_EQ(f.sign, 0xEEEEEEEEu) << "the caller's record is untouched";
		EXPECT_EQ(fakedev::requests_to(fakedev::flow).size(), c.respond ? 1u : 0u);
	}
	VENDOR_AUDIO_FRAME f{};
	EXPECT_EQ(vendor_audiocap_get(0x10000001, 5, &f), -34);
	EXPECT_EQ(vendor_audiocap_get(0x10000001, 9, nullptr), -37);
	medial_standin_set_flow_fd(-1);
	EXPECT_EQ(vendor_audiocap_get(0x10000001, 9, &f), -21);
}

TEST_F(Audio, OutputSetsAndGets)
{
	// Output paths follow the capture scheme from base 0x0133, so device 2 becomes 0x0135. The
	// table also pins that signed values widen to 64 bits with their sign: 0xFFFFFFFE is sent as
	// ~1ull.
	const std::vector<send_case> cases = {
		{"EXT", 0x1102FFFF, 0, ext("dac", 1, 2), 0, {rec(0x0135FFFF, 0x1800A, ext("dac", 1, 2))}},
		{"wait push", 0x1100FFFF, 2, bytes().u32(1), 0, {plain(0x0133FFFF, 0x1800C, 1)}},
		{"alloc", 0x1100FFFF, 6, bytes().u64(0x8000).u64(0x7f00).u64(0x1000), 0,
		 {rec(0x0133FFFF, 0x18010, bytes().u64(0x8000).u64(0x7f00).u64(0x1000))}},
		{"pre-power, sign-extended", 0x1100FFFF, 9, bytes().u32(0xFFFFFFFE), 0, {plain(0x0133FFFF, 0x18012, ~1ull)}},
		{"abort", 0x1100FFFF, 10, bytes().u32(1), 0, {plain(0x0133FFFF, 0x18013, 1)}},
		{"abort on a port path", 0x11000001, 10, bytes().u32(1), -32, {}},
		{"filter", 0x1100FFFF, 1, bytes().u32(1), -34, {}},
		{"chn state is a get", 0x1100FFFF, 7, bytes().u32(1), -34, {}},
	};
	run_sends(cases, vendor_audioout_set);
	EXPECT_EQ(vendor_audioout_set(0x1100FFFF, 2, nullptr), -37);

	fakedev::reset();
	// The driver answers 64 bits and the caller owns a 32-bit variable, so 0x1234500000077 must
	// arrive as 0x77 without writing past it.
	respond(flow_answer(0, 0, 0x1234500000077ull));
	uint32_t v = 0;
	EXPECT_EQ(vendor_audioout_get(0x1101FFFF, 4, &v), 0);
	EXPECT_EQ(v, 0x77u) << "the low 32 bits";
	EXPECT_EQ(flow_sends(), std::vector<std::string>{"get " + plain(0x0134FFFF, 0x1800E, 0)});

	fakedev::reset();
	// The driver's words are total, free, busy, whereas the trace line prints busy before free.
	// The distinct values 10, 4 and 6 expose a swap in either place.
	respond(flow_answer(0, 0, 0, bytes().u32(10).u32(4).u32(6)));
	set_level(MDX_DBG_AUDIOOUT, 3);
	VENDOR_AUDIOOUT_CHN_STATE st{};
	EXPECT_EQ(vendor_audioout_get(0x11000001, 7, &st), 0);
	EXPECT_EQ(st.total, 10u);
	EXPECT_EQ(st.free, 4u);
	EXPECT_EQ(st.busy, 6u);
	EXPECT_EQ(flow_sends(), std::vector<std::string>{"get " + rec(0x01330000, 0x18011, bytes().zeros(12))});
	EXPECT_EQ(flow_log(), "vendor_audioout_get(CHN_STATE):\n    path_id(0x11000001) total(10) busy(6) free(4)\n");

	fakedev::reset();
	// A positive driver code of 2 counts as a failure even though the ioctl succeeds, and the
	// answered value 5 must not reach the caller's variable.
	respond(flow_answer(0, 2, 5));
	v = 9;
	EXPECT_EQ(vendor_audioout_get(0x1100FFFF, 3, &v), -11);
	EXPECT_EQ(v, 9u);
	EXPECT_EQ(vendor_audioout_get(0x11000002, 7, &st), -32);
	EXPECT_EQ(vendor_audioout_get(0x1100FFFF, 8, &v), -34);
	EXPECT_EQ(vendor_audioout_get(0x1100FFFF, 3, nullptr), -37);
}

TEST_F(Audio, EncoderAndDecoderSets)
{
	// Sixteen devices are in range: 0x120F is the last and gives 0x0137 + 15 = 0x0146, while
	// 0x1210 answers -31.
	const std::vector<send_case> enc = {
		{"reserved size", 0x120F0002, 0, bytes().u32(0x800), 0, {plain(0x01460001, 0xF00E, 0x800)}},
		{"queue number", 0x12000001, 2, bytes().u32(4), 0, {plain(0x01370000, 0xF010, 4)}},
		{"AAC version", 0x12000001, 1, bytes().u32(4), -34, {}},
		{"out-port 3", 0x12000003, 0, bytes().u32(4), -32, {}},
		{"device beyond the range", 0x12100001, 0, bytes().u32(4), -31, {}},
	};
	run_sends(enc, vendor_audioenc_set);
	// Decoder paths name an in-port in bits 8 to 15 of the caller's path. In-port 2 of 0x130A0200
	// becomes 0x80 + 2 - 1 = 0x81, and device 10 gives 0x0151. An out-port in the low byte does
	// not replace it.
	const std::vector<send_case> dec = {
		{"raw block size", 0x130A0200, 1, bytes().u32(1024), 0, {plain(0x01510081, 0x08000A0A, 1024)}},
		{"codec header", 0x13000100, 0, bytes().u32(1), -34, {}},
		{"in-port 3", 0x13000300, 1, bytes().u32(1), -32, {}},
		{"out-port instead of in-port", 0x13000001, 1, bytes().u32(1), -32, {}},
	};
	run_sends(dec, vendor_audiodec_set);

	uint32_t v = 0;
	std::string out = stdout_of([&] { EXPECT_EQ(vendor_audioenc_set(0x12000001, 1, &v), -34); });
	EXPECT_EQ(out, "vendor_audioenc_set not support item 1 \n");
	out = stdout_of([&] { EXPECT_EQ(vendor_audiodec_set(0x13000100, 0, &v), -34); });
	EXPECT_EQ(out, "vendor_audiodec_set not support item 0 \n");
	EXPECT_EQ(vendor_audioenc_set(0x12000001, 0, nullptr), -37);
	EXPECT_EQ(vendor_audiodec_set(0x13000100, 1, nullptr), -37);
	// Both getters answer 0 even for path 0, item 99 and a null pointer, so their result says
	// nothing about the arguments.
	EXPECT_EQ(vendor_audioenc_get(0, 99, nullptr), 0);
	EXPECT_EQ(vendor_audiodec_get(0, 99, nullptr), 0);
}

TEST_F(Audio, NamesAndTraces)
{
	struct name_case {
		int (*cvt)(uint32_t, char *, int);
		uint32_t id;
		const char *name;
	};
	const name_case names[] = {
		{_vendor_audiocap_param_cvt_name, 0, "EXT"},	       {_vendor_audiocap_param_cvt_name, 14, "MONO_EXPAND"},
		{_vendor_audioout_param_cvt_name, 3, "PRELOAD_DONE"}, {_vendor_audioout_param_cvt_name, 10, "ABORT"},
		{_vendor_audioenc_param_cvt_name, 0, "BS_RESERVED_SIZE"}, {_vendor_audioenc_param_cvt_name, 2, "DATA_QUEUE_NUM"},
		{_vendor_audiodec_param_cvt_name, 0, "CODEC_HEADER"}, {_vendor_audiodec_param_cvt_name, 1, "RAW_BLOCK_SIZE"},
	};
	char buf[20];
	for (const name_case &c : names) {
		EXPECT_EQ(c.cvt(c.id, buf, sizeof(buf)), 0);
		EXPECT_STREQ(buf, c.name);
	}
	// Seven characters and the terminator exactly fill the 8 bytes allowed here, although the
	// buffer itself holds 20.
	EXPECT_EQ(_vendor_audiocap_param_cvt_name(1, buf, 8), 0);
	EXPECT_STREQ(buf, "DEFAULT") << "at most size bytes";
	for (auto cvt : {_vendor_audiocap_param_cvt_name, _vendor_audioout_param_cvt_name, _vendor_audioenc_param_cvt_name,
			 _vendor_audiodec_param_cvt_name}) {
		std::string out = stdout_of([&] { EXPECT_EQ(cvt(15, buf, sizeof(buf)), -1); });
		EXPECT_STREQ(buf, "error");
		EXPECT_EQ(out, "unknown param_id(15)\r\n");
	}

	uint32_t v = 5;
	set_level(MDX_DBG_AUDIOCAP, 3);
	EXPECT_EQ(vendor_audiocap_set(0x10000001, 5, &v), 0);
	VENDOR_AUDIO_FRAME f{};
	EXPECT_EQ(vendor_audiocap_get(0x10000001, 9, &f), 0);
	// The log is compared whole, which proves that the successful frame pull at level 3 added
	// nothing. Later checks search the log instead, because it keeps the earlier lines.
	EXPECT_EQ(flow_log(), "vendor_audiocap_set(VOLUME):\n    path_id(0x10000001) volume(5)\n")
		<< "the frame pull traces above level 3 only";
	set_level(MDX_DBG_AUDIOCAP, 4);
	EXPECT_EQ(vendor_audiocap_get(0x10000001, 9, &f), 0);
	EXPECT_NE(flow_log().find("vendor_audiocap_get(FRAME):\n    path_id(0x10000001) aud frame phyaddr(0x0) size(0) "
				  "ref frame phyaddr(0x0) size(0)\n"),
		  std::string::npos);
	set_level(MDX_DBG_AUDIODEC, 3);
	EXPECT_EQ(vendor_audiodec_set(0x13000100, 1, &v), 0);
	EXPECT_NE(flow_log().find("vendor_audiodec_set(RAW_BLOCK_SIZE):\n    path_id(0x13000100) block_size(5)\n"),
		  std::string::npos);
}

} // namespace
