// PCM resampling: the documented values, block joins and full-scale input
// against a 64-bit model of the interpolator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base_pcm.h"

namespace {

// The interpolator with every sum in 64 bits; returns the largest
// difference of two terms it met, to show where 32 bits run out.
struct model {
	int64_t s[8] = {};
	int64_t widest = 0;
	static int64_t sh(int64_t d) { return d < 0 ? (d >> 14) + 1 : d >> 14; }
	static int16_t sat(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }
	int16_t chain(int64_t *c, int64_t v, int k0, int k1, int k2)
	{
		int64_t d0 = v - c[1] + 8192, a = c[0] + (d0 >> 14) * k0;
		int64_t d1 = a - c[2], b = c[1] + sh(d1) * k1;
		int64_t d2 = b - c[3], r = c[2] + sh(d2) * k2;
		for (int64_t d : {d0, d1, d2})
			widest = std::max(widest, d < 0 ? -d : d);
		c[0] = v, c[1] = a, c[2] = b, c[3] = r;
		return sat(r >> 14);
	}
	std::vector<int16_t> run(const std::vector<int16_t> &in)
	{
		std::vector<int16_t> out;
		for (int16_t x : in) {
			int64_t v = int64_t{x} * 16384 + 16384;
			out.push_back(chain(s + 4, v, 821, 6110, 12382));
			out.push_back(chain(s, v, 3050, 9368, 15063));
		}
		return out;
	}
};

std::vector<int16_t> upsample(std::vector<int16_t> in, int32_t *state)
{
	in.resize(in.size() * 2);
	int len = static_cast<int>(in.size()); // bytes of input = samples * 2
	EXPECT_EQ(audio_pcm_double_upsample(in.data(), len, state), 2 * len);
	return in;
}

TEST(Pcm, HalfDownsample)
{
	int16_t s[5] = {100, 201, -3, -4, 999};
	EXPECT_EQ(audio_pcm_half_downsample(s, 8), 4);
	EXPECT_EQ(s[0], 150);
	EXPECT_EQ(s[1], -3);
	// An odd sample out stays unread and untouched.
	int16_t t[3] = {10, 20, 30};
	EXPECT_EQ(audio_pcm_half_downsample(t, 6), 3);
	EXPECT_EQ(t[0], 15);
	EXPECT_EQ(t[1], 20);
	EXPECT_EQ(audio_pcm_half_downsample(nullptr, 8), -1);
	EXPECT_EQ(audio_pcm_half_downsample(s, 0), -1);
}

TEST(Pcm, UpsampleZerosShowTheBias)
{
	int32_t st[8];
	ASSERT_EQ(audio_pcm_double_upsample_init(st, sizeof(st)), 0);
	std::vector<int16_t> out = upsample(std::vector<int16_t>(8, 0), st);
	std::vector<int16_t> want = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
	EXPECT_EQ(out, want);
}

TEST(Pcm, BlocksJoinWithoutASeam)
{
	std::vector<int16_t> in;
	for (int i = 0; i < 300; i++)
		in.push_back(static_cast<int16_t>((i * 7919) % 20000 - 10000));
	int32_t one[8] = {}, two[8] = {};
	std::vector<int16_t> whole = upsample(in, one);
	std::vector<int16_t> a = upsample(std::vector<int16_t>(in.begin(), in.begin() + 123), two);
	std::vector<int16_t> b = upsample(std::vector<int16_t>(in.begin() + 123, in.end()), two);
	a.insert(a.end(), b.begin(), b.end());
	EXPECT_EQ(a, whole);
	EXPECT_EQ(memcmp(one, two, sizeof(one)), 0);
	model m;
	EXPECT_EQ(m.run(in), whole);
}

TEST(Pcm, ArgumentsAndOneByte)
{
	int32_t st[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	int16_t buf[2] = {1234, 0};
	EXPECT_EQ(audio_pcm_double_upsample(buf, 1, st), 2);
	EXPECT_EQ(st[0], 1);
	EXPECT_EQ(buf[0], 1234);
	EXPECT_EQ(audio_pcm_double_upsample(nullptr, 4, st), -1);
	EXPECT_EQ(audio_pcm_double_upsample(buf, 2, nullptr), -1);
	EXPECT_EQ(audio_pcm_double_upsample(buf, 0, st), -1);
	EXPECT_EQ(audio_pcm_double_upsample_init(nullptr, 32), -1);
	EXPECT_EQ(audio_pcm_double_upsample_init(st, 0), -1);
}

// Full-scale noise drives the differences past 32 bits; the outputs must
// match the 64-bit model and stay clamped, never wrap.
TEST(Pcm, FullScaleInputSaturatesAndNeverWraps)
{
	std::vector<int16_t> in(300000);
	uint32_t lcg = 1;
	for (auto &x : in) {
		lcg = lcg * 1103515245u + 12345u;
		x = (lcg >> 20) & 1 ? 32767 : -32768;
	}
	model m;
	std::vector<int16_t> want = m.run(in);
	EXPECT_GT(m.widest, int64_t{INT32_MAX});
	int32_t st[8] = {};
	EXPECT_EQ(upsample(in, st), want);

	int32_t st2[8] = {};
	std::vector<int16_t> dc = upsample(std::vector<int16_t>(64, 32767), st2);
	EXPECT_EQ(dc.back(), 32767);
	for (int16_t y : dc)
		EXPECT_GE(y, 0);
}

} // namespace
