// Small dense matrices of the two Kalman filters (row-major, stride 3 or 4).
#include <math.h>

#include "eis_internal.h"

namespace {

// Determinant of the top-left n x n block by cofactor expansion along the
// first row; the minors keep the stride S.
template <int S> double det(const double *m, int n)
{
	// Ends the recursion: each level of the expansion passes n - 1, so a 3 x 3 block reaches this
	// after two steps.
	if (n <= 1)
		return m[0];
	double sum = 0, minor[S * S];
	for (int c = 0; c < n; c++) {
		for (int i = 1; i < n; i++)
			for (int j = 0, k = 0; j < n; j++)
				if (j != c)
					minor[(i - 1) * S + k++] = m[i * S + j];
		double sign = (c & 1) ? -1.0 : 1.0;
		// For a 2 x 2 block with rows 1 2 and 3 4, column 0 adds 1 * 4 and column 1 subtracts 2 *
		// 3, giving -2.
		sum += sign * m[c] * det<S>(minor, n - 1);
	}
	return sum;
}

// Final step of the inversion: the transposed cofactors divided by the determinant of m. Only the
// n x n block of out is written.
template <int S> void trans(double *out, const double *m, const double *cof, int n)
{
	double d = det<S>(m, n);
	if (d == 0)
		EIS_ERR("matrix inverse doesn't exist!");
	double r[S * S] = {};
	for (int i = 0; i < n; i++)
		for (int j = 0; j < n; j++)
			r[i * S + j] = cof[j * S + i] / d;
	for (int i = 0; i < n; i++)
		for (int j = 0; j < n; j++)
			out[i * S + j] = r[i * S + j];
}

// Despite the name, out receives the inverse of m, not its cofactors; kalman_step uses it to
// invert H P^ H' + R for the gain.
template <int S> void cofactors(double *out, const double *m, int n)
{
	double cof[S * S] = {}, minor[S * S];
	if (n == 1) {
		// A 1 x 1 matrix has no minor to expand; a cofactor of 1 makes trans return 1 / m[0].
		cof[0] = 1;
	} else {
		for (int p = 0; p < n; p++)
			for (int q = 0; q < n; q++) {
				// a and b count only the kept rows and columns, closing the gap: with n = 3 and p
				// = 1, source rows 0 and 2 become minor rows 0 and 1.
				int a = 0;
				for (int i = 0; i < n; i++) {
					if (i == p)
						continue;
					int b = 0;
					for (int j = 0; j < n; j++)
						if (j != q)
							minor[a * S + b++] = m[i * S + j];
					a++;
				}
				cof[p * S + q] = pow(-1.0, p + q) * det<S>(minor, n - 1);
			}
	}
	trans<S>(out, m, cof, n);
}

template <int S> void multiply(double *out, const double *a, const double *b)
{
	// Collected locally so that out may be the same array as a or b.
	double r[S * S];
	for (int i = 0; i < S; i++)
		for (int j = 0; j < S; j++) {
			double s = 0;
			for (int k = 0; k < S; k++)
				s += a[i * S + k] * b[k * S + j];
			r[i * S + j] = s;
		}
	for (int i = 0; i < S * S; i++)
		out[i] = r[i];
}

template <int S> void transpose(double *out, const double *a)
{
	// Writing straight into out would overwrite elements still to be read when out is a.
	double r[S * S];
	for (int i = 0; i < S; i++)
		for (int j = 0; j < S; j++)
			r[j * S + i] = a[i * S + j];
	for (int i = 0; i < S * S; i++)
		out[i] = r[i];
}

// The order arrives as a double; anything outside 1..S is clamped so that
// the expansion never leaves the matrix.
template <int S> int order(double n)
{
	// The negated test also catches NaN, which must not reach the integer cast.
	if (!(n >= 1))
		return 1;
	// Comparing before the cast keeps huge or infinite orders out of it; fractions truncate, so
	// 2.9 gives 2.
	return n > S ? S : (int)n;
}

} // namespace

extern "C" {

double determinant3(const double m[9], double n) { return det<3>(m, order<3>(n)); }
void cofactors3(double out[9], const double m[9], double n) { cofactors<3>(out, m, order<3>(n)); }
void trans3(double out[9], const double m[9], const double cof[9], double n)
{
	trans<3>(out, m, cof, order<3>(n));
}
void matrix_multiply3(double out[9], const double a[9], const double b[9]) { multiply<3>(out, a, b); }
void matrix_transpose3(double out[9], const double a[9]) { transpose<3>(out, a); }

double determinant4(const double m[16], double n) { return det<4>(m, order<4>(n)); }
void cofactors4(double out[16], const double m[16], double n) { cofactors<4>(out, m, order<4>(n)); }
void trans4(double out[16], const double m[16], const double cof[16], double n)
{
	trans<4>(out, m, cof, order<4>(n));
}
void matrix_multiply4(double out[16], const double a[16], const double b[16]) { multiply<4>(out, a, b); }
void matrix_transpose4(double out[16], const double a[16]) { transpose<4>(out, a); }

} // extern "C"
