/* Feature comparison and face quality assessment of libnnrun. No network
 * and no shared state: every call runs in its caller's thread and may run
 * beside the worker.
 *
 * The assessment shrinks the face region around its five landmarks to a
 * 40 x 40 grey image, filters it with a 3 x 3 kernel and scores clarity,
 * pose, brightness, symmetry, aspect and size from 0 to 100, with an
 * overall score made of them. */
#ifndef NNRUN_IQA_H
#define NNRUN_IQA_H

#include <stdint.h>

#include "nnrun.h"
#include "nnrun_export.h"

NNRUN_BEGIN_DECLS

#define NNRUN_FACE_FEATURE_LEN		2048	/* 512 floats */
#define NNRUN_PERSON_FEATURE_LEN	6144	/* 1,536 floats */

/* Dot product of two features clamped to 0..1; -1.0 for a null feature or
 * another length. */
NNRUN_API float nnrun_cmp_face_feature(const float *a, const float *b, int32_t len);
NNRUN_API float nnrun_cmp_person_feature(const float *a, const float *b, int32_t len);

/* Score bytes of NNRUN_IQA_PARAM.scores (bytes 0 to 4 are not touched). */
enum {
	NNRUN_IQA_CLARITY = 5,
	NNRUN_IQA_POSE = 6,
	NNRUN_IQA_BRIGHTNESS = 7,
	NNRUN_IQA_SYMMETRY = 8,
	NNRUN_IQA_ASPECT = 9,
	NNRUN_IQA_SIZE = 10,
	NNRUN_IQA_OVERALL = 11,
};

#define NNRUN_IQA_FAIL 255

typedef struct NNRUN_IQA_PARAM {
	const uint8_t *img;	/* grey bytes, or R, G, B bytes; rows packed */
	uint32_t width;
	uint32_t height;
	uint32_t face_width;	/* of the face in the camera frame, pixels */
	uint32_t face_height;
	uint8_t scores[12];	/* out */
	float angles[3];	/* two pose angles in degrees; the third unread */
	uint16_t landmarks[10];	/* in: eyes, nose, mouth corners as x, y in img;
				 * out: the same points in the 40 x 40 image */
	uint8_t grey;		/* non-zero: one byte per pixel */
	uint8_t rsv[3];
} NNRUN_IQA_PARAM;

/* 0, 255 when the assessment fails, -1 for a null record. */
NNRUN_API int nnrun_face_iqa(NNRUN_IQA_PARAM *param);
/* 0 or 255. */
NNRUN_API uint8_t nnrun_iqa(const uint8_t *img, uint8_t grey, uint32_t face_width,
			    uint32_t face_height, uint32_t width, uint32_t height, uint16_t *landmarks,
			    const float *angles, uint8_t *scores);

/* Top-left corner of a crop, passed by value as one 32-bit word. */
typedef struct NNRUN_IQA_CORNER {
	int16_t x;
	int16_t y;
} NNRUN_IQA_CORNER;

/* Copies dst's size out of src at the corner; rows packed at bpp bytes per
 * pixel (the line offsets are not read). */
NNRUN_API int img_crop_nnrun_iqa(const NNRUN_IMG *dst, NNRUN_IQA_CORNER corner, const NNRUN_IMG *src,
				 uint8_t bpp);
/* Bilinear resize of one byte plane with 7-bit weights, to at most 512 x
 * 512 pixels. */
NNRUN_API int img_resize_bl_only_y(const NNRUN_IMG *src, const NNRUN_IMG *dst);
/* out[i] = |sum of kernel x the 3 x 3 neighbourhood| of a packed plane
 * whose edges repeat outwards. */
NNRUN_API int nnrun_filter_cal_fast(int32_t *out, int32_t width, int32_t height, const uint8_t *src,
				    const int32_t *kernel);

NNRUN_END_DECLS

#endif
