// CRC-32/BZIP2 (polynomial 0x04C11DB7, most significant bit first) in user
// space. Three engines give the same register value:
//  - bytewise: the classic one-table loop, kept as the plain reference;
//  - portable: slicing by eight, eight tables of 256 words;
//  - clmul: folding 64 bytes per step with carry-less multiplication
//    (PCLMULQDQ on x86, PMULL on Arm), where the CPU has it.
// All tables are constant data, complete before the first call.
#include "crc32.h"

#include <array>
#include <cstring>

#include "msgbus_core.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define MSGBUS_CRC_X86 1
#elif defined(__aarch64__) && defined(__linux__)
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>
#define MSGBUS_CRC_ARM 1
#endif

namespace {

constexpr uint32_t kPoly = 0x04C11DB7u;

using table = std::array<uint32_t, 256>;
using tables = std::array<table, 8>;

constexpr tables make_tables()
{
	tables t{};
	for (uint32_t i = 0; i < 256; i++) {
		uint32_t v = i << 24;
		for (int k = 0; k < 8; k++)
			v = (v & 0x80000000u) ? (v << 1) ^ kPoly : v << 1;
		t[0][i] = v;
	}
	// t[k][i]: byte i pushed through k + 1 table steps.
	for (size_t k = 1; k < 8; k++)
		for (size_t i = 0; i < 256; i++)
			t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
	return t;
}

constexpr tables kTables = make_tables();

inline uint32_t load_be32(const unsigned char *p)
{
	return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint32_t bytewise(uint32_t crc, const unsigned char *p, size_t n)
{
	while (n--)
		crc = kTables[0][(crc >> 24) ^ *p++] ^ (crc << 8);
	return crc;
}

uint32_t slice8(uint32_t crc, const unsigned char *p, size_t n)
{
	const tables &t = kTables;

	while (n >= 8) {
		uint32_t hi = crc ^ load_be32(p);
		crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xff] ^ t[5][(hi >> 8) & 0xff] ^
		      t[4][hi & 0xff] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
		p += 8;
		n -= 8;
	}
	return bytewise(crc, p, n);
}

#if defined(MSGBUS_CRC_X86) || defined(MSGBUS_CRC_ARM)
// x^n mod P, the folding constants.
constexpr uint64_t xpow_mod(unsigned n)
{
	uint64_t r = 1;
	for (unsigned i = 0; i < n; i++) {
		r <<= 1;
		if (r & (uint64_t(1) << 32))
			r ^= (uint64_t(1) << 32) | kPoly;
	}
	return r;
}

// Folding an accumulator A = A_hi * x^64 + A_lo forward over d bits:
// A * x^d = A_hi * (x^(d+64) mod P) + A_lo * (x^d mod P), each product
// below 96 bits, so the result stays a 128-bit value congruent to A * x^d.
constexpr uint64_t kFold512Hi = xpow_mod(512 + 64), kFold512Lo = xpow_mod(512);
constexpr uint64_t kFold128Hi = xpow_mod(128 + 64), kFold128Lo = xpow_mod(128);
#endif

#ifdef MSGBUS_CRC_X86
#define CLMUL_TARGET __attribute__((target("pclmul,ssse3")))
// 128-bit blocks with the first message byte on top: bit 127 is the
// highest power of x, so carry-less products are plain polynomial products.
struct clmul_ops {
	using vec = __m128i;
	CLMUL_TARGET static vec reverse() { return _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0); }
	CLMUL_TARGET static vec load(const unsigned char *p)
	{
		return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), reverse());
	}
	CLMUL_TARGET static void store(unsigned char *p, vec v)
	{
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_shuffle_epi8(v, reverse()));
	}
	CLMUL_TARGET static vec constants(uint64_t hi, uint64_t lo)
	{
		return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
	}
	CLMUL_TARGET static vec xor_top32(vec v, uint32_t x)
	{
		return _mm_xor_si128(v, _mm_set_epi32(static_cast<int>(x), 0, 0, 0));
	}
	CLMUL_TARGET static vec fold(vec acc, vec k, vec next)
	{
		vec hi = _mm_clmulepi64_si128(acc, k, 0x11);
		vec lo = _mm_clmulepi64_si128(acc, k, 0x00);
		return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
	}
};
#elif defined(MSGBUS_CRC_ARM)
#define CLMUL_TARGET __attribute__((target("+crypto")))
// Lane 1 holds the top 64 bits (the first eight message bytes).
struct clmul_ops {
	using vec = uint64x2_t;
	CLMUL_TARGET static vec load(const unsigned char *p)
	{
		uint64x2_t v = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(p)));
		return vextq_u64(v, v, 1);
	}
	CLMUL_TARGET static void store(unsigned char *p, vec v)
	{
		vst1q_u8(p, vrev64q_u8(vreinterpretq_u8_u64(vextq_u64(v, v, 1))));
	}
	CLMUL_TARGET static vec constants(uint64_t hi, uint64_t lo)
	{
		return vcombine_u64(vcreate_u64(lo), vcreate_u64(hi));
	}
	CLMUL_TARGET static vec xor_top32(vec v, uint32_t x)
	{
		return veorq_u64(v, vcombine_u64(vcreate_u64(0), vcreate_u64(uint64_t(x) << 32)));
	}
	CLMUL_TARGET static vec fold(vec acc, vec k, vec next)
	{
		vec hi = vreinterpretq_u64_p128(vmull_p64(vgetq_lane_u64(acc, 1), vgetq_lane_u64(k, 1)));
		vec lo = vreinterpretq_u64_p128(vmull_p64(vgetq_lane_u64(acc, 0), vgetq_lane_u64(k, 0)));
		return veorq_u64(veorq_u64(hi, lo), next);
	}
};
#endif

#ifdef CLMUL_TARGET
CLMUL_TARGET uint32_t clmul(uint32_t crc, const unsigned char *p, size_t n)
{
	using ops = clmul_ops;
	if (n < 64)
		return slice8(crc, p, n);

	const ops::vec k512 = ops::constants(kFold512Hi, kFold512Lo);
	const ops::vec k128 = ops::constants(kFold128Hi, kFold128Lo);

	// A register value R is the same as R XORed into the first 32 message bits.
	ops::vec a0 = ops::xor_top32(ops::load(p), crc);
	ops::vec a1 = ops::load(p + 16);
	ops::vec a2 = ops::load(p + 32);
	ops::vec a3 = ops::load(p + 48);
	p += 64;
	n -= 64;

	while (n >= 64) {
		a0 = ops::fold(a0, k512, ops::load(p));
		a1 = ops::fold(a1, k512, ops::load(p + 16));
		a2 = ops::fold(a2, k512, ops::load(p + 32));
		a3 = ops::fold(a3, k512, ops::load(p + 48));
		p += 64;
		n -= 64;
	}
	ops::vec acc = ops::fold(a0, k128, a1);
	acc = ops::fold(acc, k128, a2);
	acc = ops::fold(acc, k128, a3);
	while (n >= 16) {
		acc = ops::fold(acc, k128, ops::load(p));
		p += 16;
		n -= 16;
	}

	// The accumulator is congruent to the message so far; its CRC register
	// is acc * x^32 mod P, which the table loop computes from a zero
	// register over acc's 16 bytes in message order.
	unsigned char bytes[16];
	ops::store(bytes, acc);
	return slice8(slice8(0, bytes, sizeof(bytes)), p, n);
}
#endif

bool cpu_has_clmul()
{
#if defined(MSGBUS_CRC_X86)
	unsigned int eax, ebx, ecx, edx;
	if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
		return false;
	return (ecx & bit_PCLMUL) && (ecx & bit_SSSE3);
#elif defined(MSGBUS_CRC_ARM)
	return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
#else
	return false;
#endif
}

using engine_fn = uint32_t (*)(uint32_t, const unsigned char *, size_t);

engine_fn pick_engine()
{
#ifdef CLMUL_TARGET
	if (cpu_has_clmul())
		return clmul;
#endif
	return slice8;
}

// Chosen once when the library is loaded, before any caller can run.
engine_fn g_engine = slice8;
__attribute__((constructor)) void init_engine()
{
	g_engine = pick_engine();
}

} // namespace

extern "C" {

uint32_t msgbus_crc32_update(uint32_t crc, const void *bytes, uint32_t count)
{
	return g_engine(crc, static_cast<const unsigned char *>(bytes), count);
}

uint32_t msgbus_crc32_update_bytewise(uint32_t crc, const void *bytes, uint32_t count)
{
	return bytewise(crc, static_cast<const unsigned char *>(bytes), count);
}

uint32_t msgbus_crc32_update_portable(uint32_t crc, const void *bytes, uint32_t count)
{
	return slice8(crc, static_cast<const unsigned char *>(bytes), count);
}

int msgbus_crc32_have_clmul(void)
{
	return cpu_has_clmul();
}

uint32_t msgbus_crc32_update_clmul(uint32_t crc, const void *bytes, uint32_t count)
{
#ifdef CLMUL_TARGET
	return clmul(crc, static_cast<const unsigned char *>(bytes), count);
#else
	return slice8(crc, static_cast<const unsigned char *>(bytes), count);
#endif
}

} // extern "C"
