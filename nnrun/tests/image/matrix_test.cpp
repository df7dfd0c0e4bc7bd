// The 1-based allocators, the hypotenuse, the standard deviation, product
// and transpose, and the SVD's pinned cases; numpy checks the SVD over
// random matrices in the oracle suite.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "matrix_check.h"
#include "nnrun_matrix.h"
#include "test_log.h"

namespace {

TEST(Matrix, VectorsAndMatricesCoverTheirIndexRanges)
{
	// lower bounds other than 1; the sanitizer build sees every write
	float *v = nnrun_dvector(-2, 3);
	ASSERT_NE(nullptr, v);
	for (int i = -2; i <= 3; i++)
		v[i] = static_cast<float>(i);
	EXPECT_EQ(-2.0f, v[-2]);
	free_dvector(v, -2);

	float **m = nnrun_dmatrix(2, 4, 0, 5);
	ASSERT_NE(nullptr, m);
	for (int r = 2; r <= 4; r++)
		for (int c = 0; c <= 5; c++)
			m[r][c] = static_cast<float>(10 * r + c);
	for (int r = 2; r < 4; r++)
		EXPECT_EQ(m[r] + 6, m[r + 1]) << "rows are consecutive";
	EXPECT_EQ(45.0f, m[4][5]);
	free_dvector(m[2], 0);
	free_dmatrix(m, 2);

	EXPECT_EQ(nullptr, nnrun_dvector(3, 1));
	EXPECT_EQ(nullptr, nnrun_dmatrix(1, 2, 5, 1));
	// 2^32 x 2^32 elements: the size does not fit, nothing is asked for
	EXPECT_EQ(nullptr, nnrun_dmatrix(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX));
}

TEST(Matrix, HypotenuseWithoutOverflow)
{
	struct {
		float a, b, want;
	} cases[] = {
		{3, 4, 5}, {-3, 4, 5}, {4, -3, 5}, {0, 0, 0}, {0, -2, 2}, {1e30f, 1e30f, 1.41421356e30f},
		{1e-30f, 1e-30f, 1.41421356e-30f},
	};
	for (auto &c : cases)
		EXPECT_FLOAT_EQ(c.want, sqrt_sum_sq(c.a, c.b)) << c.a << ", " << c.b;
}

TEST(Matrix, PopulationStandardDeviation)
{
	const float four[] = {1, 2, 3, 4}, one[] = {7};
	float s = -1;
	ASSERT_EQ(0, cal_std(four, 4, &s));
	EXPECT_FLOAT_EQ(sqrtf(1.25f), s);
	ASSERT_EQ(0, cal_std(one, 1, &s));
	EXPECT_EQ(0.0f, s);
	ASSERT_EQ(0, cal_std(one, 0, &s));
	EXPECT_TRUE(isnan(s));
	EXPECT_EQ(-1, cal_std(nullptr, 4, &s));
}

TEST(Matrix, TransposeAndProduct)
{
	// the 5 x 2 landmark shape of face correction: T (2 x 5) times B (5 x 2)
	const float p[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
	float t[10];
	ASSERT_EQ(0, nnrun_matrix_transpose(p, t, 5, 2));
	EXPECT_EQ((std::vector<float>{1, 3, 5, 7, 9, 2, 4, 6, 8, 10}), std::vector<float>(t, t + 10));
	const float b[10] = {1, 0, 0, 1, 1, 1, 2, -1, 0.5f, 0.25f};
	float c[4];
	ASSERT_EQ(0, nnrun_matrix_multiply(t, b, c, 2, 5, 2));
	for (int i = 0; i < 2; i++)
		for (int j = 0; j < 2; j++) {
			double want = 0;
			for (int k = 0; k < 5; k++)
				want += static_cast<double>(t[i * 5 + k]) * b[k * 2 + j];
			EXPECT_FLOAT_EQ(static_cast<float>(want), c[i * 2 + j]);
		}
	EXPECT_EQ(-1, nnrun_matrix_transpose(nullptr, t, 5, 2));
	EXPECT_EQ(-1, nnrun_matrix_multiply(t, nullptr, c, 2, 5, 2));
	EXPECT_EQ(-1, nnrun_matrix_multiply(t, b, nullptr, 2, 5, 2));
}

// The pinned decompositions: the identity and a diagonal come back as
// minus the identity on both sides, the values unsorted.
TEST(Svd, DiagonalMatricesGiveMinusTheIdentity)
{
	struct {
		float d1, d2;
	} cases[] = {{1, 1}, {2, 3}};
	for (auto &c : cases) {
		svd_case s(2, 2, {c.d1, 0, 0, c.d2});
		ASSERT_EQ(0, s.run());
		EXPECT_FLOAT_EQ(c.d1, s.w[1]);
		EXPECT_FLOAT_EQ(c.d2, s.w[2]);
		for (int i = 1; i <= 2; i++)
			for (int j = 1; j <= 2; j++) {
				EXPECT_FLOAT_EQ(i == j ? -1.0f : 0.0f, s.a[i][j] + 0.0f);
				EXPECT_FLOAT_EQ(i == j ? -1.0f : 0.0f, s.v[i][j] + 0.0f);
			}
	}
}

TEST(Svd, NegativeDeterminantKeepsValuesNonNegative)
{
	svd_case s(2, 2, {0.5f, 2.0f, 3.0f, -1.0f});
	ASSERT_EQ(0, s.run());
	EXPECT_GE(s.w[1], 0.0f);
	EXPECT_GE(s.w[2], 0.0f);
	EXPECT_LT(s.rebuild_error(), 1e-5);
	EXPECT_LT(s.orthonormality_error(), 1e-5);
}

// Rebuild and orthonormality over random shapes; numpy's values are
// compared in the oracle suite.
TEST(Svd, RandomMatricesRebuild)
{
	std::mt19937 rng(21);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	for (int m = 1; m <= 7; m++)
		for (int n = 1; n <= 7; n++) {
			std::vector<float> a(static_cast<size_t>(m) * n);
			for (float &x : a)
				x = u(rng);
			svd_case s(m, n, a);
			ASSERT_EQ(0, s.run());
			EXPECT_LT(s.rebuild_error(), 1e-5) << m << " x " << n;
			if (m >= n) {
				EXPECT_LT(s.orthonormality_error(), 1e-5) << m << " x " << n;
			}
			for (int j = 1; j <= n; j++)
				EXPECT_GE(s.w[j], 0.0f);
		}
}

// With a NaN in the matrix the splitting tests never hold; the
// decomposition stays inside its arrays and returns.
TEST(Svd, NotANumberStaysInside)
{
	svd_case s(3, 3, {1, 2, NAN, 4, 5, 6, 7, 8, 9});
	test_log_clear();
	EXPECT_EQ(0, s.run());
	EXPECT_EQ(2, test_log_level("no convergence in 30 cal_svd iterations"));
}

TEST(Svd, RefusesNullArguments)
{
	svd_case s(2, 2, {1, 0, 0, 1});
	test_log_clear();
	EXPECT_EQ(-1, cal_svd(nullptr, 2, 2, s.w, s.v));
	EXPECT_EQ(-1, cal_svd(s.a, 2, 2, nullptr, s.v));
	EXPECT_EQ(-1, cal_svd(s.a, 2, 2, s.w, nullptr));
	EXPECT_EQ(3, test_log_count("invalid param for cal_svd"));
	EXPECT_EQ(3, test_log_level("invalid param for cal_svd"));
}

} // namespace
