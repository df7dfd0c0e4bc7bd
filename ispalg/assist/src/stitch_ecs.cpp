// Stitch calibration: per-sensor node averages of the blurred flat fields,
// fall-off gains towards a common target, sensitivity and white-balance
// matching over the reference area; and the table simulation.
#include "isp_stitch.h"

#include <stdio.h>
#include <stdlib.h>

#include "ecs_grid.h"
#include "sat_math.h"
#include "stitch_blur.h"
#include "stitch_debug.h"

namespace {

// Nodes along each axis, 65 in all, so a plane holds N * N values in row-major order, with node
// (r, c) at r * N + c.
constexpr uint32_t N = ecs::kNodes;
constexpr uint32_t kPeakHalf = 2;          // 5 x 5 nodes around the peak
constexpr uint32_t kDebugSensors = 4;      // sensors whose averages the debug prints
constexpr uint32_t kDebugNodes = 16;       // nodes per printed row

// Index of the middle dimension of g_avg and g_gain. The sums in node_averages are indexed by the
// ecs:: colours instead.
enum plane { kR, kG, kB, kPlanes };

// Static node tables: per sensor the averages and the fall-off gains.
uint16_t g_avg[STITCH_MAX_SENSOR][kPlanes][N * N];
// node_averages fills g_avg and raw_gains fills g_gain; the later passes read both. The tables are
// shared by all calls, so two calibrations must not overlap in time.
uint32_t g_gain[STITCH_MAX_SENSOR][kPlanes][N * N];

// Block of node k along an axis of `size` pixels: size / 128 long.
uint32_t node_start(uint32_t k, uint32_t size)
{
	// The first and last nodes sit at the frame edges, half a step from their neighbours. With
	// size 1920, nodes 0, 1, 2 and 64 start at 0, 14 (15 made even), 44 and 1904. Even starts keep
	// each block on the same Bayer phase.
	if (k == 0)
		return 0;
	if (k == N - 1)
		return (size - size / 128) & ~1u;
	// size / 128 + (k - 1) * size / 64, exactly
	return static_cast<uint32_t>(uint64_t(size) * (2 * k - 1) / 128) & ~1u;
}

void node_averages(const uint16_t *blurred, const stitch_ecs_param *p, uint32_t s)
{
	uint32_t bw = p->width / 128, bh = p->height / 128;
	ecs::colour where[2][2];
	// Colour of each position in a 2 x 2 quad. One lookup serves the whole frame because block
	// starts are even.
	for (uint32_t dy = 0; dy < 2; dy++)
		for (uint32_t dx = 0; dx < 2; dx++)
			where[dy][dx] = ecs::colour_of_phase(ecs::phase(dx, dy, p->bayer_start));
	for (uint32_t r = 0; r < N; r++)
		for (uint32_t c = 0; c < N; c++) {
			uint64_t q[2][2], by[3] = {0, 0, 0};
			uint32_t n = ecs::quad_sums(blurred, p->width, p->height, node_start(c, p->width),
						    node_start(r, p->height), bw, bh, q);
			// n is the divisor below, so an empty block must not leave it at zero.
			if (n == 0) {
				printf("acc_cnt is zero.");
				n = 1;
			}
			// Both green positions add into the same sum, which is why green is divided by 2n and
			// red and blue by n.
			for (uint32_t dy = 0; dy < 2; dy++)
				for (uint32_t dx = 0; dx < 2; dx++)
					by[where[dy][dx]] += q[dy][dx];
			uint32_t i = r * N + c;
			g_avg[s][kR][i] = static_cast<uint16_t>((by[ecs::kR] + n / 2) / n);
			// Adding half the divisor rounds to nearest: a green sum of 2006 over 4 quads gives
			// (2006 + 4) / 8 = 251.
			g_avg[s][kG][i] = static_cast<uint16_t>((by[ecs::kG] + n) / (2 * uint64_t(n)));
			g_avg[s][kB][i] = static_cast<uint16_t>((by[ecs::kB] + n / 2) / n);
		}
}

void print_averages(uint32_t sensors)
{
	static const char *const head[kPlanes] = {"avg_r:", "avg_g:", "avg_b:"};
	for (uint32_t s = 0; s < sensors && s < kDebugSensors; s++)
		for (uint32_t r = 0; r < N; r++)
			for (uint32_t pl = 0; pl < kPlanes; pl++) {
				printf("%s", head[pl]);
				for (uint32_t c = 0; c < kDebugNodes; c++)
					printf(c + 1 < kDebugNodes ? "%u," : "%u\n", unsigned(g_avg[s][pl][r * N + c]));
			}
}

// Blurs each frame into a buffer of its own and takes its node averages.
int32_t average_all(const stitch_ecs_param *p)
{
	// Null entries let the cleanup loop free every slot even when allocation stopped part way.
	uint16_t *buf[STITCH_MAX_SENSOR] = {};
	size_t px = size_t(p->width) * p->height;
	int32_t rc = 0;
	for (uint32_t s = 0; s < p->frame_num; s++) {
		// An empty frame still asks for one element, since malloc(0) may return null and would be
		// taken for a failure.
		buf[s] = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * (px ? px : 1)));
		if (!buf[s]) {
			printf("[STITCH_ERR] fail to allocate RAW8 memory , %d!\n", int(s));
			rc = -1;
			break;
		}
	}
	for (uint32_t s = 0; rc == 0 && s < p->frame_num; s++) {
		if (!stitch::blur(p->raw_in[s], buf[s], p->width, p->height, p->blur_level))
			rc = -1;
		else
			node_averages(buf[s], p, s);
	}
	for (uint32_t s = 0; s < p->frame_num; s++)
		free(buf[s]);
	if (rc) {
		printf("[STITCH_ERR] calc_65x65_average_blk1 err: %d!\n", rc);
		return rc;
	}
	if (stitch_debug_flag())
		print_averages(p->frame_num);
	return 0;
}

// Column with the largest column sum and row with the largest row sum.
void max_pos(const uint16_t *a, uint32_t *x, uint32_t *y)
{
	uint64_t best_c = 0, best_r = 0;
	*x = *y = 0;
	// k serves as column for cs and as row for rs, so one pass finds both maxima independently.
	// The pair need not be the brightest single node.
	for (uint32_t k = 0; k < N; k++) {
		uint64_t cs = 0, rs = 0;
		for (uint32_t j = 0; j < N; j++) {
			cs += a[j * N + k];
			rs += a[k * N + j];
		}
		// k == 0 seeds the maximum and the strict comparison keeps the lowest index on a tie. An
		// all-zero plane therefore yields (0,0), which max_luminance rejects.
		if (cs > best_c || k == 0) {
			best_c = cs;
			*x = k;
		}
		if (rs > best_r || k == 0) {
			best_r = rs;
			*y = k;
		}
	}
	if (stitch_debug_flag())
		printf("search_65x65_max_pos: (%u,%u)\n", unsigned(*x), unsigned(*y));
}

uint32_t max_luminance(const uint16_t *a, const stitch_ecs_param *p)
{
	uint32_t x, y;
	max_pos(a, &x, &y);
	// The 5 x 5 window must fit the grid, so x and y have to lie in 2 to 62. The 0 returned
	// otherwise makes raw_gains clamp the whole plane to ECS_GAIN_ONE.
	if (x < kPeakHalf || y < kPeakHalf || x > N - 1 - kPeakHalf || y > N - 1 - kPeakHalf) {
		printf("[STITCH_ERR] max X & Y coordinate position are un-reasonable: (%u,%u)!\n", unsigned(x),
		       unsigned(y));
		return 0;
	}
	uint64_t sum = 0;
	for (uint32_t j = y - kPeakHalf; j <= y + kPeakHalf; j++)
		for (uint32_t i = x - kPeakHalf; i <= x + kPeakHalf; i++)
			sum += a[j * N + i];
	// Rounded mean of the 25 nodes. The limits lum_min and lum_max only choose the message; the
	// value is returned either way.
	uint32_t l = static_cast<uint32_t>((sum + 12) / 25);
	if (l >= p->lum_min && l <= p->lum_max)
		printf("calc_65x65_max_luminance: %u\n", unsigned(l));
	else
		printf("calc_65x65_max_luminance: %u is out of range (%u ~ %u)\n", unsigned(l), unsigned(p->lum_min),
		       unsigned(p->lum_max));
	return l;
}

// Fall-off gains of one plane towards the column weights of the target.
void raw_gains(uint32_t s, uint32_t pl, uint32_t l, const stitch_ecs_ctrl *ctrl)
{
	for (uint32_t r = 0; r < N; r++)
		for (uint32_t c = 0; c < N; c++) {
			uint32_t i = r * N + c, avg = g_avg[s][pl][i];
			// Weights are mirrored about the centre column, so 33 entries cover the row: column 40
			// uses entry 24.
			uint64_t w = ctrl->col_weight[c <= 32 ? c : N - 1 - c];
			// The weight counts in thousandths and the gain in 1/256. A peak of 1000, weight 900
			// and average 600 give 256 * 1000 * 900 / 600000 = 384, or 1.5 times. A zero average
			// gets unity gain instead of a division by zero.
			uint64_t g = avg ? sat_mul_u64(256ull * l, w) / (1000ull * avg) : ECS_GAIN_ONE;
			g_gain[s][pl][i] = static_cast<uint32_t>(clamp_to<uint64_t>(g, ECS_GAIN_ONE, ECS_GAIN_MAX));
		}
	if (stitch_debug_flag()) {
		for (uint32_t r = 0; r < 2; r++) {
			printf("table ");
			for (uint32_t c = 0; c < kDebugNodes; c++)
				printf(c + 1 < kDebugNodes ? "0x%04X," : "0x%04X\n", unsigned(g_gain[s][pl][r * N + c]));
		}
		printf("\r\n");
	}
}

// Node indices, with both ends included.
struct ref_area {
	uint32_t r0, r1, c0, c1;
};

// Indices held to the grid; a reversed range is taken in order.
ref_area limit_area(const stitch_ecs_ctrl *ctrl)
{
	ref_area a = {clamp_to(ctrl->ref_row0, 0u, N - 1), clamp_to(ctrl->ref_row1, 0u, N - 1),
		      clamp_to(ctrl->ref_col0, 0u, N - 1), clamp_to(ctrl->ref_col1, 0u, N - 1)};
	// The loops over the area run from the first index to the second, so a reversed pair would
	// visit no node.
	if (a.r0 > a.r1) {
		uint32_t t = a.r0;
		a.r0 = a.r1;
		a.r1 = t;
	}
	if (a.c0 > a.c1) {
		uint32_t t = a.c0;
		a.c0 = a.c1;
		a.c1 = t;
	}
	return a;
}

// Digital gain per sensor that lifts each to the most sensitive one.
void sensitivity(uint32_t sensors, const ref_area &a, uint64_t *dgain)
{
	// The printf below reads eight entries whatever the sensor count, so unused ones need a value
	// too.
	uint64_t sens[STITCH_MAX_SENSOR];
	for (uint32_t s = 0; s < STITCH_MAX_SENSOR; s++)
		sens[s] = 1;
	uint64_t smax = 0;
	for (uint32_t s = 0; s < sensors; s++) {
		uint64_t sum = 1;
		for (uint32_t r = a.r0; r <= a.r1; r++)
			for (uint32_t c = a.c0; c <= a.c1; c++) {
				uint32_t i = r * N + c;
				// Green after fall-off correction stands for sensitivity. The constant scaling
				// cancels in the ratio below.
				sum += uint64_t(g_avg[s][kG][i]) * g_gain[s][kG][i] / 2;
			}
		sens[s] = sum / 256;
		if (sens[s] == 0) {
			printf("avg[%d] is zero.", int(s));
			sens[s] = 1;
		}
		smax = sens[s] > smax ? sens[s] : smax;
	}
	printf("avg : %d, %d, %d, %d, %d, %d, %d, %d\n", int(sens[0]), int(sens[1]), int(sens[2]), int(sens[3]),
	       int(sens[4]), int(sens[5]), int(sens[6]), int(sens[7]));
	printf("calc_sensi_compensate_dgain:");
	for (uint32_t s = 0; s < sensors; s++) {
		// In 1/256 units, rounded: levels 3000 and 2000 give 256 for the first sensor and 384 for
		// the second. No sensor gets less than 256, as smax is the largest level.
		dgain[s] = (256 * smax + sens[s] / 2) / sens[s];
		printf("%d ", int(dgain[s]));
	}
	printf("\r\n");
}

uint64_t scaled_avg(uint32_t s, uint32_t pl, uint32_t i, uint64_t d)
{
	// Gain and d both count in 1/256, hence the rounded division by 65536: 1000 with gain 384 and
	// d 512 becomes 3000.
	return (sat_mul_u64(uint64_t(g_avg[s][pl][i]) * g_gain[s][pl][i], d) + 32768) / 65536;
}

// R and B factors that give every sensor the white balance of the one with
// the smallest G/R (and G/B) over the reference area.
void white_balance(uint32_t sensors, const ref_area &a, const uint64_t *dgain, uint64_t *ar, uint64_t *ab)
{
	uint64_t g2r[STITCH_MAX_SENSOR], g2b[STITCH_MAX_SENSOR], min_r = UINT64_MAX, min_b = UINT64_MAX;
	for (uint32_t s = 0; s < sensors; s++) {
		// Starting at 1 keeps sr and sb from being zero divisors on black areas.
		uint64_t sr = 1, sg = 1, sb = 1;
		for (uint32_t r = a.r0; r <= a.r1; r++)
			for (uint32_t c = a.c0; c <= a.c1; c++) {
				uint32_t i = r * N + c;
				sr += scaled_avg(s, kR, i, dgain[s]);
				sg += scaled_avg(s, kG, i, dgain[s]);
				sb += scaled_avg(s, kB, i, dgain[s]);
			}
		g2r[s] = sat_mul_u64(4096, sg) / sr;
		g2b[s] = sat_mul_u64(4096, sg) / sb;
		min_r = g2r[s] < min_r ? g2r[s] : min_r;
		min_b = g2b[s] < min_b ? g2b[s] : min_b;
	}
	// Both minima divide below, and a ratio can truncate to zero.
	min_r = min_r ? min_r : 1;
	min_b = min_b ? min_b : 1;
	printf("calc_awb_compensate_gain: ");
	for (uint32_t s = 0; s < sensors; s++) {
		// A sensor with twice the smallest G/R gets 512, doubling its red. The red and blue minima
		// may come from different sensors.
		ar[s] = (sat_mul_u64(256, g2r[s]) + min_r / 2) / min_r;
		ab[s] = (sat_mul_u64(256, g2b[s]) + min_b / 2) / min_b;
		printf("(%d, %d) ", int(ar[s]), int(ab[s]));
	}
	printf("\r\n");
}

void print_table(uint32_t s, const uint32_t *tbl)
{
	static const char *const head[kPlanes] = {"R\r\n", "G\r\n", "B\r\n"};
	printf("id %d\r\n", int(s));
	for (uint32_t pl = 0; pl < kPlanes; pl++) {
		printf("%s", head[pl]);
		for (uint32_t r = 0; r < N; r++) {
			for (uint32_t c = 0; c < N; c++) {
				uint32_t e = tbl[r * N + c];
				printf("%4d ", int(pl == kR ? ECS_ENTRY_R(e) : pl == kG ? ECS_ENTRY_G(e) : ECS_ENTRY_B(e)));
			}
			printf("\r\n");
		}
	}
}

uint32_t final_gain(uint64_t v)
{
	return static_cast<uint32_t>(clamp_to<uint64_t>(v, 1, ECS_GAIN_MAX));
}

void write_tables(stitch_ecs_param *p, const uint64_t *dgain, const uint64_t *ar, const uint64_t *ab)
{
	for (uint32_t s = 0; s < p->frame_num; s++) {
		uint64_t d = dgain[s];
		for (uint32_t i = 0; i < N * N; i++) {
			// Red and blue multiply three factors in 1/256 units and drop two scales; green has no
			// balance factor and drops one. Gain 384, d 512 and ar 256 give 768.
			uint32_t r = final_gain((sat_mul_u64(sat_mul_u64(g_gain[s][kR][i], d), ar[s]) + 32768) / 65536);
			uint32_t g = final_gain((sat_mul_u64(g_gain[s][kG][i], d) + 128) / 256);
			uint32_t b = final_gain((sat_mul_u64(sat_mul_u64(g_gain[s][kB][i], d), ab[s]) + 32768) / 65536);
			p->ecs_tbl[s][i] = ECS_ENTRY(r, g, b);
		}
		if (stitch_debug_flag())
			print_table(s, p->ecs_tbl[s]);
	}
}

} // namespace

extern "C" {

// The passes depend on their order: averages, then fall-off gains, then dgain from both, then the
// balance factors, which also use dgain. Tables are written last, so a call that returns -1 leaves
// ecs_tbl unchanged.
int32_t stitch_ecs_calibrate(stitch_ecs_param *p, const stitch_ecs_ctrl *ctrl)
{
	if (!p || !ctrl) {
		printf("[STITCH_ERR] NULL data structure pointer!\n");
		return -1;
	}
	// The count is checked before any per-sensor array is indexed.
	if (p->frame_num > STITCH_MAX_SENSOR || p->bayer_start > ecs::kBayerCodeMax)
		return -1;
	for (uint32_t s = 0; s < p->frame_num; s++)
		if (!p->raw_in[s])
			return -1;
	if (p->frame_num == 0)
		return 0;
	int32_t rc = average_all(p);
	if (rc)
		return rc;
	// Each plane is levelled to its own peak, so colour differences between sensors remain for
	// white_balance to match.
	for (uint32_t s = 0; s < p->frame_num; s++)
		for (uint32_t pl = 0; pl < kPlanes; pl++)
			raw_gains(s, pl, max_luminance(g_avg[s][pl], p), ctrl);
	ref_area a = limit_area(ctrl);
	uint64_t dgain[STITCH_MAX_SENSOR], ar[STITCH_MAX_SENSOR], ab[STITCH_MAX_SENSOR];
	sensitivity(p->frame_num, a, dgain);
	white_balance(p->frame_num, a, dgain, ar, ab);
	write_tables(p, dgain, ar, ab);
	return 0;
}

int32_t stitch_ecs_simulate(stitch_ecs_param *p)
{
	if (!p || p->frame_num > STITCH_MAX_SENSOR)
		return -1;
	// Only the low byte is used as start code here, while calibration checks the full value.
	uint32_t code = p->bayer_start & 0xFFu;
	if (p->frame_num && code > ecs::kBayerCodeMax)
		return -1;
	for (uint32_t s = 0; s < p->frame_num; s++) {
		if (!p->raw_in[s] || !p->raw_out[s])
			return -1;
		// A failure stops the loop, with the outputs of earlier sensors already written.
		if (!ecs::apply_table(p->raw_in[s], p->raw_out[s], p->width, p->height, code, p->ecs_tbl[s]))
			return -1;
	}
	return 0;
}

static char stitch_ver[64] = "isp_lib_stitch_ver_1_0_0";

const char *isp_lib_get_stitch_ver(void)
{
	// Points to static storage, so the caller must not free it.
	return stitch_ver;
}

} // extern "C"
