// Defect-pixel search: per-block Bayer phase means, candidates beyond the
// threshold, duplicates against the earlier entries, and the compressed
// row stream.
#include "isp_dpc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

constexpr uint32_t kMaxBlockSide = 2 * DPC_BLOCK_SIZE - 1; // a last block takes the leftover

bool g_debug;
bool g_overflow;

// The earlier entries, kept sorted apart from the caller's list (which
// mode 0 must hand back in the caller's order) for a binary search. Without
// memory for the copy the search falls back to scanning the list.
struct earlier_entries {
	const uint32_t *list;
	uint32_t n;
	uint32_t *sorted;

	earlier_entries(const uint32_t *l, uint32_t count) : list(l), n(count), sorted(nullptr)
	{
		if (n == 0)
			return;
		sorted = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * n));
		if (!sorted)
			return;
		memcpy(sorted, list, sizeof(uint32_t) * n);
		std::sort(sorted, sorted + n);
	}
	~earlier_entries() { free(sorted); }
	earlier_entries(const earlier_entries &) = delete;
	earlier_entries &operator=(const earlier_entries &) = delete;

	bool contains(uint32_t e) const
	{
		if (sorted)
			return std::binary_search(sorted, sorted + n, e);
		return std::find(list, list + n, e) != list + n;
	}
};

struct search {
	const dp_param *p;
	const earlier_entries *earlier;
	uint32_t *list;
	uint32_t count;
	uint32_t max;
	uint32_t row_base, col_base; // offsets added to the recorded coordinates
};

// a - b, or 0 below; in this form the compiler vectorises it.
inline uint8_t sat_sub(uint8_t a, uint8_t b)
{
	return static_cast<uint8_t>(a - std::min(a, b));
}

// Non-zero when some sample of the n lies outside its band [l, h].
template <uint32_t N> uint8_t outside(const uint8_t *row, const uint8_t *l, const uint8_t *h)
{
	uint8_t any = 0;
	for (uint32_t x = 0; x < N; x++)
		any |= static_cast<uint8_t>(sat_sub(l[x], row[x]) | sat_sub(row[x], h[x]));
	return any;
}

uint8_t outside(const uint8_t *row, const uint8_t *l, const uint8_t *h, uint32_t n)
{
	uint8_t any = 0;
	for (uint32_t x = 0; x < n; x++)
		any |= static_cast<uint8_t>(sat_sub(l[x], row[x]) | sat_sub(row[x], h[x]));
	return any;
}

void add_candidate(search &s, uint32_t x, uint32_t y, int value, int mean)
{
	uint32_t row = (s.row_base + y) & 0xFFFFu, col = (s.col_base + x) & 0xFFFFu;
	uint32_t e = row << 16 | col;
	if (g_debug)
		printf("^MDP%4d 0x%08x=(%4d,%4d) Val%3d Avg%3d diff%3d\r\n", static_cast<int>(s.count), e,
		       static_cast<int>(row), static_cast<int>(col), value, mean, value - mean);
	if (s.earlier->contains(e))
		return;
	if (s.count < s.max) {
		s.list[s.count++] = e;
		return;
	}
	g_overflow = true;
	if (g_debug)
		printf("dp_cnt %d >= search_info.max_dp_cnt %d\r\n", static_cast<int>(s.count), static_cast<int>(s.max));
}

constexpr uint32_t kChunkBlocks = 128; // blocks of a band taken in one sweep (4096 columns)
constexpr uint32_t kChunkMax = kChunkBlocks * DPC_BLOCK_SIZE + DPC_BLOCK_SIZE - 1;

// Work area of one sweep, static like the flags (calls are serialised).
struct sweep {
	uint16_t col[2][kChunkMax]; // column sums per row parity
	uint8_t lo[2][kChunkMax];   // per row parity, the band of values that are no defect
	uint8_t hi[2][kChunkMax];
	int mean[kChunkBlocks][4];
	uint8_t flag[kMaxBlockSide][kChunkBlocks]; // block rows that hold a candidate
};

sweep g_sweep;

// Blocks bx0..bx1-1 of the band of bh rows (32..63) starting at row y0.
// The rows are read across the whole chunk, so the sweeps stream through
// memory, and candidates are then taken block by block, in search order.
void search_chunk(search &s, uint32_t y0, uint32_t bh, uint32_t bx0, uint32_t bx1, uint32_t nbx)
{
	const dp_param *p = s.p;
	uint32_t x0 = bx0 * DPC_BLOCK_SIZE, x1 = bx1 == nbx ? p->width : bx1 * DPC_BLOCK_SIZE, cw = x1 - x0;
	size_t stride = p->lineoffset;
	const uint8_t *base = p->raw_addr + static_cast<size_t>(y0) * stride + x0;

	// Column sums per row parity; 32 rows of 8-bit samples fit 16 bits.
	auto &col = g_sweep.col;
	memset(col, 0, sizeof(col));
	for (uint32_t y = 0; y < bh; y++) {
		const uint8_t *row = base + y * stride;
		uint16_t *acc = col[y & 1];
		for (uint32_t x = 0; x < cw; x++)
			acc[x] = static_cast<uint16_t>(acc[x] + row[x]);
	}

	int th = p->threshold;
	auto &mean = g_sweep.mean;
	// The bands as byte patterns for a branch-free screen of each row.
	auto &lo = g_sweep.lo;
	auto &hi = g_sweep.hi;
	for (uint32_t b = bx0; b < bx1; b++) {
		uint32_t bs = (b - bx0) * DPC_BLOCK_SIZE, bw = b + 1 == nbx ? p->width - b * DPC_BLOCK_SIZE : DPC_BLOCK_SIZE;
		uint32_t sum[4] = {0, 0, 0, 0};
		for (uint32_t r = 0; r < 2; r++) {
			const uint16_t *c = col[r] + bs;
			for (uint32_t x = 0; x + 1 < bw; x += 2) {
				sum[2 * r] += c[x];
				sum[2 * r + 1] += c[x + 1];
			}
			if (bw & 1)
				sum[2 * r] += c[bw - 1];
		}
		uint32_t div = bw * bh / 4;
		int *m = mean[b - bx0];
		for (int k = 0; k < 4; k++)
			m[k] = static_cast<int>(sum[k] / div);
		if (th < 0)
			continue;
		for (uint32_t r = 0; r < 2; r++) {
			uint8_t band_lo[2], band_hi[2];
			for (int k = 0; k < 2; k++) {
				band_lo[k] = static_cast<uint8_t>(std::max(m[2 * r + k] - th, 0));
				band_hi[k] = static_cast<uint8_t>(std::min(static_cast<long>(m[2 * r + k]) + th, 255L));
			}
			for (uint32_t x = 0; x < bw; x++) {
				lo[r][bs + x] = band_lo[x & 1];
				hi[r][bs + x] = band_hi[x & 1];
			}
		}
	}

	// Which block rows hold a candidate (all of them when every pixel is
	// one, with a negative threshold).
	auto &flag = g_sweep.flag;
	memset(flag, th < 0, sizeof(flag));
	for (uint32_t y = 0; th >= 0 && y < bh; y++) {
		const uint8_t *row = base + y * stride, *l = lo[y & 1], *h = hi[y & 1];
		for (uint32_t b = bx0; b < bx1; b++) {
			uint32_t bs = (b - bx0) * DPC_BLOCK_SIZE, bw = b + 1 == nbx ? cw - bs : DPC_BLOCK_SIZE;
			uint8_t any = bw == DPC_BLOCK_SIZE ? outside<DPC_BLOCK_SIZE>(row + bs, l + bs, h + bs)
							   : outside(row + bs, l + bs, h + bs, bw);
			flag[y][b - bx0] = any != 0;
		}
	}

	for (uint32_t b = bx0; b < bx1; b++) {
		uint32_t bs = (b - bx0) * DPC_BLOCK_SIZE, bw = b + 1 == nbx ? cw - bs : DPC_BLOCK_SIZE;
		const int *m = mean[b - bx0];
		for (uint32_t y = 0; y < bh; y++) {
			if (!flag[y][b - bx0])
				continue;
			const uint8_t *row = base + y * stride + bs;
			for (uint32_t x = 0; x < bw; x++) {
				int v = m[2 * (y & 1) + (x & 1)];
				int d = row[x] - v;
				if ((d < 0 ? -d : d) > th)
					add_candidate(s, x0 + bs + x, y0 + y, row[x], v);
			}
		}
	}
}

void heap_sort(uint32_t *a, uint32_t n)
{
	if (n < 2)
		return;
	int32_t last = static_cast<int32_t>(n - 1);
	for (int32_t i = (last - 1) / 2; i >= 0; i--)
		down_heap(a, i, last);
	for (int32_t end = last; end > 0; end--) {
		std::swap(a[0], a[end]);
		down_heap(a, 0, end - 1);
	}
}

// Rewrites the sorted list in place as the row stream; returns its length
// in bytes. Word i is written only after entry i has been read.
uint32_t chg_format(uint32_t *buf, uint32_t n)
{
	uint32_t out = 0, low = 0;
	bool pending = false;
	auto emit = [&](uint32_t v) {
		if (!pending) {
			low = v;
			pending = true;
		} else {
			buf[out++] = low | v << 16;
			pending = false;
		}
	};
	uint32_t cur_row = UINT32_MAX;
	for (uint32_t i = 0; i < n; i++) {
		uint32_t e = buf[i], row = e >> 16;
		if (row != cur_row) {
			emit(row | DPC_STREAM_ROW_FLAG);
			cur_row = row;
		}
		emit(e & 0xFFFFu);
	}
	emit(DPC_STREAM_END);
	buf[out++] = pending ? low : 0;
	return out * 4;
}

void print_setup(const dp_param *p)
{
	printf("addr=%lx \r\n", reinterpret_cast<unsigned long>(p));
	printf("act_x=%d \r\n", static_cast<int>(p->act_x));
	printf("act_y=%d \r\n", static_cast<int>(p->act_y));
	printf("crop_x=%d \r\n", static_cast<int>(p->crop_x));
	printf("crop_y=%d \r\n", static_cast<int>(p->crop_y));
	printf("block_x=%d \r\n", static_cast<int>(p->block_x));
	printf("block_y=%d \r\n", static_cast<int>(p->block_y));
	printf("threshold=%d \r\n", p->threshold);
	printf("raw addr = %lx \r\n", reinterpret_cast<unsigned long>(p->raw_addr));
	printf("dp_buffer addr=%lx \r\n", reinterpret_cast<unsigned long>(p->dp_buffer));
	printf("^M005===%s:===\r\n", "cal_dp_bayer_search");
	printf("Max dp cnt %d\r\n", static_cast<int>(p->max_dp_cnt));
	printf("dp_cnt_max %d, th %d\r\n", static_cast<int>(p->max_dp_cnt), p->threshold);
	printf("ori_dp_cnt %d\r\n", static_cast<int>(p->ori_dp_cnt));
}

} // namespace

extern "C" {

void down_heap(uint32_t *a, int32_t i, int32_t last)
{
	if (i < 0)
		return;
	for (;;) {
		int64_t c = 2 * static_cast<int64_t>(i) + 1;
		if (c > last)
			return;
		if (c + 1 <= last && a[c + 1] > a[c])
			c++;
		if (a[c] <= a[i])
			return;
		std::swap(a[c], a[i]);
		i = static_cast<int32_t>(c);
	}
}

int32_t cal_dp_process(dp_param *param, dp_result *result)
{
	param->block_x = DPC_BLOCK_SIZE;
	param->block_y = DPC_BLOCK_SIZE;
	param->ofs_y0 = param->ofs_y1 = param->ofs_x0 = param->ofs_x1 = 0;
	g_overflow = false;
	if (g_debug)
		print_setup(param);

	earlier_entries earlier(param->dp_buffer, param->ori_dp_cnt);
	search s = {param, &earlier, param->dp_buffer, param->ori_dp_cnt, param->max_dp_cnt,
		    param->act_y + param->crop_y + param->ofs_y0, param->act_x + param->crop_x + param->ofs_x0};
	uint32_t w = param->width, h = param->height;
	uint32_t nbx = w / DPC_BLOCK_SIZE, nby = h / DPC_BLOCK_SIZE;
	for (uint32_t by = 0; by < nby; by++) {
		uint32_t y0 = by * DPC_BLOCK_SIZE;
		uint32_t bh = by + 1 == nby ? h - y0 : DPC_BLOCK_SIZE;
		for (uint32_t bx = 0; bx < nbx; bx += kChunkBlocks)
			search_chunk(s, y0, bh, bx, std::min(bx + kChunkBlocks, nbx), nbx);
	}

	result->dp_cnt = s.count;
	result->data_length = s.count * 4;
	if (g_overflow)
		printf("dp_cnt %d >= search_info.max_dp_cnt %d\r\n", static_cast<int>(s.count),
		       static_cast<int>(param->max_dp_cnt));
	switch (param->b_chg_dp_format) {
	case 0:
		break;
	case 1:
	case 2:
		if (param->b_chg_dp_format == 1 && g_overflow)
			break;
		heap_sort(param->dp_buffer, s.count);
		result->data_length = chg_format(param->dp_buffer, s.count);
		break;
	default:
		printf("input param. error dp_param->b_chg_dp_format %d\r\n", static_cast<int>(param->b_chg_dp_format));
		return -1;
	}
	if (g_debug)
		printf("data_length=%d cnt:%d\r\n", static_cast<int>(result->data_length), static_cast<int>(result->dp_cnt));
	return 0;
}

void cali_dpc_set_dbg_out(int32_t enable)
{
	g_debug = enable != 0;
}

uint32_t get_dpc_lib_version(void)
{
	return DPC_LIB_VERSION;
}

static char dpc_ver[64] = "isp_lib_dpc_ver_1_0_0";

const char *isp_lib_get_dpc_ver(void)
{
	return dpc_ver;
}

} // extern "C"
