// Character sets: GB2312 cells against the C library's iconv, UTF-8 over the
// Basic Multilingual Plane against iconv's UTF-8 codec, and the size limits.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base_charset.h"

namespace {

// Converts with iconv; false when iconv refuses the input.
bool iconv_convert(const char *to, const char *from, const std::string &in, std::string *out)
{
	iconv_t cd = iconv_open(to, from);
	if (cd == reinterpret_cast<iconv_t>(-1))
		return false;
	std::vector<char> buf(in.size() * 4 + 16);
	char *ip = const_cast<char *>(in.data()), *op = buf.data();
	size_t il = in.size(), ol = buf.size();
	size_t r = iconv(cd, &ip, &il, &op, &ol);
	iconv_close(cd);
	if (r == static_cast<size_t>(-1) || il)
		return false;
	out->assign(buf.data(), op);
	return true;
}

std::string units_le(std::initializer_list<uint16_t> us)
{
	std::string s;
	for (uint16_t u : us) {
		s += static_cast<char>(u & 0xFF);
		s += static_cast<char>(u >> 8);
	}
	return s;
}

TEST(Charset, TableShape)
{
	int cells = 0;
	for (int k = 0; k < 87; k++) {
		if (k >= 9 && k <= 14) {
			EXPECT_EQ(gSectionTable[k].first, -1);
			EXPECT_EQ(gSectionTable[k].last, -1);
			continue;
		}
		ASSERT_GE(gSectionTable[k].first, 0) << k;
		EXPECT_EQ(gSectionTable[k].first, cells) << k;
		cells += gSectionTable[k].last - gSectionTable[k].first + 1;
	}
	EXPECT_EQ(cells, 7445);
	EXPECT_EQ(gUCS2Table[0], 0x3000);
	EXPECT_EQ(gUCS2Table[7444], 0x9F44);
	testing::internal::CaptureStdout();
	EXPECT_EQ(getGB2312SpecialSymbolLocation(87, 0), 0xFF);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "keyLocation is NULL or section_id 87 error\n");
}

// Every assigned cell: iconv decodes it to the same unit we do, and our
// encoder gives the cell back; every unassigned cell is dropped.
TEST(Charset, AllGb2312CellsRoundTripAgainstIconv)
{
	int assigned = 0;
	for (int lead = 0xA1; lead <= 0xF7; lead++)
		for (int trail = 0xA1; trail <= 0xFE; trail++) {
			const char cell[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
			std::string ref;
			bool has = iconv_convert("UCS-2LE", "GB2312", std::string(cell, 2), &ref);
			uint8_t units[8] = {0x55, 0x55, 0x55, 0x55};
			int n = charsetGB2312ToUCS2String(units, sizeof(units), cell, 2);
			if (!has) {
				ASSERT_EQ(n, 2) << std::hex << lead << trail;
				continue;
			}
			assigned++;
			ASSERT_EQ(n, 4) << std::hex << lead << trail;
			ASSERT_EQ(std::string(reinterpret_cast<char *>(units), 2), ref) << std::hex << lead << trail;
			char back[4];
			ASSERT_EQ(charsetUCS2ToGB2312String(back, sizeof(back), units), 3);
			ASSERT_EQ(std::string(back, 2), std::string(cell, 2)) << std::hex << lead << trail;
		}
	EXPECT_EQ(assigned, 7445);
}

TEST(Charset, Gb2312Examples)
{
	struct row {
		const char *gb;
		uint16_t unit;
	} rows[] = {{"\xA2\xB1", 0x2488}, {"\xA6\xC1", 0x03B1}, {"\xA8\xA6", 0x00E9}, {"\xD6\xD0", 0x4E2D}};
	for (const row &r : rows) {
		uint8_t u[4];
		ASSERT_EQ(charsetGB2312ToUCS2String(u, 4, r.gb, 2), 4);
		EXPECT_EQ(u[0] | u[1] << 8, r.unit);
		char gb[3];
		EXPECT_EQ(charsetUCS2ToGB2312String(gb, 3, u), 3);
		EXPECT_EQ(std::string(gb, 2), r.gb);
	}
	std::string euro = units_le({0x20AC, 'a', 0});
	char out[8];
	EXPECT_EQ(charsetUCS2ToGB2312String(out, sizeof(out), reinterpret_cast<const uint8_t *>(euro.data())), 4);
	EXPECT_EQ(std::string(out, 3), "\xFF\xFF" "a");
	// No room for a two-byte result before the terminator: it is left out.
	std::string zhong = units_le({'a', 0x4E2D, 0});
	EXPECT_EQ(charsetUCS2ToGB2312String(out, 3, reinterpret_cast<const uint8_t *>(zhong.data())), 2);
	EXPECT_STREQ(out, "a");
}

TEST(Charset, Gb2312DecodingDropsWhatIsNoCharacter)
{
	uint8_t u[16];
	// A lone lead byte at the end, an unassigned cell (row 10) and a stray
	// high byte are dropped; the ASCII around them stays.
	const char text[] = "a\xAA\xA1" "b\x80" "c\xD6";
	int n = charsetGB2312ToUCS2String(u, sizeof(u), text, sizeof(text) - 1);
	ASSERT_EQ(n, 8);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(u), 8), units_le({'a', 'b', 'c', 0}));
	EXPECT_EQ(charsetGB2312ToUCS2String(u, 1, text, 3), 0);
	EXPECT_EQ(charsetGB2312ToUCS2String(u, 16, text, 0), 0);
	// Room for the terminator only after one unit.
	EXPECT_EQ(charsetGB2312ToUCS2String(u, 5, "xyz", 3), 4);
}

// Our UTF-8 coder against iconv's over every unit of the plane that is a
// character (surrogates are not).
TEST(Charset, Utf8OverTheWholeBmpAgainstIconv)
{
	for (uint32_t cp = 1; cp <= 0xFFFF; cp++) {
		if (cp >= 0xD800 && cp <= 0xDFFF)
			continue;
		std::string ref;
		ASSERT_TRUE(iconv_convert("UTF-8", "UCS-2LE", units_le({static_cast<uint16_t>(cp)}), &ref)) << cp;
		char enc[4];
		int n = charsetUCS2ToUTF8(enc, static_cast<uint16_t>(cp));
		ASSERT_EQ(std::string(enc, n), ref) << std::hex << cp;
		std::string z = ref + '\0';
		uint8_t unit[2];
		ASSERT_EQ(charsetUTF8ToUCS2(unit, z.c_str()), n) << std::hex << cp;
		ASSERT_EQ(unit[0] | unit[1] << 8, static_cast<int>(cp)) << std::hex << cp;
	}
}

TEST(Charset, Utf8Decoding)
{
	uint8_t u[2];
	EXPECT_EQ(charsetUTF8ToUCS2(u, "\xE4\xB8\xAD"), 3);
	EXPECT_EQ(u[0], 0x2D);
	EXPECT_EQ(u[1], 0x4E);
	EXPECT_EQ(charsetUTF8ToUCS2(u, "\xF0\x9F\x98\x80"), 4);
	EXPECT_EQ(u[0] | u[1] << 8, 0xFFFF);
	EXPECT_EQ(charsetUTF8ToUCS2(u, "\x80"), 1);
	EXPECT_EQ(u[0] | u[1] << 8, 0xFFFF);
	EXPECT_EQ(charsetUTF8ToUCS2(u, "\xC3"), 2); // cut by the terminator
	EXPECT_EQ(u[0] | u[1] << 8, 0xFFFF);

	EXPECT_EQ(charsetUTF8StringLen("\xEF\xBB\xBF" "a\xE4\xB8\xAD"), 2);
	EXPECT_EQ(charsetUTF8StringLen("\x80" "abc"), 0);
	EXPECT_EQ(charsetUTF8StringLen("ab\xE4\xB8"), 2); // a cut character is not counted
	EXPECT_EQ(charsetUTF8StringLen(nullptr), 0);
}

TEST(Charset, Utf8ToUcs2OutputBoundaries)
{
	const char text[] = "\xE4\xB8\xAD\xE6\x96\x87xyz";
	uint8_t out[32];
	struct row {
		int size, want;
	} rows[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 6}, {7, 6}, {8, 8}, {32, 12}};
	for (const row &r : rows) {
		memset(out, 0x55, sizeof(out));
		ASSERT_EQ(charsetUTF8ToUCS2String(out, r.size, text, sizeof(text) - 1), r.want) << r.size;
		if (r.want) {
			EXPECT_EQ(out[r.want - 2] | out[r.want - 1], 0) << r.size;
			EXPECT_EQ(out[r.want], 0x55) << r.size; // nothing written past the count
		}
	}
	// A cut last character is left out; a real U+FFFF at the end is kept.
	EXPECT_EQ(charsetUTF8ToUCS2String(out, 32, "ab\xE4\xB8", 4), 6);
	EXPECT_EQ(charsetUTF8ToUCS2String(out, 32, "a\xEF\xBF\xBF", 4), 6);
	EXPECT_EQ(out[2] | out[3] << 8, 0xFFFF);
	EXPECT_EQ(charsetUTF8ToUCS2String(out, 32, "a\xF0\x9F\x98\x80", 5), 4);
	// The byte-order mark is skipped.
	EXPECT_EQ(charsetUTF8ToUCS2String(out, 32, "\xEF\xBB\xBF" "ab", 5), 6);
	EXPECT_EQ(out[0], 'a');
}

TEST(Charset, Ucs2ToUtf8OutputBoundaries)
{
	std::string units = units_le({'a', 0x4E2D, 'b', 0});
	auto p = reinterpret_cast<const uint8_t *>(units.data());
	char out[16];
	struct row {
		int size, want;
		const char *text;
	} rows[] = {{1, 1, ""}, {2, 2, "a"}, {4, 2, "a"}, {5, 5, "a\xE4\xB8\xAD"}, {6, 6, "a\xE4\xB8\xAD" "b"},
		    {16, 6, "a\xE4\xB8\xAD" "b"}};
	for (const row &r : rows) {
		memset(out, 0x55, sizeof(out));
		ASSERT_EQ(charsetUCS2ToUTF8String(out, r.size, p, static_cast<int>(units.size())), r.want) << r.size;
		EXPECT_STREQ(out, r.text) << r.size;
	}
	// The units length bounds the read even without a zero unit.
	EXPECT_EQ(charsetUCS2ToUTF8String(out, 16, p, 2), 2);
}

TEST(Charset, Detection)
{
	EXPECT_EQ(isGB2312Byte("\xD6\xD0", 1), 2);
	EXPECT_EQ(isGB2312Byte("\xAA\xA1", 1), 0);
	EXPECT_EQ(isGB2312Byte("\xD6\xD0", 0), 0);
	EXPECT_EQ(isGB2312Bytes("ab\xD6\xD0", 4), 1);
	EXPECT_EQ(isGB2312Bytes("ab\xE4\xB8\xAD", 5), 0); // UTF-8 wins
	EXPECT_EQ(isGB2312Bytes("\xEF\xBB\xBF\xD6\xD0", 5), 0);
	EXPECT_EQ(isGB2312Bytes("abcd", 4), 0);

	EXPECT_EQ(isUTF8Byte("\xE4\xB8\xAD", 2), 3);
	EXPECT_EQ(isUTF8Byte("\xE4\xB8\xAD", 1), 0);
	EXPECT_EQ(isUTF8Byte("\xE0\x80\x80", 2), 0); // over-long
	EXPECT_EQ(isUTF8Byte("\xC0\x80", 1), 0);     // over-long
	EXPECT_EQ(isUTF8Byte("\xC3\xA9", 1), 2);
	EXPECT_EQ(isUTF8Byte("a", 0), 0);
	EXPECT_EQ(isUTF8Bytes("\xE4\xB8\xAD\xE6\x96\x87", 6), 1);
	EXPECT_EQ(isUTF8Bytes("\xC0\x80\xC0\x80\xC0\x80\xC0\x80", 8), 0);
	EXPECT_EQ(isUTF8Bytes("\xEF\xBB\xBF\xFF", 4), 1);
	EXPECT_EQ(isUTF8Bytes("a", 1), 0);
}

TEST(Charset, ChainedConversions)
{
	char gb[16];
	EXPECT_EQ(charsetUTF8ToGB2312String(gb, sizeof(gb), "a\xE4\xB8\xAD", 4), 4);
	EXPECT_EQ(std::string(gb), "a\xD6\xD0");
	char utf[16];
	EXPECT_EQ(charsetGB2312ToUTF8String(utf, sizeof(utf), "a\xD6\xD0", 3), 5);
	EXPECT_EQ(std::string(utf), "a\xE4\xB8\xAD");
	EXPECT_EQ(charsetGB2312ToUTF8String(utf, sizeof(utf), "", 0), 0);
	EXPECT_EQ(charsetUTF8ToGB2312String(gb, sizeof(gb), "abc", 3), 4);
}

} // namespace
