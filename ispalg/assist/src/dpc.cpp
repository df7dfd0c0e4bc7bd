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
static_assert(kMaxBlockSide <= 64, "a block's rows are flagged in 64 bits");

bool g_debug;
bool g_overflow;

// The earlier entries, copied apart from the caller's list (which mode 0
// must hand back in the caller's order) and grouped by the frame row they
// fall on, each group sorted, so that a candidate is looked for among the
// entries of its own row only. Entries outside the frame's rows can match
// no candidate and are left out. Without memory for the copy the search
// falls back to scanning the list.
struct earlier_entries {
	const uint32_t *list;
	uint32_t n;
	uint32_t row_base;
	uint32_t rows;       // frame rows indexed, at most 2^16 (rows wrap at 16 bits)
	uint32_t *start;     // rows + 1 positions into grouped
	uint32_t *grouped;

	earlier_entries(const uint32_t *l, uint32_t count, uint32_t base, uint32_t height)
		: list(l), n(count), row_base(base & 0xFFFFu), rows(std::min(height, 1u << 16)), start(nullptr),
		  grouped(nullptr)
	{
		if (n == 0 || rows == 0)
			return;
		start = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (size_t(rows) + 1 + n)));
		if (!start)
			return;
		grouped = start + rows + 1;
		memset(start, 0, sizeof(uint32_t) * (size_t(rows) + 1));
		for (uint32_t i = 0; i < n; i++) {
			uint32_t y = offset(list[i]);
			if (y < rows)
				start[y + 1]++;
		}
		for (uint32_t y = 0; y < rows; y++)
			start[y + 1] += start[y];
		// start[y] runs ahead while placing and ends as group y + 1's start.
		for (uint32_t i = 0; i < n; i++) {
			uint32_t y = offset(list[i]);
			if (y < rows)
				grouped[start[y]++] = list[i];
		}
		for (uint32_t y = rows; y > 0; y--)
			start[y] = start[y - 1];
		start[0] = 0;
		for (uint32_t y = 0; y < rows; y++)
			if (start[y + 1] - start[y] > 1)
				std::sort(grouped + start[y], grouped + start[y + 1]);
	}
	~earlier_entries() { free(start); }
	earlier_entries(const earlier_entries &) = delete;
	earlier_entries &operator=(const earlier_entries &) = delete;

	uint32_t offset(uint32_t e) const { return ((e >> 16) - row_base) & 0xFFFFu; }

	bool contains(uint32_t e) const
	{
		if (n == 0)
			return false;
		if (start) {
			uint32_t y = offset(e);
			return y < rows && std::binary_search(grouped + start[y], grouped + start[y + 1], e);
		}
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

// A sample v lies outside its band [l, l + w] when v - l, taken modulo 256,
// exceeds w (below l it wraps to at least 256 - l > w, as l + w <= 255).
// Per sample of the n, non-zero when it lies outside.
inline uint8_t outside(uint8_t v, uint8_t l, uint8_t w)
{
	return sat_sub(static_cast<uint8_t>(v - l), w);
}

template <uint32_t N> void outside(const uint8_t *row, const uint8_t *l, const uint8_t *w, uint8_t *o)
{
	for (uint32_t x = 0; x < N; x++)
		o[x] = outside(row[x], l[x], w[x]);
}

// Non-zero when some sample of the n (a multiple of 8) lies outside its
// band; the marks are merged in 64-bit words, not byte by byte.
template <uint32_t N> bool any_outside(const uint8_t *row, const uint8_t *l, const uint8_t *w)
{
	static_assert(N % 8 == 0, "whole words");
	uint8_t o[N];
	outside<N>(row, l, w, o);
	uint64_t word[N / 8], any = 0;
	memcpy(word, o, sizeof(o));
	for (uint32_t k = 0; k < N / 8; k++)
		any |= word[k];
	return any != 0;
}

uint8_t any_outside(const uint8_t *row, const uint8_t *l, const uint8_t *w, uint32_t n)
{
	uint8_t any = 0;
	for (uint32_t x = 0; x < n; x++)
		any |= outside(row[x], l[x], w[x]);
	return any;
}

// Fills n bytes with a, b, a, b, ...
void fill_pair(uint8_t *dst, uint8_t a, uint8_t b, uint32_t n)
{
	const uint8_t two[2] = {a, b};
	uint16_t pair;
	memcpy(&pair, two, sizeof(pair));
	uint32_t x = 0;
	for (; x + 1 < n; x += 2)
		memcpy(dst + x, &pair, sizeof(pair));
	if (x < n)
		dst[x] = a;
}

void prefetch(const uint8_t *p, size_t bytes)
{
	for (size_t off = 0; off < bytes; off += 64)
		__builtin_prefetch(p + off);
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
	uint8_t wd[2][kChunkMax];   // and its width
	int mean[kChunkBlocks][4];
	uint64_t rows[kChunkBlocks]; // per block, bit y set when its row y holds a candidate
};

sweep g_sweep;

// The candidates of one row of a block, in column order.
void row_candidates(search &s, const uint8_t *row, uint32_t bw, const int *m, uint32_t x, uint32_t y)
{
	int th = s.p->threshold;
	for (uint32_t i = 0; i < bw; i++) {
		int v = m[2 * (y & 1) + (i & 1)];
		int d = row[i] - v;
		if ((d < 0 ? -d : d) > th)
			add_candidate(s, x + i, y, row[i], v);
	}
}

// The same for a full-width block row against its bands: the samples
// outside are marked at once and only the marked ones looked at.
void row_candidates_banded(search &s, const uint8_t *row, const uint8_t *l, const uint8_t *w, const int *m,
			   uint32_t x, uint32_t y)
{
	uint8_t o[DPC_BLOCK_SIZE];
	outside<DPC_BLOCK_SIZE>(row, l, w, o);
	for (uint32_t w = 0; w < DPC_BLOCK_SIZE; w += 8) {
		uint64_t word;
		memcpy(&word, o + w, sizeof(word));
		if (!word)
			continue;
		for (uint32_t i = w; i < w + 8; i++)
			if (o[i])
				add_candidate(s, x + i, y, row[i], m[2 * (y & 1) + (i & 1)]);
	}
}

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
	// Eight rows at a time (four of each parity summed before they are
	// added), and the rows after them fetched ahead: rows span pages,
	// where hardware prefetchers stop.
	auto &col = g_sweep.col;
	memset(col, 0, sizeof(uint16_t) * kChunkMax * 2);
	uint32_t y = 0;
	for (; y + 8 <= bh; y += 8) {
		const uint8_t *r = base + y * stride;
		for (uint32_t k = 8; k < 16 && y0 + y + k < p->height; k++)
			prefetch(r + k * stride, cw);
		const uint8_t *r0 = r, *r1 = r + stride, *r2 = r + 2 * stride, *r3 = r + 3 * stride;
		const uint8_t *r4 = r + 4 * stride, *r5 = r + 5 * stride, *r6 = r + 6 * stride, *r7 = r + 7 * stride;
		uint16_t *even = col[0], *odd = col[1];
		for (uint32_t x = 0; x < cw; x++) {
			even[x] = static_cast<uint16_t>(even[x] + (r0[x] + r2[x] + r4[x] + r6[x]));
			odd[x] = static_cast<uint16_t>(odd[x] + (r1[x] + r3[x] + r5[x] + r7[x]));
		}
	}
	for (; y < bh; y++) {
		const uint8_t *row = base + y * stride;
		uint16_t *acc = col[y & 1];
		for (uint32_t x = 0; x < cw; x++)
			acc[x] = static_cast<uint16_t>(acc[x] + row[x]);
	}

	int th = p->threshold;
	auto &mean = g_sweep.mean;
	// The bands as byte patterns for a branch-free screen of each row.
	auto &lo = g_sweep.lo;
	auto &wd = g_sweep.wd;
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
			uint8_t band_lo[2], band_wd[2];
			for (int k = 0; k < 2; k++) {
				int l = std::max(m[2 * r + k] - th, 0);
				long h = std::min(static_cast<long>(m[2 * r + k]) + th, 255L);
				band_lo[k] = static_cast<uint8_t>(l);
				band_wd[k] = static_cast<uint8_t>(h - l);
			}
			fill_pair(lo[r] + bs, band_lo[0], band_lo[1], bw);
			fill_pair(wd[r] + bs, band_wd[0], band_wd[1], bw);
		}
	}

	// With a negative threshold every pixel is a candidate.
	if (th < 0) {
		for (uint32_t b = bx0; b < bx1; b++) {
			uint32_t bs = (b - bx0) * DPC_BLOCK_SIZE, bw = b + 1 == nbx ? cw - bs : DPC_BLOCK_SIZE;
			for (uint32_t y = 0; y < bh; y++)
				row_candidates(s, base + y * stride + bs, bw, mean[b - bx0], x0 + bs, y0 + y);
		}
		return;
	}

	// Which block rows hold a candidate.
	auto &rows = g_sweep.rows;
	memset(rows, 0, sizeof(rows));
	for (uint32_t y = 0; y < bh; y++) {
		const uint8_t *row = base + y * stride, *l = lo[y & 1], *w = wd[y & 1];
		for (uint32_t b = bx0; b < bx1; b++) {
			uint32_t bs = (b - bx0) * DPC_BLOCK_SIZE, bw = b + 1 == nbx ? cw - bs : DPC_BLOCK_SIZE;
			uint8_t any = bw == DPC_BLOCK_SIZE ? any_outside<DPC_BLOCK_SIZE>(row + bs, l + bs, w + bs)
							   : any_outside(row + bs, l + bs, w + bs, bw);
			rows[b - bx0] |= static_cast<uint64_t>(any != 0) << y;
		}
	}

	for (uint32_t b = bx0; b < bx1; b++) {
		uint32_t bs = (b - bx0) * DPC_BLOCK_SIZE, bw = b + 1 == nbx ? cw - bs : DPC_BLOCK_SIZE;
		const int *m = mean[b - bx0];
		for (uint64_t left = rows[b - bx0]; left; left &= left - 1) {
			uint32_t y = static_cast<uint32_t>(__builtin_ctzll(left));
			const uint8_t *row = base + y * stride + bs;
			if (bw == DPC_BLOCK_SIZE)
				row_candidates_banded(s, row, lo[y & 1] + bs, wd[y & 1] + bs, m, x0 + bs, y0 + y);
			else
				row_candidates(s, row, bw, m, x0 + bs, y0 + y);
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

	uint32_t w = param->width, h = param->height;
	uint32_t row_base = param->act_y + param->crop_y + param->ofs_y0;
	earlier_entries earlier(param->dp_buffer, param->ori_dp_cnt, row_base, h);
	search s = {param, &earlier, param->dp_buffer, param->ori_dp_cnt, param->max_dp_cnt, row_base,
		    param->act_x + param->crop_x + param->ofs_x0};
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
