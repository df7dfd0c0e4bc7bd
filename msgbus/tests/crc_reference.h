// An independent CRC-32/BZIP2: one bit at a time, no tables, written from
// the polynomial alone.
#ifndef MSGBUS_TESTS_CRC_REFERENCE_H
#define MSGBUS_TESTS_CRC_REFERENCE_H

#include <cstddef>
#include <cstdint>

inline uint32_t reference_crc32_bzip2(const void *data, size_t n)
{
	const auto *p = static_cast<const uint8_t *>(data);
	uint32_t crc = 0xffffffffu;
	for (size_t i = 0; i < n; i++) {
		crc ^= uint32_t(p[i]) << 24;
		for (int b = 0; b < 8; b++)
			crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
	}
	return ~crc;
}

#endif
