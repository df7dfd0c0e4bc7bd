// Steady state and convergence of the two IMU filters.
#include <gtest/gtest.h>

#include "eis_rig.h"

namespace {

TEST(EisKalman, GravityConvergesToTheNegatedAccelerometer)
{
	double g[3] = {0, 1, 0}, P[9];
	memcpy(P, eye_3, sizeof(P));
	const double a[3] = {-0.3, -0.8, 0.5}, w[3] = {0, 0, 0}, q[4] = {1, 0, 0, 0};
	for (int i = 0; i < 20000; i++) {
		double ng[3], nP[9];
		gravity_estimation(0.001, 0.0001, 1000, q, q, ng, g, nP, P, w, a);
		memcpy(g, ng, sizeof(g));
		memcpy(P, nP, sizeof(P));
		EXPECT_NEAR(get_vector3d_norm(g), 1, 1e-12);
	}
	double want[3] = {0.3, 0.8, -0.5};
	vector3d_normalize(want);
	for (int i = 0; i < 3; i++)
		EXPECT_NEAR(g[i], want[i], 1e-3);
}

TEST(EisKalman, CallCountWraps)
{
	double g[3] = {0, 1, 0}, P[9], ng[3], nP[9], q[4] = {1, 0, 0, 0}, qn[4], P4[16], nP4[16];
	memcpy(P, eye_3, sizeof(P));
	memcpy(P4, eye_4, sizeof(P4));
	const double a[3] = {0, -1, 0}, w[3] = {0, 0, 0};
	print_cnt = INT32_MAX;
	gravity_estimation(0.001, 0.0001, 1000, q, q, ng, g, nP, P, w, a);
	EXPECT_EQ(print_cnt, INT32_MIN);
	print_cnt = INT32_MAX;
	imu_attitude_estimation(0.001, 0.0001, 500, qn, q, nP4, P4, w, g);
	EXPECT_EQ(print_cnt, INT32_MIN);
}

TEST(EisKalman, GravityFollowsTheGyroWhenTheMeasurementIsNoisy)
{
	// a 90-degree turn about Z in one second with a contradicting accelerometer
	double g[3] = {0, 1, 0}, P[9];
	memcpy(P, eye_3, sizeof(P));
	const double a[3] = {0, -1, 0}, w[3] = {0, 0, M_PI / 2}, q[4] = {1, 0, 0, 0};
	for (int i = 0; i < 1000; i++) {
		double ng[3], nP[9];
		gravity_estimation(0.001, 0.0001, 1000, q, q, ng, g, nP, P, w, a);
		memcpy(g, ng, sizeof(g));
		memcpy(P, nP, sizeof(P));
	}
	// in the body frame, gravity turned the other way by about 90 degrees
	EXPECT_LT(fabs(g[1]), 0.5);
	EXPECT_GT(fabs(g[0]), 0.85);
}

TEST(EisKalman, OrientationLevelsGravityOntoWorldY)
{
	double q[4] = {1, 0, 0, 0}, P[16];
	memcpy(P, eye_4, sizeof(P));
	double grav[3] = {0.5, 0.5, 0.70710678118654752};
	const double w[3] = {0, 0, 0};
	for (int i = 0; i < 20000; i++) {
		double nq[4], nP[16];
		imu_attitude_estimation(0.001, 0.0001, 500, nq, q, nP, P, w, grav);
		memcpy(q, nq, sizeof(q));
		memcpy(P, nP, sizeof(P));
		ASSERT_NEAR(sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), 1, 1e-12);
	}
	double world[3];
	quaternion_rotate_point(world, q, grav);
	EXPECT_NEAR(world[0], 0, 1e-3);
	EXPECT_NEAR(world[1], 1, 1e-3);
	EXPECT_NEAR(world[2], 0, 1e-3);
}

TEST(EisKalman, OrientationIntegratesTheGyro)
{
	// level camera panning at 0.5 rad/s: gravity stays on world Y, so the
	// measurement agrees with the integration and the heading follows the gyro
	double q[4] = {1, 0, 0, 0}, P[16];
	memcpy(P, eye_4, sizeof(P));
	const double w[3] = {0, 0.5, 0};
	for (int i = 0; i < 1000; i++) {
		double nq[4], nP[16], g[3] = {0, 1, 0};
		imu_attitude_estimation(0.001, 0.0001, 500, nq, q, nP, P, w, g);
		memcpy(q, nq, sizeof(q));
		memcpy(P, nP, sizeof(P));
	}
	EXPECT_NEAR(get_quaternion_rotation_angle(q), 0.5, 1e-3);
	EXPECT_NEAR(q[2], sin(0.25), 1e-3);
}

} // namespace
