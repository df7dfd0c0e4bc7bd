// Byte-order swaps, hardware-address and hexadecimal text, UTF-8 cutting.
#include "base_checksum.h"

#include <cstdio>
#include <cstring>

namespace {

int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

} // namespace

uint64_t htonll(uint64_t value)
{
	return __builtin_bswap64(value);
}

uint64_t ntohll(uint64_t value)
{
	return __builtin_bswap64(value);
}

// Accepts an optional dash before each pair and ignores text after the sixth. The second digit is
// read after the first has passed, so a short string stops at its terminator; bytes converted
// before a failure stay in out.
int mac_to_hex(const char *text, uint8_t *out)
{
	if (!text || !out)
		return -1;
	const char *p = text;
	for (int i = 0; i < 6; i++) {
		if (*p == '-')
			p++;
		int hi = hex_value(p[0]);
		if (hi < 0)
			return -1;
		int lo = hex_value(p[1]);
		if (lo < 0)
			return -1;
		out[i] = static_cast<uint8_t>(hi << 4 | lo);
		p += 2;
	}
	return 0;
}

int hex_to_mac(char *buf, int size, const uint8_t *mac)
{
	// Six pairs, five dashes and the terminator make 18.
	if (!buf || !mac || size < 18)
		return -1;
	snprintf(buf, static_cast<size_t>(size), "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
		 mac[3], mac[4], mac[5]);
	return 0;
}

int bytes_to_hex_str(const uint8_t *data, uint32_t length, char *out, uint32_t out_size)
{
	// The 64-bit sum matters: for a length of 0x80000000, 2 * length + 1 would wrap to 1 in 32
	// bits and let a tiny buffer pass.
	if (!data || !out || static_cast<uint64_t>(out_size) < 2ull * length + 1)
		return -1;
	static const char digits[] = "0123456789ABCDEF";
	for (uint32_t i = 0; i < length; i++) {
		out[2 * i] = digits[data[i] >> 4];
		out[2 * i + 1] = digits[data[i] & 0xf];
	}
	out[2ull * length] = '\0';
	return 0;
}

int hex_str_to_bytes(uint8_t *out, const char *text, uint32_t length)
{
	if (!out || !text)
		return -1;
	// Text that is too short leaves zeros; a bad digit later on leaves the bytes before it
	// converted.
	std::memset(out, 0, length);
	// strnlen bounds the look at the text to what the conversion needs.
	if (strnlen(text, 2ull * length) < 2ull * length)
		return -1;
	for (uint32_t i = 0; i < length; i++) {
		int hi = hex_value(text[2 * i]);
		int lo = hex_value(text[2 * i + 1]);
		if (hi < 0 || lo < 0)
			return -1;
		out[i] = static_cast<uint8_t>(hi << 4 | lo);
	}
	return 0;
}

uint32_t utf8_truncate(char *string, uint32_t position)
{
	if (!string)
		return 0;
	size_t len = strlen(string);
	if (len <= position)
		return static_cast<uint32_t>(len);
	// Walks back over continuation bytes to the start of the character at the cut and drops it
	// whole: for "a" followed by E4 BD A0, position 3 cuts at 1. If no usable start turns up
	// within six bytes, the cut falls at position itself.
	for (uint32_t k = 0; k < 6 && k <= position; k++) {
		uint32_t i = position - k;
		auto b = static_cast<unsigned char>(string[i]);
		if ((b & 0xC0) == 0x80)
			continue;
		if (b <= 0xFD) {
			string[i] = '\0';
			return i;
		}
		break;
	}
	string[position] = '\0';
	return position;
}
