/* Small single-precision linear algebra of libnnrun: 1-based vectors and
 * matrices, a singular value decomposition, a population standard
 * deviation and row-major product and transpose. Face correction fits its
 * similarity transform with them. Nothing here keeps state.
 *
 * A 1-based vector v holds v[nl] ... v[nh] in one heap block whose first
 * element is a spare, so the block starts at v + nl - 1. A 1-based matrix m
 * holds m[i][j] for rows nrl ... nrh and columns ncl ... nch: a block of row
 * pointers (first entry spare, starting at m + nrl - 1) and one data block
 * of rows x columns + 1 floats (first element spare, starting at
 * m[nrl] + ncl - 1) with the rows consecutive. free_dmatrix frees the row
 * pointers only; the data block goes with free_dvector(m[nrl], ncl). */
#ifndef NNRUN_MATRIX_H
#define NNRUN_MATRIX_H

#include <stdint.h>

#include "nnrun_export.h"

NNRUN_BEGIN_DECLS

/* Null when the block cannot be allocated or the range is empty. */
NNRUN_API float *nnrun_dvector(int32_t nl, int32_t nh);
NNRUN_API void free_dvector(float *v, int32_t nl);
/* Null when either block cannot be allocated (nothing is left allocated). */
NNRUN_API float **nnrun_dmatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
NNRUN_API void free_dmatrix(float **m, int32_t nrl);

/* sqrt(a * a + b * b) without overflow or underflow on the way. */
NNRUN_API float sqrt_sum_sq(float a, float b);

/* Decomposes the m x n matrix a (1-based) into U diag(w) V transposed: a
 * receives U, w[1..n] the singular values (not negative, unsorted) and
 * v[1..n][1..n] the matrix V. 0, or -1 on a null argument or when the work
 * vector cannot be allocated; a decomposition that does not converge in 30
 * sweeps is only warned about. */
NNRUN_API int cal_svd(float **a, int32_t m, int32_t n, float *w, float **v);

/* Population standard deviation of count values into *out; -1 when the
 * array is null. A count of 0 gives NaN. */
NNRUN_API int cal_std(const float *values, int32_t count, float *out);

/* Row-major C (m x p) = A (m x n) times B (n x p), each element accumulated
 * by fused multiply-adds in increasing k; -1 when an array is null. */
NNRUN_API int nnrun_matrix_multiply(const float *a, const float *b, float *c, int32_t m, int32_t n,
				    int32_t p);
/* Row-major Q (columns x rows) = P (rows x columns) transposed. */
NNRUN_API int nnrun_matrix_transpose(const float *p, float *q, int32_t rows, int32_t columns);

NNRUN_END_DECLS

#endif
