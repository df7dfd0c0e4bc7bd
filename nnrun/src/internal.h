/* Links between the pieces of libnnrun that callers outside it never see. */
#ifndef NNRUN_INTERNAL_H
#define NNRUN_INTERNAL_H

#include <stdint.h>

#include "heap.h"
#include "nnrun_hw.h"
#include "nnrun_network.h"

/* Network types decoded by a YOLO head. */
inline bool is_yolo(uint32_t type)
{
	return type == NNRUN_NET_TYPE_YOLOV5 || type == NNRUN_NET_TYPE_YOLOV6;
}

/* Values a layer record's shape says it holds. */
inline uint64_t layer_values(const ai_buf &b)
{
	return static_cast<uint64_t>(b.width) * b.height * b.channel * b.batch;
}

/* The description entry of an id, loaded or not (id at most 43). */
NETWORK_DESC *network_desc_entry(uint32_t id);

/* Values the float copy of YOLO output layer i of a network can hold. */
uint32_t hw_network_float_cap(uint32_t id, uint32_t layer);

/* Values a YOLO head reads from output layer i for a description, 0 when
 * the description cannot be decoded (no head, too many layers). */
uint64_t yolo_layer_values(const NETWORK_DESC *desc, uint32_t layer);

/* Bytes the raw outputs of a loaded network write, 0 when it is not
 * loaded (a YOLO network writes boxes instead). */
uint64_t hw_network_raw_output_bytes(uint32_t id);

/* Intersection over union of two x1, y1, x2, y2 boxes; false, with iou 0,
 * when either box has no extent. */
bool iou_xyxy(const float *a, const float *b, float *iou);

/* A loaded network's input: its size as an image over the shared input
 * buffer, and that buffer. When either cannot be had, the text given is
 * sent at the level given in the name of func and -1 returned. */
struct net_input {
	NNRUN_IMG img;
	NNRUN_BUF buf;
};
int get_net_input(const char *func, uint32_t id, int level, const char *desc_failed, const char *input_failed,
		  net_input *in);
/* The same, with len bytes of a thumbnail copied to the front of the
 * buffer and flushed; a thumbnail longer than the input is refused. */
int thumb_to_input(const char *func, uint32_t id, const uint8_t *thumb, uint32_t len, int level,
		   const char *desc_failed, const char *input_failed, net_input *in);

inline uint32_t round_even(uint32_t v)
{
	return v + (v & 1u);
}

/* Bytes an NV12 image of that line offset and height may reach: both
 * rounded up to even, times 3 / 2. */
inline uint64_t nv12_extent(uint32_t line_offset, uint32_t height)
{
	return static_cast<uint64_t>(round_even(line_offset)) * round_even(height) * 3 / 2;
}

/* An NV12 image whose rows hold its width and whose buffer holds every
 * byte it may reach. */
inline bool nv12_fits(const NNRUN_BUF &buf, uint32_t line_offset, uint32_t width, uint32_t height)
{
	return line_offset >= width && buf.size >= nv12_extent(line_offset, height);
}

inline float clamp01(float v)
{
	return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

#endif
