/*
 * Runs focus searches on a simulated lens and prints the outcome for a person to read; its own
 * assertions cover only the module load. One test sweeps methods, peak places, directions and
 * brightness over a lens described by environment variables, the other prints the message log of a
 * single search. Lens and items are set before search(), because a starting search takes the
 * parameters up.
 */
#include "af_fixture.h"
#include <cstdlib>
namespace {
using AfExplore = AfTest;
// Text that is no number becomes 0 through atoi, not the default d.
static int env(const char *n, int d) { const char *v = getenv(n); return v ? atoi(v) : d; }
TEST_F(AfExplore, Run)
{
	ASSERT_EQ(load(), 0);
	int range = env("RANGE", 400), width = env("WIDTH", 25), base = env("BASE", 40), start = env("START", 0);
	int maxc = env("MAXC", 200), busy = env("BUSY", 1), bl = env("BL", 0);
	for (uint32_t method : {0u, 2u, 3u, 4u})
	for (int32_t peakp : {20, 50, 80})
	for (uint32_t dir : {0u, 1u})
	for (uint32_t shot : {0u})
	for (uint32_t bright : {2000u, 30u}) {
		struct crv_isp_lens l = default_lens();
		l.max = range; l.width = width; l.base = base; l.busy_frames = busy; l.backlash = bl;
		// With RANGE 400 and peakp 20 the peak lies at 80; the printed err is the lens position
		// minus that.
		l.peak = range * peakp / 100; l.brightness = bright; l.start = start;
		set_lens(0, l);
		set_u32(0, AF_ITEM_ALG_METHOD, method);
		set_u32(0, AF_ITEM_SEARCH_DIR, dir);
		set_u32(0, AF_ITEM_SHOT_MODE, shot);
		set_u32(0, AF_ITEM_MAX_COUNT, maxc);
		int n = search(0, 5000);
		AF_INFO *i = af_get_info(0);
		frames(0, 4);
		struct crv_isp_motor_log lg; crv_isp_sim_motor_log(0, &lg);
		printf("m%u peak %d dir %u br %4u: frames %4d pos %4d err %4d sts %2u st %u moves %u refused %u lo %d hi %d\n",
		       method, l.peak, dir, bright, n, crv_isp_sim_motor_position(0), crv_isp_sim_lens_position(0) - l.peak,
		       i->exec_sts, i->state, lg.moves, lg.refused, lg.lowest, lg.highest);
	}
}
}
namespace {
TEST_F(AfExplore, Trace)
{
	ASSERT_EQ(load(), 0);
	struct crv_isp_lens l = default_lens();
	l.max = 400; l.width = 25; l.peak = env("PEAK", 80); l.start = 0; l.brightness = 2000;
	set_lens(0, l);
	set_u32(0, AF_ITEM_ALG_METHOD, env("METHOD", 2));
	set_u32(0, AF_ITEM_SEARCH_DIR, env("DIR", 0));
	set_u32(0, AF_ITEM_DBG_MSG, 7);
	kstub_printk_clear();
	int n = search(0, 5000);
	printf("%s\nframes %d pos %d\n", log().c_str(), n, crv_isp_sim_motor_position(0));
}
}
