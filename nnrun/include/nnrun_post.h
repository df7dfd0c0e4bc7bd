/* Output decoding of libnnrun: fixed-point to float, YOLOv5/v6 heads,
 * sorting and non-maximum suppression. */
#ifndef NNRUN_POST_H
#define NNRUN_POST_H

#include <stdint.h>

#include "nnrun_hw.h"
#include "nnrun_network.h"

NNRUN_BEGIN_DECLS

#define YOLO_MAX_CANDIDATES	500
#define YOLO_MAX_BOXES		50
#define YOLO_CAND_VALUES	7

/* One decoded box, coordinates normalised by the network input size. */
typedef struct YOLO_BOX {
	float x1;
	float y1;
	float x2;
	float y2;
	float score;
	float cls;
} YOLO_BOX;

/* One candidate: seven 32-bit values in the candidate buffer. */
typedef struct YOLO_CAND {
	float x1;
	float y1;
	float x2;
	float y2;
	float score;
	int32_t cls;
	int32_t suppressed;
} YOLO_CAND;

/* The output's size is its capacity on entry and the bytes written on
 * return, as for hw_network_forward. fixed2float answers -1 for a format it
 * cannot convert. */
NNRUN_API int post_forward(HW_NETWORK *slot, NETWORK_DESC *desc, uint32_t id, NNRUN_BUF *output);
NNRUN_API int fixed2float(const void *src, uint32_t fmt, float *dst, int32_t count,
			  int32_t zero_point, float scale);
NNRUN_API int post_proc_yolov5(YOLO_DESC_VALUES *values, float **layers, void *candidates,
			       NNRUN_BUF *output, float height, float width);
NNRUN_API int post_proc_yolov6(YOLO_DESC_VALUES *values, float **layers, void *candidates,
			       NNRUN_BUF *output, float height, float width);
NNRUN_API int yolo_class_argmax(const float *objectness, const float *scores, int32_t count,
				float *score, int32_t *cls);
NNRUN_API int yolo_swap_box(void *a, void *b, uint32_t values);
NNRUN_API int yolo_descending_sort_box(void *records, int32_t lo, int32_t hi, int32_t values);
NNRUN_API float calc_iou_xyxy(const float *a, const float *b);
NNRUN_API int yolo_non_maximum_suppression(void *records, int32_t count, float threshold);

NNRUN_END_DECLS

#endif
