// The CRC engines against the catalogue check value and an independent
// bitwise implementation, over every length and alignment that matters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crc32.h"
#include "crc_reference.h"
#include "msgbus_core.h"

namespace {

using engine = uint32_t (*)(uint32_t, const void *, uint32_t);

std::vector<std::pair<const char *, engine>> engines()
{
	std::vector<std::pair<const char *, engine>> e = {
		{"bytewise", msgbus_crc32_update_bytewise},
		{"portable", msgbus_crc32_update_portable},
		{"dispatch", msgbus_crc32_update},
	};
	if (msgbus_crc32_have_clmul())
		e.push_back({"clmul", msgbus_crc32_update_clmul});
	return e;
}

#if defined(__aarch64__)
// The aarch64 run of this suite is on an emulated CPU with every optional
// instruction (qemu -cpu max): the PMULL engine must be among those checked.
TEST(Crc32, ArmHasTheCarrylessMultiplyEngine)
{
	EXPECT_TRUE(msgbus_crc32_have_clmul());
}
#endif

TEST(Crc32, CatalogueCheckValue)
{
	EXPECT_EQ(msgbus_crc32("123456789", 9), 0xFC891918u);
	for (auto [name, fn] : engines())
		EXPECT_EQ(~fn(0xffffffffu, "123456789", 9), 0xFC891918u) << name;
}

TEST(Crc32, EnginesMatchBitwiseReferenceOnEveryLengthAndAlignment)
{
	std::mt19937 rng(20181921);
	std::vector<uint8_t> buf(8216 + 64);
	for (auto &b : buf)
		b = static_cast<uint8_t>(rng());

	std::vector<size_t> lengths;
	for (size_t n = 0; n <= 300; n++)
		lengths.push_back(n);
	for (size_t n : {511u, 512u, 513u, 1023u, 1024u, 1025u, 4096u, 8191u, 8216u})
		lengths.push_back(n);

	for (size_t align = 0; align < 16; align++) {
		for (size_t n : lengths) {
			const uint8_t *p = buf.data() + align;
			uint32_t want = reference_crc32_bzip2(p, n);
			for (auto [name, fn] : engines())
				ASSERT_EQ(~fn(0xffffffffu, p, static_cast<uint32_t>(n)), want)
					<< name << " len " << n << " align " << align;
		}
	}
}

TEST(Crc32, UpdateInPiecesEqualsOnePass)
{
	std::mt19937 rng(7);
	std::vector<uint8_t> buf(4000);
	for (auto &b : buf)
		b = static_cast<uint8_t>(rng());
	uint32_t whole = reference_crc32_bzip2(buf.data(), buf.size());
	for (int trial = 0; trial < 200; trial++) {
		size_t cut = rng() % buf.size();
		for (auto [name, fn] : engines()) {
			uint32_t c = fn(0xffffffffu, buf.data(), static_cast<uint32_t>(cut));
			c = fn(c, buf.data() + cut, static_cast<uint32_t>(buf.size() - cut));
			ASSERT_EQ(~c, whole) << name << " cut " << cut;
		}
	}
}

} // namespace
