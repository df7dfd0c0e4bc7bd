// One eis_rsc_process call per iteration, in steady state:
//  - common: one camera, 65 x 65 tables, gyro only, a gentle shake;
//  - worst:  two cameras, 65 x 65, six-axis fusion with horizon levelling,
//            and a stable view held 30 degrees away from the camera in a
//            crop too tight to fit, so that every limiting pass bisects down
//            to its smallest step.
// Reported against the 33 ms budget of a 30 fps frame.
#include <stdio.h>

#include "eis_rig.h"
#include "ratio.h"

namespace {

constexpr double budget_ns = 33e6;

void common(benchmark::State &st)
{
	rig::camera cam;
	cam.rs_us = 20000;
	cam.rate = [](double t, double w[3]) {
		w[0] = 0.03 * sin(20 * t), w[1] = 0.02 * cos(13 * t), w[2] = 0.01 * sin(7 * t);
	};
	if (!cam.start())
		st.SkipWithError("open failed");
	for (int f = 0; f < 10; f++)
		cam.frame();
	for (auto _ : st)
		benchmark::DoNotOptimize(cam.frame());
	if (!cam.proc.lut_valid)
		st.SkipWithError("no valid table");
}

void worst(benchmark::State &st)
{
	rig::camera cam(2112, 1188, 2100, 1180);
	cam.open.cam_mode = 1;
	cam.open.imu_cfg.imu_type = GYROSCOPE_ACCELEROMETER;
	cam.rs_us = 20000;
	double t0 = cam.clock * 1e-6;
	// a 30-degree pan in the first 0.3 s, then still
	cam.rate = [&](double t, double w[3]) {
		w[0] = w[2] = 0;
		w[1] = t - t0 < 0.3 ? (30 * M_PI / 180) / 0.3 : 0;
	};
	if (!cam.start())
		st.SkipWithError("open failed");
	int32_t on = 1;
	eis_rsc_set(EIS_RSC_PARAM_FIX_STABLE_QUAT, &on);
	eis_rsc_set(EIS_RSC_PARAM_HORIZON_CORRECTION, &on);
	for (int f = 0; f < 15; f++)
		cam.frame();
	for (auto _ : st)
		benchmark::DoNotOptimize(cam.frame());
}

} // namespace

BENCHMARK(common)->Unit(benchmark::kMicrosecond);
BENCHMARK(worst)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
	eis_rsc_lib_debug_level = 0; // the clamping errors of the worst case would flood the console
	benchmark::Initialize(&argc, argv);
	bench::collecting_reporter rep;
	benchmark::RunSpecifiedBenchmarks(&rep);
	printf("\nper-frame time against the 33 ms frame budget:\n");
	for (const char *name : {"common", "worst"}) {
		auto it = rep.times.find(name);
		if (it == rep.times.end())
			continue;
		// adjusted times are in the benchmark's unit (microseconds)
		double us = it->second;
		printf("  %-8s %9.1f us  %6.3f %% of budget%s\n", name, us, 100 * us * 1e3 / budget_ns,
		       name[0] == 'c' ? (us * 1e3 < 0.01 * budget_ns ? "  (target < 1 %: met)" : "  (target < 1 %: NOT met)") : "");
	}
	benchmark::Shutdown();
	return 0;
}
