// The process-wide buffer configuration and the largest buffer a frame of a
// given pixel format needs under it. Sizes are computed in 64 bits; a size
// that does not fit the 32-bit result is refused rather than wrapped.
#include <algorithm>
#include <iterator>

#include "common_mem.h"
#include "log.h"

extern "C" {
// Gives the byte size that one frame buffer needs: the pixel data for the format, plus the extra
// bytes that the enabled functions ask for, rounded up to 64. The functions share this one
// configuration, which starts out with usable defaults. set_max_buf_cfg replaces it and pulls the
// values into their limits, and a size query reads it afresh, so it has to be set before buffers
// are sized. A size of 0 means that the query was refused.
VENDOR_COMMON_MAX_BUF_CFG vendor_common_max_buf_cfg = {1, 3840, 2160, 0, 32, 41};
}

namespace vmedia {
namespace {

constexpr uint32_t kGyroMaxNum = 256;
constexpr uint32_t kRawRatioDefault = 41; // percent
constexpr uint32_t kRawRatioMax = 59;	   // percent
constexpr uint32_t kGyroSampleSize = 28;   // bytes per gyro sample
constexpr uint32_t kVcapEisHead = 12;	   // bytes
constexpr uint32_t kVprcEisHead = 17792;   // bytes
constexpr uint64_t kRawExtra = 23040;	   // bytes after every RAW frame
constexpr uint64_t kMdBlockW = 512, kMdBlockH = 16, kMdAlign = 64, kMdHead = 64;
constexpr uint64_t kBufAlign = 64;

// Bits 16 to 23 of a format hold its bits per pixel, which the size calculation relies on:
// 0x510CB420 has 0x0C, so 12 bits.
constexpr uint32_t kYuvFormats[] = {
	0x51080400, 0x510CB420, 0x510CC420, 0x510CD420, 0x51100420, 0x51100422, 0x51101422,
	0x51102422, 0x51103422, 0x51180444, 0x520C0420, 0x520CA420, 0x520CE420, 0x520CF420,
	0x52100422, 0x52180444, 0x530C0420, 0x53100422, 0x53180444,
};
constexpr uint32_t kYuvCompressedFormats[] = {
	0x610C0420, 0x610C1420, 0x610C2420, 0x610C3420, 0x610C4420, 0x610C5420, 0x61103422,
};
constexpr uint32_t kRawCompressedFormats[] = {0xF10C0000, 0xF20C0000, 0xF30C0000, 0xF40C0000};

template <size_t N>
bool listed(const uint32_t (&list)[N], uint32_t fmt)
{
	return std::find(std::begin(list), std::end(list), fmt) != std::end(list);
}

// Plain RAW: top byte 0x41 to 0x44, 8 to 16 bits per pixel in steps of 2.
bool is_raw(uint32_t fmt)
{
	// 0x410C0000 passes with 12 bits per pixel; 0x410B0000 fails because 11 is odd.
	uint32_t top = fmt >> 24, bits = (fmt >> 16) & 0xFF;
	return top >= 0x41 && top <= 0x44 && (fmt & 0xFFFF) == 0 && bits >= 8 && bits <= 16 &&
	       bits % 2 == 0;
}

uint64_t div_up(uint64_t a, uint64_t b)
{
	return (a + b - 1) / b;
}

uint64_t yuv_extra(const VENDOR_COMMON_MAX_BUF_CFG &c)
{
	uint64_t extra = 0;
	if (c.md_func) {
		// With the default 3840x2160 this is 8 * 4 * 135 = 4320 bytes, which rounds up to 4352 and
		// comes to 4416 with the head.
		uint64_t md = div_up(c.vprc_max_in_w, kMdBlockW) * 4 * div_up(c.vprc_max_in_h, kMdBlockH);
		extra += div_up(md, kMdAlign) * kMdAlign + kMdHead;
	}
	if (c.eis_func)
		extra += _vendor_common_mem_calc_vprc_extra_size_for_eis();
	return extra;
}

uint64_t raw_extra(const VENDOR_COMMON_MAX_BUF_CFG &c)
{
	return kRawExtra + (c.eis_func ? _vendor_common_mem_calc_vcap_extra_size_for_eis() : 0);
}

} // namespace

void set_max_buf_cfg(const VENDOR_COMMON_MAX_BUF_CFG &in)
{
	const char *fn = "vendor_common_mem_set";
	VENDOR_COMMON_MAX_BUF_CFG &c = vendor_common_max_buf_cfg;
	// The limits are applied to the stored copy after the traces, so the traces show the values as
	// the caller gave them.
	c = in;
	VMEDIA_TRACE(MDX_DBG_COMMON, 2, "vendor_common_mem_set CFG_MAX_BUF\r\n");
	VMEDIA_TRACE(MDX_DBG_COMMON, 2, "    md_func(%d) vprc_max_in_w(%d) vprc_max_in_h(%d)\r\n", c.md_func,
		     c.vprc_max_in_w, c.vprc_max_in_h);
	VMEDIA_TRACE(MDX_DBG_COMMON, 2, "    eis_func(%d) gyro_max_num(%d)\r\n", c.eis_func, c.gyro_max_num);
	VMEDIA_TRACE(MDX_DBG_COMMON, 2, "    raw_compress_ratio(%d)\r\n", c.raw_compress_ratio);
	if (c.gyro_max_num > kGyroMaxNum) {
		COMM_WRN(fn, "gyro_max_num %d exceeds limit, reduce to %d\r\n", c.gyro_max_num, kGyroMaxNum);
		c.gyro_max_num = kGyroMaxNum;
	}
	// Zero asks for the default and is no mistake, hence no warning. Values from 1 to 40 are
	// raised to 41, those above 59 lowered to 59, both with a warning.
	if (c.raw_compress_ratio == 0) {
		printf("raw_compress_ratio %d, set to default %d\r\n", 0, kRawRatioDefault);
		c.raw_compress_ratio = kRawRatioDefault;
	} else if (c.raw_compress_ratio < kRawRatioDefault) {
		COMM_WRN(fn, "raw_compress_ratio %d smaller than min, set to %d\r\n", c.raw_compress_ratio,
			 kRawRatioDefault);
		c.raw_compress_ratio = kRawRatioDefault;
	} else if (c.raw_compress_ratio > kRawRatioMax) {
		COMM_WRN(fn, "raw_compress_ratio %d larger than max, set to %d\r\n", c.raw_compress_ratio,
			 kRawRatioMax);
		c.raw_compress_ratio = kRawRatioMax;
	}
}

} // namespace vmedia

extern "C" {

uint32_t _vendor_common_mem_calc_vcap_extra_size_for_eis(void)
{
	// With the default 32 samples this is 32 * 28 + 12 = 908 bytes.
	return vendor_common_max_buf_cfg.gyro_max_num * vmedia::kGyroSampleSize + vmedia::kVcapEisHead;
}

uint32_t _vendor_common_mem_calc_vprc_extra_size_for_eis(void)
{
	return vendor_common_max_buf_cfg.gyro_max_num * vmedia::kGyroSampleSize + vmedia::kVprcEisHead;
}

uint32_t vendor_common_mem_calc_max_buf_size(uint32_t width, uint32_t height, uint32_t pxlfmt)
{
	using namespace vmedia;
	const VENDOR_COMMON_MAX_BUF_CFG &c = vendor_common_max_buf_cfg;
	uint64_t bpp = (pxlfmt >> 16) & 0xFF;
	// The line is padded to a multiple of 4 bytes: 1922 pixels of 12 bits are 2883 bytes and
	// become 2884.
	uint64_t line = (bpp * width / 8 + 3) & ~uint64_t(3);
	bool yuv = listed(kYuvFormats, pxlfmt), yuv_compressed = listed(kYuvCompressedFormats, pxlfmt);
	bool raw = is_raw(pxlfmt), raw_compressed = listed(kRawCompressedFormats, pxlfmt);
	if (!yuv && !yuv_compressed && !raw && !raw_compressed) {
		COMM_ERR("vendor_common_mem_calc_max_buf_size", "Not Support pxlfmt 0x%x\r\n", pxlfmt);
		return 0;
	}
	uint64_t data = 0;
	bool overflow;
	if (raw_compressed) {
		// 64 pixels of 12 bits fill 24 words of 4 bytes. The ratio is applied to these and rounded
		// up: 41 percent gives 10 words, so a line of 3840 pixels takes 10 * 60 * 4 = 2400 bytes.
		uint64_t words_per_64 = (c.raw_compress_ratio * uint64_t(24) + 99) / 100;
		overflow = __builtin_mul_overflow(words_per_64 * div_up(width, 64) * 4, height, &data);
	} else {
		overflow = __builtin_mul_overflow(line, height, &data);
	}
	if (yuv_compressed) {
		// Compressed YUV counts as 75 percent of the plain size. Multiplying first keeps the
		// precision, and overflow is recorded with |= so that an earlier one is not forgotten.
		overflow |= __builtin_mul_overflow(data, 75, &data);
		data /= 100;
	}
	uint64_t extra = yuv || yuv_compressed ? yuv_extra(c) : raw_extra(c);
	uint64_t total = 0;
	overflow |= __builtin_add_overflow(data, extra + kBufAlign - 1, &total);
	total &= ~(kBufAlign - 1);
	// Catches a wrap in 64 bits as well as a total that is merely too big for the result, before a
	// wrapped number can be returned.
	if (overflow || total > UINT32_MAX) {
		COMM_ERR("vendor_common_mem_calc_max_buf_size", "size of %ux%u pxlfmt 0x%x exceeds 32 bits\r\n",
			 width, height, pxlfmt);
		return 0;
	}
	return static_cast<uint32_t>(total);
}

} // extern "C"
