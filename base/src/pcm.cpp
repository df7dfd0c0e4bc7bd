// PCM halving by pair averages and doubling by a Q14 all-pass half-band
// interpolator.
#include "base_pcm.h"

#include <cstring>

namespace {

// Rounds a negative Q14 difference towards zero by one step, as the
// sections were tuned with.
int64_t shift14(int64_t d)
{
	return d < 0 ? (d >> 14) + 1 : d >> 14;
}

int16_t saturate(int64_t v)
{
	return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

int32_t to_state(int64_t v)
{
	return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

struct chain {
	int32_t *s; // input, first, second, third section
	int32_t k0, k1, k2;

	// The states stay within 32 bits, but a difference of two of them does
	// not on full-scale input, so the sums are taken in 64 bits.
	int16_t step(int64_t v)
	{
		int64_t a = s[0] + ((v - s[1] + 8192) >> 14) * k0;
		int64_t b = s[1] + shift14(a - s[2]) * k1;
		int64_t c = s[2] + shift14(b - s[3]) * k2;
		s[0] = to_state(v);
		s[1] = to_state(a);
		s[2] = to_state(b);
		s[3] = to_state(c);
		return saturate(c >> 14);
	}
};

} // namespace

int audio_pcm_half_downsample(int16_t *samples, int length)
{
	if (!samples || length <= 0)
		return -1;
	// An odd last sample has no partner and is left out.
	int n = length / 2;
	for (int j = 0; j + 1 < n; j += 2)
		samples[j / 2] = static_cast<int16_t>((samples[j] + samples[j + 1]) / 2);
	return length / 2;
}

int audio_pcm_double_upsample_init(void *state, int size)
{
	if (!state || size <= 0)
		return -1;
	memset(state, 0, static_cast<size_t>(size));
	return 0;
}

int audio_pcm_double_upsample(int16_t *buffer, int length, void *state)
{
	if (!buffer || !state || length <= 0)
		return -1;
	int n = length / 2;
	if (n == 0)
		return 2 * length;
	auto *bytes = reinterpret_cast<uint8_t *>(buffer);
	memmove(bytes + length, bytes, static_cast<size_t>(length));
	int32_t s[8];
	memcpy(s, state, sizeof(s));
	chain odd{s, 3050, 9368, 15063};
	chain even{s + 4, 821, 6110, 12382};
	for (int i = 0; i < n; i++) {
		int16_t x;
		memcpy(&x, bytes + length + 2 * i, sizeof(x));
		int64_t v = static_cast<int64_t>(x) * 16384 + 16384;
		// Outputs 2i and 2i + 1 end at byte 4i + 4, never past input i + 1
		// at byte length + 2i + 2, so no input is overwritten unread.
		int16_t e = even.step(v);
		int16_t o = odd.step(v);
		memcpy(bytes + 4 * i, &e, sizeof(e));
		memcpy(bytes + 4 * i + 2, &o, sizeof(o));
	}
	memcpy(state, s, sizeof(s));
	return 2 * length;
}
