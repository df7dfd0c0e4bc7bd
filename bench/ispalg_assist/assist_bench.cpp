// ISP assist algorithms against their peers, on calibration-size frames:
//  - defect search on an 8 MP RAW8 frame whose 4,096 earlier entries are
//    found again, against the plain search with a linear duplicate scan;
//  - the stitch blur of one sensor frame against cv::boxFilter on each
//    Bayer phase plane (one thread);
//  - ECS calibration of a 4K RAW16 frame against plain per-block sums.
#include <math.h>
#include <string.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <vector>

#include "ecs_grid.h"
#include "isp_dpc.h"
#include "isp_shading.h"
#include "ratio.h"
#include "stitch_blur.h"

namespace {

// ---------------------------------------------------------------- defects
constexpr uint32_t kDpW = 3840, kDpH = 2160, kEarlier = 4096, kNew = 6000, kDpCap = 16384;

struct dp_fixture {
	std::vector<uint8_t> raw;
	std::vector<uint32_t> earlier; // in the caller's (shuffled) order
	dp_fixture() : raw(size_t(kDpW) * kDpH)
	{
		std::mt19937 rng(1);
		std::uniform_int_distribution<int> noise(60, 70);
		for (auto &p : raw)
			p = static_cast<uint8_t>(noise(rng));
		std::uniform_int_distribution<uint32_t> xs(0, kDpW - 1), ys(0, kDpH - 1);
		// The first 4,096 positions go into the earlier list and the next 6,000 are left to be
		// found. Positions are random and may repeat, so the number of distinct defects can be a
		// little lower.
		for (uint32_t k = 0; k < kEarlier + kNew; k++) {
			uint32_t x = xs(rng), y = ys(rng);
			// Odd k gives a bright defect and even k a dark one. Against a background near 65 they
			// differ by about 190 and 65, both well over the threshold of 30.
			raw[size_t(y) * kDpW + x] = k % 2 ? 255 : 0;
			// Row in the high half, column in the low half: x = 5, y = 2 gives 0x00020005. Both
			// searches must use this packing for the earlier entries to match.
			if (k < kEarlier)
				earlier.push_back(y << 16 | x);
		}
		std::shuffle(earlier.begin(), earlier.end(), rng);
	}
};

const dp_fixture &dp()
{
	static dp_fixture f;
	return f;
}

// The search as plainly written: phase sums pixel by pixel, and each
// candidate looked for among the earlier entries one by one.
uint32_t linear_scan_search(const uint8_t *raw, uint32_t w, uint32_t h, int th, uint32_t *list, uint32_t ori,
			    uint32_t max)
{
	// New entries go after the earlier ones, so the count starts at ori and the result includes
	// them.
	uint32_t count = ori, nbx = w / 32, nby = h / 32;
	for (uint32_t by = 0; by < nby; by++)
		for (uint32_t bx = 0; bx < nbx; bx++) {
			uint32_t x0 = bx * 32, y0 = by * 32;
			// The last block in each direction also takes the remainder. With h = 2160 there are
			// 67 block rows, and the last starts at 2112 and is 48 lines high.
			uint32_t bw = bx + 1 == nbx ? w - x0 : 32, bh = by + 1 == nby ? h - y0 : 32;
			uint32_t sum[4] = {0, 0, 0, 0};
			for (uint32_t y = 0; y < bh; y++)
				for (uint32_t x = 0; x < bw; x++)
					sum[2 * (y & 1) + (x & 1)] += raw[size_t(y0 + y) * w + x0 + x];
			int mean[4];
			// Each phase holds a quarter of the block, which needs even block sides: 32 by 48
			// gives 384 pixels per phase.
			for (int k = 0; k < 4; k++)
				mean[k] = static_cast<int>(sum[k] / (bw * bh / 4));
			for (uint32_t y = 0; y < bh; y++)
				for (uint32_t x = 0; x < bw; x++) {
					int d = raw[size_t(y0 + y) * w + x0 + x] - mean[2 * (y & 1) + (x & 1)];
					if ((d < 0 ? -d : d) <= th)
						continue;
					uint32_t e = (y0 + y) << 16 | (x0 + x);
					bool known = false;
					// Only the ori earlier entries are compared. Each pixel is visited once, so
					// entries added by this search cannot repeat.
					for (uint32_t i = 0; i < ori && !known; i++)
						known = list[i] == e;
					if (!known && count < max)
						list[count++] = e;
				}
		}
	return count;
}

// One search per iteration from the same earlier entries.
template <typename F> void run_dpc(benchmark::State &st, F search)
{
	const dp_fixture &f = dp();
	std::vector<uint32_t> list(kDpCap + 1);
	uint32_t found = 0;
	for (auto _ : st) {
		// The search appends behind the earlier entries, so only those are put back; the slots
		// after them are overwritten. Both searches pay for this copy.
		memcpy(list.data(), f.earlier.data(), sizeof(uint32_t) * kEarlier);
		found = search(f.raw.data(), list.data());
		benchmark::DoNotOptimize(list.data());
	}
	// Shows the last iteration's count, so the totals of the two searches can be compared.
	st.counters["entries"] = found;
}

void dpc_ours(benchmark::State &st)
{
	run_dpc(st, [](const uint8_t *raw, uint32_t *list) {
		dp_param p = {};
		p.width = kDpW;
		p.height = kDpH;
		// Rows are packed without padding, so the line offset equals the width.
		p.lineoffset = kDpW;
		p.raw_addr = raw;
		p.threshold = 30;
		p.max_dp_cnt = kDpCap;
		p.ori_dp_cnt = kEarlier;
		p.dp_buffer = list;
		dp_result r;
		cal_dp_process(&p, &r);
		return r.dp_cnt;
	});
}

void dpc_linear_scan(benchmark::State &st)
{
	run_dpc(st, [](const uint8_t *raw, uint32_t *list) {
		return linear_scan_search(raw, kDpW, kDpH, 30, list, kEarlier, kDpCap);
	});
}

// ---------------------------------------------------------------- blur
constexpr int kBlurW = 2560, kBlurH = 1440;

struct blur_fixture {
	std::vector<uint16_t> raw, out;
	cv::Mat plane[4], dst[4];
	// raw is declared before out and so is built first, which lets out take its size.
	blur_fixture() : raw(size_t(kBlurW) * kBlurH), out(raw.size())
	{
		std::mt19937 rng(2);
		std::uniform_int_distribution<int> v(0, 4095);
		for (auto &p : raw)
			p = static_cast<uint16_t>(v(rng));
		for (int k = 0; k < 4; k++) {
			plane[k].create(kBlurH / 2, kBlurW / 2, CV_16U);
			// k / 2 picks the row and k % 2 the column inside each 2 by 2 cell: plane 3 at y = 1,
			// x = 2 reads row 3, column 5.
			for (int y = 0; y < kBlurH / 2; y++)
				for (int x = 0; x < kBlurW / 2; x++)
					plane[k].at<uint16_t>(y, x) = raw[size_t(2 * y + k / 2) * kBlurW + 2 * x + k % 2];
		}
	}
};

blur_fixture &blur()
{
	static blur_fixture f;
	return f;
}

void blur_ours(benchmark::State &st)
{
	blur_fixture &f = blur();
	uint32_t level = static_cast<uint32_t>(st.range(0));
	for (auto _ : st) {
		stitch::blur(f.raw.data(), f.out.data(), kBlurW, kBlurH, level);
		benchmark::DoNotOptimize(f.out.data());
	}
}

// The peer gets the phase planes already split and keeps OpenCV's own
// (rounded, normalised 16-bit) output.
void blur_opencv(benchmark::State &st)
{
	blur_fixture &f = blur();
	cv::setNumThreads(1);
	// Level 1 is a 3 by 3 box and level 4 a 9 by 9 box, counted in pixels of one phase plane.
	int k = 2 * static_cast<int>(st.range(0)) + 1;
	for (auto _ : st)
		for (int p = 0; p < 4; p++) {
			cv::boxFilter(f.plane[p], f.dst[p], -1, cv::Size(k, k), cv::Point(-1, -1), true,
				      cv::BORDER_REPLICATE);
			benchmark::DoNotOptimize(f.dst[p].data);
		}
}

// ---------------------------------------------------------------- ECS
constexpr uint32_t kEcsW = 3840, kEcsH = 2160;

std::vector<uint16_t> &ecs_frame()
{
	static std::vector<uint16_t> raw = [] {
		std::vector<uint16_t> r(size_t(kEcsW) * kEcsH);
		const double level[3] = {1600, 2400, 1200}, k[3] = {0.45, 0.3, 0.15};
		// Half the frame diagonal, about 2203 pixels, scales the falloff.
		double rmax = sqrt(double(kEcsW) * kEcsW + double(kEcsH) * kEcsH) / 2;
		for (uint32_t y = 0; y < kEcsH; y++)
			for (uint32_t x = 0; x < kEcsW; x++) {
				uint32_t ph = ((y & 1u) << 1) | (x & 1u);
				// Phase 0 takes the first level, phase 3 the third, and the two mixed phases share
				// the second.
				int c = ph == 0 ? 0 : ph == 3 ? 2 : 1;
				// The bright centre lies 20 pixels off the frame centre in each direction, so the
				// shading is not symmetric.
				double dx = x - 1900.0, dy = y - 1100.0;
				// Phase 0 falls from 1600 at the centre to 862 at the top right corner, the
				// farthest one.
				r[size_t(y) * kEcsW + x] =
					static_cast<uint16_t>(level[c] * (1 - k[c] * (dx * dx + dy * dy) / (rmax * rmax)));
			}
		return r;
	}();
	return raw;
}

// Per block, per quad, the four positions summed where they lie; then the
// gains of each node as the calibration takes them.
void ecs_plain_calibrate(const uint16_t *raw, uint32_t w, uint32_t h, uint32_t *tbl)
{
	static ecs::rgb avg[65 * 65];
	uint32_t rmax = 0, gmax = 0, bmax = 0;
	for (uint32_t r = 0; r < 65; r++)
		for (uint32_t c = 0; c < 65; c++) {
			// The block spans come from the ecs helpers, so only the summing and the gain
			// arithmetic are written out here.
			ecs::span col = ecs::node_col(c, w), row = ecs::node_row(r, h);
			uint64_t s[4] = {0, 0, 0, 0};
			uint32_t n = 0;
			// The y + 1 and x + 1 tests keep the whole quad inside the frame.
			for (uint32_t y = row.start; y < row.start + row.len && y + 1 < h; y += 2)
				for (uint32_t x = col.start; x < col.start + col.len && x + 1 < w; x += 2) {
					// The sum is chosen by the parity of the pixel's own coordinates, so a span
					// starting on an odd row or column still adds to the right phase.
					for (uint32_t q = 0; q < 4; q++)
						s[((y + q / 2) & 1) * 2 + ((x + q % 2) & 1)] += raw[size_t(y + q / 2) * w + x + q % 2];
					n++;
				}
			ecs::rgb a = {0, 0, 0};
			if (n) {
				// The factor 4 keeps two fraction bits through the integer division: a mean of
				// 862.5 is stored as 3450.
				a.r = static_cast<uint32_t>(4 * s[0] / n);
				a.g = static_cast<uint32_t>(4 * (s[1] + s[2]) / (2 * n));
				a.b = static_cast<uint32_t>(4 * s[3] / n);
			}
			avg[r * 65 + c] = a;
			rmax = std::max(rmax, a.r);
			gmax = std::max(gmax, a.g);
			bmax = std::max(bmax, a.b);
		}
	// Green to red and green to blue ratios of the channel maxima, in thousandths: maxima of 2400,
	// 1600 and 1200 for green, red and blue give KR = 1500 and KB = 2000.
	uint64_t KR = 1000ull * gmax / rmax, KB = 1000ull * gmax / bmax;
	for (uint32_t i = 0; i < 65 * 65; i++) {
		// Raising zero averages to 1 keeps the divisions on the next line defined for an empty
		// block.
		uint64_t R = std::max(avg[i].r, 1u), G = std::max(avg[i].g, 1u), B = std::max(avg[i].b, 1u);
		uint64_t gr = 1000 * G / R, gb = 1000 * G / B, rg, gg, bg;
		// Red and blue are both weak against green here, so green stays at 256, the unit gain, and
		// the others rise. With KR = 1500, gr = 1800 gives rg = 307.
		if (gr > KR && gb > KB) {
			rg = 256 * gr / KR, gg = 256, bg = 256 * gb / KB;
		} else {
			// Otherwise the channel with the larger factor stays at 256 and the other two rise to
			// it, so no gain drops below one. With KR = 1500, KB = 2000 and R, G, B = 2000, 2400,
			// 1200, kR is 1250 and kB 1000, giving rg = 256, gg = 320, bg = 320.
			uint64_t kR = 1000 * KR / gr, kB = 1000 * KB / gb;
			if (kB <= kR)
				rg = 256, gg = 256 * kR / 1000, bg = 256 * kR * G / KB / B;
			else
				bg = 256, gg = 256 * kB / 1000, rg = 256 * kB * G / KR / R;
		}
		// The cap of 1023 limits each gain to just under four times.
		tbl[i] = ECS_ENTRY(std::min<uint64_t>(rg, 1023), std::min<uint64_t>(gg, 1023), std::min<uint64_t>(bg, 1023));
	}
}

void ecs_ours(benchmark::State &st)
{
	static ecs_calib_param p;
	// The first call to ecs_frame builds the frame, which here happens before timing starts.
	p.raw_in = ecs_frame().data();
	p.width = kEcsW;
	p.height = kEcsH;
	p.bayer_start = 0;
	for (auto _ : st) {
		if (shading_ecs_calibrate(&p) != 0)
			st.SkipWithError("calibration failed");
		benchmark::DoNotOptimize(p.ecs_tbl);
	}
}

void ecs_plain(benchmark::State &st)
{
	static uint32_t tbl[65 * 65];
	for (auto _ : st) {
		ecs_plain_calibrate(ecs_frame().data(), kEcsW, kEcsH, tbl);
		benchmark::DoNotOptimize(tbl);
	}
	// The two agree (checked once, outside the timing).
	static ecs_calib_param p;
	// bayer_start is not set because a static starts at zero, the value ecs_ours uses.
	p.raw_in = ecs_frame().data();
	p.width = kEcsW;
	p.height = kEcsH;
	shading_ecs_calibrate(&p);
	if (memcmp(p.ecs_tbl, tbl, sizeof(tbl)) != 0)
		st.SkipWithError("the plain reference differs from the calibration");
}

} // namespace

BENCHMARK(dpc_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(dpc_linear_scan)->Unit(benchmark::kMillisecond);
// The argument is the blur level and becomes part of the name, as in "blur_ours/1", which main
// uses to pair the results.
BENCHMARK(blur_ours)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(blur_opencv)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(ecs_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ecs_plain)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	return bench::run_and_report(
		argc, argv,
		{
			{"dpc_ours", "dpc_linear_scan", "defect search, 8 MP, 4096 earlier entries", 10},
			{"blur_ours/1", "blur_opencv/1", "stitch blur level 1 vs cv::boxFilter", 1},
			{"blur_ours/4", "blur_opencv/4", "stitch blur level 4 vs cv::boxFilter", 1},
			{"ecs_ours", "ecs_plain", "ECS calibration, 4K RAW16, vs plain blocks", 1},
		});
}
