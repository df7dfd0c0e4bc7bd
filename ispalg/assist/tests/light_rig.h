// Test rig of the day/night module: the light-info callback plays a script
// of scenes, and usleep is interposed so the settling sleeps take no time
// (each call is recorded instead).
#ifndef ISPALG_ASSIST_LIGHT_RIG_H
#define ISPALG_ASSIST_LIGHT_RIG_H

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "isp_light.h"

namespace rig {

struct scene {
	uint32_t iso = 10000, expt = 1000, ap = 28; // F = 28000: EV = 10 x mean luminance
	ca_info ca = {};
	uint32_t r_gain = 256, g_gain = 256, b_gain = 256, use_ca = 0;
	int32_t rc = 0;
	bool null_ca = false;
};

inline std::vector<scene> &frames()
{
	static std::vector<scene> f;
	return f;
}
inline size_t &next_frame()
{
	static size_t n;
	return n;
}
inline int &calls()
{
	static int c;
	return c;
}
inline std::vector<useconds_t> &sleeps()
{
	static std::vector<useconds_t> s;
	return s;
}

// Every window of the grid at one luminance (r = g = b).
inline scene uniform(uint16_t v, uint32_t wx = 32, uint32_t wy = 32)
{
	scene s;
	s.ca.win_x = wx;
	s.ca.win_y = wy;
	for (int i = 0; i < SW_CDS_WIN_MAX * SW_CDS_WIN_MAX; i++)
		s.ca.r[i] = s.ca.g[i] = s.ca.b[i] = v;
	return s;
}

// A scene of EV 10 x v whose blue-to-green ratio (from the gains) is ratio1.
inline scene lit(uint16_t v, uint32_t ratio1)
{
	scene s = uniform(v);
	s.g_gain = ratio1;
	s.b_gain = 128;
	s.r_gain = 128;
	return s;
}

inline int32_t callback(light_info *li)
{
	std::vector<scene> &f = frames();
	calls()++;
	scene &s = f[next_frame() < f.size() ? next_frame() : f.size() - 1];
	next_frame()++;
	li->ca = s.null_ca ? nullptr : &s.ca;
	li->iso_expt_fn[0] = s.iso;
	li->iso_expt_fn[1] = s.expt;
	li->iso_expt_fn[2] = s.ap;
	li->r_gain = s.r_gain;
	li->g_gain = s.g_gain;
	li->b_gain = s.b_gain;
	li->use_ca = s.use_ca;
	return s.rc;
}

// Plays these scenes from now on (the last one repeats).
inline void play(std::vector<scene> s)
{
	frames() = std::move(s);
	next_frame() = 0;
}

inline sw_cds_cfg config(int32_t night = 200, int32_t day = 250, int32_t sensitive = 5)
{
	return sw_cds_cfg{night, day, sensitive, 0, callback};
}

inline void init(const sw_cds_cfg &cfg = config())
{
	play({uniform(100)});
	ASSERT_EQ(sw_cds_init(0, &cfg), 0);
}

} // namespace rig

#endif
