// Software day/night decision: EV readings through the caller's callback,
// the settling wait, the night and day checks and the lamp brackets.
#include "isp_light.h"
#include "isp_light_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "sat_math.h"

// The log objects are exported, but the library reaches them through
// hidden aliases: a program with an fp or str of its own must not have
// them overwritten (see isp_light_log.h for the price).
extern "C" {
FILE *fp = nullptr;
char str[SW_CDS_LOG_LINE_MAX];
}
extern "C" FILE *cds_log_fp __attribute__((alias("fp"), visibility("hidden")));
extern "C" char cds_log_str[SW_CDS_LOG_LINE_MAX] __attribute__((alias("str"), visibility("hidden")));

namespace {

constexpr const char *kLogPath = "/mnt/sd/CDS.txt";
constexpr useconds_t kStableSleepUs = 100000;  // between the two reads of the stability test
constexpr useconds_t kSettleSleepUs = 200000;  // per round of the settling wait
constexpr uint64_t kFactorScale = 10000000000ull; // exposure factor numerator
constexpr uint64_t kDefaultFactor = 102400;       // ISO or exposure time unknown
constexpr uint64_t kEvDivisor = 2800;
constexpr int32_t kDeltaAtInit = 500;     // assumed lamp rise until the post bracket measures it
constexpr int32_t kDeltaResetMargin = 50; // lamp rise re-guessed below the current EV
constexpr int32_t kMaxIrEvMin = 50, kMaxIrEvMax = 20000;
constexpr int32_t kIrSmoothBand = 19;     // ratio changes within this are averaged
constexpr int32_t kRatioMixed = 50;       // infrared ratio of a mixed scene

struct cds_state {
	int32_t night_ev_th = 200;
	int32_t day_ev_th = 250;
	int32_t sensitive = 5;
	int32_t isp_id = -1;
	int32_t max_ir_ev = 1200;
	int32_t ev_delta = 0;  // EV rise caused by the infrared lamp
	int32_t non_ir_ev = 0; // EV before the lamp went on
	int32_t smooth_ir = 0;
	int32_t day_flag = 0;
	int32_t day_cnt = 0;
	int32_t log_level = 0;
	sw_cds_light_info_cb cb = nullptr;
	light_info info = {};
};

cds_state g;

void open_log()
{
	cds_log_fp = nullptr;
	cds_log_fp = fopen(kLogPath, "a+");
}

void close_log()
{
	fclose(cds_log_fp);
	cds_log_fp = nullptr;
}

__attribute__((format(printf, 1, 2))) void cds_log(const char *fmt, ...)
{
	if (g.log_level == 0)
		return;
	va_list ap;
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
	if (g.log_level != 2)
		return;
	open_log();
	if (!cds_log_fp) {
		printf("open SD fail, path is not /mnt/sd/ \n");
		return;
	}
	va_start(ap, fmt);
	vsnprintf(cds_log_str, sizeof(cds_log_str), fmt, ap);
	va_end(ap);
	fwrite(cds_log_str, 1, strlen(cds_log_str), cds_log_fp);
	close_log();
}

int32_t clamp_i32(int64_t v)
{
	return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

uint32_t windows(uint32_t n)
{
	return n > SW_CDS_WIN_MAX ? SW_CDS_WIN_MAX : n;
}

// Mean luminance of the windows inside a border of two windows.
uint32_t inner_mean(const ca_info &ca)
{
	uint32_t wx = windows(ca.win_x), wy = windows(ca.win_y);
	if (wx < 5 || wy < 5)
		return 0;
	uint32_t sum = 0;
	for (uint32_t y = 2; y < wy - 2; y++)
		for (uint32_t x = 2; x < wx - 2; x++) {
			uint32_t i = y * SW_CDS_WIN_MAX + x;
			sum += (uint32_t(ca.r[i]) + 2u * ca.g[i] + ca.b[i]) / 4u;
		}
	return sum / ((wx - 4) * (wy - 4));
}

// One EV reading; the 64-bit product saturates instead of wrapping, so a
// bright scene cannot read as a dark one.
int32_t calc_ev()
{
	if (!g.cb) {
		cds_log("[sw_cds]light info is NULL");
		return -2;
	}
	if (g.cb(&g.info) < 0)
		return -1;
	if (!g.info.ca) {
		cds_log("[sw_cds]ca info is NULL");
		return -2;
	}
	uint32_t iso = g.info.iso_expt_fn[0], expt = g.info.iso_expt_fn[1];
	uint64_t factor;
	if (iso != 0 && expt != 0) {
		factor = sat_mul_u64(g.info.iso_expt_fn[2], kFactorScale / iso / expt);
	} else {
		cds_log("[sw_cds]iso_expt_fn[0] = %d light_info.iso_expt_fn[1] = %d",
			static_cast<int>(iso), static_cast<int>(expt));
		factor = kDefaultFactor;
	}
	uint64_t ev = sat_mul_u64(inner_mean(*g.info.ca), factor) / kEvDivisor;
	return ev > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ev);
}

// |a - b| * 32 against a bound, without overflow.
bool moving(int32_t a, int32_t b)
{
	int64_t d = static_cast<int64_t>(a) - b;
	return 32 * (d < 0 ? -d : d) > static_cast<int64_t>(a) + 1;
}

// Waits, as long as it takes, until two readings 200 ms apart agree.
int32_t wait_ae_converge()
{
	for (;;) {
		cds_log("[sw_cds].\n");
		int32_t a = calc_ev();
		if (a < 0)
			return -2;
		usleep(kSettleSleepUs);
		int32_t b = calc_ev();
		if (b < 0)
			return -2;
		if (!moving(a, b))
			return 0;
	}
}

// First step of both checks: two readings 100 ms apart must agree, then a
// third gives the current EV.
int32_t stable_ev(int32_t *curr)
{
	int32_t a = calc_ev();
	if (a < 0)
		return -2;
	usleep(kStableSleepUs);
	int32_t b = calc_ev();
	if (b < 0)
		return -2;
	if (moving(a, b))
		return -3;
	int32_t c = calc_ev();
	if (c < 0)
		return -2;
	*curr = c;
	return 0;
}

// Blue-to-green ratio (x 128) of the scene from the statistics or the gains;
// -4 when there is nothing to take it from.
int32_t blue_ratio()
{
	int64_t ratio0, ratio1;
	if (g.info.use_ca) {
		const ca_info &ca = *g.info.ca;
		uint32_t wx = windows(ca.win_x), wy = windows(ca.win_y);
		uint64_t s0 = 0, s1 = 0;
		uint32_t n = 0;
		for (uint32_t y = 0; y < wy; y++)
			for (uint32_t x = 0; x < wx; x++) {
				uint32_t i = y * SW_CDS_WIN_MAX + x;
				if (ca.g[i] == 0) {
					cds_log("[sw_cds]CB[%d][%d] = 0!\n", static_cast<int>(y), static_cast<int>(x));
					continue;
				}
				n++;
				s0 += 128u * ca.r[i] / ca.g[i];
				s1 += 128u * ca.b[i] / ca.g[i];
			}
		if (n == 0) {
			cds_log("[sw_cds]WARNNING win_cnt = 0 fail\n");
			return -4;
		}
		ratio0 = static_cast<int64_t>(s0 / n);
		ratio1 = static_cast<int64_t>(s1 / n);
	} else {
		if (g.info.r_gain == 0 || g.info.b_gain == 0) {
			cds_log("[sw_cds]Error RB gain = 0!");
			return -4;
		}
		ratio0 = static_cast<int64_t>(128ull * g.info.g_gain / g.info.r_gain);
		ratio1 = static_cast<int64_t>(128ull * g.info.g_gain / g.info.b_gain);
	}
	cds_log("[sw_cds]ration0=%d, ratio1=%d\n", clamp_i32(ratio0), clamp_i32(ratio1));
	return clamp_i32(ratio1);
}

// Infrared ratio 0..100 (50 = mixed), or the failure code -2 or -4.
int32_t ir_ratio()
{
	int32_t ratio;
	if (wait_ae_converge() != 0) {
		cds_log("[sw_cds]wait_ae_converge fail");
		ratio = -2;
	} else {
		ratio = blue_ratio();
	}
	if (ratio < 0) {
		cds_log("[sw_cds]get ir_ratio fail!\n");
		return ratio;
	}
	int64_t diff = static_cast<int64_t>(ratio) - g.smooth_ir;
	if (diff <= kIrSmoothBand && diff >= -kIrSmoothBand)
		g.smooth_ir = static_cast<int32_t>((static_cast<int64_t>(ratio) + g.smooth_ir) / 2);
	else
		g.smooth_ir = ratio;
	int64_t ir = g.smooth_ir, s = g.sensitive, r;
	if (ir >= s + 111) {
		r = 50 + 5 * (ir - s - 111);
		r = r > 100 ? 100 : r;
	} else if (ir >= s + 108) {
		r = kRatioMixed;
	} else {
		r = 50 - 5 * (s + 108 - ir);
		r = r < 0 ? 0 : r;
	}
	cds_log("[sw_cds]IR=%d TH=(%d), ratio=%d\n", g.smooth_ir, clamp_i32(s + 110), static_cast<int>(r));
	return static_cast<int32_t>(r);
}

// The parameter calls refuse until sw_cds_init has stored an isp_id.
bool not_set_up()
{
	if (g.isp_id >= 0)
		return false;
	cds_log("[sw_cds]Please set sw_cds_init !\n");
	return true;
}

} // namespace

extern "C" {

int32_t sw_cds_init(int32_t, const sw_cds_cfg *cfg)
{
	if (g.log_level != 0) {
		printf("[sw_cds]cds start!\n");
		if (g.log_level == 2) {
			open_log();
			if (!cds_log_fp) {
				printf("[sw_cds]open SD fail, path is not /mnt/sd/ \n");
				cds_log("[sw_cds]open SD fail, path is not /mnt/sd/ \n");
			} else {
				fwrite("CDS_LOG\r\n", 1, 9, cds_log_fp);
				close_log();
			}
		}
	}
	cds_log("[sw_cds]Corvel SW CDS API ver %d.%d\n", 1, 3);
	if (!cfg)
		return -1;
	g.isp_id = cfg->isp_id;
	if (g.isp_id < 0) {
		cds_log("[sw_cds]Open ISP fail!\n");
		return -1;
	}
	if (!cfg->light_info_cb) {
		cds_log("[sw_cds]light info cb is NULL!\n");
		return -1;
	}
	g.cb = cfg->light_info_cb;
	g.night_ev_th = cfg->night_ev_th;
	g.day_ev_th = cfg->day_ev_th;
	g.sensitive = cfg->sensitive;
	g.ev_delta = kDeltaAtInit;
	cds_log("[sw_cds]night_ev_th = %d, day_ev_th=%d, sensitive=%d\n", g.night_ev_th, g.day_ev_th,
		g.sensitive);
	return 0;
}

int32_t sw_cds_exit(void)
{
	return 0;
}

void sw_cds_set_dbg_out(int32_t level)
{
	g.log_level = level;
}

int32_t sw_cds_set_max_ir_ev(int32_t ev)
{
	g.max_ir_ev = ev < kMaxIrEvMin ? kMaxIrEvMin : ev > kMaxIrEvMax ? kMaxIrEvMax : ev;
	return 0;
}

void set_night_ev_th(int32_t ev)
{
	g.night_ev_th = ev;
}

int32_t sw_cds_get_parameter(int32_t *night_ev_th, int32_t *day_ev_th, int32_t *sensitive)
{
	if (not_set_up())
		return -1;
	if (night_ev_th)
		*night_ev_th = g.night_ev_th;
	if (day_ev_th)
		*day_ev_th = g.day_ev_th;
	if (sensitive)
		*sensitive = g.sensitive;
	cds_log("[sw_cds]sw_cds_get_parameter, night_ev_th = %d, day_ev_th=%d, sensitive=%d\n",
		g.night_ev_th, g.day_ev_th, g.sensitive);
	return 0;
}

int32_t sw_cds_set_parameter(int32_t night_ev_th, int32_t day_ev_th, int32_t sensitive)
{
	if (not_set_up())
		return -1;
	g.night_ev_th = night_ev_th;
	g.day_ev_th = day_ev_th;
	g.sensitive = sensitive;
	cds_log("[sw_cds]sw_cds_set_parameter, night_ev_th = %d, day_ev_th=%d, sensitive=%d\n",
		g.night_ev_th, g.day_ev_th, g.sensitive);
	return 0;
}

int32_t sw_cds_get_curr_ev(void)
{
	int32_t rc = wait_ae_converge();
	if (rc < 0)
		return rc;
	return calc_ev();
}

void sw_cds_night_pre_cb(void)
{
	if (g.isp_id < 0)
		return;
	wait_ae_converge();
	g.non_ir_ev = calc_ev();
	cds_log("[sw_cds]g_non_ir_ev = %d\n", g.non_ir_ev);
}

void sw_cds_night_post_cb(void)
{
	if (g.isp_id < 0)
		return;
	wait_ae_converge();
	int64_t rise = static_cast<int64_t>(calc_ev()) - g.non_ir_ev;
	int64_t clipped = rise < 0 ? 0 : rise > g.max_ir_ev ? g.max_ir_ev : rise;
	g.ev_delta = static_cast<int32_t>(clipped);
	cds_log("[sw_cds]EV delta = %d clip to %d\n", clamp_i32(rise), g.ev_delta);
}

int32_t sw_cds_check_env_night(void)
{
	if (g.isp_id < 0) {
		cds_log("[sw_cds] Check ISP device fail!\n");
		return -1;
	}
	int32_t curr;
	int32_t rc = stable_ev(&curr);
	if (rc < 0)
		return rc;
	cds_log("[sw_cds]curr_ev = %d, TH=%d\n", curr, g.night_ev_th);
	if (curr < g.night_ev_th) {
		g.day_cnt = 0;
		cds_log("[sw_cds]<<Set night mode>>\n");
		return 1;
	}
	return 0;
}

int32_t sw_cds_check_env_day(void)
{
	if (g.isp_id < 0) {
		cds_log("[sw_cds]Check ISP device fail!\n");
		return -1;
	}
	int32_t curr;
	int32_t rc = stable_ev(&curr);
	if (rc < 0)
		return rc;
	int32_t ratio = ir_ratio();
	int32_t predicted = curr - g.ev_delta; // ev_delta is kept within 0..20000
	cds_log("[sw_cds]curr_ev = %d, predicted_ev=%d, night_ev_th=%d, day_ev_th=%d, ir_ratio=%d\n",
		curr, predicted, g.night_ev_th, g.day_ev_th, ratio);
	if (predicted <= 0) {
		// A lamp rise is never negative: a dark scene re-guesses it as 0.
		g.ev_delta = curr > kDeltaResetMargin ? curr - kDeltaResetMargin : 0;
		cds_log("[sw_cds]Scene changed. Reset g_ev_delta %d\n", g.ev_delta);
	}
	if (ratio > kRatioMixed) {
		g.day_flag = 0;
		g.day_cnt = 0;
		cds_log("[sw_cds]Main light is ir. \n");
		return 0;
	}
	if (ratio == kRatioMixed) {
		cds_log("[sw_cds]IR and day light mixed mode.\n");
		return 0;
	}
	if (predicted < g.day_ev_th) {
		g.day_flag = 0;
		g.day_cnt = 0;
		cds_log("[sw_cds]ir is lower then day_ev_th. \n");
		return 0;
	}
	cds_log("[sw_cds]<<Set DAY mode>> Bright & ir_ratio < 50. \n");
	if (g.day_flag == 1 && g.day_cnt < INT32_MAX)
		g.day_cnt++;
	g.day_flag = 1;
	if (g.day_cnt >= 2) {
		cds_log("[sw_cds]check day cnt = %d.\n", g.day_cnt);
		return 1;
	}
	return 0;
}

static char light_ver[64] = "isp_lib_light_ver_1_0_0";

const char *isp_lib_get_light_ver(void)
{
	return light_ver;
}

} // extern "C"
