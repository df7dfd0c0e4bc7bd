// Outside oracles: OpenCV for resize, warp, remap, the undistortion maps
// and rotation, numpy for the SVD. Where a Part's rounding differs from
// the oracle's the tolerance is stated with the case; rotation and the
// integer remap must agree exactly.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <string>
#include <vector>

#include "matrix_check.h"
#include "nnrun_img.h"

namespace {

cv::Mat random_mat(std::mt19937 &rng, int rows, int cols, int type)
{
	cv::Mat m(rows, cols, type);
	for (size_t i = 0; i < m.total() * m.elemSize(); i++)
		m.data[i] = static_cast<uint8_t>(rng());
	return m;
}

// Largest difference between two images of one size, and how many bytes
// differ at all.
struct difference {
	int largest = 0;
	size_t count = 0;
};

difference compare(const cv::Mat &a, const cv::Mat &b)
{
	difference d;
	for (int r = 0; r < a.rows; r++)
		for (size_t i = 0; i < a.cols * a.elemSize(); i++) {
			int v = abs(a.ptr<uint8_t>(r)[i] - b.ptr<uint8_t>(r)[i]);
			d.largest = std::max(d.largest, v);
			d.count += v != 0;
		}
	return d;
}

struct size_case {
	int sw, sh, dw, dh;
};

// No exact halving: OpenCV switches to area interpolation there.
const size_case g_sizes[] = {{640, 360, 300, 168}, {64, 48, 100, 75}, {1920, 1080, 512, 288},
			     {33, 17, 7, 40}, {200, 100, 201, 99}};

// Both use 11-bit weights and the same vertical rounding; their
// horizontal passes round differently, so a byte may differ by 1.
TEST(Oracle, BilinearAgainstOpenCvWithinOne)
{
	cv::setNumThreads(1);
	std::mt19937 rng(71);
	for (const size_case &c : g_sizes)
		for (int type : {CV_8UC1, CV_8UC2, CV_8UC4}) {
			cv::Mat src = random_mat(rng, c.sh, c.sw, type), ours(c.dh, c.dw, type), theirs;
			cv::GaussianBlur(src, src, cv::Size(5, 5), 1.5); // camera-like, not noise
			auto k = type == CV_8UC1 ? resize_bilinear_c1 : type == CV_8UC2 ? resize_bilinear_c2 : resize_bilinear_c4;
			ASSERT_EQ(0, k(src.data, c.sw, c.sh, static_cast<int32_t>(src.step), ours.data, c.dw, c.dh,
				       static_cast<int32_t>(ours.step)));
			cv::resize(src, theirs, cv::Size(c.dw, c.dh), 0, 0, cv::INTER_LINEAR);
			difference d = compare(ours, theirs);
			EXPECT_LE(d.largest, 1) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
		}
}

// OpenCV takes floor(x * src / dst) in double precision, we the integer
// quotient: the same columns and rows.
TEST(Oracle, NearestAgainstOpenCvExactly)
{
	cv::setNumThreads(1);
	std::mt19937 rng(72);
	for (const size_case &c : g_sizes)
		for (int type : {CV_8UC1, CV_8UC2, CV_8UC4}) {
			cv::Mat src = random_mat(rng, c.sh, c.sw, type), ours(c.dh, c.dw, type), theirs;
			std::vector<uint32_t> table(c.dw);
			auto k = type == CV_8UC1 ? resize_nn_c1 : type == CV_8UC2 ? resize_nn_c2 : resize_nn_c4;
			ASSERT_EQ(0, k(src.data, c.sw, c.sh, static_cast<uint32_t>(src.step), ours.data, c.dw, c.dh,
				       static_cast<uint32_t>(ours.step), table.data()));
			cv::resize(src, theirs, cv::Size(c.dw, c.dh), 0, 0, cv::INTER_NEAREST);
			EXPECT_EQ(0u, compare(ours, theirs).count) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
		}
}

// OpenCV interpolates at 1/32 pixel, we at 1/1024: on a smooth image a
// byte may differ by 2. The matrix maps destination to source, which
// OpenCV calls the inverse map.
TEST(Oracle, WarpAgainstOpenCvWithinTwo)
{
	cv::setNumThreads(1);
	std::mt19937 rng(73);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	for (int type : {CV_8UC1, CV_8UC2})
		for (int i = 0; i < 12; i++) {
			cv::Mat src = random_mat(rng, 120, 160, type), ours(100, 130, type), theirs(100, 130, type);
			cv::GaussianBlur(src, src, cv::Size(7, 7), 2.0);
			float a = u(rng) * 3.1f, s = 0.6f + 0.8f * (u(rng) + 1.0f);
			float m[6] = {s * cosf(a), -s * sinf(a), 80 + 40 * u(rng), s * sinf(a), s * cosf(a), 60 + 30 * u(rng)};
			uint32_t border = 0x4080;
			auto k = type == CV_8UC1 ? warpaffine_bilinear_c1 : warpaffine_bilinear_c2;
			ASSERT_EQ(0, k(src.data, 160, 120, static_cast<int32_t>(src.step), ours.data, 130, 100,
				       static_cast<int32_t>(ours.step), m, 0, border, nullptr));
			cv::Mat mat = (cv::Mat_<double>(2, 3) << m[0], m[1], m[2], m[3], m[4], m[5]);
			cv::warpAffine(src, theirs, mat, theirs.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
				       cv::BORDER_CONSTANT, cv::Scalar(0x80, 0x40));
			difference d = compare(ours, theirs);
			EXPECT_LE(d.largest, 2) << "case " << i;
		}
}

// An integer map, nearest sampling and a transparent border: the same
// table lookup as ours, byte for byte.
TEST(Oracle, RemapAgainstOpenCvExactly)
{
	std::mt19937 rng(74);
	const int w = 96, h = 64;
	cv::Mat src = random_mat(rng, h, w, CV_8UC1), map(h, w, CV_16SC2);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) {
			map.at<cv::Vec2s>(y, x)[0] = static_cast<int16_t>(static_cast<int>(rng() % (w + 20)) - 10);
			map.at<cv::Vec2s>(y, x)[1] = static_cast<int16_t>(static_cast<int>(rng() % (h + 20)) - 10);
		}
	cv::Mat ours = random_mat(rng, h, w, CV_8UC1), theirs = ours.clone();
	ASSERT_EQ(0, undistort_img(src.data, ours.data, map.ptr<int16_t>(), w, h));
	cv::remap(src, theirs, map, cv::Mat(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
	EXPECT_EQ(0u, compare(ours, theirs).count);
}

// OpenCV's maps in float against our truncated table, for whole-number
// focal lengths: the table is OpenCV's position truncated, give or take
// the last bit of single precision (a pixel at a whole-number boundary).
TEST(Oracle, MappingTablesAgainstOpenCvWithinOne)
{
	const int w = 160, h = 120;
	const double k[9] = {120, 0, 81.5, 0, 118, 59.25, 0, 0, 1};
	cv::Mat K(3, 3, CV_64F, const_cast<double *>(k));
	for (int fisheye = 0; fisheye < 2; fisheye++) {
		const double d[4] = {fisheye ? 0.08 : -0.25, fisheye ? -0.01 : 0.07, fisheye ? 0.003 : 0.001,
				     fisheye ? -0.001 : -0.002};
		cv::Mat D(1, 4, CV_64F, const_cast<double *>(d)), mx, my;
		if (fisheye)
			cv::fisheye::initUndistortRectifyMap(K, D, cv::Mat::eye(3, 3, CV_64F), K, cv::Size(w, h), CV_32FC1,
							     mx, my);
		else
			cv::initUndistortRectifyMap(K, D, cv::Mat(), K, cv::Size(w, h), CV_32FC1, mx, my);
		std::vector<int16_t> table(2 * w * h);
		ASSERT_EQ(0, calc_mapping_table(static_cast<uint8_t>(fisheye), k, d, table.data(), w, h));
		int off = 0;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++) {
				size_t e = 2 * (static_cast<size_t>(y) * w + x);
				double tx = trunc(mx.at<float>(y, x)), ty = trunc(my.at<float>(y, x));
				ASSERT_LE(fabs(table[e] - tx), 1.0) << fisheye << " " << x << "," << y;
				ASSERT_LE(fabs(table[e + 1] - ty), 1.0) << fisheye << " " << x << "," << y;
				off += table[e] != tx || table[e + 1] != ty;
			}
		EXPECT_LT(off, w * h / 100) << fisheye;
	}
}

// A 1080p frame's planes turned both ways, Y as one-byte and U,V as
// two-byte pixels: identical to cv::rotate.
TEST(Oracle, RotationAgainstOpenCvExactly)
{
	std::mt19937 rng(75);
	cv::Mat y = random_mat(rng, 1080, 1920, CV_8UC1), uv = random_mat(rng, 540, 960, CV_8UC2);
	for (uint32_t code : {0u, 1u}) {
		int how = code == NNRUN_ROTATE_CW ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE;
		auto k1 = code == NNRUN_ROTATE_CW ? rotate270_c1 : rotate90_c1;
		auto k2 = code == NNRUN_ROTATE_CW ? rotate270_c2 : rotate90_c2;
		cv::Mat oy(1920, 1080, CV_8UC1), ouv(960, 540, CV_8UC2), ty, tuv;
		ASSERT_EQ(0, k1(y.data, 1920, 1080, static_cast<int32_t>(y.step), oy.data, 1080, 1920,
				static_cast<int32_t>(oy.step)));
		ASSERT_EQ(0, k2(uv.data, 960, 540, static_cast<int32_t>(uv.step), ouv.data, 540, 960,
				static_cast<int32_t>(ouv.step)));
		cv::rotate(y, ty, how);
		cv::rotate(uv, tuv, how);
		EXPECT_EQ(0u, compare(oy, ty).count) << code;
		EXPECT_EQ(0u, compare(ouv, tuv).count) << code;
	}
}

// numpy's singular values of random matrices of every shape up to 8 x 8
// against ours, sorted, within 1e-5.
TEST(Oracle, SvdAgainstNumpy)
{
	std::mt19937 rng(76);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	char path[] = "/tmp/nnrun_svd_XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	FILE *f = fdopen(fd, "w");
	std::vector<std::vector<double>> ours;
	for (int m = 1; m <= 8; m++)
		for (int n = 1; n <= 8; n++)
			for (int rep = 0; rep < 3; rep++) {
				std::vector<float> a(static_cast<size_t>(m) * n);
				for (float &x : a)
					x = u(rng);
				svd_case s(m, n, a);
				ASSERT_EQ(0, s.run());
				ours.push_back(s.sorted_values());
				fprintf(f, "%d %d", m, n);
				for (float x : a)
					fprintf(f, " %.9g", x);
				fprintf(f, "\n");
			}
	fclose(f);
	std::string cmd = std::string("/usr/bin/python3 -c '"
				      "import sys, numpy as np\n"
				      "for line in open(sys.argv[1]):\n"
				      "    v = line.split(); m, n = int(v[0]), int(v[1])\n"
				      "    a = np.array([float(x) for x in v[2:]]).reshape(m, n)\n"
				      "    print(\" \".join(repr(float(s)) for s in np.linalg.svd(a, compute_uv=False)))\n"
				      "' ") + path;
	FILE *p = popen(cmd.c_str(), "r");
	ASSERT_NE(nullptr, p);
	char line[4096];
	size_t i = 0;
	while (fgets(line, sizeof(line), p)) {
		ASSERT_LT(i, ours.size());
		char *at = line, *end;
		size_t j = 0;
		for (double v = strtod(at, &end); end != at; v = strtod(at = end, &end), j++)
			EXPECT_NEAR(v, ours[i][j], 1e-5) << "matrix " << i << " value " << j;
		// numpy gives min(m, n) values; the rest of ours are zero
		for (; j < ours[i].size(); j++)
			EXPECT_NEAR(0.0, ours[i][j], 1e-5) << "matrix " << i << " value " << j;
		i++;
	}
	EXPECT_EQ(0, pclose(p));
	unlink(path);
	EXPECT_EQ(ours.size(), i);
}

} // namespace
