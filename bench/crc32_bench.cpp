// The bus CRC per message size: our dispatching engine and its portable
// path against a byte-at-a-time table loop and zlib's crc32 on the same
// buffers (zlib computes the reflected CRC-32: same work, other result).
#include <vector>

#include <zlib.h>

#include "crc32.h"
#include "msgbus_core.h"
#include "ratio.h"

namespace {

const std::vector<unsigned char> &buffer()
{
	static std::vector<unsigned char> b = [] {
		// 8216 is the largest size registered below; the smaller sizes read a prefix of the same
		// buffer.
		std::vector<unsigned char> v(8216);
		for (size_t i = 0; i < v.size(); i++)
			v[i] = static_cast<unsigned char>(i * 131 + 7);
		return v;
	}();
	return b;
}

// The engine is a template argument, so each one gets its own loop with a direct call instead of a
// call through a run-time pointer.
template <uint32_t (*F)(uint32_t, const void *, uint32_t)>
void BM_ours(benchmark::State &s)
{
	const auto n = static_cast<uint32_t>(s.range(0));
	const unsigned char *p = buffer().data();
	for (auto _ : s)
		benchmark::DoNotOptimize(F(0xffffffffu, p, n));
	s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * n);
}

void BM_zlib(benchmark::State &s)
{
	const auto n = static_cast<uInt>(s.range(0));
	const unsigned char *p = buffer().data();
	// zlib applies the initial and final inversion itself, so its starting value is 0 where
	// BM_ours passes 0xffffffff.
	for (auto _ : s)
		benchmark::DoNotOptimize(crc32(0, p, n));
	s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * n);
}

// Each Arg is appended to the name, giving "crc/dispatch/24" and so on; main builds the same
// strings to pair the results.
BENCHMARK_TEMPLATE(BM_ours, msgbus_crc32_update)->Name("crc/dispatch")->Arg(24)->Arg(1024)->Arg(8216);
BENCHMARK_TEMPLATE(BM_ours, msgbus_crc32_update_portable)->Name("crc/portable")->Arg(24)->Arg(1024)->Arg(8216);
BENCHMARK_TEMPLATE(BM_ours, msgbus_crc32_update_bytewise)->Name("crc/bytewise_table")->Arg(24)->Arg(1024)->Arg(8216);
BENCHMARK(BM_zlib)->Name("crc/zlib")->Arg(24)->Arg(1024)->Arg(8216);

} // namespace

int main(int argc, char **argv)
{
	std::vector<bench::ratio> r;
	// Three comparisons per size. Only two rows at 8216 bytes carry a nonzero figure: 4.0 for the
	// portable path against the table and 1.0 for dispatch against zlib.
	for (const char *n : {"24", "1024", "8216"}) {
		std::string sz(n);
		r.push_back({"crc/portable/" + sz, "crc/bytewise_table/" + sz,
			     "portable vs byte-at-a-time table, " + sz + " B", sz == "8216" ? 4.0 : 0});
		r.push_back({"crc/dispatch/" + sz, "crc/bytewise_table/" + sz,
			     "dispatch vs byte-at-a-time table, " + sz + " B", 0});
		r.push_back({"crc/dispatch/" + sz, "crc/zlib/" + sz, "dispatch vs zlib crc32, " + sz + " B",
			     sz == "8216" ? 1.0 : 0});
	}
	return bench::run_and_report(argc, argv, r);
}
