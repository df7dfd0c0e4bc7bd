/* Network registry of libnnrun: network ids, model paths and the JSON
 * description of each network. */
#ifndef NNRUN_NETWORK_H
#define NNRUN_NETWORK_H

#include <stdint.h>

#include "nnrun.h"

/* Gives networks their ids and holds a network's description in a NETWORK_DESC, the record that
   post_forward takes beside the accelerator slot. Apart from network_get_desc, the network_ calls
   mirror the hw_network_ calls of nnrun_hw.h in their signatures. */
NNRUN_BEGIN_DECLS

enum {
	/* Ids are sparse: 1, 4 to 6, 15 to 27, 33, 34 and 36 to 42 have no name here, so a table
	   indexed directly by id needs 44 entries to reach 43. */
	NNRUN_NET_DETECTION_DEFAULT = 0,
	NNRUN_NET_OBJ_DETECTION_CONFIG = 2,
	NNRUN_NET_VEHICLE_DETECTION_CONFIG = 3,
	NNRUN_NET_OBJ_DETECTION = 7,
	NNRUN_NET_OBJ_DETECTION_90 = 8,
	NNRUN_NET_OBJ_DETECTION_180 = 9,
	NNRUN_NET_OBJ_DETECTION_90_ALT = 10,
	NNRUN_NET_OBJ_DETECTION_FD = 11,
	NNRUN_NET_OBJ_DETECTION_FD_90 = 12,
	NNRUN_NET_OBJ_DETECTION_FD_180 = 13,
	NNRUN_NET_OBJ_DETECTION_FD_90_ALT = 14,
	NNRUN_NET_PCLS = 28,
	NNRUN_NET_PEDESTRIAN_REID_ATTR = 29,
	NNRUN_NET_HEAD_A = 30,
	NNRUN_NET_HEAD_B = 31,
	NNRUN_NET_PERSON_CLASSIFY = 32,
	NNRUN_NET_VEHICLE_ATTRIBUTE = 35,
	NNRUN_NET_PERSON_KEYPOINT = 43,
};

enum {
	/* Zero, so a zero-filled NETWORK_DESC reads as unknown rather than as a real type. */
	NNRUN_NET_TYPE_UNKNOWN = 0,
	NNRUN_NET_TYPE_SSD = 1,
	NNRUN_NET_TYPE_YOLOV2 = 2,
	NNRUN_NET_TYPE_YOLOV5 = 3,
	NNRUN_NET_TYPE_YOLOV6 = 4,
	NNRUN_NET_TYPE_RETINAFACE = 5,
	NNRUN_NET_TYPE_MOVENET = 6,
	NNRUN_NET_TYPE_DARKNET_YOLOV2 = 7,
};

enum {
	/* Starts at 1, so a zeroed framework field matches neither value. */
	NNRUN_FRAMEWORK_CAFFE = 1,
	NNRUN_FRAMEWORK_TENSORFLOW = 2,
};

#define NNRUN_PARSE_ORDERS	32
#define NNRUN_CLASS_MAX		13
#define NNRUN_DESC_PATH_MAX	128

/* The YOLOv5 and YOLOv6 decoders in nnrun_post.h take this record directly, without the
   NETWORK_DESC around it. */
typedef struct YOLO_DESC_VALUES {
	int32_t bottom_num;
	int32_t class_num;
	float nms_threshold;
	float confindence_threshold;
} YOLO_DESC_VALUES;

typedef struct YOLO_DESC_PARAM {
	uint32_t *outlayer_path_list;
	YOLO_DESC_VALUES *values;
} YOLO_DESC_PARAM;

typedef struct NETWORK_DESC {
	uint16_t input_width;
	uint16_t input_height;
	uint8_t version;
	uint8_t quant;
	uint32_t type;
	uint32_t framework;
	uint8_t *cls_map;
	uint32_t cls_num;
	/* Signed entries, so a slot can hold a negative number; the array is fixed at 32. */
	int8_t parse_orders[NNRUN_PARSE_ORDERS];
	YOLO_DESC_PARAM *spec;
} NETWORK_DESC;

NNRUN_API int network_ctx_init(void);
NNRUN_API int network_ctx_deinit(void);
NNRUN_API int network_load(uint32_t id);
NNRUN_API int network_unload(uint32_t id);
NNRUN_API int network_forward(uint32_t id, NNRUN_BUF *input, NNRUN_BUF *output);
NNRUN_API int network_get_input(uint32_t id, NNRUN_BUF *out);
NNRUN_API int network_get_input_desc(uint32_t id, uint32_t *line_offset, uint32_t *width,
				     uint32_t *height);
NNRUN_API int network_get_load_status(uint32_t id);
NNRUN_API NETWORK_DESC *network_get_desc(uint32_t id);
NNRUN_API const char *hw_network_model_path(uint32_t id);
/* The JSON comes as an untyped pointer, which spares includers a JSON library header. */
NNRUN_API int hw_network_init_spec_desc(void *json, NETWORK_DESC *desc);
NNRUN_API int hw_network_deinit_spec_desc(NETWORK_DESC *desc);

NNRUN_END_DECLS

#endif
