// Decoding speed: our sort and suppression of 500 candidates against
// OpenCV's NMSBoxes on the same boxes, and the fixed-point conversion of a
// YOLOv5-sized output against a plain scalar loop.
#include <opencv2/dnn.hpp>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "nnrun_post.h"
#include "ratio.h"

// Discards its message, so logging adds no output or formatting time to the measurements.
extern "C" int msg_debug(unsigned int, const char *, int, const char *, ...)
{
	return 0;
}

namespace {

constexpr int kCandidates = YOLO_MAX_CANDIDATES;
constexpr int kOutputValues = 145000;

// Boxes of one class scattered over a 640 by 640 input, many overlapping.
std::vector<YOLO_CAND> make_candidates()
{
	// Reseeding on each call gives both suppression benchmarks the same boxes.
	srand(11);
	std::vector<YOLO_CAND> c(kCandidates);
	for (YOLO_CAND &b : c) {
		float x = static_cast<float>(rand() % 600), y = static_cast<float>(rand() % 600);
		float w = static_cast<float>(20 + rand() % 80), h = static_cast<float>(20 + rand() % 80);
		b = {x, y, x + w, y + h, static_cast<float>(rand() % 10000) / 10000.0f, 0, 0};
	}
	return c;
}

void BM_nms_ours(benchmark::State &state)
{
	std::vector<YOLO_CAND> src = make_candidates(), work(kCandidates);
	int kept = 0;
	for (auto _ : state) {
		// Sorting reorders the boxes and suppression marks them, so each iteration starts from a
		// fresh copy; the copy is part of the measured time.
		memcpy(work.data(), src.data(), sizeof(YOLO_CAND) * kCandidates);
		// The upper bound is the last index, not the count. Sorting comes first so that higher
		// scores are considered before the boxes they may suppress.
		yolo_descending_sort_box(work.data(), 0, kCandidates - 1, YOLO_CAND_VALUES);
		yolo_non_maximum_suppression(work.data(), kCandidates, 0.45f);
		kept = 0;
		for (const YOLO_CAND &b : work)
			kept += !b.suppressed;
		benchmark::DoNotOptimize(kept);
	}
	// Both suppression benchmarks report this counter, so their results can be compared as well as
	// their speed.
	state.counters["kept"] = kept;
}

void BM_nms_opencv(benchmark::State &state)
{
	std::vector<YOLO_CAND> src = make_candidates();
	std::vector<cv::Rect2d> boxes;
	std::vector<float> scores;
	for (const YOLO_CAND &b : src) {
		// Rect2d takes a width and height, not a second corner: x1 = 10 and x2 = 50 become a width
		// of 40.
		boxes.emplace_back(b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
		scores.push_back(b.score);
	}
	std::vector<int> keep;
	for (auto _ : state) {
		// NMSBoxes orders the scores itself, so this time includes sorting, as ours does.
		cv::dnn::NMSBoxes(boxes, scores, 0.0f, 0.45f, keep);
		benchmark::DoNotOptimize(keep.data());
	}
	state.counters["kept"] = static_cast<double>(keep.size());
}

std::vector<int8_t> make_output()
{
	std::vector<int8_t> v(kOutputValues);
	// 37 is odd, so the narrowed values run through all 256 int8 values before repeating.
	for (size_t i = 0; i < v.size(); i++)
		v[i] = static_cast<int8_t>(i * 37 + 5);
	return v;
}

void BM_convert_ours(benchmark::State &state)
{
	std::vector<int8_t> src = make_output();
	std::vector<float> dst(kOutputValues);
	for (auto _ : state) {
		fixed2float(src.data(), AI_PXLFMT_INT8 | 4, dst.data(), kOutputValues, 3, 0.75f);
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetItemsProcessed(state.iterations() * kOutputValues);
}

// The plain form: the format looked at and the divisor applied per element,
// one element at a time.
__attribute__((noinline, optimize("no-tree-vectorize"))) void scalar_fixed2float(const void *src, uint32_t fmt, float *dst, int n, int zp,
						  float scale)
{
	// The low five bits of the format give the power of two to divide by; the 4 passed below means
	// 16.
	float d = static_cast<float>(1u << (fmt & 31));
	for (int i = 0; i < n; i++) {
		int e;
		switch (fmt & AI_PXLFMT_TYPE_MASK) {
		case AI_PXLFMT_INT8:
			// The zero point is narrowed to the element type first, so 200 would count as -56
			// here.
			e = static_cast<const int8_t *>(src)[i] - static_cast<int8_t>(zp);
			break;
		case AI_PXLFMT_UINT8:
			e = static_cast<const uint8_t *>(src)[i] - static_cast<uint8_t>(zp);
			break;
		case AI_PXLFMT_INT16:
			e = static_cast<const int16_t *>(src)[i] - static_cast<int16_t>(zp);
			break;
		// Any type other than the three above is read as unsigned 16-bit.
		default:
			e = static_cast<const uint16_t *>(src)[i] - static_cast<uint16_t>(zp);
			break;
		}
		// With zero point 3, divisor 16 and scale 0.75, the first input value 5 becomes 2 / 16 *
		// 0.75 = 0.09375.
		dst[i] = static_cast<float>(e) / d * scale;
	}
}

void BM_convert_scalar(benchmark::State &state)
{
	std::vector<int8_t> src = make_output();
	std::vector<float> dst(kOutputValues);
	for (auto _ : state) {
		scalar_fixed2float(src.data(), AI_PXLFMT_INT8 | 4, dst.data(), kOutputValues, 3, 0.75f);
		benchmark::DoNotOptimize(dst.data());
	}
	// Counts values rather than bytes, as in BM_convert_ours, so the two rates compare directly.
	state.SetItemsProcessed(state.iterations() * kOutputValues);
}

BENCHMARK(BM_nms_ours);
BENCHMARK(BM_nms_opencv);
BENCHMARK(BM_convert_ours);
BENCHMARK(BM_convert_scalar);

} // namespace

int main(int argc, char **argv)
{
	return bench::run_and_report(argc, argv,
				     {{"BM_nms_ours", "BM_nms_opencv", "NMS of 500 candidates vs cv::dnn::NMSBoxes", 1.0},
				      {"BM_convert_ours", "BM_convert_scalar",
				       "145,000-value int8 output to float vs a scalar loop", 0.0}});
}
