/* Links between the pieces of libnnrun that callers outside it never see. */
#ifndef NNRUN_INTERNAL_H
#define NNRUN_INTERNAL_H

#include <stdint.h>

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

#endif
