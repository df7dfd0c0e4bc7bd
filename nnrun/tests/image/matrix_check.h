// One decomposition by cal_svd on the library's own 1-based arrays, and
// the checks that need no outside oracle: the rebuild U diag(w) V^T and
// the orthonormality of U's and V's columns, in double precision.
#ifndef NNRUN_MATRIX_CHECK_H
#define NNRUN_MATRIX_CHECK_H

#include <math.h>

#include <algorithm>
#include <vector>

#include "nnrun_matrix.h"

struct svd_case {
	int m, n;
	std::vector<float> input; // row-major m x n
	float **a, **v, *w;

	svd_case(int rows, int cols, std::vector<float> values) : m(rows), n(cols), input(std::move(values))
	{
		a = nnrun_dmatrix(1, m, 1, n);
		v = nnrun_dmatrix(1, n, 1, n);
		w = nnrun_dvector(1, n);
		for (int i = 1; i <= m; i++)
			for (int j = 1; j <= n; j++)
				a[i][j] = input[(i - 1) * n + (j - 1)];
	}
	~svd_case()
	{
		free_dvector(a[1], 1);
		free_dmatrix(a, 1);
		free_dvector(v[1], 1);
		free_dmatrix(v, 1);
		free_dvector(w, 1);
	}
	svd_case(const svd_case &) = delete;
	svd_case &operator=(const svd_case &) = delete;

	int run() { return cal_svd(a, m, n, w, v); }

	double rebuild_error() const
	{
		double worst = 0;
		for (int i = 1; i <= m; i++)
			for (int j = 1; j <= n; j++) {
				double s = 0;
				for (int k = 1; k <= n; k++)
					s += static_cast<double>(a[i][k]) * w[k] * v[j][k];
				worst = std::max(worst, fabs(s - input[(i - 1) * n + (j - 1)]));
			}
		return worst;
	}

	// Columns of U (m >= n) and of V: their dot products against the
	// identity.
	double orthonormality_error() const
	{
		double worst = 0;
		for (int p = 1; p <= n; p++)
			for (int q = 1; q <= n; q++) {
				double du = 0, dv = 0;
				for (int i = 1; i <= m; i++)
					du += static_cast<double>(a[i][p]) * a[i][q];
				for (int i = 1; i <= n; i++)
					dv += static_cast<double>(v[i][p]) * v[i][q];
				double want = p == q ? 1.0 : 0.0;
				worst = std::max(worst, std::max(fabs(du - want), fabs(dv - want)));
			}
		return worst;
	}

	// The singular values, largest first.
	std::vector<double> sorted_values() const
	{
		std::vector<double> s(w + 1, w + n + 1);
		std::sort(s.rbegin(), s.rend());
		return s;
	}
};

#endif
