// Bus messages byte by byte: golden messages laid out from the wire format's
// tables, and every way a received message can be wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crc_reference.h"
#include "msgbus_core.h"
#include "msgbus_wire.h"

namespace {

void put_le(std::vector<uint8_t> &v, uint64_t x, int bytes)
{
	for (int i = 0; i < bytes; i++)
		v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A message as the wire format's table describes it, CRC by the reference.
std::vector<uint8_t> golden(uint32_t src, uint32_t dst, uint16_t mid,
			    const std::vector<uint8_t> &payload)
{
	std::vector<uint8_t> m = {0x21, 0x09, 0x18, 0x20, 0x01, 0x00, 0x00, 0x00};
	put_le(m, src, 4);
	put_le(m, dst, 4);
	put_le(m, mid, 2);
	put_le(m, payload.size(), 2);
	m.insert(m.end(), payload.begin(), payload.end());
	put_le(m, 0, 4);
	uint32_t crc = reference_crc32_bzip2(m.data(), m.size());
	m.resize(m.size() - 4);
	put_le(m, crc, 4);
	return m;
}

// Send buffer with the 16 bytes of headroom every buffer has.
struct sendbuf {
	std::vector<uint8_t> mem = std::vector<uint8_t>(16 + MSGBUS_MAX_MSG_LEN, 0);
	uint8_t *msg() { return mem.data() + 16; }
};

std::vector<uint8_t> payload_of(size_t n, uint32_t seed)
{
	std::mt19937 rng(seed);
	std::vector<uint8_t> p(n);
	for (auto &b : p)
		b = static_cast<uint8_t>(rng());
	return p;
}

TEST(WireGolden, PackedMessagesMatchTheTableByteForByte)
{
	// The empty message's bytes are typed out in full, CRC included.
	const uint8_t empty[] = {0x21, 0x09, 0x18, 0x20, 0x01, 0x00, 0x00, 0x00, 0x39, 0x30,
				 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00,
				 0xd6, 0x1a, 0xf8, 0x91};
	const uint8_t four[] = {0x21, 0x09, 0x18, 0x20, 0x01, 0x00, 0x00, 0x00, 0x39, 0x30,
				0x00, 0x00, 0x88, 0x13, 0x00, 0x00, 0x22, 0x00, 0x04, 0x00,
				0xde, 0xad, 0xbe, 0xef, 0x3b, 0x8f, 0x87, 0x8e};
	struct {
		std::vector<uint8_t> payload;
		uint32_t dst;
		uint16_t mid;
		std::vector<uint8_t> expect;
	} cases[] = {
		{{}, 0, 33, std::vector<uint8_t>(empty, empty + sizeof(empty))},
		{{0xde, 0xad, 0xbe, 0xef}, 5000, 34, std::vector<uint8_t>(four, four + sizeof(four))},
		{payload_of(8192, 1), 77, 40, golden(12345, 77, 40, payload_of(8192, 1))},
		{payload_of(1, 2), 9, 38, golden(12345, 9, 38, payload_of(1, 2))},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.payload.size());
		sendbuf b;
		ASSERT_EQ(msgbus_pack_msg(b.msg(), 12345, c.mid, c.payload.data(),
					  static_cast<uint32_t>(c.payload.size()), c.dst), 0);
		ASSERT_EQ(MSGBUS_MSG_LEN(c.payload.size()), c.expect.size());
		EXPECT_EQ(std::vector<uint8_t>(b.msg(), b.msg() + c.expect.size()), c.expect);
		EXPECT_EQ(msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(b.msg()),
						  static_cast<uint32_t>(c.expect.size())), 0);
	}
	EXPECT_EQ(MSGBUS_FRAME_LEN(MSGBUS_MSG_LEN(0)), 40u);
	EXPECT_EQ(MSGBUS_FRAME_LEN(MSGBUS_MSG_LEN(1)), 44u);
	EXPECT_EQ(MSGBUS_FRAME_LEN(MSGBUS_MSG_LEN(8192)), 8232u);
}

TEST(WireGolden, HeaderLayout)
{
	EXPECT_EQ(sizeof(msg_header), 20u);
	EXPECT_EQ(offsetof(msg_header, version), 4u);
	EXPECT_EQ(offsetof(msg_header, reserved), 6u);
	EXPECT_EQ(offsetof(msg_header, src), 8u);
	EXPECT_EQ(offsetof(msg_header, dst), 12u);
	EXPECT_EQ(offsetof(msg_header, mid), 16u);
	EXPECT_EQ(offsetof(msg_header, msg_len), 18u);
}

TEST(WirePack, RefusesOversizeAndNullBuffer)
{
	sendbuf b;
	std::vector<uint8_t> big(8193);
	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_pack_msg(b.msg(), 1, 40, big.data(), 8193, 2), -2);
	EXPECT_EQ(msgbus_pack_msg(nullptr, 1, 40, big.data(), 4, 2), -2);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("params sanity check failed\n"), std::string::npos);
	EXPECT_EQ(b.msg()[0], 0) << "nothing may be written for a refused payload";

	// A NULL payload counts as an empty one whatever its length says.
	ASSERT_EQ(msgbus_pack_msg(b.msg(), 1, 40, nullptr, 100, 2), 0);
	EXPECT_EQ(reinterpret_cast<msg_header *>(b.msg())->msg_len, 0);
	EXPECT_EQ(msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(b.msg()), 24), 0);
}

TEST(WirePack, SecondDestinationRewritesOnlyDstAndCrc)
{
	sendbuf b;
	auto p = payload_of(100, 3);
	ASSERT_EQ(msgbus_pack_msg(b.msg(), 7, 50, p.data(), 100, 1), 0);
	// The reuse takes the payload already in place: a different payload
	// pointer with the same id, length and source must not be copied.
	auto other = payload_of(100, 4);
	ASSERT_EQ(msgbus_pack_msg(b.msg(), 7, 50, other.data(), 100, 2), 0);
	EXPECT_EQ(std::vector<uint8_t>(b.msg(), b.msg() + 124), golden(7, 2, 50, p));
	// Any other header field builds the message anew.
	ASSERT_EQ(msgbus_pack_msg(b.msg(), 7, 51, other.data(), 100, 2), 0);
	EXPECT_EQ(std::vector<uint8_t>(b.msg(), b.msg() + 124), golden(7, 2, 51, other));
}

TEST(WireBuild, BuildHeaderAndSetCrc)
{
	EXPECT_EQ(msgbus_msg_build_header(nullptr, 1, 2, 3, 4), -2);
	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_msg_set_crc(nullptr), -2);
	EXPECT_EQ(testing::internal::GetCapturedStdout().find("message unprepared for calculate crc\n") !=
			  std::string::npos, true);

	sendbuf b;
	auto *h = reinterpret_cast<msg_header *>(b.msg());
	h->reserved = 0xbeef; // left alone by the build, covered by the CRC
	ASSERT_EQ(msgbus_msg_build_header(h, 9, 8, 70, 3), 0);
	memcpy(b.msg() + 20, "abc", 3);
	ASSERT_EQ(msgbus_msg_set_crc(h), 0);
	EXPECT_EQ(h->reserved, 0xbeef);
	EXPECT_EQ(msgbus_msg_sanity_check(h, 27), 0) << "a non-zero reserved field is accepted";
	uint32_t crc;
	memcpy(&crc, b.msg() + 23, 4);
	std::vector<uint8_t> m(b.msg(), b.msg() + 27);
	memset(m.data() + 23, 0, 4);
	EXPECT_EQ(crc, reference_crc32_bzip2(m.data(), m.size()));
}

// Every header byte, payload byte and CRC byte flipped: the first failing
// check decides the code.
TEST(WireSanity, EveryByteFlipIsRefusedWithTheRightCode)
{
	auto msg = golden(3, 4, 60, payload_of(8, 5));
	const auto len = static_cast<uint32_t>(msg.size());
	for (size_t i = 0; i < msg.size(); i++) {
		auto m = msg;
		m[i] ^= 0x01;
		int want;
		if (i < 4 || (i >= 4 && i < 6))
			want = -8; // magic, version
		else if (i == 18 || i == 19)
			want = -7; // msg_len no longer matches
		else
			want = -9; // reserved, src, dst, mid, payload, CRC
		testing::internal::CaptureStdout();
		EXPECT_EQ(msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(m.data()), len), want)
			<< "byte " << i;
		testing::internal::GetCapturedStdout();
	}
}

TEST(WireSanity, LengthsThatDoNotMatch)
{
	auto msg = golden(3, 4, 60, payload_of(8, 6));
	msg.resize(64, 0);
	const auto *h = reinterpret_cast<msg_header *>(msg.data());
	struct {
		uint32_t len;
		int want;
		const char *line;
	} cases[] = {
		{32, 0, nullptr},
		{31, -7, "receive message with wrong length\n"},
		{33, -7, "hdr->msg_len[8]; MSGBUS_MSG_LEN(hdr->msg_len)[32];recv_msg_len[33]\n"},
		{24, -7, nullptr},
		{23, -7, nullptr}, // too short for a header: refused before any field is read
		{0, -7, nullptr},
	};
	for (auto &c : cases) {
		testing::internal::CaptureStdout();
		EXPECT_EQ(msgbus_msg_sanity_check(h, c.len), c.want) << c.len;
		std::string out = testing::internal::GetCapturedStdout();
		if (c.line) {
			EXPECT_NE(out.find(c.line), std::string::npos) << out;
		}
	}
	EXPECT_EQ(msgbus_msg_sanity_check(nullptr, 32), -2);

	// A wrong magic is named in its own line; version in another.
	auto m = golden(1, 2, 40, {});
	m[0] = 0;
	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(m.data()), 24), -8);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("wrong magic number"), std::string::npos);
	m = golden(1, 2, 40, {});
	m[4] = 2;
	testing::internal::CaptureStdout();
	EXPECT_EQ(msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(m.data()), 24), -8);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("wrong msgbus version"), std::string::npos);
}

TEST(WireSanity, CheckLeavesTheStoredCrcInPlace)
{
	auto msg = golden(3, 4, 60, payload_of(16, 7));
	auto copy = msg;
	ASSERT_EQ(msgbus_msg_sanity_check(reinterpret_cast<msg_header *>(msg.data()),
					  static_cast<uint32_t>(msg.size())), 0);
	EXPECT_EQ(msg, copy);
}

} // namespace
