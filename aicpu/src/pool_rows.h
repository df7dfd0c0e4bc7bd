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

// i counts elements, not bytes. Going through memcpy lets p have any alignment.
template <typename T> T load(const uint8_t *p, uint32_t i)
{
	T v;
	memcpy(&v, p + (size_t)i * sizeof(T), sizeof(T));
	return v;
}

// Carries on from an earlier maximum m, beginning at element from. When from equals n it returns m
// unchanged.
template <typename T> T max_scalar(const uint8_t *p, uint32_t from, uint32_t n, T m)
{
	for (uint32_t i = from; i < n; i++) {
		T v = load<T>(p, i);
		m = v > m ? v : m;
	}
	return m;
}

// Adds up only elements from to n - 1, so a vector loop's total can be added without counting
// anything twice.
template <typename T> int64_t sum_scalar(const uint8_t *p, uint32_t from, uint32_t n)
{
	int64_t s = 0;
	for (uint32_t i = from; i < n; i++)
		s += load<T>(p, i);
	return s;
}

#if defined(__ARM_NEON)
// The NEON operations of one element type: a vector of its lanes, its
// maximum, and a widening add of a vector into two 64-bit lanes.
template <typename T> struct neon_ops;
// Two pairwise widenings and a third that accumulates take bytes to 64-bit lanes, so no step can
// overflow: sixteen times -128 adds -1,024 to each of the two lanes.
template <> struct neon_ops<int8_t> {
	using vec = int8x16_t;
	using acc = int64x2_t;
	// Loading as bytes and reinterpreting asks for no more than byte alignment.
	static vec load(const uint8_t *p) { return vreinterpretq_s8_u8(vld1q_u8(p)); }
	static vec dup(int8_t m) { return vdupq_n_s8(m); }
	static vec max(vec a, vec b) { return vmaxq_s8(a, b); }
	static int8_t max_lane(vec v) { return vmaxvq_s8(v); }
	static acc zero() { return vdupq_n_s64(0); }
	static acc add(acc a, vec v) { return vpadalq_s32(a, vpaddlq_s16(vpaddlq_s8(v))); }
	static int64_t total(acc a) { return vaddvq_s64(a); }
};
// The unsigned forms extend with zeros, so a byte of 200 adds 200 and not -56.
template <> struct neon_ops<uint8_t> {
	using vec = uint8x16_t;
	using acc = uint64x2_t;
	static vec load(const uint8_t *p) { return vld1q_u8(p); }
	static vec dup(uint8_t m) { return vdupq_n_u8(m); }
	static vec max(vec a, vec b) { return vmaxq_u8(a, b); }
	static uint8_t max_lane(vec v) { return vmaxvq_u8(v); }
	static acc zero() { return vdupq_n_u64(0); }
	static acc add(acc a, vec v) { return vpadalq_u32(a, vpaddlq_u16(vpaddlq_u8(v))); }
	static int64_t total(acc a) { return (int64_t)vaddvq_u64(a); }
};
// Starting from 16 bits, one widening less is needed: four elements go into each 64-bit lane.
template <> struct neon_ops<int16_t> {
	using vec = int16x8_t;
	using acc = int64x2_t;
	static vec load(const uint8_t *p) { return vreinterpretq_s16_u8(vld1q_u8(p)); }
	static vec dup(int16_t m) { return vdupq_n_s16(m); }
	static vec max(vec a, vec b) { return vmaxq_s16(a, b); }
	static int16_t max_lane(vec v) { return vmaxvq_s16(v); }
	static acc zero() { return vdupq_n_s64(0); }
	static acc add(acc a, vec v) { return vpadalq_s32(a, vpaddlq_s16(v)); }
	static int64_t total(acc a) { return vaddvq_s64(a); }
};
// A step adds at most 4 * 65,535 = 262,140 to a lane, so a run of 32-bit length stays far below
// the signed limit in total().
template <> struct neon_ops<uint16_t> {
	using vec = uint16x8_t;
	using acc = uint64x2_t;
	static vec load(const uint8_t *p) { return vreinterpretq_u16_u8(vld1q_u8(p)); }
	static vec dup(uint16_t m) { return vdupq_n_u16(m); }
	static vec max(vec a, vec b) { return vmaxq_u16(a, b); }
	static uint16_t max_lane(vec v) { return vmaxvq_u16(v); }
	static acc zero() { return vdupq_n_u64(0); }
	static acc add(acc a, vec v) { return vpadalq_u32(a, vpaddlq_u16(v)); }
	static int64_t total(acc a) { return (int64_t)vaddvq_u64(a); }
};

// Sixteen bytes per step whatever the element type.
template <typename T> struct lanes {
	using ops = neon_ops<T>;
	static constexpr uint32_t n = 16 / sizeof(T);

	// Every lane starts at m, so the final reduction takes the earlier maximum into account. A len
	// below n takes no step and gives m back, with *done at 0.
	static T max(const uint8_t *p, uint32_t len, uint32_t *done, T m)
	{
		typename ops::vec v = ops::dup(m);
		for (*done = 0; *done + n <= len; *done += n)
			v = ops::max(v, ops::load(p + sizeof(T) * (size_t)*done));
		return ops::max_lane(v);
	}
	// *done tells the caller where the scalar rest begins: 20 one-byte elements leave it at 16.
	static int64_t sum(const uint8_t *p, uint32_t len, uint32_t *done)
	{
		typename ops::acc a = ops::zero();
		for (*done = 0; *done + n <= len; *done += n)
			a = ops::add(a, ops::load(p + sizeof(T) * (size_t)*done));
		return ops::total(a);
	}
};

// For 21 elements of 16 bits the vector loop handles 16 and the scalar loop the last 5, with m
// passed through both.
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
// Same signature as the NEON variant, so callers need no condition of their own; the scalar loop
// simply starts at 0.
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
