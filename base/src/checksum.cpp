// Internet checksum, CRC-16/ARC and CRC-8.
#include "base_checksum.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint16_t, 256> make_crc16_table()
{
	std::array<uint16_t, 256> t{};
	for (unsigned i = 0; i < 256; i++) {
		uint16_t r = static_cast<uint16_t>(i);
		for (int b = 0; b < 8; b++)
			r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
		t[i] = r;
	}
	return t;
}

constexpr std::array<uint8_t, 256> make_crc8_table()
{
	std::array<uint8_t, 256> t{};
	for (unsigned i = 0; i < 256; i++) {
		uint8_t r = static_cast<uint8_t>(i);
		for (int b = 0; b < 8; b++)
			r = (r & 0x80) ? static_cast<uint8_t>((r << 1) ^ 0x31) : static_cast<uint8_t>(r << 1);
		t[i] = r;
	}
	return t;
}

constexpr auto kCrc16 = make_crc16_table();
constexpr auto kCrc8 = make_crc8_table();

uint16_t crc16_run(uint16_t reg, const uint8_t *p, int n)
{
	for (int i = 0; i < n; i++)
		reg = static_cast<uint16_t>((reg >> 8) ^ kCrc16[(reg ^ p[i]) & 0xff]);
	return reg;
}

} // namespace

// The one's complement sum does not depend on the order of the words, so
// any grouping folds to the same result; a 64-bit total cannot lose
// carries however long the data is.
uint16_t checksum(const uint8_t *data, uint32_t length)
{
	uint64_t sum = 0;
	uint32_t i = 0;
	if (data) {
		// Each 32-bit word split into its 16-bit halves, summed in 32-bit
		// lanes: no widening, so the compiler vectorises it into plain
		// adds. A block of 64 Ki words cannot overflow a lane.
		while (length - i >= 4) {
			uint32_t words = (length - i) / 4;
			if (words > 65536)
				words = 65536;
			uint32_t lo = 0, hi = 0;
			for (uint32_t k = 0; k < words; k++) {
				uint32_t w;
				std::memcpy(&w, data + i + 4 * k, sizeof(w));
				lo += w & 0xffff;
				hi += w >> 16;
			}
			sum += lo;
			sum += hi;
			i += 4 * words;
		}
		for (; i + 2 <= length; i += 2) {
			uint16_t w;
			std::memcpy(&w, data + i, sizeof(w));
			sum += w;
		}
		if (i < length)
			sum += data[i];
	}
	while (sum >> 16)
		sum = (sum & 0xffff) + (sum >> 16);
	return static_cast<uint16_t>(~sum);
}

uint16_t crc16(const uint8_t *data, int length)
{
	if (!data || length <= 0)
		return 0;
	return crc16_run(0, data, length);
}

uint16_t crc16_second(const uint8_t *data, int length, const uint8_t *data2, int length2)
{
	if (!data || !data2 || length <= 0 || length2 <= 0)
		return 0;
	return crc16_run(crc16_run(0, data, length), data2, length2);
}

uint8_t crc8(const uint8_t *data, int length)
{
	if (!data || length <= 0)
		return 0;
	uint8_t reg = 0;
	for (int i = 0; i < length; i++)
		reg = kCrc8[reg ^ data[i]];
	return reg;
}
