// Prints a hash of every table of a few scenarios, one line per frame. The
// same program built for aarch64 and run under qemu-user must print the same
// lines: the engine's arithmetic does not depend on the machine.
#include <stdio.h>

#include "eis_rig.h"
#include "vos_perf.h"

#ifdef EIS_PARITY_STANDALONE
// the cross-built program carries the engine and a clock of its own
void vos_perf_mark(int32_t *slot)
{
	static int32_t t;
	*slot = t++;
}
#endif

namespace {

uint64_t fnv(const std::vector<uint32_t> &v)
{
	uint64_t h = 1469598103934665603ull;
	for (uint32_t w : v)
		for (int b = 0; b < 4; b++)
			h = (h ^ ((w >> (8 * b)) & 0xff)) * 1099511628211ull;
	return h;
}

void run(const char *name, rig::camera &cam, int frames, int hold)
{
	if (!cam.start()) {
		printf("%s: open failed\n", name);
		return;
	}
	if (hold)
		eis_rsc_set(EIS_RSC_PARAM_FIX_STABLE_QUAT, &hold);
	for (int f = 0; f < frames; f++) {
		int r = cam.frame();
		printf("%s %2d: %d %d %016llx %016llx\n", name, f, r, cam.proc.lut_valid,
		       (unsigned long long)fnv(cam.lut[0]), (unsigned long long)fnv(cam.lut[2]));
	}
}

} // namespace

int main()
{
	eis_rsc_lib_debug_level = 0;
	{
		rig::camera cam;
		cam.rs_us = 20000;
		cam.rate = [](double t, double w[3]) {
			w[0] = 0.05 * sin(17 * t), w[1] = 0.04 * cos(11 * t) + 0.03, w[2] = 0.02 * sin(5 * t);
		};
		run("shake", cam, 12, 0);
	}
	{
		rig::camera cam(2112, 1188, 1793, 1025, 0);
		cam.open.imu_cfg.imu_type = GYROSCOPE_ACCELEROMETER;
		cam.accel[0] = -0.1, cam.accel[1] = -0.99, cam.accel[2] = 0.05;
		cam.rate = [](double t, double w[3]) { w[0] = 0.03 * sin(9 * t), w[1] = 0.02, w[2] = 0.01 * cos(7 * t); };
		run("fusion", cam, 12, 0);
	}
	{
		rig::camera cam;
		cam.open.cam_mode = 1;
		cam.rate = [](double, double w[3]) { w[0] = 0.0, w[1] = 0.8, w[2] = 0.1; };
		run("stereo-held", cam, 10, 1);
	}
	return 0;
}
