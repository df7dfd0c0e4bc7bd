// Byte swaps, hardware-address and hexadecimal text, UTF-8 cutting.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base_checksum.h"

namespace {

TEST(Bytes, SwapsReverseTheEightBytes)
{
	EXPECT_EQ(htonll(0x0102030405060708ull), 0x0807060504030201ull);
	EXPECT_EQ(ntohll(htonll(0x1122334455667788ull)), 0x1122334455667788ull);
}

TEST(Bytes, MacTextForms)
{
	const uint8_t want[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xEF};
	for (const char *text : {"001A2B3C4DEF", "00-1a-2B-3c-4D-ef", "-00-1A-2B-3C-4D-EF", "001a2b3c4dEFtrailing"}) {
		uint8_t mac[6] = {};
		EXPECT_EQ(mac_to_hex(text, mac), 0) << text;
		EXPECT_EQ(memcmp(mac, want, 6), 0) << text;
	}
	uint8_t mac[6] = {};
	EXPECT_EQ(mac_to_hex("00:1A:2B:3C:4D:EF", mac), -1);
	EXPECT_EQ(mac_to_hex("001A2B3C4D", mac), -1); // the terminator is not a digit
	EXPECT_EQ(mac_to_hex(nullptr, mac), -1);
	EXPECT_EQ(mac_to_hex("001A2B3C4DEF", nullptr), -1);

	char buf[18];
	EXPECT_EQ(hex_to_mac(buf, 17, want), -1);
	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(hex_to_mac(buf, 18, want), 0);
	EXPECT_STREQ(buf, "00-1A-2B-3C-4D-EF");
	EXPECT_EQ(hex_to_mac(nullptr, 18, want), -1);
}

TEST(Bytes, HexStrings)
{
	const uint8_t in[] = {0x0A, 0xFF};
	char out[5];
	EXPECT_EQ(bytes_to_hex_str(in, 2, out, 5), 0);
	EXPECT_STREQ(out, "0AFF");
	EXPECT_EQ(bytes_to_hex_str(in, 2, out, 4), -1);
	EXPECT_EQ(bytes_to_hex_str(nullptr, 2, out, 5), -1);

	uint8_t b[3];
	EXPECT_EQ(hex_str_to_bytes(b, "0aFf10", 3), 0);
	EXPECT_EQ(b[0], 0x0A);
	EXPECT_EQ(b[1], 0xFF);
	EXPECT_EQ(b[2], 0x10);
	memset(b, 0x55, 3);
	EXPECT_EQ(hex_str_to_bytes(b, "0aF", 3), -1); // too short: cleared
	EXPECT_EQ(b[0] | b[1] | b[2], 0);
	EXPECT_EQ(hex_str_to_bytes(b, "0aXX10", 3), -1);
	EXPECT_EQ(b[0], 0x0A);
	EXPECT_EQ(b[1], 0);
}

TEST(Bytes, Utf8Truncate)
{
	struct row {
		const char *text;
		uint32_t pos;
		uint32_t want;
	} rows[] = {
		{"abcdef", 3, 3},              // ASCII: exactly at the position
		{"ab\xC3\xA9z", 3, 2},         // second byte of a two-byte character
		{"a\xE4\xB8\xADz", 3, 1},      // third byte of a three-byte character
		{"a\xE4\xB8\xADz", 4, 4},      // at the following ASCII byte
		{"abc", 3, 3},                 // not longer than the position
		{"abc", 10, 3},
		{"\x80\x80\x80\x80\x80\x80\x80\x80", 7, 7}, // no lead within six bytes
		{"a\xFE\x80\x80", 3, 3},       // 0xFE is no lead byte
		{"\x80\x80x", 1, 1},           // continuation at the start: cut at the position
	};
	for (const row &r : rows) {
		char buf[32];
		strcpy(buf, r.text);
		EXPECT_EQ(utf8_truncate(buf, r.pos), r.want) << r.text << " " << r.pos;
		EXPECT_EQ(strlen(buf), r.want) << r.text;
	}
}

} // namespace
