// 1-based vectors and matrices, the Golub-Reinsch singular value
// decomposition, the population standard deviation and row-major product
// and transpose, all in single precision.
#include "nnrun_matrix.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "log.h"

namespace {

// Elements of the range lo ... hi plus the spare in front; 0 when the
// range is empty or its count does not fit.
size_t block_elements(int32_t lo, int32_t hi)
{
	int64_t n = static_cast<int64_t>(hi) - lo + 2;
	if (n < 2 || n > static_cast<int64_t>(SIZE_MAX / sizeof(float)))
		return 0;
	return static_cast<size_t>(n);
}

// The block's first element is a spare, so index lo is its second element.
// The arithmetic goes through integers: the 1-based pointer may lie
// outside the block, which pointer arithmetic may not express.
template <typename T>
T *one_based(T *block, int32_t lo)
{
	return reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(block) -
				     static_cast<uintptr_t>(static_cast<intptr_t>(lo) - 1) * sizeof(T));
}

template <typename T>
T *block_of(T *one_based_ptr, int32_t lo)
{
	return reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(one_based_ptr) +
				     static_cast<uintptr_t>(static_cast<intptr_t>(lo) - 1) * sizeof(T));
}

inline float sign_of(float x, float y)
{
	return y >= 0.0f ? fabsf(x) : -fabsf(x);
}

// A plane rotation of columns p and q of an n-row 1-based matrix.
void rotate_columns(float **m, int32_t rows, int32_t p, int32_t q, float c, float s)
{
	for (int32_t j = 1; j <= rows; j++) {
		float y = m[j][p], z = m[j][q];
		m[j][p] = y * c + z * s;
		m[j][q] = z * c - y * s;
	}
}

// Householder reduction to bidiagonal form; rv1 receives the
// superdiagonal, the result is the norm that the splitting tests scale by.
float bidiagonalise(float **a, int32_t m, int32_t n, float *w, float *rv1)
{
	float g = 0.0f, scale = 0.0f, anorm = 0.0f;
	for (int32_t i = 1; i <= n; i++) {
		int32_t l = i + 1;
		rv1[i] = scale * g;
		float s = 0.0f;
		g = scale = 0.0f;
		if (i <= m) {
			for (int32_t k = i; k <= m; k++)
				scale += fabsf(a[k][i]);
			if (scale != 0.0f) {
				for (int32_t k = i; k <= m; k++) {
					a[k][i] /= scale;
					s += a[k][i] * a[k][i];
				}
				float f = a[i][i];
				g = -sign_of(sqrtf(s), f);
				float h = f * g - s;
				a[i][i] = f - g;
				for (int32_t j = l; j <= n; j++) {
					s = 0.0f;
					for (int32_t k = i; k <= m; k++)
						s += a[k][i] * a[k][j];
					f = s / h;
					for (int32_t k = i; k <= m; k++)
						a[k][j] += f * a[k][i];
				}
				for (int32_t k = i; k <= m; k++)
					a[k][i] *= scale;
			}
		}
		w[i] = scale * g;
		s = 0.0f;
		g = scale = 0.0f;
		if (i <= m && i != n) {
			for (int32_t k = l; k <= n; k++)
				scale += fabsf(a[i][k]);
			if (scale != 0.0f) {
				for (int32_t k = l; k <= n; k++) {
					a[i][k] /= scale;
					s += a[i][k] * a[i][k];
				}
				float f = a[i][l];
				g = -sign_of(sqrtf(s), f);
				float h = f * g - s;
				a[i][l] = f - g;
				for (int32_t k = l; k <= n; k++)
					rv1[k] = a[i][k] / h;
				for (int32_t j = l; j <= m; j++) {
					s = 0.0f;
					for (int32_t k = l; k <= n; k++)
						s += a[j][k] * a[i][k];
					for (int32_t k = l; k <= n; k++)
						a[j][k] += s * rv1[k];
				}
				for (int32_t k = l; k <= n; k++)
					a[i][k] *= scale;
			}
		}
		anorm = fmaxf(anorm, fabsf(w[i]) + fabsf(rv1[i]));
	}
	return anorm;
}

// Accumulation of the right-hand transformations into v.
void accumulate_right(float **a, int32_t n, float **v, const float *rv1)
{
	float g = 0.0f;
	int32_t l = n + 1;
	for (int32_t i = n; i >= 1; i--) {
		if (i < n) {
			if (g != 0.0f) {
				for (int32_t j = l; j <= n; j++)
					v[j][i] = (a[i][j] / a[i][l]) / g;
				for (int32_t j = l; j <= n; j++) {
					float s = 0.0f;
					for (int32_t k = l; k <= n; k++)
						s += a[i][k] * v[k][j];
					for (int32_t k = l; k <= n; k++)
						v[k][j] += s * v[k][i];
				}
			}
			for (int32_t j = l; j <= n; j++)
				v[i][j] = v[j][i] = 0.0f;
		}
		v[i][i] = 1.0f;
		g = rv1[i];
		l = i;
	}
}

// Accumulation of the left-hand transformations into a, which becomes U.
void accumulate_left(float **a, int32_t m, int32_t n, const float *w)
{
	for (int32_t i = m < n ? m : n; i >= 1; i--) {
		int32_t l = i + 1;
		float g = w[i];
		for (int32_t j = l; j <= n; j++)
			a[i][j] = 0.0f;
		if (g != 0.0f) {
			g = 1.0f / g;
			for (int32_t j = l; j <= n; j++) {
				float s = 0.0f;
				for (int32_t k = l; k <= m; k++)
					s += a[k][i] * a[k][j];
				float f = (s / a[i][i]) * g;
				for (int32_t k = i; k <= m; k++)
					a[k][j] += f * a[k][i];
			}
			for (int32_t j = i; j <= m; j++)
				a[j][i] *= g;
		} else {
			for (int32_t j = i; j <= m; j++)
				a[j][i] = 0.0f;
		}
		a[i][i] += 1.0f;
	}
}

// Index l at which the bidiagonal matrix splits above row k, and whether
// w[l - 1] is negligible so that rv1[l] must be cancelled first. rv1[1] is
// zero by construction, so the search always stops at l = 1 without
// cancellation; that stop is explicit here, because with a NaN in the
// input no test holds and the search would run past the first row.
int32_t split_index(const float *w, const float *rv1, int32_t k, float anorm, bool *cancel)
{
	*cancel = false;
	for (int32_t l = k; l >= 2; l--) {
		if (fabsf(rv1[l]) + anorm == anorm)
			return l;
		if (fabsf(w[l - 1]) + anorm == anorm) {
			*cancel = true;
			return l;
		}
	}
	return 1;
}

// Cancels rv1[l] when w[l - 1] is negligible.
void cancel_superdiagonal(float **a, int32_t m, float *w, float *rv1, int32_t l, int32_t k,
			  float anorm)
{
	int32_t nm = l - 1;
	float c = 0.0f, s = 1.0f;
	for (int32_t i = l; i <= k; i++) {
		float f = s * rv1[i];
		rv1[i] = c * rv1[i];
		if (fabsf(f) + anorm == anorm)
			break;
		float g = w[i];
		float h = sqrt_sum_sq(f, g);
		w[i] = h;
		h = 1.0f / h;
		c = g * h;
		s = -f * h;
		rotate_columns(a, m, nm, i, c, s);
	}
}

// One implicit-shift QR sweep over rows l ... k.
void qr_sweep(float **a, int32_t m, int32_t n, float *w, float *rv1, float **v, int32_t l, int32_t k)
{
	float z = w[k];
	float x = w[l];
	int32_t nm = k - 1;
	float y = w[nm];
	float g = rv1[nm];
	float h = rv1[k];
	float f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
	g = sqrt_sum_sq(f, 1.0f);
	f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
	float c = 1.0f, s = 1.0f;
	for (int32_t j = l; j <= nm; j++) {
		int32_t i = j + 1;
		g = rv1[i];
		y = w[i];
		h = s * g;
		g = c * g;
		z = sqrt_sum_sq(f, h);
		rv1[j] = z;
		c = f / z;
		s = h / z;
		f = x * c + g * s;
		g = g * c - x * s;
		h = y * s;
		y *= c;
		rotate_columns(v, n, j, i, c, s);
		z = sqrt_sum_sq(f, h);
		w[j] = z;
		if (z != 0.0f) {
			z = 1.0f / z;
			c = f * z;
			s = h * z;
		}
		f = c * g + s * y;
		x = c * y - s * g;
		rotate_columns(a, m, j, i, c, s);
	}
	rv1[l] = 0.0f;
	rv1[k] = f;
	w[k] = x;
}

constexpr int kMaxSweeps = 30;

} // namespace

float *nnrun_dvector(int32_t nl, int32_t nh)
{
	size_t n = block_elements(nl, nh);
	if (!n)
		return nullptr;
	float *block = static_cast<float *>(malloc(n * sizeof(float)));
	return block ? one_based(block, nl) : nullptr;
}

void free_dvector(float *v, int32_t nl)
{
	if (v)
		free(block_of(v, nl));
}

float **nnrun_dmatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch)
{
	size_t rows = block_elements(nrl, nrh), cols = block_elements(ncl, nch);
	if (!rows || !cols)
		return nullptr;
	rows -= 1;
	cols -= 1;
	if (rows > (SIZE_MAX / sizeof(float) - 1) / cols)
		return nullptr;
	float **index = static_cast<float **>(malloc((rows + 1) * sizeof(float *)));
	if (!index)
		return nullptr;
	float *data = static_cast<float *>(malloc((rows * cols + 1) * sizeof(float)));
	if (!data) {
		free(index);
		return nullptr;
	}
	float **m = one_based(index, nrl);
	m[nrl] = one_based(data, ncl);
	for (size_t i = 1; i < rows; i++)
		m[nrl + static_cast<int32_t>(i)] = m[nrl + static_cast<int32_t>(i) - 1] + cols;
	return m;
}

void free_dmatrix(float **m, int32_t nrl)
{
	if (m)
		free(block_of(m, nrl));
}

float sqrt_sum_sq(float a, float b)
{
	float absa = fabsf(a), absb = fabsf(b);
	if (absa > absb) {
		float r = absb / absa;
		return absa * sqrtf(1.0f + r * r);
	}
	if (absb == 0.0f)
		return 0.0f;
	float r = absa / absb;
	return absb * sqrtf(1.0f + r * r);
}

int cal_svd(float **a, int32_t m, int32_t n, float *w, float **v)
{
	if (!a || !w || !v) {
		LOG_E("invalid param for cal_svd");
		return -1;
	}
	float *rv1 = nnrun_dvector(1, n);
	if (!rv1) {
		LOG_E("nnrun_dvector rv1 failed");
		return -1;
	}
	float anorm = bidiagonalise(a, m, n, w, rv1);
	accumulate_right(a, n, v, rv1);
	accumulate_left(a, m, n, w);
	for (int32_t k = n; k >= 1; k--) {
		for (int its = 1; its <= kMaxSweeps; its++) {
			bool cancel;
			int32_t l = split_index(w, rv1, k, anorm, &cancel);
			if (cancel)
				cancel_superdiagonal(a, m, w, rv1, l, k, anorm);
			if (l == k) {
				if (w[k] < 0.0f) {
					w[k] = -w[k];
					for (int32_t j = 1; j <= n; j++)
						v[j][k] = -v[j][k];
				}
				break;
			}
			if (its == kMaxSweeps)
				LOG_W("no convergence in 30 cal_svd iterations");
			qr_sweep(a, m, n, w, rv1, v, l, k);
		}
	}
	free_dvector(rv1, 1);
	return 0;
}

int cal_std(const float *values, int32_t count, float *out)
{
	if (!values)
		return -1;
	float sum = 0.0f;
	for (int32_t i = 0; i < count; i++)
		sum += values[i];
	float n = static_cast<float>(count);
	float mean = sum / n;
	float sq = 0.0f;
	for (int32_t i = 0; i < count; i++) {
		float d = values[i] - mean;
		sq += d * d;
	}
	if (out)
		*out = sqrtf(sq / n);
	return 0;
}

int nnrun_matrix_multiply(const float *a, const float *b, float *c, int32_t m, int32_t n, int32_t p)
{
	if (!a || !b || !c)
		return -1;
	for (int32_t i = 0; i < m; i++)
		for (int32_t j = 0; j < p; j++) {
			float acc = 0.0f;
			for (int32_t k = 0; k < n; k++)
				acc = fmaf(a[static_cast<size_t>(i) * n + k], b[static_cast<size_t>(k) * p + j], acc);
			c[static_cast<size_t>(i) * p + j] = acc;
		}
	return 0;
}

int nnrun_matrix_transpose(const float *p, float *q, int32_t rows, int32_t columns)
{
	if (!p || !q)
		return -1;
	for (int32_t i = 0; i < columns; i++)
		for (int32_t j = 0; j < rows; j++)
			q[static_cast<size_t>(i) * rows + j] = p[static_cast<size_t>(j) * columns + i];
	return 0;
}
