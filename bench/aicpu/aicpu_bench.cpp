// Same-format concat and slice against memcpy of the same bytes (a converter
// call per row is what would lose here), and pooling and the float/fixed
// conversions against naive loops, in elements per second.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "custnn.h"
#include "layer_fixture.h"
#include "ratio.h"
#include "vendor_ai_cpu_util.h"

namespace {

using fixture::block;
using fixture::placement;
using fixture::tensor;

// Times the CPU layer kernels against memcpy or plain loops doing comparable work, then lets
// main() compare the results in pairs. The case structs own the tensors and the blocks built from
// them, so setup stays outside the timed loops; each kernel loop hands a block's bytes() to
// vendor_ai_cpu_cust(). Both sides of a pair report the same unit, bytes or items per second. The
// names given at registration are the keys in main()'s table, so a rename has to be made in both
// places.
constexpr uint32_t W = 64, H = 64, C = 64; // each piece 256 KiB of 8-bit elements

// One concat and the slice that undoes it, over the same three tensors. Axis 3 halves the width of
// the pieces and the other axes halve their channels; for axis 0 the output keeps 32 channels and
// gets a batch of 2. Either way the two pieces add up to the output's 64 * 64 * 64 = 262144 bytes,
// so results for different axes are comparable.
struct concat_case {
	tensor a, b, out;
	// Declared after the tensors, so the blocks are destroyed first, while the tensors they were
	// built from still exist.
	std::unique_ptr<block> cat, slice;
	explicit concat_case(int axis)
	    : a(fixture::s8, axis == 3 ? W / 2 : W, H, axis == 3 ? C : C / 2, 1),
	      b(fixture::s8, axis == 3 ? W / 2 : W, H, axis == 3 ? C : C / 2, 1),
	      out(fixture::s8, W, H, axis == 0 ? C / 2 : C, axis == 0 ? 2 : 1)
	{
		int32_t parm = axis;
		cat = std::make_unique<block>(CUSTNN_TYPE_CONCAT, std::vector<const tensor *>{&a, &b},
					      std::vector<const tensor *>{&out}, &parm, sizeof(parm));
		// The roles are swapped here: the concat's output is the input, and a and b receive the
		// pieces.
		slice = std::make_unique<block>(CUSTNN_TYPE_SLICE, std::vector<const tensor *>{&out},
						std::vector<const tensor *>{&a, &b}, &parm, sizeof(parm));
	}
	size_t bytes() const { return (size_t)W * H * C; }
};

template <int Axis> void BM_concat(benchmark::State &s)
{
	concat_case c(Axis);
	for (auto _ : s) {
		vendor_ai_cpu_cust(c.cat->bytes(), 1, 2, nullptr);
		// Makes the compiler treat the output as read, so the work of an iteration cannot be
		// dropped as unused.
		benchmark::ClobberMemory();
	}
	s.SetBytesProcessed((int64_t)s.iterations() * (int64_t)c.bytes());
}

template <int Axis> void BM_slice(benchmark::State &s)
{
	concat_case c(Axis);
	for (auto _ : s) {
		vendor_ai_cpu_cust(c.slice->bytes(), 1, 2, nullptr);
		benchmark::ClobberMemory();
	}
	s.SetBytesProcessed((int64_t)s.iterations() * (int64_t)c.bytes());
}

// Baseline for the channel and batch axes, where each piece is one contiguous half of the output:
// two copies of 131072 bytes.
void BM_memcpy(benchmark::State &s)
{
	concat_case c(1);
	const size_t half = c.bytes() / 2;
	for (auto _ : s) {
		memcpy(c.out.bytes.data(), c.a.bytes.data(), half);
		memcpy(c.out.bytes.data() + half, c.b.bytes.data(), half);
		benchmark::ClobberMemory();
	}
	s.SetBytesProcessed((int64_t)s.iterations() * (int64_t)c.bytes());
}

// The same bytes moved row by row, as a column concat must.
void BM_memcpy_rows(benchmark::State &s)
{
	concat_case c(3);
	size_t row = W / 2;
	benchmark::DoNotOptimize(row); // a row length the compiler cannot see, like the kernels'
	for (auto _ : s) {
		// There are 64 * 64 = 4096 output rows of 64 bytes. Row r takes 32 bytes from a and then
		// 32 from b, so each copy is short and the cost per call dominates.
		for (uint32_t r = 0; r < H * C; r++) {
			memcpy(c.out.bytes.data() + r * W, c.a.bytes.data() + r * row, row);
			memcpy(c.out.bytes.data() + r * W + row, c.b.bytes.data() + r * row, row);
		}
		benchmark::ClobberMemory();
	}
	s.SetBytesProcessed((int64_t)s.iterations() * (int64_t)c.bytes());
}

BENCHMARK_TEMPLATE(BM_concat, 1)->Name("concat/channel");
BENCHMARK_TEMPLATE(BM_slice, 1)->Name("slice/channel");
BENCHMARK_TEMPLATE(BM_concat, 0)->Name("concat/batch");
BENCHMARK_TEMPLATE(BM_concat, 3)->Name("concat/column");
BENCHMARK_TEMPLATE(BM_slice, 3)->Name("slice/column");
BENCHMARK(BM_memcpy)->Name("memcpy/same_bytes");
BENCHMARK(BM_memcpy_rows)->Name("memcpy/same_rows");

// Pooling: 3x3 max with stride 2 and global average, over 112 x 112 x 32.
constexpr uint32_t PW = 112, PH = 112, PC = 32;

// One input, one output and the pooling block between them. The windowed output size rounds up so
// that a partial last window counts: (112 - 1) / 2 + 1 = 56. Modes from 2 up are treated as global
// and give one element per channel, which relies on the numeric order of the mode constants.
struct pool_case {
	tensor in, out;
	std::unique_ptr<block> blk;
	pool_case(custnn_fmt f, int mode, int k, int s, int p)
	    : in(f, PW, PH, PC, 1), out(f, mode >= 2 ? 1 : (PW - 1) / s + 1, mode >= 2 ? 1 : (PH - 1) / s + 1, PC, 1)
	{
		// The pattern runs from -100 to 99, so it fits the 8-bit format without wrapping.
		in.fill([](uint32_t x, uint32_t y, uint32_t c, uint32_t) { return (int32_t)((x * 7 + y * 3 + c) % 200) - 100; });
		custnn_pool_parm parm = {mode, k, s, p};
		blk = std::make_unique<block>(CUSTNN_TYPE_POOLING, std::vector<const tensor *>{&in},
					      std::vector<const tensor *>{&out}, &parm, sizeof(parm),
					      placement::pooling, 0, 2 * in.bytes.size());
	}
};

void BM_pool_max(benchmark::State &s)
{
	pool_case c(fixture::s8, CUSTNN_POOL_MAX, 3, 2, 0);
	for (auto _ : s) {
		vendor_ai_cpu_cust(c.blk->bytes(), 1, 2, nullptr);
		benchmark::ClobberMemory();
	}
	s.SetItemsProcessed((int64_t)s.iterations() * PW * PH * PC);
}

// The obvious loops over a plain 8-bit tensor, window clipped per element.
void BM_naive_pool_max(benchmark::State &s)
{
	// 56 is (112 - 1) / 2 + 1, written out; it has to change along with PW, PH or the stride.
	std::vector<int8_t> in((size_t)PW * PH * PC), out((size_t)56 * 56 * PC);
	for (size_t i = 0; i < in.size(); i++)
		in[i] = (int8_t)(i * 31);
	for (auto _ : s) {
		for (uint32_t c = 0; c < PC; c++)
			for (uint32_t i = 0; i < 56; i++)
				for (uint32_t j = 0; j < 56; j++) {
					// The lowest 8-bit value, so the first element of the window can always
					// replace it or equal it.
					int m = -128;
					// The last window starts at 110 and would end at 113; the clip to 112 leaves
					// it two rows, and the columns are cut the same way.
					for (uint32_t y = 2 * i; y < std::min(2 * i + 3, PH); y++)
						for (uint32_t x = 2 * j; x < std::min(2 * j + 3, PW); x++)
							m = std::max<int>(m, in[((size_t)c * PH + y) * PW + x]);
					out[((size_t)c * 56 + i) * 56 + j] = (int8_t)m;
				}
		benchmark::ClobberMemory();
	}
	s.SetItemsProcessed((int64_t)s.iterations() * PW * PH * PC);
}

void BM_pool_global_ave(benchmark::State &s)
{
	pool_case c(fixture::s16, CUSTNN_POOL_GLOBAL_AVE, 1, 1, 0);
	for (auto _ : s) {
		vendor_ai_cpu_cust(c.blk->bytes(), 1, 2, nullptr);
		benchmark::ClobberMemory();
	}
	s.SetItemsProcessed((int64_t)s.iterations() * PW * PH * PC);
}

void BM_naive_pool_global_ave(benchmark::State &s)
{
	std::vector<int16_t> in((size_t)PW * PH * PC), out(PC);
	for (size_t i = 0; i < in.size(); i++)
		in[i] = (int16_t)(i * 31);
	for (auto _ : s) {
		for (uint32_t c = 0; c < PC; c++) {
			int64_t sum = 0;
			// A channel is 112 * 112 = 12544 consecutive elements, so this walks memory in order.
			for (uint32_t y = 0; y < PH; y++)
				for (uint32_t x = 0; x < PW; x++)
					sum += in[((size_t)c * PH + y) * PW + x];
			int64_t n = (int64_t)PW * PH;
			out[c] = (int16_t)std::clamp<int64_t>((sum + n / 2) / n, -32768, 32767);
		}
		benchmark::ClobberMemory();
	}
	s.SetItemsProcessed((int64_t)s.iterations() * PW * PH * PC);
}

BENCHMARK(BM_pool_max)->Name("pool/max_3x3_s2_s8");
BENCHMARK(BM_naive_pool_max)->Name("pool/naive_max_3x3_s2_s8");
BENCHMARK(BM_pool_global_ave)->Name("pool/global_ave_s16");
BENCHMARK(BM_naive_pool_global_ave)->Name("pool/naive_global_ave_s16");

// Conversions over a million elements.
constexpr uint32_t N = 1 << 20;

// Built on the first call and shared by both float benchmarks, so the kernel and the naive loop
// convert identical input.
const std::vector<float> &floats()
{
	static const std::vector<float> f = [] {
		std::vector<float> v(N);
		// Values run from -2000 / 17 to 2000 / 17, about -117.6 to 117.6. Scaled by 4 they reach
		// about 470, well past the 8-bit range, so the input exercises saturation as well as
		// rounding.
		for (uint32_t i = 0; i < N; i++)
			v[i] = (float)((int)(i % 4001) - 2000) / 17.0f;
		return v;
	}();
	return f;
}

void BM_float2fixed(benchmark::State &s)
{
	std::vector<int8_t> q(N);
	for (auto _ : s) {
		// The 2 in the format means two fraction bits, a scale of 4, and the final 3 is an offset
		// added after scaling. 1.0 becomes 4 + 3 = 7, as in the naive loop.
		vendor_ai_cpu_util_float2fixed(floats().data(), q.data(), AI_PXLFMT_INT8 | 2, N, 3);
		benchmark::ClobberMemory();
	}
	s.SetItemsProcessed((int64_t)s.iterations() * N);
}

void BM_naive_float2fixed(benchmark::State &s)
{
	std::vector<int8_t> q(N);
	for (auto _ : s) {
		// The clamp works on the long result before the cast, so a large value saturates at 127
		// and does not wrap. lroundf() rounds halves away from zero.
		for (uint32_t i = 0; i < N; i++)
			q[i] = (int8_t)std::clamp<long>(lroundf(floats()[i] * 4.0f) + 3, -128, 127);
		benchmark::ClobberMemory();
	}
	s.SetItemsProcessed((int64_t)s.iterations() * N);
}

void BM_fixed2float(benchmark::State &s)
{
	std::vector<int16_t> q(N);
	std::vector<float> f(N);
	// The cast wraps, which spreads the input over the whole 16-bit range, negative values
	// included.
	for (uint32_t i = 0; i < N; i++)
		q[i] = (int16_t)(i * 7);
	for (auto _ : s) {
		// Eight fraction bits mean division by 256, and the offset of -5 is subtracted first. The
		// naive loop therefore adds 5: 251 becomes 256 / 256 = 1.0.
		vendor_ai_cpu_util_fixed2float(q.data(), AI_PXLFMT_INT16 | 8, f.data(), N, -5);
		benchmark::ClobberMemory();
	}
	s.SetItemsProcessed((int64_t)s.iterations() * N);
}

void BM_naive_fixed2float(benchmark::State &s)
{
	std::vector<int16_t> q(N);
	std::vector<float> f(N);
	for (uint32_t i = 0; i < N; i++)
		q[i] = (int16_t)(i * 7);
	for (auto _ : s) {
		for (uint32_t i = 0; i < N; i++)
			f[i] = (float)(q[i] + 5) / 256.0f;
		benchmark::ClobberMemory();
	}
	s.SetItemsProcessed((int64_t)s.iterations() * N);
}

BENCHMARK(BM_float2fixed)->Name("convert/float2fixed_s8");
BENCHMARK(BM_naive_float2fixed)->Name("convert/naive_float2fixed_s8");
BENCHMARK(BM_fixed2float)->Name("convert/fixed2float_s16");
BENCHMARK(BM_naive_fixed2float)->Name("convert/naive_fixed2float_s16");

} // namespace

int main(int argc, char **argv)
{
	// As a ratio of speeds this is about 0.667, a kernel that takes 1.5 times as long as its
	// baseline.
	const double within_1_5x = 1 / 1.5;
	// A row gives the kernel, its baseline, a label and a ratio. Only the channel and batch rows
	// carry the 1.5 limit, since their pieces are contiguous like the memcpy baseline; the rest
	// pass 0. Column concat is listed twice, against one large copy and against row copies, which
	// separates the cost of the layout from that of the kernel.
	return bench::run_and_report(argc, argv, {
		{"concat/channel", "memcpy/same_bytes", "concat, channel axis vs memcpy", within_1_5x},
		{"slice/channel", "memcpy/same_bytes", "slice, channel axis vs memcpy", within_1_5x},
		{"concat/batch", "memcpy/same_bytes", "concat, batch axis vs memcpy", within_1_5x},
		{"concat/column", "memcpy/same_bytes", "concat, column axis vs one memcpy", 0},
		{"concat/column", "memcpy/same_rows", "concat, column axis vs memcpy per row", 0},
		{"slice/column", "memcpy/same_rows", "slice, column axis vs memcpy per row", 0},
		{"pool/max_3x3_s2_s8", "pool/naive_max_3x3_s2_s8", "max pool 3x3/2, s8 vs naive", 0},
		{"pool/global_ave_s16", "pool/naive_global_ave_s16", "global average, s16 vs naive", 0},
		{"convert/float2fixed_s8", "convert/naive_float2fixed_s8", "float to s8 vs naive", 0},
		{"convert/fixed2float_s16", "convert/naive_fixed2float_s16", "s16 to float vs naive", 0},
	});
}
