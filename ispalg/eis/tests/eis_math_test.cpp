// Quaternion, rotation and matrix identities over seeded random inputs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "eis_rig.h"

namespace {

const double pi = 3.14159265358979323846;

// The seed is fixed and each test builds its own randq, so a failing iteration reproduces. Draws
// come from one stream: adding or reordering a draw changes every input after it.
struct randq {
	std::mt19937_64 gen{20240627};
	std::uniform_real_distribution<double> u{-1, 1};
	void quat(double q[4])
	{
		for (int i = 0; i < 4; i++)
			q[i] = u(gen);
		quaternion_normalize(q);
	}
	void vec(double v[3], double scale = 100)
	{
		for (int i = 0; i < 3; i++)
			v[i] = u(gen) * scale;
	}
};

// Compares by the angle in radians between the two rather than by component, because q and -q are
// the same rotation.
void expect_same_rotation(const double a[4], const double b[4], double tol = 1e-12)
{
	EXPECT_LT(rig::quat_angle_between(a, b), tol);
}

TEST(EisMath, ProductConjugateAndRotation)
{
	randq r;
	for (int it = 0; it < 200; it++) {
		double a[4], b[4], c[4], p[3];
		r.quat(a);
		r.quat(b);
		r.quat(c);
		r.vec(p);
		double ab[4], ab_c[4], bc[4], a_bc[4];
		ASSERT_TRUE(quaternion_multiply(ab, a, b));
		quaternion_multiply(ab_c, ab, c);
		quaternion_multiply(bc, b, c);
		quaternion_multiply(a_bc, a, bc);
		expect_same_rotation(ab_c, a_bc);
		// a * conj(a) is the identity
		double ia[4], id[4];
		quaternion_conjugate(ia, a);
		quaternion_multiply(id, a, ia);
		// Checking the scalar part is enough: the product has unit length, so a w within 1e-12 of
		// 1 limits the vector part to about 1.4e-6.
		EXPECT_NEAR(id[0], 1, 1e-12);
		// rotation keeps length and matches the rotation matrix
		double out[3], m[9];
		ASSERT_TRUE(quaternion_rotate_point(out, a, p));
		EXPECT_NEAR(get_vector3d_norm(out), get_vector3d_norm(p), 1e-9);
		quaternion_to_rotation_mat(m, a);
		// The matrix is row-major and multiplies a column vector, so row i starts at m[i * 3].
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(out[i], m[i * 3] * p[0] + m[i * 3 + 1] * p[1] + m[i * 3 + 2] * p[2], 1e-9);
		// rotating by ab is rotating by b, then by a
		double t[3], t2[3];
		quaternion_rotate_point(t, b, p);
		quaternion_rotate_point(t2, a, t);
		quaternion_rotate_point(out, ab, p);
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(out[i], t2[i], 1e-9);
		// matrix round trip
		double q2[4];
		// The matrix holds only products of pairs of components, so the sign of a is lost and q2
		// may come back as -a.
		rotation_mat_to_quaternion(q2, m);
		expect_same_rotation(q2, a, 1e-7);
	}
}

TEST(EisMath, SlerpEndsMidpointAndShortestPath)
{
	randq r;
	for (int it = 0; it < 200; it++) {
		double a[4], b[4], o[4];
		r.quat(a);
		r.quat(b);
		ASSERT_TRUE(quaternion_slerp(o, a, b, 0));
		expect_same_rotation(o, a, 1e-7);
		ASSERT_TRUE(quaternion_slerp(o, a, b, 1));
		expect_same_rotation(o, b, 1e-7);
		// the midpoint is half way along the shorter arc
		ASSERT_TRUE(quaternion_slerp(o, a, b, 0.5));
		// Both halves are measured against the direct angle. For a whole of 1 rad each must be
		// 0.5; going the long way round would put the midpoint pi - 0.5, about 2.64 rad, from a.
		double whole = rig::quat_angle_between(a, b);
		EXPECT_NEAR(rig::quat_angle_between(a, o), whole / 2, 1e-7);
		EXPECT_NEAR(rig::quat_angle_between(o, b), whole / 2, 1e-7);
	}
	// q and -q are one orientation: nothing to interpolate
	double q[4] = {0.5, 0.5, 0.5, 0.5}, nq[4] = {-0.5, -0.5, -0.5, -0.5}, o[4];
	// The dot product here is 4 * -0.25 = -1. Without a sign flip the arc would be pi and its
	// sine, the usual slerp divisor, about 0.
	ASSERT_TRUE(quaternion_slerp(o, q, nq, 0.3));
	expect_same_rotation(o, q);
	double z[4] = {0, 0, 0, 0};
	EXPECT_EQ(quaternion_slerp(o, z, q, 0.5), 0);
	EXPECT_EQ(quaternion_slerp(o, q, z, 0.5), 0);
}

TEST(EisMath, HemisphereTestUsesTheWholeQuaternion)
{
	// near identity with opposite small vector parts: the same hemisphere
	double q[4] = {0.9999, 0.001, 0, 0}, ref[4] = {0.9999, -0.001, 0, 0};
	// The full dot product is about 0.9998, so q keeps its sign. The vector parts alone give -1e-6
	// and would flip it wrongly. For r below the full product is negative, so r is negated in
	// place.
	check_negative_equivalent_quaternion(q, ref);
	EXPECT_GT(q[0], 0);
	double r[4] = {-0.9999, 0.001, 0, 0};
	check_negative_equivalent_quaternion(r, ref);
	EXPECT_GT(r[0], 0);
}

TEST(EisMath, AnglesAndSmallHelpers)
{
	double half_turn[4] = {0, 0, 0, 1}, id[4] = {1, 0, 0, 0};
	EXPECT_DOUBLE_EQ(get_quaternion_rotation_angle(half_turn), pi);
	EXPECT_DOUBLE_EQ(get_quaternion_rotation_angle(id), 0);
	// A half angle of 0.3 means a turn of 0.6 about X. Adjusting it to 0.2 must keep the axis,
	// which leaves sin(0.1) in q[1].
	double q[4] = {cos(0.3), sin(0.3), 0, 0};
	adjust_quaternion_rotation_angle(q, 0.2);
	EXPECT_NEAR(get_quaternion_rotation_angle(q), 0.2, 1e-12);
	EXPECT_NEAR(q[1], sin(0.1), 1e-12);
	double x[3] = {1, 0, 0}, y[3] = {0, 2, 0}, c[3];
	vector_cross_product(c, x, y);
	EXPECT_EQ(c[2], 2);
	EXPECT_DOUBLE_EQ(get_angle_from_vectors(x, y), pi / 2);
	double xx[3] = {0.1, 0.1, 0.1};
	// Rounding can lift the cosine of parallel vectors just above 1, where acos gives NaN; NaN
	// would also fail this comparison.
	EXPECT_LT(get_angle_from_vectors(xx, xx), 1e-7) << "parallel vectors give 0, not NaN";
	double rq[4];
	ASSERT_TRUE(get_rotation_from_vectors(rq, x, y));
	double out[3];
	quaternion_rotate_point(out, rq, x);
	// Only the direction of y matters: x keeps its length 1 although y has length 2.
	EXPECT_NEAR(out[1], 1, 1e-12);
	double p[4];
	double w[3] = {0.3, -0.2, 0.1};
	gyro_attitude_propagate(p, id, w, 0);
	EXPECT_EQ(memcmp(p, id, sizeof(p)), 0);
	// a zero point is returned unchanged with result 0
	double zero[3] = {0, 0, 0};
	EXPECT_EQ(quaternion_rotate_point(out, q, zero), 0);
	EXPECT_EQ(out[0], 0);
	// identity and a half turn about Z
	double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, rq2[4];
	rotation_mat_to_quaternion(rq2, m);
	EXPECT_EQ(rq2[0], 1);
	// The trace is -1, so w is 0 and the conversion can't divide by it. It has to start from z =
	// sqrt(1 + 1 + 1 + 1) / 2 = 1.
	double mz[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
	rotation_mat_to_quaternion(rq2, mz);
	EXPECT_DOUBLE_EQ(rq2[3], 1);
	EXPECT_DOUBLE_EQ(rq2[0], 0);
}

TEST(EisMath, EulerRoundTrips)
{
	randq r;
	for (int it = 0; it < 100; it++) {
		// Angles stay within 1.2 rad, short of pi / 2, where the middle angle of an Euler triple
		// locks and the other two are no longer unique.
		double a[3] = {r.u(r.gen) * 1.2, r.u(r.gen) * 1.2, r.u(r.gen) * 1.2}, q[4], b[3];
		euler_angle_to_quat(q, a);
		quat_to_euler_angle(b, q);
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(a[i], b[i], 1e-7);
		rotate_axis_euler_321_to_quat(q, a);
		rotate_axis_quat_to_euler_321(b, q);
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(a[i], b[i], 1e-9);
		rotate_axis_euler_213_to_quat(q, a);
		rotate_axis_quat_to_euler_213(b, q);
		for (int i = 0; i < 3; i++)
			EXPECT_NEAR(a[i], b[i], 1e-9);
	}
}

TEST(EisMath, MatrixInverseAndDeterminant)
{
	randq r;
	for (int it = 0; it < 100; it++) {
		double m3[9], i3[9], p3[9], m4[16], i4[16], p4[16];
		for (double &v : m3)
			v = r.u(r.gen);
		for (double &v : m4)
			v = r.u(r.gen);
		// Raising the diagonal keeps the matrices well away from singular: here it is at least 2
		// while the other two entries of a row add up to at most 2 in magnitude. The 4x4 case has
		// 3 against 3.
		m3[0] += 3, m3[4] += 3, m3[8] += 3;
		for (int i = 0; i < 4; i++)
			m4[i * 5] += 4;
		cofactors3(i3, m3, 3);
		matrix_multiply3(p3, m3, i3);
		for (int i = 0; i < 9; i++)
			EXPECT_NEAR(p3[i], eye_3[i], 1e-12);
		cofactors4(i4, m4, 4);
		matrix_multiply4(p4, i4, m4);
		for (int i = 0; i < 16; i++)
			EXPECT_NEAR(p4[i], eye_4[i], 1e-12);
		double t[16], tt[16];
		matrix_transpose4(t, m4);
		matrix_transpose4(tt, t);
		// Transposing only moves values, so two passes must restore the exact bits.
		EXPECT_EQ(memcmp(tt, m4, sizeof(tt)), 0);
		EXPECT_NEAR(determinant4(t, 4), determinant4(m4, 4), 1e-12);
	}
	double d[9] = {2, 0, 0, 0, 3, 0, 0, 0, 4};
	EXPECT_EQ(determinant3(d, 3), 24);
	// The order picks the leading block while rows stay 3 apart: 2 * 3 = 6. Reading d as a packed
	// 2x2 would give 0.
	EXPECT_EQ(determinant3(d, 2), 6);
	EXPECT_EQ(determinant3(d, 1), 2);
	// The second row is twice the first, and the determinant is exactly 0: -2 - 4 + 6.
	double sing[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1}, inv[9];
	testing::internal::CaptureStdout();
	cofactors3(inv, sing, 3);
	fflush(stdout);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("matrix inverse doesn't exist!"), std::string::npos);
	bool any_nonfinite = false;
	for (double v : inv)
		any_nonfinite |= !isfinite(v);
	// The printed message is the only warning checked here; the output is expected to hold
	// infinities or NaN, so a caller can't take it as a usable inverse.
	EXPECT_TRUE(any_nonfinite);
}

TEST(EisMath, FirTableIsALowPass)
{
	double sum = 0;
	for (int i = 0; i < 257; i++) {
		sum += gravity_f_coeff[i];
		// Exact symmetry about tap 128 gives the filter linear phase, a constant delay of 128
		// samples.
		EXPECT_EQ(gravity_f_coeff[i], gravity_f_coeff[256 - i]);
		EXPECT_LE(gravity_f_coeff[i], gravity_f_coeff[128]);
	}
	// The sum is the gain for a constant input, so a steady signal passes at its own level.
	EXPECT_NEAR(sum, 1, 1e-12);
}

} // namespace
