// Geometry of the stabilisation engine: the radial lens model, the warp
// grid through lens, rotation and projection, the crop-bounds test with the
// bisection that shrinks a stabilising rotation until the view fits, and
// the packing of 2D warp-table entries.
#include <math.h>

#include "eis_internal.h"

using namespace eis;

extern "C" {
double cam_model_query_pt[EIS_CAMS][EIS_ROWS][EIS_ROWS][3];
double comp_cam_query_pt[EIS_CAMS][EIS_ROWS][EIS_ROWS][3];
double depth_cam_model_query_pt[EIS_ROWS][EIS_ROWS][3];
double depth_comp_cam_query_pt[EIS_ROWS][EIS_ROWS][3];
double vdo_frm_scale_rate[2];
double frame_size[2];
double init_crop_win[2];
double frame_center[2];
double crop_frame_center[2];
double hor_mov_bound[2];
double ver_mov_bound[2];
double eis_crop_ratio[2];
double bounds_check_size[2];
int32_t query_center_idx;
double cam_chk_pts[EIS_CAMS][EIS_CHK][3];
double tmp_def_cam_corners[EIS_CAMS][EIS_CHK][3];
double rot_cam_corners[EIS_CAMS][EIS_CHK][3];
double img_chk_pts[EIS_CAMS][EIS_CHK][2];
}

namespace {

// The per-camera arrays a projection reads, as the exported functions get them.
struct lens_set {
	const double *center;  // cam x 2
	const double *focal;   // cam
	const double *max_r;   // cam
	const double *undist;  // cam x 65
	const double *dist;    // cam x 257
	const double *rect;    // cam x 9
};

// Curve lookup with linear interpolation. The index is kept inside the
// curve whatever the radius or domain (negative, zero or NaN domains give
// negative, infinite or NaN positions, which must not index memory).
double curve_at(const double *curve, int samples, double u)
{
	if (!(u >= 0))
		u = 0;
	if (u > samples)
		u = samples;
	int i = (int)u; // u >= 0: truncation is floor
	int i1 = i + 1 > samples ? samples : i + 1;
	double t = u - i;
	return (1 - t) * curve[i] + t * curve[i1];
}

void radial(double domain, int samples, double out[3], const double in[3], const double *curve)
{
	double x = in[0], y = in[1], z = in[2];
	double r = sqrt(x * x + y * y);
	if (r == 0) {
		copy3(out, in);
		return;
	}
	double rp = curve_at(curve, samples, r / domain * samples);
	double k = rp / r;
	out[0] = x * k;
	out[1] = y * k;
	out[2] = z;
}

void radial_3d(double domain, int samples, double out[3], const double in[3], const double c[3],
	       const double *curve)
{
	double d[3] = {in[0] - c[0], in[1] - c[1], in[2] - c[2]};
	double r = get_vector3d_norm(d);
	if (r == 0) {
		copy3(out, in);
		return;
	}
	double rp = curve_at(curve, samples, r / domain * samples);
	double z = in[2];
	out[0] = c[0] + rp * d[0] / r;
	out[1] = c[1] + rp * d[1] / r;
	out[2] = z;
}

// An output point to a camera ray: the output grid is distorted like the
// input unless the output is undistorted (rectilinear).
void lens_step(const lens_set &l, int k, int undist_out, int no_undist, double p[3])
{
	if (undist_out)
		distort_point(4 * l.max_r[k], p, p, l.dist + k * EIS_RSC_DISTOR_CURVE_LEN);
	if (!no_undist)
		undistort_point(l.max_r[k], p, p, l.undist + k * EIS_RSC_UNDISTOR_CURVE_LEN);
}

// A rotated ray back through the lens to a source pixel (calibration pixels).
void project(const lens_set &l, int k, int no_undist, int no_rect, const double ray[3], double out[3])
{
	double p[3];
	int kk = k;
	if (g.open.cam_mode == 1 && !no_rect) {
		const double *m = l.rect + k * 9;
		double x = ray[0] / ray[2], y = ray[1] / ray[2];
		double xr = m[0] * x + m[1] * y + m[2];
		double yr = m[3] * x + m[4] * y + m[5];
		double zr = m[6] * x + m[7] * y + m[8];
		// rectified cameras share camera 0's intrinsics
		kk = 0;
		p[0] = l.focal[0] * xr / zr;
		p[1] = l.focal[0] * yr / zr;
		p[2] = zr;
	} else {
		double s = l.focal[k] / ray[2];
		p[0] = ray[0] * s;
		p[1] = ray[1] * s;
		p[2] = ray[2];
	}
	if (!no_undist)
		distort_point(4 * l.max_r[kk], p, p, l.dist + kk * EIS_RSC_DISTOR_CURVE_LEN);
	out[0] = p[0] + l.center[kk * 2];
	out[1] = p[1] + l.center[kk * 2 + 1];
	out[2] = p[2];
}

// Rotation by a quaternion the caller has already normalised.
inline void rotate_unit(const double q[4], const double p[3], double out[3])
{
	const double w = q[0], x = q[1], y = q[2], z = q[3];
	const double tx = 2 * (y * p[2] - z * p[1]), ty = 2 * (z * p[0] - x * p[2]), tz = 2 * (x * p[1] - y * p[0]);
	out[0] = p[0] + w * tx + (y * tz - z * ty);
	out[1] = p[1] + w * ty + (z * tx - x * tz);
	out[2] = p[2] + w * tz + (x * ty - y * tx);
}

// The model rays of a grid depend only on the window, the lens and the
// switches, not on the frame's motion: they are kept while those stay.
struct model_key {
	bool valid;
	uint32_t generation;
	double h0, h1, v0, v1, cx, cy, f, r;
	int undist_out, no_undist, n;
	bool operator==(const model_key &o) const
	{
		return valid && o.valid && generation == o.generation && h0 == o.h0 && h1 == o.h1 &&
		       v0 == o.v0 && v1 == o.v1 && cx == o.cx && cy == o.cy && f == o.f && r == o.r &&
		       undist_out == o.undist_out && no_undist == o.no_undist && n == o.n;
	}
};

model_key model_cache[EIS_CAMS + 1];

// One grid point: the output window position as a camera ray through the
// lens (unless the ray is already in the model grid), turned by the row's
// unit compensation, back through the lens to a source position.
void grid_point(const lens_set &l, int cam, int col, int row, int cols, int rows, const double *comp,
		int undist_out, int no_undist, int no_warp, int no_rect, bool model_ready, double *m, double *s)
{
	const bool mark = col == 0 && row == 0;
	if (mark)
		vos_perf_mark(&eis_tstart[7]);
	if (!model_ready) {
		m[0] = hor_mov_bound[0] + (hor_mov_bound[1] - hor_mov_bound[0]) * col / (cols - 1) - l.center[cam * 2];
		m[1] = ver_mov_bound[0] + (ver_mov_bound[1] - ver_mov_bound[0]) * row / (rows - 1) -
		       l.center[cam * 2 + 1];
		m[2] = l.focal[cam];
		lens_step(l, cam, undist_out, no_undist, m);
	}
	if (mark) {
		vos_perf_mark(&eis_tend[7]);
		vos_perf_mark(&eis_tstart[8]);
	}
	double r[3];
	if (no_warp || !comp)
		copy3(r, m);
	else
		rotate_unit(comp, m, r);
	if (mark) {
		vos_perf_mark(&eis_tend[8]);
		vos_perf_mark(&eis_tstart[9]);
	}
	project(l, cam, no_undist, no_rect, r, s);
	if (mark)
		vos_perf_mark(&eis_tend[9]);
}

int border_count(int n)
{
	int c = 4 * n - 4;
	return c < 0 ? 0 : (c > EIS_CHK ? EIS_CHK : c);
}

// Row of the orientation that a border point was exposed with.
int border_row(int idx, int n)
{
	if (idx < n)
		return 0;
	if (idx < 2 * n)
		return n - 1;
	if (idx < 3 * n - 2)
		return idx - 2 * n + 1;
	return idx - (3 * n - 2) + 1;
}

} // namespace

extern "C" {

void undistort_point(double max_radius, double out[3], const double in[3], const double curve[65])
{
	if (max_radius < 0)
		EIS_ERR("max_distor_radius %f < 0!", max_radius);
	radial(max_radius, 64, out, in, curve);
}

void distort_point(double domain, double out[3], const double in[3], const double curve[257])
{
	if (domain < 0)
		EIS_ERR("max_undist_radius %f < 0!", domain);
	radial(domain, 256, out, in, curve);
}

void undistort_point_3d(double domain, double out[3], const double in[3], const double center[3],
			const double curve[65])
{
	radial_3d(domain, 64, out, in, center, curve);
}

void distort_point_3d(double domain, double out[3], const double in[3], const double center[3],
		      const double curve[257])
{
	radial_3d(domain, 256, out, in, center, curve);
}

void init_camera_coord_check_point(double *chk_pts, const double *lens_center,
				   const double hor_bound[2], const double ver_bound[2],
				   const double *focal, int32_t cam)
{
	const int n = hor_query_pt_num;
	if (cam < 0 || cam >= EIS_CAMS || n < 2 || n > EIS_ROWS)
		return;
	double *p = chk_pts + cam * EIS_CHK * 3;
	const double cx = lens_center[cam * 2], cy = lens_center[cam * 2 + 1], f = focal[cam];
	const double h0 = hor_bound[0], h1 = hor_bound[1], v0 = ver_bound[0], v1 = ver_bound[1];
	int k = 0;
	for (int i = 0; i < n; i++, k++) {
		p[k * 3] = h0 + (h1 - h0) * i / (n - 1) - cx;
		p[k * 3 + 1] = v0 - cy;
		p[k * 3 + 2] = f;
	}
	for (int i = 0; i < n; i++, k++) {
		p[k * 3] = h0 + (h1 - h0) * i / (n - 1) - cx;
		p[k * 3 + 1] = v1 - cy;
		p[k * 3 + 2] = f;
	}
	for (int j = 1; j < n - 1; j++, k++) {
		p[k * 3] = h0 - cx;
		p[k * 3 + 1] = v0 + (v1 - v0) * j / (n - 1) - cy;
		p[k * 3 + 2] = f;
	}
	for (int j = 1; j < n - 1; j++, k++) {
		p[k * 3] = h1 - cx;
		p[k * 3 + 1] = v0 + (v1 - v0) * j / (n - 1) - cy;
		p[k * 3 + 2] = f;
	}
}

// Tests only the 4N - 4 border points of the current grid, inside a check
// window centred in the frame.
int32_t check_out_of_bounds(double width, double height, const double stable_quat[4],
			    const double *actual_rows, double *img_pts, const double *chk_pts,
			    const double *focal, const double *lens_center, const double *max_radius,
			    const double *undistor_curve, const double *distor_curve,
			    const double *rect_mat, int32_t cam, int32_t undist_out, int32_t no_undist,
			    int32_t no_rect, int32_t lut_size, int32_t)
{
	if (cam < 0 || cam >= EIS_CAMS || lut_size < 2 || lut_size > EIS_ROWS)
		return 0;
	const lens_set l = {lens_center, focal, max_radius, undistor_curve, distor_curve, rect_mat};
	const int count = border_count(lut_size);
	const double x0 = (frame_size[0] - width) / 2, y0 = (frame_size[1] - height) / 2;
	for (int idx = 0; idx < count; idx++) {
		double *def = tmp_def_cam_corners[cam][idx];
		double *rot = rot_cam_corners[cam][idx];
		double *img = img_pts + (cam * EIS_CHK + idx) * 2;
		copy3(def, chk_pts + (cam * EIS_CHK + idx) * 3);
		lens_step(l, cam, undist_out, no_undist, def);
		const double *a = actual_rows + border_row(idx, lut_size) * 4;
		double inv[4], q[4];
		quaternion_conjugate(inv, a);
		if (!quaternion_multiply(q, inv, stable_quat) || !quaternion_rotate_point(rot, q, def)) {
			EIS_CHK_TRACE();
			copy3(rot, def);
		}
		double p[3];
		project(l, cam, no_undist, no_rect, rot, p);
		img[0] = p[0];
		img[1] = p[1];
		if (p[0] < x0 || p[0] > x0 + width - 1 || p[1] < y0 || p[1] > y0 + height - 1)
			return 1;
	}
	return 0;
}

int32_t limit_quat_if_out_of_bounds(double width, double height, double *stable_rows,
				    const double *actual_rows, int32_t cam_mode,
				    const double *lens_center, const double hor_bound[2],
				    const double ver_bound[2], const double *focal,
				    const double *undistor_curve, const double *distor_curve,
				    const double *rect_mat, const double *max_radius, int32_t rotate_type,
				    int32_t lut_size, int32_t undist_out, int32_t no_undist,
				    int32_t no_rect, int32_t horizon_lock, const double *,
				    const double hc_actual_quat[4])
{
	if (lut_size < 2 || lut_size > EIS_ROWS)
		return 0;
	const int c = (lut_size - 1) / 2;
	const int cams = cam_mode == 1 ? 2 : 1;
	double *sc = stable_rows + c * 4;
	auto out_of_bounds = [&]() {
		int out = 0;
		for (int k = 0; k < cams; k++) {
			init_camera_coord_check_point(&cam_chk_pts[0][0][0], lens_center, hor_bound,
						      ver_bound, focal, k);
			out |= check_out_of_bounds(width, height, sc, actual_rows, &img_chk_pts[0][0][0],
						   &cam_chk_pts[0][0][0], focal, lens_center,
						   max_radius, undistor_curve, distor_curve, rect_mat,
						   k, undist_out, no_undist, no_rect, lut_size,
						   rotate_type);
		}
		return out;
	};
	if (!out_of_bounds())
		return 0;

	double q[4], inv[4], d[4];
	copy4(q, horizon_lock ? hc_actual_quat : actual_rows + c * 4);
	quaternion_conjugate(inv, q);
	quaternion_multiply(d, inv, sc);
	if (d[0] < 0) // the same deviation, taken the short way
		for (double &v : d)
			v = -v;
	const double phi = get_quaternion_rotation_angle(d);
	const double min_angle = pi / 180000, fine_step = pi / 9000;
	double step = phi / 2, trial = phi - step;
	// 64 halvings take any finite angle below both thresholds
	for (int iter = 0; iter < 64 && isfinite(phi); iter++) {
		step /= 2;
		if (trial <= min_angle)
			break;
		double dt[4];
		copy4(dt, d);
		adjust_quaternion_rotation_angle(dt, trial);
		quaternion_multiply(sc, q, dt);
		if (out_of_bounds()) {
			trial -= step;
		} else if (step < fine_step) {
			for (int j = 0; j < lut_size; j++)
				if (j != c)
					copy4(stable_rows + j * 4, sc);
			return 1;
		} else {
			trial += step;
		}
	}
	// no rotation fits: leave the rows other than the centre uncompensated
	for (int j = 0; j < lut_size; j++)
		if (j != c)
			copy4(stable_rows + j * 4, actual_rows + j * 4);
	return 1;
}

void cal_eis_query_pt(double *src_grid, double *model_grid, const double *lens_center,
		      const double *focal, const double *distor_curve, const double *undistor_curve,
		      const double *max_radius, const double *rect_mat, const double comp_quat[4],
		      int32_t cam, int32_t col, int32_t row, int32_t undist_out, int32_t no_undist,
		      int32_t no_warp_rot, int32_t no_rect)
{
	const int cols = hor_query_pt_num, rows = ver_query_pt_num;
	if (cam < 0 || cam >= EIS_CAMS || cols < 2 || rows < 2 || cols > EIS_ROWS || rows > EIS_ROWS ||
	    col < 0 || col >= cols || row < 0 || row >= rows)
		return;
	for (model_key &k : model_cache)
		k.valid = false;
	const lens_set l = {lens_center, focal, max_radius, undistor_curve, distor_curve, rect_mat};
	double q[4];
	copy4(q, comp_quat);
	bool rotate = !no_warp_rot;
	if (rotate && (!quaternion_normalize(q) || (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0))) {
		EIS_ERR("Rotate point fail!");
		rotate = false;
	}
	grid_point(l, cam, col, row, cols, rows, rotate ? q : nullptr, undist_out, no_undist, no_warp_rot,
		   no_rect, false, model_grid + ((cam * EIS_ROWS + row) * EIS_ROWS + col) * 3,
		   src_grid + ((cam * EIS_ROWS + row) * EIS_ROWS + col) * 3);
}

int32_t interp_query_pt_and_pack_2dlut(uint32_t *lut, uint64_t *checksum, double *coord_sum,
				       const double *src_grid, int32_t col, int32_t row,
				       int32_t col0, int32_t col1, int32_t row0, int32_t row1,
				       const double col_w[2], const double row_w[2], int32_t pitch,
				       const char *name)
{
	double x, y;
	auto at = [&](int r, int c, int k) { return src_grid[(r * EIS_ROWS + c) * 3 + k]; };
	if (hor_query_pt_num < lut2d_size) {
		const double fc = col_w[0], fr = row_w[0];
		auto mix = [&](int k) {
			double a = (1 - fr) * at(row0, col0, k) + fr * at(row1, col0, k);
			double b = (1 - fr) * at(row0, col1, k) + fr * at(row1, col1, k);
			return (1 - fc) * a + fc * b;
		};
		x = mix(0);
		y = mix(1);
	} else {
		x = at(row, col, 0);
		y = at(row, col, 1);
	}
	x *= vdo_frm_scale_rate[0];
	y *= vdo_frm_scale_rate[1];
	*coord_sum += x + y;
	// A non-finite position has no place in the frame: it marks the table
	// as unusable instead of being packed as a valid entry.
	if (!isfinite(x) || !isfinite(y))
		return 0;
	const double wmax = frame_size[0] - 1, hmax = frame_size[1] - 1;
	if (x < 0) {
		EIS_ERR("%s 2DLUT[%d][%d] X %f < 0!", name, row, col, x);
		x = 0;
	} else if (x > wmax) {
		EIS_ERR("%s 2DLUT[%d][%d] X %f > %f!", name, row, col, x, wmax);
		x = wmax;
	}
	if (y < 0) {
		EIS_ERR("%s 2DLUT[%d][%d] Y %f < 0!", name, row, col, y);
		y = 0;
	} else if (y > hmax) {
		EIS_ERR("%s 2DLUT[%d][%d] Y %f > %f!", name, row, col, y, hmax);
		y = hmax;
	}
	// a position the 32-bit entry cannot hold is no valid entry either
	if (!(x >= 0 && x < 1e9 && y >= 0 && y < 1e9))
		return 0;
	// half away from zero; adding one half and truncating would round the
	// largest double below 0.5 up to 1
	const uint32_t X = (uint32_t)round(4 * x), Y = (uint32_t)round(4 * y);
	uint32_t e = X + 65536u * Y;
	lut[row * pitch + col] = e;
	*checksum += e;
	return 1;
}

} // extern "C"

namespace eis {

uint32_t lens_generation;

void query_grid(int grid, int cam, double *src_grid, double *model_grid, const double (*comp)[4], int n,
		int undist_out, int no_undist, int no_warp, int no_rect)
{
	const lens_set l = {&frame_lens_center[0][0], frame_focal_length, frame_max_radius,
			    &frame_undistor_curve[0][0], &frame_distor_curve[0][0], &stereo_rectification_mat[0][0]};
	model_key key = {true, lens_generation, hor_mov_bound[0], hor_mov_bound[1], ver_mov_bound[0],
			 ver_mov_bound[1], frame_lens_center[cam][0], frame_lens_center[cam][1],
			 frame_focal_length[cam], frame_max_radius[cam], undist_out, no_undist, n};
	const bool reuse = model_cache[grid] == key;
	for (int row = 0; row < n; row++)
		for (int col = 0; col < n; col++)
			grid_point(l, cam, col, row, n, n, comp[row], undist_out, no_undist, no_warp, no_rect, reuse,
				   model_grid + ((cam * EIS_ROWS + row) * EIS_ROWS + col) * 3,
				   src_grid + ((cam * EIS_ROWS + row) * EIS_ROWS + col) * 3);
	model_cache[grid] = key;
}

void crop_geometry(const EIS_RSC_PATH_INFO *p)
{
	vdo_frm_scale_rate[0] = p->video_width / calib_img_size[0];
	vdo_frm_scale_rate[1] = p->video_height / calib_img_size[1];
	frame_size[0] = p->video_width / vdo_frm_scale_rate[0];
	frame_size[1] = p->video_height / vdo_frm_scale_rate[1];
	init_crop_win[0] = p->out_width / vdo_frm_scale_rate[0];
	init_crop_win[1] = p->out_height / vdo_frm_scale_rate[1];
	for (int k = 0; k < 2; k++) {
		frame_center[k] = (frame_size[k] - 1) / 2;
		crop_frame_center[k] = (init_crop_win[k] - 1) / 2;
		eis_crop_ratio[k] = 1 - init_crop_win[k] / frame_size[k];
	}
	hor_mov_bound[0] = frame_center[0] - crop_frame_center[0];
	hor_mov_bound[1] = frame_center[0] + crop_frame_center[0];
	ver_mov_bound[0] = frame_center[1] - crop_frame_center[1];
	ver_mov_bound[1] = frame_center[1] + crop_frame_center[1];
}

int32_t limit_rows(double (*rows)[4], int cam_mode, int no_undist, int no_rect, int n, int i0)
{
	return limit_quat_if_out_of_bounds(
		bounds_check_size[0], bounds_check_size[1], &rows[0][0], &curr_line_quat[0][0], cam_mode,
		&frame_lens_center[0][0], hor_mov_bound, ver_mov_bound, frame_focal_length,
		&frame_undistor_curve[0][0], &frame_distor_curve[0][0], &stereo_rectification_mat[0][0],
		frame_max_radius, g.param[EIS_RSC_PARAM_ROTATE_TYPE], n,
		g.param[EIS_RSC_PARAM_UNDISTORT_OUTPUT], no_undist, no_rect, 0, world_frame_gravity_vector,
		horizon_corrected_actual_center_quat_buffer[i0]);
}


} // namespace eis
