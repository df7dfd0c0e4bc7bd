// SPDX-License-Identifier: GPL-2.0
/*
 * The ISP driver stand-in's frames for the VM suite of crv_af, through
 * module parameters:
 *   lens      "min max start peak width brightness busy_frames": the
 *             simulated lens of the id (a Gaussian sharpness curve)
 *   frames    N: N frames of the id, one frame period (2 to 3 ms) apart
 *   lens_pos  the lens position now
 *   id        the AF id the others act on (default 0)
 * A frame that arrives while the AF thread still serves the last one is
 * served with it, as on the device; the suite waits for the search's
 * status, not for a number of frames.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/delay.h>

#include "crv_isp_sim.h"

static unsigned int af_frames_id;
module_param_named(id, af_frames_id, uint, 0644);

static int frames_set(const char *val, const struct kernel_param *kp)
{
	unsigned int n, i;
	int ret = kstrtouint(val, 0, &n);

	if (ret)
		return ret;
	for (i = 0; i < n; i++) {
		ret = crv_isp_sim_frame(af_frames_id);
		if (ret)
			return ret;
		usleep_range(2000, 3000);
	}
	return 0;
}

static const struct kernel_param_ops frames_ops = { .set = frames_set };
module_param_cb(frames, &frames_ops, NULL, 0200);

static int lens_set(const char *val, const struct kernel_param *kp)
{
	struct crv_isp_lens l;
	int min, max, start, peak, width, bright, busy;

	if (sscanf(val, "%d %d %d %d %d %d %d", &min, &max, &start, &peak, &width, &bright,
		   &busy) != 7 || width <= 0 || bright < 0 || busy < 0)
		return -EINVAL;
	crv_isp_sim_default_lens(&l);
	l.min = min;
	l.max = max;
	l.start = start;
	l.peak = peak;
	l.width = width;
	l.brightness = bright;
	l.busy_frames = busy;
	return crv_isp_sim_set_lens(af_frames_id, &l);
}

static const struct kernel_param_ops lens_ops = { .set = lens_set };
module_param_cb(lens, &lens_ops, NULL, 0200);

static int pos_get(char *buf, const struct kernel_param *kp)
{
	return sprintf(buf, "%d\n", crv_isp_sim_lens_position(af_frames_id));
}

static const struct kernel_param_ops pos_ops = { .get = pos_get };
module_param_cb(lens_pos, &pos_ops, NULL, 0444);

MODULE_DESCRIPTION("frames of the ISP driver stand-in (VM suite af)");
MODULE_LICENSE("GPL");
