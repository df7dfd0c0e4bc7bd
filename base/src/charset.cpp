// UTF-8, UCS-2 and GB2312 conversion and detection.
#include "base_charset.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRows = 87;

bool has_bom(const char *t)
{
	return static_cast<uint8_t>(t[0]) == 0xEF && static_cast<uint8_t>(t[1]) == 0xBB &&
	       static_cast<uint8_t>(t[2]) == 0xBF;
}

int seq_len(uint8_t lead)
{
	// Indexed by the high nibble of the lead byte; 0 marks the continuation bytes 0x80 to 0xBF,
	// which cannot start a sequence.
	static const int8_t by_nibble[16] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 3, 4};
	return by_nibble[lead >> 4];
}

bool is_cont(uint8_t b)
{
	return (b & 0xC0) == 0x80;
}

void put_unit(uint8_t *out, uint16_t u)
{
	out[0] = static_cast<uint8_t>(u);
	out[1] = static_cast<uint8_t>(u >> 8);
}

uint16_t get_unit(const uint8_t *in)
{
	return static_cast<uint16_t>(in[0] | in[1] << 8);
}

// One sequence as charsetUTF8ToUCS2 decodes it, with every byte at or past
// `avail` read as a terminator, so a buffer without one is never overrun.
int decode_bounded(uint16_t *unit, const uint8_t *s, int avail)
{
	// The result is the number of bytes to step over, even for a malformed sequence, which yields
	// 0xFFFF. A four-byte sequence also yields 0xFFFF, since its value does not fit one unit.
	auto at = [&](int i) -> uint8_t { return i < avail ? s[i] : 0; };
	uint8_t b = at(0);
	switch (seq_len(b)) {
	case 1:
		*unit = b;
		return 1;
	case 2:
		*unit = at(1) == 0 ? 0xFFFF : static_cast<uint16_t>((b & 0x1F) << 6 | (at(1) ^ 0x80));
		return 2;
	case 3:
		if (at(1) == 0 || at(2) == 0)
			*unit = 0xFFFF;
		else
			*unit = static_cast<uint16_t>(b << 12 | (at(1) ^ 0x80) << 6 | (at(2) ^ 0x80));
		// XOR with 0x80 strips the marker of a continuation byte, and the cast to 16 bits drops
		// the lead's marker: E4 BD A0 gives 0x4000 | 0xF40 | 0x20 = 0x4F60.
		return 3;
	case 4:
		*unit = 0xFFFF;
		return 4;
	default:
		*unit = 0xFFFF;
		return 1;
	}
}

// Unicode value to the GB2312 code (lead << 8 | trail), 0 for none: built
// once from the tables walking backwards, so the first equal entry wins as
// a front-to-back search of gUCS2Table would find it.
uint16_t g_reverse[65536];
// The table is filled on the first conversion to GB2312; pthread_once makes concurrent first
// callers wait until it is complete.
pthread_once_t g_reverse_once = PTHREAD_ONCE_INIT;

void build_reverse()
{
	for (int k = kRows - 1; k >= 0; k--) {
		const gb2312_section &s = gSectionTable[k];
		if (s.first < 0)
			continue;
		for (int i = s.last; i >= s.first; i--)
			g_reverse[gUCS2Table[i]] = static_cast<uint16_t>(
				(0xA1 + k) << 8 |
				getGB2312SpecialSymbolLocation(static_cast<uint16_t>(k), static_cast<uint16_t>(i)));
	}
}

// Maps a column within row k, counted from 0, to its trail byte. Some rows have gaps that the
// tables leave out, so the offset grows after each gap: in row 1, column 49 is 0xE2 and column 50
// is 0xE5. A new offset here must also be added to the bases in cell_index.
uint8_t trail_of(int k, int c)
{
	int t;
	switch (k) {
	case 1:
		t = c <= 49 ? 0xB1 + c : c <= 59 ? 0xB3 + c : 0xB5 + c;
		break;
	case 5:
		t = c <= 23 ? 0xA1 + c : 0xA9 + c;
		break;
	case 6:
		t = c <= 32 ? 0xA1 + c : 0xB0 + c;
		break;
	case 7:
		t = c <= 25 ? 0xA1 + c : 0xAB + c;
		break;
	case 8:
		t = 0xA4 + c;
		break;
	default:
		t = 0xA1 + c;
	}
	return static_cast<uint8_t>(t);
}

// Table index of the cell (lead, trail), or -1: the column rule inverted by
// trying each of the row's offsets and checking the rule forwards.
int cell_index(uint8_t lead, uint8_t trail)
{
	int k = lead - 0xA1;
	if (k < 0 || k >= kRows)
		return -1;
	const gb2312_section &s = gSectionTable[k];
	if (s.first < 0)
		return -1;
	static const uint8_t bases[] = {0xA1, 0xA4, 0xA9, 0xAB, 0xB0, 0xB1, 0xB3, 0xB5};
	// A base counts when the forward rule gives the same trail back. For row 5 and trail 0xC1,
	// base 0xA1 gives column 32, which maps to 0xC9 and is refused; base 0xA9 gives column 24,
	// which maps to 0xC1.
	for (uint8_t base : bases) {
		int c = trail - base;
		if (c >= 0 && c <= s.last - s.first && trail_of(k, c) == trail)
			return s.first + c;
	}
	return -1;
}

} // namespace

// Counts characters, not bytes, without a leading byte-order mark. Counting ends at the first
// invalid lead byte or at a sequence cut off by the end of the text.
int charsetUTF8StringLen(const char *text)
{
	if (!text)
		return 0;
	auto p = reinterpret_cast<const uint8_t *>(text);
	int n = static_cast<int>(strlen(text));
	if (n > 2 && has_bom(text)) {
		p += 3;
		n -= 3;
	}
	int count = 0;
	while (n > 0 && *p) {
		int l = seq_len(*p);
		if (l == 0 || l > n)
			break;
		count++;
		p += l;
		n -= l;
	}
	return count;
}

int charsetUTF8ToUCS2(uint8_t *unit, const char *sequence)
{
	if (!unit || !sequence)
		return 0;
	uint16_t u;
	// Reading stops at the sequence's terminator, which a C string has.
	int n = decode_bounded(&u, reinterpret_cast<const uint8_t *>(sequence), 4);
	put_unit(unit, u);
	return n;
}

// Writes one to three bytes without a terminator and returns how many, so out needs room for
// three.
int charsetUCS2ToUTF8(char *out, uint16_t unit)
{
	if (!out)
		return 0;
	if (unit < 0x80) {
		out[0] = static_cast<char>(unit);
		return 1;
	}
	if (unit < 0x800) {
		out[0] = static_cast<char>(0xC0 | unit >> 6);
		out[1] = static_cast<char>(0x80 | (unit & 0x3F));
		return 2;
	}
	out[0] = static_cast<char>(0xE0 | unit >> 12);
	out[1] = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
	out[2] = static_cast<char>(0x80 | (unit & 0x3F));
	return 3;
}

// Returns the bytes written including the two-byte terminator, or 0 when nothing could be written.
// Units are stored low byte first.
int charsetUTF8ToUCS2String(uint8_t *out, int out_size, const char *text, int text_length)
{
	if (!out || !text)
		return 0;
	auto t = reinterpret_cast<const uint8_t *>(text);
	int len = text_length;
	if (len > 2 && has_bom(text)) {
		t += 3;
		len -= 3;
	}
	// An odd last byte of the buffer cannot hold a unit and is left out.
	int usable = out_size / 2 * 2;
	if (usable <= 1)
		return 0;
	int o = 0;
	if (len <= 0 || t[0] == 0 || usable == 2) {
		put_unit(out, 0);
		return 2;
	}
	int i = 0;
	for (;;) {
		uint16_t u;
		int n = decode_bounded(&u, t + i, len - i);
		// A 0xFFFF at the very end means a truncated or undecodable tail, which is dropped. The
		// bytes EF BF BF really encode U+FFFF and are kept; a bad sequence further forward is
		// written as 0xFFFF.
		if (u == 0xFFFF && i + n >= len &&
		    !(n == 3 && i + 3 <= len && t[i] == 0xEF && t[i + 1] == 0xBF && t[i + 2] == 0xBF))
			break;
		put_unit(out + o, u);
		o += 2;
		i += n;
		// Going on takes four free bytes, two for the next unit and two for the terminator.
		if (i >= len || t[i] == 0 || o + 4 > usable)
			break;
	}
	put_unit(out + o, 0);
	return o + 2;
}

// units_length is in bytes, and a zero unit ends the input earlier. The result includes the
// terminator.
int charsetUCS2ToUTF8String(char *out, int out_size, const uint8_t *units, int units_length)
{
	if (!out || !units || out_size <= 0)
		return 0;
	int pos = 0;
	for (int j = 0; j + 2 <= units_length; j += 2) {
		uint16_t u = get_unit(units + j);
		if (u == 0)
			break;
		int l = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
		// Stops before a character that would not fit whole together with the terminator, so the
		// output never ends in half a sequence.
		if (pos + l >= out_size)
			break;
		pos += charsetUCS2ToUTF8(out + pos, u);
		if (pos >= out_size - 1)
			break;
	}
	if (pos >= out_size)
		pos = out_size - 1;
	out[pos] = '\0';
	return pos + 1;
}

// Returns the sequence length, or 0 if it is not accepted. Here remaining is the number of bytes
// after the current one, so a three-byte lead needs at least 2.
int isUTF8Byte(const char *p, int remaining)
{
	if (!p || remaining <= 0)
		return 0;
	auto s = reinterpret_cast<const uint8_t *>(p);
	uint8_t b = s[0];
	if (b < 0x7F)
		return 1;
	if (b >= 0xE0 && b <= 0xEF) {
		if (remaining == 1)
			return 0;
		if (!is_cont(s[1]) || !is_cont(s[2]))
			return 0;
		unsigned v = (b & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
		// Values below 0x800 fit a shorter form, so a three-byte encoding of them is refused as
		// overlong.
		return v >= 0x800 ? 3 : 0;
	}
	if (b >= 0xC0 && b <= 0xDF) {
		if (!is_cont(s[1]))
			return 0;
		unsigned v = (b & 0x1Fu) << 6 | (s[1] & 0x3Fu);
		return v >= 0x80 && v <= 0x7FF ? 2 : 0;
	}
	return 0;
}

int isUTF8Bytes(const char *text, int length)
{
	if (!text || length < 2)
		return 0;
	if (length > 3 && has_bom(text))
		return 1;
	int sum = 0;
	for (int pos = 0; pos < length;) {
		int r = isUTF8Byte(text + pos, length - 1 - pos);
		sum += r;
		pos += r ? r : 1;
	}
	// A guess by share: the bytes in accepted sequences must exceed a quarter of the length. For 8
	// bytes that means at least 3. The last byte cannot count by itself, because its remaining is
	// 0.
	return sum > length / 4 ? 1 : 0;
}

int isGB2312Byte(const char *p, int remaining)
{
	if (!p || remaining <= 0)
		return 0;
	auto s = reinterpret_cast<const uint8_t *>(p);
	bool lead_ok = (s[0] >= 0xA1 && s[0] <= 0xA9) || (s[0] >= 0xB0 && s[0] <= 0xF7);
	return lead_ok && s[1] >= 0xA1 && s[1] <= 0xFE ? 2 : 0;
}

int isGB2312Bytes(const char *text, int length)
{
	if (!text || length < 2)
		return 0;
	if (length > 3 && has_bom(text))
		return 0;
	bool noted = false;
	for (int pos = 0; pos < length;) {
		if (static_cast<uint8_t>(text[pos]) < 0x7F) {
			pos++;
			continue;
		}
		int remaining = length - 1 - pos;
		// Three-byte UTF-8 can also look like GB2312 pairs, so one such sequence settles the
		// matter against GB2312. Plain ASCII gives 0 as well, since no pair is noted.
		if (remaining >= 2 && isUTF8Byte(text + pos, remaining) == 3)
			return 0;
		if (isGB2312Byte(text + pos, remaining) == 2) {
			pos += 2;
			noted = true;
		} else {
			pos++;
		}
	}
	return noted ? 1 : 0;
}

uint8_t getGB2312SpecialSymbolLocation(uint16_t section, uint16_t index)
{
	if (section > kRows - 1) {
		printf("keyLocation is NULL or section_id %d error\n", section);
		return 0xFF;
	}
	return trail_of(section, index - gSectionTable[section].first);
}

int charsetGB2312ToUCS2String(uint8_t *out, int out_size, const char *text, int text_length)
{
	if (!out || !text || text_length <= 0 || out_size < 2)
		return 0;
	auto t = reinterpret_cast<const uint8_t *>(text);
	int o = 0;
	// Four free bytes hold one unit and the terminator, so the write after the loop fits.
	for (int i = 0; i < text_length && out_size - o >= 4;) {
		uint8_t b = t[i];
		if (b == 0)
			break;
		if (b < 0x80) {
			put_unit(out + o, b);
			o += 2;
			i++;
			continue;
		}
		if (i + 1 >= text_length)
			break;
		int idx = cell_index(b, t[i + 1]);
		if (idx < 0) {
			// An unmapped pair produces no output; moving on by one byte lets the next byte be
			// tried as a lead.
			i++;
			continue;
		}
		put_unit(out + o, gUCS2Table[idx]);
		o += 2;
		i += 2;
	}
	put_unit(out + o, 0);
	return o + 2;
}

// The units carry no length, so they must end in a zero unit unless the output fills first. A
// value without a GB2312 code becomes FF FF.
int charsetUCS2ToGB2312String(char *out, int out_size, const uint8_t *units)
{
	if (!out || !units || out_size < 2)
		return 0;
	pthread_once(&g_reverse_once, build_reverse);
	int o = 0;
	const int room = out_size - 1;
	for (const uint8_t *p = units; o < room; p += 2) {
		uint16_t u = get_unit(p);
		if (u == 0)
			break;
		if (u < 0x80) {
			out[o++] = static_cast<char>(u);
			continue;
		}
		// A two-byte code is not split at the end of the buffer.
		if (o + 2 > room)
			break;
		uint16_t code = g_reverse[u];
		out[o++] = static_cast<char>(code ? code >> 8 : 0xFF);
		out[o++] = static_cast<char>(code ? code & 0xFF : 0xFF);
	}
	out[o] = '\0';
	return o + 1;
}

int charsetUTF8ToGB2312String(char *out, int out_size, const char *text, int text_length)
{
	// Room for 127 units and the terminator; longer text is cut there, whatever the size of out.
	uint8_t units[256] = {};
	if (charsetUTF8ToUCS2String(units, sizeof(units), text, text_length) == 0)
		return 0;
	return charsetUCS2ToGB2312String(out, out_size, units);
}

int charsetGB2312ToUTF8String(char *out, int out_size, const char *text, int text_length)
{
	uint8_t units[256] = {};
	int n = charsetGB2312ToUCS2String(units, sizeof(units), text, text_length);
	if (n == 0)
		return 0;
	return charsetUCS2ToUTF8String(out, out_size, units, n);
}
