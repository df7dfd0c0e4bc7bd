// Internet checksum over a 1500-byte packet and 64 KB, ours against the
// common fast reference: 32-bit loads summed into a 64-bit accumulator.
#include <cstring>
#include <vector>

#include "base_checksum.h"
#include "ratio.h"

namespace {

const std::vector<uint8_t> &buffer()
{
	static std::vector<uint8_t> b = [] {
		std::vector<uint8_t> v(65536);
		// 167 is odd, so each run of 256 bytes holds every byte value once.
		for (size_t i = 0; i < v.size(); i++)
			v[i] = static_cast<uint8_t>(i * 167 + 13);
		return v;
	}();
	return b;
}

uint16_t reference(const uint8_t *p, uint32_t n)
{
	// 64 KB gives 16,384 words below 2^32, so the sum stays under 2^46 and no carry is lost.
	uint64_t sum = 0;
	uint32_t i = 0;
	for (; i + 4 <= n; i += 4) {
		uint32_t w;
		// memcpy allows a load from any alignment.
		memcpy(&w, p + i, 4);
		sum += w;
	}
	for (; i + 2 <= n; i += 2) {
		uint16_t w;
		memcpy(&w, p + i, 2);
		sum += w;
	}
	if (i < n)
		sum += p[i];
	// Folds the carries back in: 0x12345 becomes 0x2345 + 1 = 0x2346. Since 2^16 leaves remainder
	// 1 modulo 65535, 32-bit words fold to the same sum as 16-bit ones.
	while (sum >> 16)
		sum = (sum & 0xffff) + (sum >> 16);
	return static_cast<uint16_t>(~sum);
}

template <uint16_t (*F)(const uint8_t *, uint32_t)>
void BM_sum(benchmark::State &s)
{
	const auto n = static_cast<uint32_t>(s.range(0));
	const uint8_t *p = buffer().data();
	if (F(p, n) != checksum(p, n))
		s.SkipWithError("results differ");
	for (auto _ : s) {
		// Makes the compiler assume p may have changed, so it cannot move the call out of the
		// loop.
		benchmark::DoNotOptimize(p);
		benchmark::DoNotOptimize(F(p, n));
	}
	s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * n);
}

BENCHMARK_TEMPLATE(BM_sum, checksum)->Name("checksum/ours")->Arg(1500)->Arg(65536);
BENCHMARK_TEMPLATE(BM_sum, reference)->Name("checksum/reference64")->Arg(1500)->Arg(65536);

} // namespace

int main(int argc, char **argv)
{
	return bench::run_and_report(
		argc, argv,
		{{"checksum/ours/1500", "checksum/reference64/1500", "Internet checksum, 1500 B, vs 64-bit reference", 0.8},
		 {"checksum/ours/65536", "checksum/reference64/65536", "Internet checksum, 64 KB, vs 64-bit reference",
		  0.8}});
}
