// Checksums against published check values and independent references.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base_checksum.h"

namespace {

const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// RFC 1071 the slow way: 16-bit words in memory order, 64-bit sum.
uint16_t reference_checksum(const std::vector<uint8_t> &d)
{
	uint64_t sum = 0;
	// Testing i + 1 < size also works for an empty vector, where size - 1 would wrap around.
	for (size_t i = 0; i + 1 < d.size(); i += 2)
		sum += static_cast<uint16_t>(d[i] | d[i + 1] << 8);
	// An odd last byte counts as the low half of a word whose high half is zero: 'a', 'b', 'c' sum
	// to 0x6261 + 0x0063 = 0x62C4, and the complement is 0x9D3B.
	if (d.size() % 2)
		sum += d.back();
	// Carries are added back in until 16 bits remain: 0x1F2DC becomes 0xF2DC + 1 = 0xF2DD.
	while (sum >> 16)
		sum = (sum & 0xffff) + (sum >> 16);
	return static_cast<uint16_t>(~sum);
}

// Bitwise CRC-16/ARC, no table.
uint16_t reference_crc16(const uint8_t *p, size_t n)
{
	uint16_t r = 0;
	for (size_t i = 0; i < n; i++) {
		// The register is reflected: each byte enters at the low end and bits leave to the right,
		// from a zero start and with no final inversion.
		r ^= p[i];
		for (int b = 0; b < 8; b++)
			r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
	}
	return r;
}

TEST(Checksum, CatalogueCheckValues)
{
	EXPECT_EQ(crc16(kDigits, 9), 0xBB3D);
	EXPECT_EQ(crc8(kDigits, 9), 0xA2);
	EXPECT_EQ(crc16_second(kDigits, 4, kDigits + 4, 5), 0xBB3D);
}

TEST(Checksum, RefusesEmptyOrNullInput)
{
	EXPECT_EQ(crc16(nullptr, 9), 0);
	EXPECT_EQ(crc16(kDigits, 0), 0);
	// Lengths are signed, so a negative one must be refused. The 0 returned is also the CRC of
	// all-zero data.
	EXPECT_EQ(crc16(kDigits, -1), 0);
	EXPECT_EQ(crc8(nullptr, 9), 0);
	EXPECT_EQ(crc8(kDigits, -3), 0);
	EXPECT_EQ(crc16_second(kDigits, 4, nullptr, 5), 0);
	EXPECT_EQ(crc16_second(kDigits, 4, kDigits, 0), 0);
	EXPECT_EQ(crc16_second(nullptr, 4, kDigits, 5), 0);
}

TEST(Checksum, Rfc1071Vectors)
{
	const uint8_t abc[] = {'a', 'b', 'c'};
	EXPECT_EQ(checksum(abc, 3), 0x9D3B);
	const uint8_t rfc[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
	uint16_t c = checksum(rfc, 8);
	EXPECT_EQ(c, 0x0D22);
	// The value is read back as stored bytes too, because the sum takes words in memory order:
	// 0x0D22 lies as 22 0D on a little-endian machine.
	uint8_t mem[2];
	memcpy(mem, &c, 2);
	EXPECT_EQ(mem[0], 0x22);
	EXPECT_EQ(mem[1], 0x0D);
	for (int b : {0x00, 0x01, 0x7F, 0xFF}) {
		uint8_t one = static_cast<uint8_t>(b);
		EXPECT_EQ(checksum(&one, 1), 0xFFFF - b);
	}
	EXPECT_EQ(checksum(rfc, 0), 0xFFFF);
}

TEST(Checksum, MatchesReferenceAtEveryLengthAndAlignment)
{
	std::mt19937 rng(7);
	std::vector<uint8_t> buf(70000);
	for (auto &b : buf)
		b = static_cast<uint8_t>(rng());
	for (size_t off = 0; off < 4; off++)
		for (size_t n = 0; n < 80; n++) {
			std::vector<uint8_t> d(buf.begin() + off, buf.begin() + off + n);
			ASSERT_EQ(checksum(buf.data() + off, n), reference_checksum(d)) << off << " " << n;
		}
	// All-ones data drives the sum far past 32 bits over a long buffer.
	std::vector<uint8_t> ones(300000, 0xFF);
	EXPECT_EQ(checksum(ones.data(), ones.size()), reference_checksum(ones));
	std::vector<uint8_t> big(buf.begin(), buf.begin() + 65536);
	EXPECT_EQ(checksum(big.data(), big.size()), reference_checksum(big));
}

TEST(Checksum, Crc16SplitAnywhereEqualsOnePass)
{
	std::mt19937 rng(11);
	std::vector<uint8_t> d(1024);
	for (auto &b : d)
		b = static_cast<uint8_t>(rng());
	const uint16_t whole = crc16(d.data(), static_cast<int>(d.size()));
	ASSERT_EQ(whole, reference_crc16(d.data(), d.size()));
	for (int t = 0; t < 200; t++) {
		// rng() % 1023 gives 0 to 1022, so split runs from 1 to 1023 and both parts keep at least
		// one byte; crc16_second returns 0 for an empty second part.
		int split = 1 + static_cast<int>(rng() % (d.size() - 1));
		ASSERT_EQ(crc16_second(d.data(), split, d.data() + split, static_cast<int>(d.size()) - split),
			  whole)
			<< split;
	}
}

} // namespace
