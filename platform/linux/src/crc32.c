/* The kernel's bitwise CRC-32 helpers (lib/crc32), without precomputed tables. */
#include <stddef.h>
#include <stdint.h>

/* Both functions fold in one byte at a time, here from the top bit, in crc32_le() from the bottom.
   Neither inverts seed or result, so passing the result back as crc continues over the next chunk. */
uint32_t crc32_be(uint32_t crc, const unsigned char *p, size_t len)
{
	int i;

	while (len--) {
		crc ^= (uint32_t)*p++ << 24;
		for (i = 0; i < 8; i++)
			crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04c11db7u : 0);
	}
	return crc;
}

uint32_t crc32_le(uint32_t crc, const unsigned char *p, size_t len)
{
	int i;

	while (len--) {
		crc ^= *p++;
		for (i = 0; i < 8; i++)
			crc = (crc >> 1) ^ ((crc & 1) ? 0xedb88320u : 0);
	}
	return crc;
}
