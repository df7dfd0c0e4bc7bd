/* Client interface of libnnrun: the service context, the task entry point
 * and the buffer and image records every task record carries. */
#ifndef NNRUN_H
#define NNRUN_H

#include <pthread.h>
#include <stdint.h>

#include "nnrun_export.h"

NNRUN_BEGIN_DECLS

/* Caller-owned memory in media memory. */
typedef struct NNRUN_BUF {
	uint8_t *va;
	uint64_t pa;
	uint32_t size;
} NNRUN_BUF;

/* NV12 unless a function says four-byte pixels; the U,V plane starts at
 * line_offset * height rounded up to an even number. */
typedef struct NNRUN_IMG {
	uint8_t *data;
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
} NNRUN_IMG;

enum {
	NNRUN_STATE_STOPPED = 0,
	NNRUN_STATE_STARTING = 1,
	NNRUN_STATE_RUNNING = 2,
	NNRUN_STATE_STOPPING = 3,
};

typedef struct NNRUN_CTX {
	pthread_t thread;
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	uint32_t task_mask;
	uint8_t stop;
	uint8_t state;
	uint8_t inited;
} NNRUN_CTX;

NNRUN_API extern NNRUN_CTX g_nnrun_ctx;

typedef enum NNRUN_TASK_TYPE {
	TASK_LOAD = 0,
	TASK_UNLOAD = 1,
	TASK_OD = 2,
	TASK_PR = 6,
	TASK_PC = 8,
	TASK_PKP = 13,
	TASK_VTC = 15,
	TASK_MAX = 20,
	TASK_NONE = 21,
} NNRUN_TASK_TYPE;

#define NNRUN_NET_ID_MAX 43
#define NNRUN_NET_NUM 44

typedef struct NNRUN_LOAD_PARAM {
	uint32_t net_id;
	uint16_t input_width;
	uint16_t input_height;
} NNRUN_LOAD_PARAM;

/* ---- task records ------------------------------------------------------
 *
 * Result buffers: every size a record gives for a result area (the
 * NNRUN_BUF sizes, the capacity of the detection results, the size of an
 * attribute result) says on entry how many bytes or records the caller's
 * memory holds. A task writes no further: a network whose output does not
 * fit fails its forward, and the task fails or drops that person as its
 * type says. Frames, images and thumbnails are NV12 unless told otherwise;
 * their sizes are checked against line offset x height (both rounded up to
 * even) x 3 / 2. Boxes are fractions 0..1 of the frame. */

/* A box: x1, y1, x2, y2 as fractions of the frame's width and height. */
typedef struct NNRUN_BOX {
	float x1;
	float y1;
	float x2;
	float y2;
} NNRUN_BOX;

/* One detection. check is 1, or 0 for a result-class-0 box that the
 * pedestrian classifier rejected. */
typedef struct OD_RESULT {
	float x1;
	float y1;
	float x2;
	float y2;
	float score;
	int32_t cls;
	uint8_t check;
	uint8_t rsv[3];
} OD_RESULT;

/* TASK_OD: one YOLO network on one frame. */
typedef struct NNRUN_OD_PARAM {
	uint32_t net_id;
	float score_threshold;		/* results below it end the list */
	OD_RESULT *result;
	uint16_t result_num;		/* in: capacity of result; out: results */
	uint8_t rsv0[6];
	NNRUN_BUF frame;
	uint32_t line_offset;
	uint32_t width;			/* 24 to 1920 */
	uint32_t height;		/* 24 to 1920 */
	uint8_t rsv1[40];
	uint8_t undistort;		/* undistort a frame of the network's size */
	uint8_t fisheye;		/* fisheye lens model, else radial-tangential */
	uint8_t rsv2[2];
	const double *camera_matrix;	/* nine doubles, row-major */
	const double *dist_coeffs;	/* k1..k4 (fisheye) or k1, k2, p1, p2 */
	uint8_t use_frame;		/* 1: the frame as it is, no undistortion */
	uint8_t rsv3[3];
	float roi_scale;		/* boxes of the ROI map back by x * scale + x1 */
	float roi[4];			/* x1, y1, x2, y2; on when x2 is not 0 */
	const double *min_size;		/* per filter class: minimum width, height */
	const uint8_t *filter_cls;	/* result classes with a minimum size */
	uint8_t filter_num;
	uint8_t ped_rotate;		/* rotation of the pedestrian crop: 0, 1 or 3 */
	uint8_t rsv4[6];
} NNRUN_OD_PARAM;

enum {
	TASK_PR_ALL = 0,		/* detect persons on network 0, then as 1 */
	TASK_PR_ONE_PERSON = 1,		/* thumbnails the caller cut */
	TASK_PR_ONLY = 2,		/* the whole frame is one person */
	TASK_PR_ATTR = 3,		/* attributes of thumbnails */
};

/* Thumbnail slots of the one-person modes, and the per-person outputs. */
#define NNRUN_PR_THUMB_SLOT	131072u
#define NNRUN_PC_THUMB_SLOT	12288u
#define NNRUN_PR_FEATURE_STEP	6144u	/* 1,536 floats kept per person */
#define NNRUN_PR_FEATURE_SIZE	6272u	/* the whole output of one person */
#define NNRUN_PC_RESULT_SIZE	28u
#define NNRUN_PERSON_MAX	5	/* persons of the one-person modes */

/* The output area of one attribute recognition. */
typedef struct NNRUN_ATTR_RESULT {
	void *data;
	uint32_t size;			/* in: bytes data holds; out: bytes written */
	uint8_t rsv[4];
} NNRUN_ATTR_RESULT;

/* TASK_PR: re-identification features and attributes on network 29. In the
 * one-person modes the thumbnails (network 29's input, in slots 131,072
 * bytes apart) need both addresses; person j reads the slot of the persons
 * kept before it. Features lie 6,144 bytes apart, each person's 6,272-byte
 * output overwriting the last 128 bytes of the one before. */
typedef struct NNRUN_PR_PARAM {
	uint32_t mode;
	float score_threshold;		/* of the detection in TASK_PR_ALL */
	NNRUN_BOX *bbox;
	uint16_t person_num;		/* in: boxes given or room for boxes; out: kept */
	uint8_t rsv0[6];
	NNRUN_BUF frame;
	uint8_t rsv1[24];
	NNRUN_BUF thumb;
	uint8_t rsv2[16];
	NNRUN_BUF feature;
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
	uint8_t rsv3[28];
	NNRUN_ATTR_RESULT *attr_result;	/* TASK_PR_ATTR: one per person */
	uint8_t rsv4[4];
	uint32_t thumb_len;		/* TASK_PR_ATTR: bytes of one thumbnail */
	const uint8_t *attr_thumb;	/* TASK_PR_ATTR: person_num thumbnails */
} NNRUN_PR_PARAM;

enum {
	TASK_PC_ALL = 0,
	TASK_PC_ONE_PERSON = 1,
	TASK_PC_ONLY = 2,
};

/* TASK_PC: person classification on network 32 (28 bytes per person;
 * thumbnails in slots 12,288 bytes apart). */
typedef struct NNRUN_PC_PARAM {
	uint32_t mode;
	uint8_t rsv0[4];
	NNRUN_BOX *bbox;
	uint16_t person_num;
	uint8_t rsv1[6];
	NNRUN_BUF frame;
	NNRUN_BUF thumb;
	NNRUN_BUF result;
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
	uint8_t rsv2[4];
} NNRUN_PC_PARAM;

/* 17 body keypoints of one person: x, y in pixels of the task's image and
 * a confidence 0..1 each. */
#define NNRUN_PKP_POINTS	17
#define NNRUN_PKP_PERSON_MAX	16
typedef struct NNRUN_PKP_RESULT {
	float kp[NNRUN_PKP_POINTS][3];
} NNRUN_PKP_RESULT;

/* TASK_PKP: keypoints on network 43 from the whole image, which is placed
 * centred across the width at the top of the network input. */
typedef struct NNRUN_PKP_PARAM {
	NNRUN_BOX *bbox;
	NNRUN_PKP_RESULT *result;	/* one per person */
	uint16_t person_num;		/* in: persons (16 at most are run); out: kept */
	uint8_t rsv0[6];
	NNRUN_BUF img;
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
	uint8_t rsv1[4];
} NNRUN_PKP_PARAM;

enum {
	TASK_VTC_ALL = 0,		/* refused */
	TASK_VTC_THUMB = 1,		/* cut vehicle thumbnails into a ring */
	TASK_VTC_ONE_VEHICLE = 2,	/* type and colour of one vehicle */
	TASK_VTCBO_ONE_VEHICLE = 3,	/* four groups of one vehicle */
	TASK_VTC_ATTR = 4,		/* attributes of a row of thumbnails */
};

#define NNRUN_VTC_BOX_MAX	5
/* A ring slot of TASK_VTC_THUMB: a 128 x 128 image of four-byte pixels. */
#define NNRUN_VTC_THUMB_SIZE	128u
#define NNRUN_VTC_THUMB_LINE	512u
#define NNRUN_VTC_THUMB_SLOT	65536u
#define NNRUN_VTC_ATTR_SIZE	60u	/* 15 floats per vehicle */

/* TASK_VTC: vehicles on network 35. TASK_VTC_THUMB reads the background as
 * four-byte pixels and writes vehicle_num slots of 65,536 bytes from
 * thumb; the other modes take NV12 vehicle images. */
typedef struct NNRUN_VTC_PARAM {
	uint32_t mode;
	uint16_t vehicle_num;		/* boxes (at most 5) or thumbnails */
	uint8_t rsv0[2];
	NNRUN_BOX bbox[NNRUN_VTC_BOX_MAX];
	int32_t index[4];		/* results A, B, C, D */
	float score[4];
	void *attr_result;		/* TASK_VTC_ATTR: 60 bytes per vehicle */
	NNRUN_BUF img;
	uint32_t line_offset;
	uint32_t width;
	uint32_t height;
	uint8_t rsv1[4];
	NNRUN_BUF bg;
	uint32_t bg_line_offset;
	uint32_t bg_width;
	uint32_t bg_height;
	uint8_t rsv2[4];
	uint8_t *thumb;			/* ring of TASK_VTC_THUMB, row of TASK_VTC_ATTR */
	uint32_t thumb_len;		/* TASK_VTC_ATTR: bytes of one thumbnail */
	uint8_t rsv3[4];
} NNRUN_VTC_PARAM;

NNRUN_API int nnrun_ctx_init(uint32_t task_mask);
NNRUN_API int nnrun_ctx_deinit(void);
NNRUN_API int nnrun_proc_task(uint32_t type, void *param);

NNRUN_END_DECLS

#endif
