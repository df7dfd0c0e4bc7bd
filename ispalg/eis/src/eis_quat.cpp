// Quaternion, vector and rotation conversions of the stabilisation engine.
#include <math.h>

#include "eis_internal.h"

using namespace eis;

namespace {

// Plain Hamilton product; callers decide about normalising.
void hamilton(double o[4], const double a[4], const double b[4])
{
	// The product is built in a local array, so o may be the same array as a or b. When the result
	// rotates a point as q p q*, b turns the point first and a second.
	double r[4];
	r[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
	r[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
	r[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
	r[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
	copy4(o, r);
}

double norm4(const double q[4])
{
	return sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

// Axis 0, 1 or 2 lands in q[1], q[2] or q[3], and the half angle is what makes q p q* turn by the
// full one: 90 degrees about axis 2 gives (0.7071, 0, 0, 0.7071).
void axis_quat(double q[4], int axis, double angle)
{
	q[0] = cos(angle / 2);
	q[1] = q[2] = q[3] = 0;
	q[1 + axis] = sin(angle / 2);
}

// Forms q0 q1 q2, so a rotated point meets the third rotation first. Unit factors give a unit
// product, hence no normalising here.
void compose3(double out[4], int ax0, double a0, int ax1, double a1, int ax2, double a2)
{
	double q0[4], q1[4], q2[4], t[4];
	axis_quat(q0, ax0, a0);
	axis_quat(q1, ax1, a1);
	axis_quat(q2, ax2, a2);
	hamilton(t, q0, q1);
	hamilton(out, t, q2);
}

} // namespace

extern "C" {

int32_t quaternion_normalize(double q[4])
{
	double n = norm4(q);
	if (n == 0) {
		EIS_ERR("quaternion_normalize divide by zero! quat: %f %f %f %f", q[0], q[1], q[2], q[3]);
		return 0;
	}
	// A NaN norm fails this test and the one above: q stays as it was and the result is still 1,
	// so NaN has to be tested for separately.
	if (n > 0) {
		q[0] /= n;
		q[1] /= n;
		q[2] /= n;
		q[3] /= n;
	}
	return 1;
}

int32_t quaternion_multiply(double out[4], const double a[4], const double b[4])
{
	double r[4];
	hamilton(r, a, b);
	if (norm4(r) == 0) {
		EIS_ERR("multiply fail! quat. a %f %f %f %f quat. b %f %f %f %f!", a[0], a[1], a[2], a[3],
			b[0], b[1], b[2], b[3]);
		// On failure out still receives the zero product, whereas a failed slerp leaves out
		// unwritten.
		copy4(out, r);
		return 0;
	}
	quaternion_normalize(r);
	copy4(out, r);
	return 1;
}

// This is the inverse rotation only for a unit q; otherwise the length is carried over unchanged.
void quaternion_conjugate(double out[4], const double q[4])
{
	out[0] = q[0];
	out[1] = -q[1];
	out[2] = -q[2];
	out[3] = -q[3];
}

// Interpolates along the shorter arc: q and -q are the same orientation, so
// b is flipped into a's hemisphere first (otherwise two nearly equal
// orientations of opposite sign interpolate through a half turn).
int32_t quaternion_slerp(double out[4], const double a[4], const double b[4], double t)
{
	double qa[4], qb[4];
	copy4(qa, a);
	copy4(qb, b);
	if (norm4(qa) == 0) {
		EIS_ERR("SLERP first quat. norm abormal!");
		return 0;
	}
	quaternion_normalize(qa);
	if (norm4(qb) == 0) {
		EIS_ERR("SLERP second quat. norm abormal!");
		return 0;
	}
	quaternion_normalize(qb);
	double d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
	if (d < 0) {
		for (double &v : qb)
			v = -v;
		d = -d;
	}
	// Rounding can lift the dot product of two unit quaternions just past 1, where acos returns
	// NaN.
	if (d > 1)
		d = 1;
	double theta = fabs(acos(d));
	// Equal orientations would otherwise divide by sin(0). Past this point theta is at most 90
	// degrees, so s is positive.
	if (theta == 0) {
		copy4(out, qa);
		return 1;
	}
	// At t = 0.25 and theta = 60 degrees the weights are sin 45 / sin 60 = 0.816 for a and sin 15
	// / sin 60 = 0.299 for b.
	double s = sin(theta), wa = sin((1 - t) * theta), wb = sin(t * theta);
	double r[4];
	for (int i = 0; i < 4; i++)
		r[i] = (wa * qa[i] + wb * qb[i]) / s;
	if (norm4(r) == 0) {
		EIS_ERR("SLERP out quat. norm abormal!");
		return 0;
	}
	quaternion_normalize(r);
	copy4(out, r);
	return 1;
}

int32_t quaternion_rotate_point(double out[3], const double q[4], const double p[3])
{
	if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
		EIS_WRN("Rotating source point coordinates are all zeros. Are you sure?");
		copy3(out, p);
		return 0;
	}
	double qn[4];
	copy4(qn, q);
	if (norm4(qn) == 0) {
		EIS_ERR("Rotation quat. norm abormal!");
		return 0;
	}
	quaternion_normalize(qn);
	// q (0, p) q* for a unit q, expanded: p + 2w (u x p) + 2 u x (u x p).
	// Neither product can have norm 0 for a nonzero point and a unit q.
	const double w = qn[0], u[3] = {qn[1], qn[2], qn[3]};
	// A quarter turn about z applied to (1, 0, 0) gives t = (0, 1.414, 0) and tt = (-1, 0, 0), so
	// out is (0, 1, 0). Both are complete before out is written, so out may be p.
	double t[3], tt[3];
	vector_cross_product(t, u, p);
	for (double &v : t)
		v *= 2;
	vector_cross_product(tt, u, t);
	out[0] = p[0] + w * t[0] + tt[0];
	out[1] = p[1] + w * t[1] + tt[1];
	out[2] = p[2] + w * t[2] + tt[2];
	return 1;
}

// One first-order step, q + dt/2 * q(0, w), with w in radians per second about the rotating body's
// own axes. It lengthens a unit q by sqrt(1 + (h|w|)^2), which the caller has to normalise away.
void gyro_attitude_propagate(double out[4], const double q[4], const double w[3], double dt)
{
	const double h = dt / 2;
	double r[4];
	r[0] = q[0] + h * (-w[0] * q[1] - w[1] * q[2] - w[2] * q[3]);
	r[1] = q[1] + h * (w[0] * q[0] + w[2] * q[2] - w[1] * q[3]);
	r[2] = q[2] + h * (w[1] * q[0] - w[2] * q[1] + w[0] * q[3]);
	r[3] = q[3] + h * (w[2] * q[0] + w[1] * q[1] - w[0] * q[2]);
	copy4(out, r);
}

// The result runs from 0 to 2 pi, and q need not be unit length. The sign of q matters: (1, 0, 0,
// 0) gives 0 but (-1, 0, 0, 0) gives 2 pi.
double get_quaternion_rotation_angle(const double q[4])
{
	return 2 * atan2(sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), q[0]);
}

void adjust_quaternion_rotation_angle(double q[4], double angle)
{
	double n = sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
	if (!(n > 0))
		return; // no axis to keep
	// Dividing by n makes the axis unit length, so the result is a unit quaternion whatever the
	// length of q was.
	double s = sin(angle / 2) / n;
	q[0] = cos(angle / 2);
	q[1] *= s;
	q[2] *= s;
	q[3] *= s;
}

// q and -q are one orientation; keep q in ref's hemisphere by the full
// four-component dot product (the vector parts alone flip near identity).
void check_negative_equivalent_quaternion(double q[4], const double ref[4])
{
	double d = q[0] * ref[0] + q[1] * ref[1] + q[2] * ref[2] + q[3] * ref[3];
	if (d < 0)
		for (int i = 0; i < 4; i++)
			q[i] = -q[i];
}

int32_t get_rotation_from_vectors(double out[4], const double v1[3], const double v2[3])
{
	double cr[3], dot;
	vector_cross_product(cr, v1, v2);
	vector_dot_product(&dot, v1, v2);
	// This is the half-angle quaternion from v1 to v2 scaled by a common factor, so normalising
	// replaces any trigonometry and the inputs may have any length. (1, 0, 0) to (0, 1, 0) gives
	// (1, 0, 0, 1), a quarter turn about z.
	double q[4] = {dot + get_vector3d_norm(v1) * get_vector3d_norm(v2), cr[0], cr[1], cr[2]};
	// Exactly opposite vectors, or a zero one, cancel every component and leave no axis to choose;
	// the caller then gets identity and 0.
	if (norm4(q) == 0) {
		EIS_ERR("Rotation quat. norm abormal!");
		EIS_OUT("v1 %f %f %f v2 %f %f %f", v1[0], v1[1], v1[2], v2[0], v2[1], v2[2]);
		EIS_OUT("cross_out %f %f %f dot_out %f", cr[0], cr[1], cr[2], dot);
		EIS_OUT("quat %f %f %f %f", q[0], q[1], q[2], q[3]);
		set_identity(out);
		return 0;
	}
	quaternion_normalize(q);
	copy4(out, q);
	return 1;
}

void get_ecompass_rotation(double out[4], const double v1[3], const double v2[3])
{
	double a[3], b[3], v[3];
	copy3(v, v1);
	vector_cross_product(a, v1, v2);
	vector_cross_product(b, a, v1);
	// The column order is right-handed, since a x v = b. v1 is kept exactly as the middle axis,
	// while v2 only fixes the plane and need not be perpendicular to it.
	double *cols[3] = {a, v, b};
	double m[9];
	for (int c = 0; c < 3; c++) {
		double n = get_vector3d_norm(cols[c]);
		if (!(n > 0)) {
			EIS_ERR("vector norm %f abnormal!", n);
			n = 1;
		}
		for (int r = 0; r < 3; r++)
			m[r * 3 + c] = cols[c][r] / n;
	}
	rotation_mat_to_quaternion(out, m);
}

void vector_cross_product(double out[3], const double a[3], const double b[3])
{
	double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
	copy3(out, r);
}

void vector_dot_product(double *out, const double a[3], const double b[3])
{
	*out = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double get_vector3d_norm(const double v[3])
{
	return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void vector3d_normalize(double v[3])
{
	double n = get_vector3d_norm(v);
	if (n > 0) {
		v[0] /= n;
		v[1] /= n;
		v[2] /= n;
	}
}

// The cosine is clamped: rounding can push a·b/(|a||b|) just past 1 for
// parallel vectors, and acos would then report NaN instead of 0.
double get_angle_from_vectors(const double a[3], const double b[3])
{
	double d;
	vector_dot_product(&d, a, b);
	// Both vectors need a nonzero length: a zero one makes c NaN, which passes both clamps and is
	// returned.
	double c = d / (get_vector3d_norm(a) * get_vector3d_norm(b));
	if (c > 1)
		c = 1;
	else if (c < -1)
		c = -1;
	return acos(c);
}

// Row-major, for a unit q only: the diagonal relies on the squares summing to 1.
void quaternion_to_rotation_mat(double m[9], const double q[4])
{
	const double w = q[0], x = q[1], y = q[2], z = q[3];
	m[0] = 2 * (w * w + x * x) - 1;
	m[1] = 2 * (x * y - w * z);
	m[2] = 2 * (x * z + w * y);
	m[3] = 2 * (x * y + w * z);
	m[4] = 2 * (w * w + y * y) - 1;
	m[5] = 2 * (y * z - w * x);
	m[6] = 2 * (x * z - w * y);
	m[7] = 2 * (y * z + w * x);
	m[8] = 2 * (w * w + z * z) - 1;
}

// Each branch takes its root from a component that is not small, s being four times it, so the
// divisions stay well conditioned. A half turn about z has diagonal (-1, -1, 1) and trace -1,
// reaches the last branch with s = 4 and gives (0, 0, 0, 1).
void rotation_mat_to_quaternion(double q[4], const double m[9])
{
	const double m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5],
		     m20 = m[6], m21 = m[7], m22 = m[8];
	double tr = m00 + m11 + m22, s;
	if (tr > 0) {
		s = 2 * sqrt(1 + tr);
		q[0] = s / 4;
		q[1] = (m21 - m12) / s;
		q[2] = (m02 - m20) / s;
		q[3] = (m10 - m01) / s;
	} else if (m00 > m11 && m00 > m22) {
		s = 2 * sqrt(1 + m00 - m11 - m22);
		q[0] = (m21 - m12) / s;
		q[1] = s / 4;
		q[2] = (m01 + m10) / s;
		q[3] = (m02 + m20) / s;
	} else if (m11 > m22) {
		s = 2 * sqrt(1 + m11 - m00 - m22);
		q[0] = (m02 - m20) / s;
		q[1] = (m01 + m10) / s;
		q[2] = s / 4;
		q[3] = (m12 + m21) / s;
	} else {
		s = 2 * sqrt(1 + m22 - m00 - m11);
		q[0] = (m10 - m01) / s;
		q[1] = (m02 + m20) / s;
		q[2] = (m12 + m21) / s;
		q[3] = s / 4;
	}
}

// a holds the angles about x, y and z in that order; a point is turned about x first, then y, then
// z.
void euler_angle_to_quat(double out[4], const double a[3])
{
	compose3(out, 2, a[2], 1, a[1], 0, a[0]);
}

void quat_to_euler_angle(double out[3], const double q[4])
{
	const double w = q[0], x = q[1], y = q[2], z = q[3];
	out[0] = atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
	// Equals asin(v) for v = 2(wy - xz): v = 0.5 gives 2 * 60 - 90 = 30 degrees.
	out[1] = 2 * atan2(sqrt(1 + 2 * (w * y - x * z)), sqrt(1 - 2 * (w * y - x * z))) - pi / 2;
	out[2] = atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
}

// The same rotation as euler_angle_to_quat, but with the angles listed z, y, x.
void rotate_axis_euler_321_to_quat(double out[4], const double a[3])
{
	compose3(out, 2, a[0], 1, a[1], 0, a[2]);
}

void rotate_axis_euler_213_to_quat(double out[4], const double a[3])
{
	compose3(out, 1, a[0], 0, a[1], 2, a[2]);
}

void rotate_axis_quat_to_euler_321(double out[3], const double q[4])
{
	const double w = q[0], x = q[1], y = q[2], z = q[3];
	out[0] = atan2(2 * (x * y + w * z), w * w + x * x - y * y - z * z);
	// The middle angle stays within 90 degrees either way. At the limit both atan2 calls lose
	// their arguments, and only a combination of the outer angles is determined.
	out[1] = asin(-2 * (x * z - w * y));
	out[2] = atan2(2 * (y * z + w * x), w * w - x * x - y * y + z * z);
}

// Undoes rotate_axis_euler_213_to_quat for a unit q, returning the angles in its order: y, x, z.
void rotate_axis_quat_to_euler_213(double out[3], const double q[4])
{
	const double w = q[0], x = q[1], y = q[2], z = q[3];
	out[0] = atan2(2 * (x * z + w * y), w * w - x * x - y * y + z * z);
	out[1] = asin(-2 * (y * z - w * x));
	out[2] = atan2(2 * (x * y + w * z), w * w - x * x + y * y - z * z);
}

} // extern "C"
