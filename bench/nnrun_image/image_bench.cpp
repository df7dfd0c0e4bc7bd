// Image toolkit speed on 1080p NV12 frames, each against its peers on the
// same input in one run: bilinear resize (to a network input through the
// guarded entry point, and to 720p through the NV12 function, since the
// entry point caps the destination at 512) against OpenCV's cv::resize and
// libyuv's NV12Scale; quarter-turn rotation against cv::rotate; affine
// warp against cv::warpAffine. OpenCV runs on one thread and, like libyuv,
// plane by plane (Y as one-byte, U,V as two-byte pixels).
#include <libyuv/scale.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "nnrun_img.h"
#include "ratio.h"

// Times resize, quarter-turn rotation and affine warp on NV12 frames. Each timed body takes its
// input from source(), allocates its own destination and wraps both as descriptors or cv::Mat
// headers before the loop, so only the image calls are timed. main then hands pairs of benchmark
// names to bench::run_and_report, which runs the registered functions and prints peer time over
// our time.
extern "C" int msg_debug(unsigned int, const char *, int, const char *, ...)
{
	return 0;
}

namespace {

constexpr int kW = 1920, kH = 1080;

// An NV12 frame with camera-like content: smooth gradients and some noise.
struct frame {
	int w, h;
	std::vector<uint8_t> data;
	// A full-size Y plane is followed by interleaved U,V of half that size: 1920x1080 takes
	// 2073600 + 1036800 = 3110400 bytes. The vector zeroes its bytes, so a destination's memory
	// has been written once before timing starts.
	frame(int width, int height, bool fill) : w(width), h(height), data(static_cast<size_t>(width) * height * 3 / 2)
	{
		if (!fill)
			return;
		// The fixed seed gives the same noise in each run, so timings are taken on identical
		// pixels.
		std::mt19937 rng(5);
		// The gradient spans 38 to 218 and the noise adds at most 15, so the sum stays within 233
		// and the cast to a byte never wraps.
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				data[static_cast<size_t>(y) * w + x] =
					static_cast<uint8_t>(128 + 90 * sinf(x * 0.013f) * cosf(y * 0.021f) + rng() % 16);
		for (size_t i = static_cast<size_t>(w) * h; i < data.size(); i++)
			data[i] = static_cast<uint8_t>(100 + (i % 57) + rng() % 8);
	}
	uint8_t *y() { return data.data(); }
	uint8_t *uv() { return data.data() + static_cast<size_t>(w) * h; }
	// The descriptor borrows the vector's storage, so the frame must outlive it.
	NNRUN_IMG img() { return NNRUN_IMG{data.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(w), static_cast<uint32_t>(h)}; }
	cv::Mat ymat() { return cv::Mat(h, w, CV_8UC1, y()); }
	// One element is a U,V pair, so a row of w / 2 elements is still w bytes: 960x540 pairs for a
	// 1080p frame. Like ymat(), this is a header over the frame's bytes, with no copy and no
	// ownership.
	cv::Mat uvmat() { return cv::Mat(h / 2, w / 2, CV_8UC2, uv()); }
};

// Built on the first call and shared afterwards; callers reach it before their loops, so filling
// it is not timed. Benchmarks must treat it as read-only, or later ones would measure different
// input.
frame &source()
{
	static frame f(kW, kH, true);
	return f;
}

// ---- resize ---------------------------------------------------------------

void resize_ours(benchmark::State &state, int dw, int dh, bool guarded)
{
	frame &s = source();
	frame d(dw, dh, false);
	NNRUN_IMG si = s.img(), di = d.img();
	for (auto _ : state) {
		int r = guarded ? img_resize_bl(&si, &di) : img_resize_bl_yuv420sp(&si, &di);
		benchmark::DoNotOptimize(r);
	}
}

void resize_opencv(benchmark::State &state, int dw, int dh)
{
	// The setting is global to OpenCV; each OpenCV body makes it, so it also holds when a filter
	// runs just one of them.
	cv::setNumThreads(1);
	frame &s = source();
	frame d(dw, dh, false);
	cv::Mat sy = s.ymat(), suv = s.uvmat(), dy = d.ymat(), duv = d.uvmat();
	for (auto _ : state) {
		// The destination already has the requested size and type, so OpenCV writes into d's bytes
		// instead of allocating. The zero factors make it derive the scale from the two sizes.
		cv::resize(sy, dy, dy.size(), 0, 0, cv::INTER_LINEAR);
		cv::resize(suv, duv, duv.size(), 0, 0, cv::INTER_LINEAR);
		benchmark::DoNotOptimize(d.data.data());
	}
}

void resize_libyuv(benchmark::State &state, int dw, int dh)
{
	frame &s = source();
	frame d(dw, dh, false);
	for (auto _ : state) {
		// Both strides are in bytes and equal the luma width, since w / 2 pairs of two bytes fill
		// a chroma row.
		int r = libyuv::NV12Scale(s.y(), s.w, s.uv(), s.w, s.w, s.h, d.y(), d.w, d.uv(), d.w, d.w, d.h,
					  libyuv::kFilterBilinear);
		benchmark::DoNotOptimize(r);
	}
}

// 512x288 keeps the 16:9 shape: both sides shrink by 3.75.
void BM_resize512_ours(benchmark::State &s) { resize_ours(s, 512, 288, true); }
void BM_resize512_opencv(benchmark::State &s) { resize_opencv(s, 512, 288); }
void BM_resize512_libyuv(benchmark::State &s) { resize_libyuv(s, 512, 288); }
void BM_resize720_ours(benchmark::State &s) { resize_ours(s, 1280, 720, false); }
void BM_resize720_opencv(benchmark::State &s) { resize_opencv(s, 1280, 720); }
void BM_resize720_libyuv(benchmark::State &s) { resize_libyuv(s, 1280, 720); }

// ---- rotation -----------------------------------------------------------

void BM_rotate_ours(benchmark::State &state)
{
	frame &s = source();
	// A quarter turn swaps the sides, so the destination is 1080 wide and 1920 high.
	frame d(kH, kW, false);
	NNRUN_IMG si = s.img(), di = d.img();
	for (auto _ : state) {
		int r = rotate_img(&si, &di, NNRUN_ROTATE_CW);
		benchmark::DoNotOptimize(r);
	}
}

void BM_rotate_opencv(benchmark::State &state)
{
	cv::setNumThreads(1);
	frame &s = source();
	frame d(kH, kW, false);
	cv::Mat sy = s.ymat(), suv = s.uvmat(), dy = d.ymat(), duv = d.uvmat();
	for (auto _ : state) {
		cv::rotate(sy, dy, cv::ROTATE_90_CLOCKWISE);
		// Turning whole pairs keeps U before V; rotating single bytes would mix them up.
		cv::rotate(suv, duv, cv::ROTATE_90_CLOCKWISE);
		benchmark::DoNotOptimize(d.data.data());
	}
}

// ---- affine warp --------------------------------------------------------

// A 1080p output turned by 7 degrees and scaled by 0.9 about the centre of
// the frame: most blocks lie inside, the corners outside.
void warp_matrix(float *m)
{
	float a = 7.0f * 3.14159265f / 180.0f, s = 0.9f;
	m[0] = s * cosf(a);
	m[1] = -s * sinf(a);
	m[3] = s * sinf(a);
	m[4] = s * cosf(a);
	// The offsets keep the centre (960, 540) fixed: m[2] = 960 - 857.6 + 59.2 = about 161.7, and
	// m[5] is about -47.7. Output corner (1920, 1080) then maps to row 1127.7, below the source,
	// so the border fill is exercised too.
	m[2] = kW / 2.0f - m[0] * kW / 2.0f - m[1] * kH / 2.0f;
	m[5] = kH / 2.0f - m[3] * kW / 2.0f - m[4] * kH / 2.0f;
}

void BM_warp_ours(benchmark::State &state)
{
	frame &s = source();
	frame d(kW, kH, false);
	NNRUN_IMG si = s.img(), di = d.img();
	float m[6];
	warp_matrix(m);
	for (auto _ : state) {
		int r = warpaffine_bilinear_yuv420sp(&si, &di, m, NNRUN_WARP_BORDER_CONSTANT, NNRUN_WARP_BORDER_BLACK);
		benchmark::DoNotOptimize(r);
	}
}

void BM_warp_opencv(benchmark::State &state)
{
	cv::setNumThreads(1);
	frame &s = source();
	frame d(kW, kH, false);
	cv::Mat sy = s.ymat(), suv = s.uvmat(), dy = d.ymat(), duv = d.uvmat();
	float m[6];
	warp_matrix(m);
	cv::Mat my = (cv::Mat_<double>(2, 3) << m[0], m[1], m[2], m[3], m[4], m[5]);
	// Chroma coordinates are half the luma ones, so the linear terms stay and only the offsets
	// halve, 161.7 becoming about 80.8.
	cv::Mat muv = (cv::Mat_<double>(2, 3) << m[0], m[1], m[2] / 2, m[3], m[4], m[5] / 2);
	for (auto _ : state) {
		// WARP_INVERSE_MAP makes OpenCV take the matrix as output to source; without it, the
		// matrix would be inverted first.
		cv::warpAffine(sy, dy, my, dy.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
			       cv::Scalar(0));
		// 128 is neutral chroma, so with Y at 0 the uncovered area is black; zeros here would tint
		// it.
		cv::warpAffine(suv, duv, muv, duv.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
			       cv::Scalar(128, 128));
		benchmark::DoNotOptimize(d.data.data());
	}
}

// The macro registers each function under its own name, and main looks results up by that string:
// a renamed function needs its entry there changed, or its ratio prints n/a.
BENCHMARK(BM_resize512_ours);
BENCHMARK(BM_resize512_opencv);
BENCHMARK(BM_resize512_libyuv);
BENCHMARK(BM_resize720_ours);
BENCHMARK(BM_resize720_opencv);
BENCHMARK(BM_resize720_libyuv);
BENCHMARK(BM_rotate_ours);
BENCHMARK(BM_rotate_opencv);
BENCHMARK(BM_warp_ours);
BENCHMARK(BM_warp_opencv);

} // namespace

int main(int argc, char **argv)
{
	// The last value is the lowest accepted speed factor: at 0.7, 2.0 ms against a peer's 1.5 ms
	// gives 0.75x and is met. 0.0 prints the ratio without a verdict.
	return bench::run_and_report(
		argc, argv,
		{{"BM_resize512_ours", "BM_resize512_opencv", "NV12 1080p to 512x288 bilinear vs cv::resize", 1.0},
		 {"BM_resize512_ours", "BM_resize512_libyuv", "NV12 1080p to 512x288 bilinear vs libyuv NV12Scale", 0.7},
		 {"BM_resize720_ours", "BM_resize720_opencv", "NV12 1080p to 720p bilinear vs cv::resize", 0.0},
		 {"BM_resize720_ours", "BM_resize720_libyuv", "NV12 1080p to 720p bilinear vs libyuv NV12Scale", 0.0},
		 {"BM_rotate_ours", "BM_rotate_opencv", "NV12 1080p quarter turn vs cv::rotate", 1.0},
		 {"BM_warp_ours", "BM_warp_opencv", "NV12 1080p affine warp vs cv::warpAffine", 1.0}});
}
