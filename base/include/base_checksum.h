/*
 * Checksums and byte helpers of libbase.
 *
 * The Internet checksum (RFC 1071), CRC-16/ARC (reflected 0xA001, initial
 * 0, no final XOR), a CRC-8 with polynomial 0x31 (MSB first, initial 0),
 * 64-bit byte swaps, hardware-address and hexadecimal text conversions, and
 * cutting a UTF-8 string without splitting a character. All stateless.
 */
#ifndef BASE_CHECKSUM_H
#define BASE_CHECKSUM_H

#include <stdint.h>
#include "base_export.h"

BASE_BEGIN_DECLS

/* One's complement of the one's complement sum of the bytes, taken as
 * 16-bit words in the processor's order; 0xffff for length 0. */
BASE_API uint16_t checksum(const uint8_t *data, uint32_t length);

/* 0 for NULL data or a length of 0 or less. */
BASE_API uint16_t crc16(const uint8_t *data, int length);
/* CRC-16/ARC of data followed by data2; 0 when either part is NULL or empty. */
BASE_API uint16_t crc16_second(const uint8_t *data, int length, const uint8_t *data2, int length2);
BASE_API uint8_t crc8(const uint8_t *data, int length);

BASE_API uint64_t htonll(uint64_t value);
BASE_API uint64_t ntohll(uint64_t value);

/* "AABBCCDDEEFF" or "-AA-BB-..." / "AA-BB-..." into 6 bytes: 0 or -1. */
BASE_API int mac_to_hex(const char *text, uint8_t *out);
/* "%02X-%02X-%02X-%02X-%02X-%02X" into buf (size at least 18): 0 or -1. */
BASE_API int hex_to_mac(char *buf, int size, const uint8_t *mac);
BASE_API int bytes_to_hex_str(const uint8_t *data, uint32_t length, char *out, uint32_t out_size);
BASE_API int hex_str_to_bytes(uint8_t *out, const char *text, uint32_t length);
/* Cuts string at position, or earlier at the start of the character that
 * position would split; returns the new length. */
BASE_API uint32_t utf8_truncate(char *string, uint32_t position);

BASE_END_DECLS

#endif
