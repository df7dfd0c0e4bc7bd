/*
 * Defect-pixel search (dpc module) on RAW8 Bayer frames.
 *
 * cal_dp_process() cuts the area into blocks of 32 x 32 pixels (the last
 * block of each row and column takes the leftover), computes the mean of
 * each of the four Bayer phases per block, and records every pixel further
 * than threshold from its phase mean as a defect entry (row << 16) | column
 * (the active-area and crop offsets added, each half kept to 16 bits). It
 * appends to a list that may already hold ori_dp_cnt earlier entries; a
 * pixel already among those is not added again, and the list never grows
 * beyond max_dp_cnt (the call then reports the overflow).
 *
 * b_chg_dp_format 1 (unless the list overflowed) or 2 sorts the list and
 * rewrites it in place as the compressed stream of 16-bit values, two per
 * 32-bit word, low half first: per row in ascending order the row number
 * with bit 15 set followed by its columns, then 0xFFFF; the word holding
 * 0xFFFF is completed with 0, and when 0xFFFF lands in a high half one more
 * word of 0 follows. A stream of n entries takes up to n + 1 words, so
 * dp_buffer must hold one word more than max_dp_cnt entries whenever the
 * list may be compressed (an empty list becomes the one word 0x0000FFFF).
 * With b_chg_dp_format 0 the list is returned as found and stored, in the
 * caller's order.
 *
 * No thread, no lock; the debug and overflow flags are static.
 */
#ifndef ISP_DPC_H
#define ISP_DPC_H

#include <stdint.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

#define DPC_BLOCK_SIZE 32
#define DPC_STREAM_ROW_FLAG 0x8000u
#define DPC_STREAM_END 0xFFFFu
#define DPC_LIB_VERSION 0x00200459

typedef struct dp_param {
	uint32_t reserved;        /* not read */
	uint32_t width;           /* area to search, pixels (even) */
	uint32_t height;
	uint32_t lineoffset;      /* bytes per RAW line */
	const uint8_t *raw_addr;  /* first pixel of the area */
	int32_t threshold;        /* defect when |value - phase mean| > threshold */
	uint32_t block_x;         /* set to 32 by the call */
	uint32_t block_y;         /* set to 32 by the call */
	uint32_t ofs_y0;          /* margins, set to 0 by the call */
	uint32_t ofs_y1;
	uint32_t ofs_x0;
	uint32_t ofs_x1;
	uint32_t max_dp_cnt;      /* capacity of the list in entries */
	uint32_t ori_dp_cnt;      /* entries already in the list */
	uint32_t *dp_buffer;      /* the list; room for max_dp_cnt + 1 words when compressed */
	uint32_t b_chg_dp_format; /* 0 plain, 1 compress unless overflowed, 2 always compress */
	uint32_t act_x;           /* offsets added to the recorded coordinates */
	uint32_t act_y;
	uint32_t crop_x;
	uint32_t crop_y;
} dp_param;

typedef struct dp_result {
	uint32_t dp_cnt;      /* entries in the list */
	uint32_t data_length; /* bytes: dp_cnt * 4 for a plain list, else the stream's length */
} dp_result;

ISPALG_API int32_t cal_dp_process(dp_param *param, dp_result *result);
/* Sifts element i down through the max-heap in positions 0..last. */
ISPALG_API void down_heap(uint32_t *a, int32_t i, int32_t last);
ISPALG_API void cali_dpc_set_dbg_out(int32_t enable);
ISPALG_API uint32_t get_dpc_lib_version(void);
ISPALG_API const char *isp_lib_get_dpc_ver(void);

ISPALG_END_DECLS

#endif
