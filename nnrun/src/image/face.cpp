// Face correction: the similarity transform that carries five reference
// landmarks (in the aligned image) onto five detected ones (in the frame),
// fitted through an SVD of the normalised sets' cross product, and the NV12
// warp of the face into the aligned image with it.
//
// The sign rules after the SVD and the rotation built from U and V are
// kept as they are, so that the same landmarks give the same transform as
// before; they do not bring every known similarity back exactly.
#include <math.h>
#include <string.h>

#include "image.h"
#include "log.h"
#include "nnrun_matrix.h"

namespace {

constexpr int kPoints = 5;

// Means and deviation of one landmark set, and its centred values divided
// by that deviation as a 5 x 2 row-major matrix (x, y per point).
struct landmark_set {
	float mean_x, mean_y, deviation;
	float normalised[2 * kPoints];

	// False when the points coincide: there is no deviation to divide by.
	bool fit(const uint16_t *lm)
	{
		int32_t sx = 0, sy = 0;
		for (int i = 0; i < kPoints; i++) {
			sx += lm[2 * i];
			sy += lm[2 * i + 1];
		}
		mean_x = static_cast<float>(sx) * 0.2f;
		mean_y = static_cast<float>(sy) * 0.2f;
		for (int i = 0; i < kPoints; i++) {
			normalised[2 * i] = static_cast<float>(lm[2 * i]) - mean_x;
			normalised[2 * i + 1] = static_cast<float>(lm[2 * i + 1]) - mean_y;
		}
		cal_std(normalised, 2 * kPoints, &deviation);
		if (!(deviation > 0.0f) || !isfinite(deviation))
			return false;
		for (float &v : normalised)
			v /= deviation;
		return true;
	}
};

void negate_column(float **m, int col)
{
	m[1][col] = -m[1][col];
	m[2][col] = -m[2][col];
}

void swap_columns(float **m)
{
	for (int r = 1; r <= 2; r++) {
		float t = m[r][1];
		m[r][1] = m[r][2];
		m[r][2] = t;
	}
}

// Steps after the decomposition M = U diag(w) V^T: the larger singular
// value first, then the sign rules on the second columns.
void order_and_sign(float **u, float *w, float **v)
{
	if (w[1] < w[2]) {
		float t = w[1];
		w[1] = w[2];
		w[2] = t;
		swap_columns(u);
		swap_columns(v);
	}
	int negative = 0;
	for (int r = 1; r <= 2; r++)
		for (int c = 1; c <= 2; c++)
			negative += u[r][c] < 0.0f;
	if (negative != 1) {
		negate_column(u, 2);
		negate_column(v, 2);
	}
	if (u[1][1] * v[1][1] + u[1][2] * v[2][1] < 0.0f) {
		negate_column(u, 2);
		negate_column(v, 2);
	}
}

struct svd_work {
	float **u = nullptr, **v = nullptr;
	float *w = nullptr;

	~svd_work()
	{
		release(u);
		release(v);
		free_dvector(w, 1);
	}

	static void release(float **m)
	{
		if (m) {
			free_dvector(m[1], 1);
			free_dmatrix(m, 1);
		}
	}

	bool alloc()
	{
		if (!(u = nnrun_dmatrix(1, 2, 1, 2))) {
			LOG_E("nnrun_dmatrix p_lm_mul failed");
			return false;
		}
		if (!(w = nnrun_dvector(1, 2))) {
			LOG_E("nnrun_dvector sigma failed");
			return false;
		}
		if (!(v = nnrun_dmatrix(1, 2, 1, 2))) {
			LOG_E("nnrun_dmatrix p_vt failed");
			return false;
		}
		return true;
	}
};

} // namespace

int fcr_face_correction(const NNRUN_IMG *src, const NNRUN_IMG *dst, const uint16_t *landmarks,
			const uint16_t *ref_landmarks)
{
	if (!src || !dst || !src->data || !dst->data || !landmarks || !ref_landmarks)
		return -1;
	landmark_set a, b;
	if (!a.fit(landmarks) || !b.fit(ref_landmarks)) {
		LOG_E("face landmarks coincide, no transform to fit.");
		return -1;
	}
	// M = B^T A
	float bt[2 * kPoints], mm[4];
	nnrun_matrix_transpose(b.normalised, bt, kPoints, 2);
	nnrun_matrix_multiply(bt, a.normalised, mm, 2, kPoints, 2);

	float matrix[6];
	{
		svd_work s;
		if (!s.alloc())
			return -1;
		s.u[1][1] = mm[0];
		s.u[1][2] = mm[1];
		s.u[2][1] = mm[2];
		s.u[2][2] = mm[3];
		cal_svd(s.u, 2, 2, s.w, s.v);
		order_and_sign(s.u, s.w, s.v);

		// R = (U V)^T
		float uv[4], u[4] = {s.u[1][1], s.u[1][2], s.u[2][1], s.u[2][2]};
		float v[4] = {s.v[1][1], s.v[1][2], s.v[2][1], s.v[2][2]}, r[4];
		nnrun_matrix_multiply(u, v, uv, 2, 2, 2);
		nnrun_matrix_transpose(uv, r, 2, 2);
		float scale = a.deviation / b.deviation;
		matrix[0] = scale * r[0];
		matrix[1] = scale * r[1];
		matrix[2] = fmaf(-scale, fmaf(r[0], b.mean_x, r[1] * b.mean_y), a.mean_x);
		matrix[3] = scale * r[2];
		matrix[4] = scale * r[3];
		matrix[5] = fmaf(-scale, fmaf(r[2], b.mean_x, r[3] * b.mean_y), a.mean_y);
	}
	return warpaffine_bilinear_yuv420sp(src, dst, matrix, NNRUN_WARP_BORDER_CONSTANT, NNRUN_WARP_BORDER_BLACK);
}
