// Maximum and sum of a run of elements of one row: the inner loops of
// pooling. On Arm sixteen 8-bit or eight 16-bit elements go per NEON step
// and the row's end takes scalar steps; elsewhere all steps are scalar.
#ifndef AICPU_POOL_ROWS_H
#define AICPU_POOL_ROWS_H

#include <stdint.h>
#include <string.h>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace pool_rows {

template <typename T> T load(const uint8_t *p, uint32_t i)
{
	T v;
	memcpy(&v, p + (size_t)i * sizeof(T), sizeof(T));
	return v;
}

template <typename T> T max_scalar(const uint8_t *p, uint32_t from, uint32_t n, T m)
{
	for (uint32_t i = from; i < n; i++) {
		T v = load<T>(p, i);
		m = v > m ? v : m;
	}
	return m;
}

template <typename T> int64_t sum_scalar(const uint8_t *p, uint32_t from, uint32_t n)
{
	int64_t s = 0;
	for (uint32_t i = from; i < n; i++)
		s += load<T>(p, i);
	return s;
}

#if defined(__ARM_NEON)
// One NEON vector type per element type: its lane count, load, maximum and
// widening sum into 64-bit lanes.
template <typename T> struct lanes;
template <> struct lanes<int8_t> {
	static constexpr uint32_t n = 16;
	static int8_t max(const uint8_t *p, uint32_t len, uint32_t *done, int8_t m)
	{
		int8x16_t v = vdupq_n_s8(m);
		for (*done = 0; *done + n <= len; *done += n)
			v = vmaxq_s8(v, vld1q_s8(reinterpret_cast<const int8_t *>(p) + *done));
		return vmaxvq_s8(v);
	}
	static int64_t sum(const uint8_t *p, uint32_t len, uint32_t *done)
	{
		int64x2_t acc = vdupq_n_s64(0);
		for (*done = 0; *done + n <= len; *done += n)
			acc = vpadalq_s32(acc, vpaddlq_s16(vpaddlq_s8(vld1q_s8(reinterpret_cast<const int8_t *>(p) + *done))));
		return vaddvq_s64(acc);
	}
};
template <> struct lanes<uint8_t> {
	static constexpr uint32_t n = 16;
	static uint8_t max(const uint8_t *p, uint32_t len, uint32_t *done, uint8_t m)
	{
		uint8x16_t v = vdupq_n_u8(m);
		for (*done = 0; *done + n <= len; *done += n)
			v = vmaxq_u8(v, vld1q_u8(p + *done));
		return vmaxvq_u8(v);
	}
	static int64_t sum(const uint8_t *p, uint32_t len, uint32_t *done)
	{
		uint64x2_t acc = vdupq_n_u64(0);
		for (*done = 0; *done + n <= len; *done += n)
			acc = vpadalq_u32(acc, vpaddlq_u16(vpaddlq_u8(vld1q_u8(p + *done))));
		return (int64_t)vaddvq_u64(acc);
	}
};
template <> struct lanes<int16_t> {
	static constexpr uint32_t n = 8;
	static int16_t max(const uint8_t *p, uint32_t len, uint32_t *done, int16_t m)
	{
		int16x8_t v = vdupq_n_s16(m);
		for (*done = 0; *done + n <= len; *done += n)
			v = vmaxq_s16(v, vreinterpretq_s16_u8(vld1q_u8(p + 2 * (size_t)*done)));
		return vmaxvq_s16(v);
	}
	static int64_t sum(const uint8_t *p, uint32_t len, uint32_t *done)
	{
		int64x2_t acc = vdupq_n_s64(0);
		for (*done = 0; *done + n <= len; *done += n)
			acc = vpadalq_s32(acc, vpaddlq_s16(vreinterpretq_s16_u8(vld1q_u8(p + 2 * (size_t)*done))));
		return vaddvq_s64(acc);
	}
};
template <> struct lanes<uint16_t> {
	static constexpr uint32_t n = 8;
	static uint16_t max(const uint8_t *p, uint32_t len, uint32_t *done, uint16_t m)
	{
		uint16x8_t v = vdupq_n_u16(m);
		for (*done = 0; *done + n <= len; *done += n)
			v = vmaxq_u16(v, vreinterpretq_u16_u8(vld1q_u8(p + 2 * (size_t)*done)));
		return vmaxvq_u16(v);
	}
	static int64_t sum(const uint8_t *p, uint32_t len, uint32_t *done)
	{
		uint64x2_t acc = vdupq_n_u64(0);
		for (*done = 0; *done + n <= len; *done += n)
			acc = vpadalq_u32(acc, vpaddlq_u16(vreinterpretq_u16_u8(vld1q_u8(p + 2 * (size_t)*done))));
		return (int64_t)vaddvq_u64(acc);
	}
};

template <typename T> T max(const uint8_t *p, uint32_t n, T m)
{
	uint32_t done;
	m = lanes<T>::max(p, n, &done, m);
	return max_scalar<T>(p, done, n, m);
}

template <typename T> int64_t sum(const uint8_t *p, uint32_t n)
{
	uint32_t done;
	int64_t s = lanes<T>::sum(p, n, &done);
	return s + sum_scalar<T>(p, done, n);
}
#else
template <typename T> T max(const uint8_t *p, uint32_t n, T m)
{
	return max_scalar<T>(p, 0, n, m);
}

template <typename T> int64_t sum(const uint8_t *p, uint32_t n)
{
	return sum_scalar<T>(p, 0, n);
}
#endif

} // namespace pool_rows

#endif
