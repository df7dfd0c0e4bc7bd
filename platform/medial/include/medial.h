/* The media framework as the vendor extensions reach it: the media
 * abstraction library's calls and objects, and the records of the kernel
 * drivers it keeps open or names (the memory-pool device "/dev/crvmpp", the
 * media-flow parameter ioctls, the graphics node "/proc/crv_gfx" and the
 * frame-buffer layer device "/dev/fb_misc"). All records are little-endian,
 * with 64-bit fields 8-byte aligned. */
#ifndef MEDIAL_H
#define MEDIAL_H

#include <stdint.h>
#include <sys/ioctl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- debug output ---- */

/* Per-module debug levels, one pointer per module (NULL: module silent). */
enum {
	MDX_DBG_COMMON = 0,
	MDX_DBG_VIDEOCAP = 1,
	MDX_DBG_VIDEOPROC = 2,
	MDX_DBG_AUDIOCAP = 6,
	MDX_DBG_AUDIOOUT = 7,
	MDX_DBG_AUDIOENC = 8,
	MDX_DBG_AUDIODEC = 9,
	MDX_DBG_NUM = 16,
};
extern uint32_t *mdx_flow_dbg_lvl[MDX_DBG_NUM];
/* printf-like sink of the media library's trace lines. */
int medial_flow_log_p(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* ---- common memory ---- */

/* Descriptor of "/dev/crvmpp", opened by the library's memory init;
 * negative while common memory is not initialised. */
extern int crvmpp_hdl;

/* Descriptor of the media-flow device; 0 or less when it is not open. */
int _mdx_common_get_fd(void);

int mdx_common_mem_cache_sync(void *virt_addr, uint32_t size, uint32_t dir);
/* 1 when [phy_addr, phy_addr + size) is media memory, else 0. */
int mdx_common_chk_if_medial_mem(uint64_t phy_addr, uint32_t size);
/* Makes the library take hot-plugged memory into account. */
int mdx_common_rescan_linux_mem(void);

/* ---- memory-pool device "/dev/crvmpp" ---- */

#define CRVMPP_IOC_TYPE 'P'
#define CRVMPP_LAYOUT_MAX 32
#define CRVMPP_POOL_NAME_LEN 24

typedef struct crvmpp_layout_entry {
	uint32_t word[4];
	uint64_t reserved;
} crvmpp_layout_entry;

typedef struct crvmpp_relayout_req {
	uint32_t capacity; /* CRVMPP_LAYOUT_MAX */
	uint32_t reserved;
	crvmpp_layout_entry entry[CRVMPP_LAYOUT_MAX];
	int32_t result;
} crvmpp_relayout_req;

typedef struct crvmpp_create_pool_req {
	char name[CRVMPP_POOL_NAME_LEN];
	uint32_t blk_size;
	uint32_t blk_cnt;
	uint32_t ddr_id;
	uint32_t reserved;
	uint64_t pool; /* out: handle, -1 on failure */
} crvmpp_create_pool_req;

typedef struct crvmpp_destroy_pool_req {
	uint64_t pool;
	int32_t result;
} crvmpp_destroy_pool_req;

typedef struct crvmpp_va2pa_req {
	uint64_t virt_addr;
	uint64_t phy_addr; /* out */
	uint32_t word;     /* out */
	int32_t result;
} crvmpp_va2pa_req;

typedef struct crvmpp_fixed_pool_req {
	char name[CRVMPP_POOL_NAME_LEN];
	uint32_t size;
	uint32_t blk_cnt; /* 1 */
	uint32_t ddr_id;
	uint32_t reserved;
	uint64_t phy_addr; /* out: 0 on failure */
} crvmpp_fixed_pool_req;

typedef struct crvmpp_commit_req {
	int32_t result;
} crvmpp_commit_req;

typedef struct crvmpp_bridge_req {
	uint64_t phy_addr; /* out */
	uint32_t size;     /* out */
	int32_t result;
} crvmpp_bridge_req;

typedef struct crvmpp_free_blk_req {
	uint32_t ddr_id;
	uint32_t size; /* out */
} crvmpp_free_blk_req;

typedef struct crvmpp_pool_range_req {
	uint32_t ddr_id;
	uint32_t reserved;
	uint64_t phy_addr; /* out */
	uint32_t size;     /* out */
	int32_t result;
} crvmpp_pool_range_req;

typedef struct crvmpp_cache_sync_req {
	uint64_t virt_addr;
	uint32_t size;
	uint32_t dir;
	uint16_t cpu_count;
	uint16_t cpu_id;
	uint32_t reserved;
} crvmpp_cache_sync_req;

typedef struct crvmpp_lock_blk_req {
	uint64_t blk;
	int32_t result;
} crvmpp_lock_blk_req;

#define CRVMPP_IOC_RELAYOUT	_IOWR(CRVMPP_IOC_TYPE, 0, crvmpp_relayout_req)
#define CRVMPP_IOC_CREATE_POOL	_IOWR(CRVMPP_IOC_TYPE, 4, crvmpp_create_pool_req)
#define CRVMPP_IOC_DESTROY_POOL	_IOWR(CRVMPP_IOC_TYPE, 5, crvmpp_destroy_pool_req)
#define CRVMPP_IOC_VA2PA	_IOWR(CRVMPP_IOC_TYPE, 12, crvmpp_va2pa_req)
#define CRVMPP_IOC_FIXED_POOL	_IOWR(CRVMPP_IOC_TYPE, 13, crvmpp_fixed_pool_req)
#define CRVMPP_IOC_COMMIT	_IOWR(CRVMPP_IOC_TYPE, 14, crvmpp_commit_req)
#define CRVMPP_IOC_BRIDGE_MEM	_IOWR(CRVMPP_IOC_TYPE, 15, crvmpp_bridge_req)
#define CRVMPP_IOC_MAX_FREE_BLK	_IOWR(CRVMPP_IOC_TYPE, 16, crvmpp_free_blk_req)
#define CRVMPP_IOC_POOL_RANGE	_IOWR(CRVMPP_IOC_TYPE, 18, crvmpp_pool_range_req)
#define CRVMPP_IOC_CACHE_SYNC	_IOWR(CRVMPP_IOC_TYPE, 23, crvmpp_cache_sync_req)
#define CRVMPP_IOC_MAX_FREE_BLK2 _IOWR(CRVMPP_IOC_TYPE, 24, crvmpp_free_blk_req)
#define CRVMPP_IOC_LOCK_BLK	_IOWR(CRVMPP_IOC_TYPE, 26, crvmpp_lock_blk_req)

/* ---- media-flow parameter ioctls (on _mdx_common_get_fd()) ---- */

/* dest: flow unit id << 16 | port code; port code 0xFFFF is the unit
 * itself, out-port n is n - 1, in-port n is 0x80 + n - 1. */
typedef struct vendor_flow_param_ioc {
	int32_t rv; /* the driver's result, written back */
	uint32_t dest;
	uint32_t param_id;
	uint32_t reserved0;
	uint64_t value; /* plain value, or the address of a record */
	uint32_t size;  /* 0: value is plain; else the record's length */
	uint32_t reserved1;
} vendor_flow_param_ioc;

#define VENDOR_FLOW_PARAM_SET 0xC0204905u /* _IOWR('I', 5, 32 bytes) */
#define VENDOR_FLOW_PARAM_GET 0xC0204906u /* _IOWR('I', 6, 32 bytes) */

/* Records of the flow driver whose layout differs from the caller's. */
typedef struct vendor_videocap_sensor_ioc {
	char driver_name[32];
	uint8_t pinmux[16];
	uint8_t serial[64];
	uint8_t cfg_e[16];
	uint8_t reserved[8];
	uint32_t if_code; /* 0 to 3 */
	uint8_t cfg_b[16];
	uint8_t cfg_a[16];
	uint8_t cfg_f[16];
} vendor_videocap_sensor_ioc;

#define VENDOR_VIDEOCAP_PINMUX_IOC_MAX 6
typedef struct vendor_videocap_pinmux_ioc {
	uint32_t count;
	uint32_t func[VENDOR_VIDEOCAP_PINMUX_IOC_MAX];
	uint32_t value[VENDOR_VIDEOCAP_PINMUX_IOC_MAX];
} vendor_videocap_pinmux_ioc;

typedef struct vendor_audiocap_alc_ioc {
	uint32_t reserved;
	uint32_t decay_time;
	uint32_t attack_time;
	uint32_t max_gain;
	uint32_t min_gain;
} vendor_audiocap_alc_ioc;

/* Encoder smart boxes (parameter 0xF07D). */
#define VENDOR_VIDEOENC_BBOX_MAX 32
typedef struct vendor_videoenc_bbox_ioc {
	uint8_t head[8];
	uint8_t bbox_num;
	uint8_t reserved0[3];
	uint8_t box[VENDOR_VIDEOENC_BBOX_MAX][20];
	uint8_t reserved1[4];
	uint64_t tail;
} vendor_videoenc_bbox_ioc;

/* Pull of one captured audio frame into a 296-byte buffer. */
#define VENDOR_AUDIO_FRAME_BUF_SIZE 296
typedef struct vendor_audio_frame_ioc {
	int32_t rv;
	uint32_t dest;
	uint64_t buf;	  /* address of the frame buffer */
	uint32_t word;	  /* carried from the caller's frame record */
	uint32_t reserved[3];
} vendor_audio_frame_ioc;
#define VENDOR_AUDIO_FRAME_PULL 0xC020490Cu /* _IOWR('I', 12, 32 bytes) */

/* ---- graphics ---- */

/* Media image descriptor as the library's image calls take it. */
#define MDX_PXLFMT_YUV420	0x520C0420u /* two planes */
#define MDX_PXLFMT_Y8		0x51080400u
#define MDX_PXLFMT_ARGB8888	0x21208888u
#define MDX_PXLFMT_RGB888_PLANAR 0x23180888u
#define MDX_PXLFMT_YUV422_PACKED 0x52100422u
#define MDX_PXLFMT_YUYV		0x51100422u

typedef struct mdx_img {
	uint32_t width;
	uint32_t height;
	uint32_t pxlfmt;
	uint32_t reserved0;
	uint64_t phy_addr[3];
	uint32_t loff[3];
	uint8_t reserved1[68];
} mdx_img;

/* The graphics driver's image, filled by copy_mdx_img_to_gfx. */
typedef struct gfx_img {
	uint8_t data[120];
} gfx_img;

/* 0, or an error code when the descriptor cannot be converted. */
int copy_mdx_img_to_gfx(const mdx_img *img, gfx_img *out);

/* One command to "/proc/crv_gfx"; the ioctl request is the command number. */
#define GFX_CMD_VERSION 20181022u
#define GFX_CMD_PAYLOAD_SIZE 384

enum {
	GFX_CMD_422_PACKED_TO_YUYV = 10,
	GFX_CMD_ISE_SCALE_Y8 = 15,
	GFX_CMD_AFFINE = 16,
	GFX_CMD_I8_COLORKEY = 17,
	GFX_CMD_SCALE_LINK_LIST_BUF = 18,
	GFX_CMD_SCALE_LINK_LIST = 19, /* GFX_SCALE_LINK_LIST_MAX blocks in a row */
	GFX_CMD_ALPHA_BLEND = 20,
	GFX_CMD_GRPH_TRIGGER = 21,
	GFX_CMD_SET = 22,
	GFX_CMD_ALPHA_BLEND_EX = 24,
	GFX_CMD_DRAW_MASK = 25,
};
#define GFX_SCALE_LINK_LIST_MAX 8
#define GFX_GRPH_REQUEST_SIZE 496

typedef struct gfx_two_images {
	gfx_img src;
	gfx_img dst;
} gfx_two_images;

typedef struct gfx_ise_scale_y8 {
	uint32_t src_w, src_h, dst_w, dst_h;
	uint64_t src_buf;
	uint32_t src_loff;
	uint32_t reserved;
	uint64_t dst_buf;
	uint32_t dst_loff;
	uint32_t quality;
	uint32_t engine;
} gfx_ise_scale_y8;

typedef struct gfx_affine {
	uint32_t width, height;
	uint32_t plane_num;
	uint32_t reserved0;
	uint64_t src_addr[3];
	uint32_t src_loff[3];
	uint32_t reserved1;
	uint64_t dst_addr[3];
	uint32_t dst_loff[3];
	uint32_t reserved2;
	uint32_t yuv420;
	uint32_t reserved3;
	float coeff[6][3]; /* a..f, one copy per plane */
} gfx_affine;

typedef struct gfx_i8_colorkey {
	gfx_two_images img;
	uint8_t key[16];
	uint8_t param_a[8];
	uint8_t param_b[8];
} gfx_i8_colorkey;

typedef struct gfx_scale_link_list_buf {
	uint64_t addr;
	uint32_t size;
} gfx_scale_link_list_buf;

typedef struct gfx_scale_job {
	gfx_two_images img;
	uint8_t region[32];
	uint32_t method;
	uint8_t param[8];
} gfx_scale_job;

typedef struct gfx_alpha_blend {
	gfx_two_images img;
	uint8_t param_a[8];
	uint8_t param_b[8];
	uint32_t flush;
} gfx_alpha_blend;

typedef struct gfx_grph_trigger {
	uint32_t id;
	uint32_t reserved;
	uint64_t request;     /* address of the caller's request */
	uint32_t request_size; /* GFX_GRPH_REQUEST_SIZE */
	uint32_t flush;
} gfx_grph_trigger;

typedef struct gfx_set {
	uint32_t id;
} gfx_set;

typedef struct gfx_alpha_blend_ex {
	gfx_img src;
	gfx_img src2;
	gfx_img dst;
	uint8_t param_a[8];
	uint8_t param_b[8];
	uint32_t param_c;
} gfx_alpha_blend_ex;

typedef struct gfx_draw_mask {
	gfx_img dst;
	uint32_t shape; /* 1 or 2 */
	uint8_t param[8];
	uint32_t word[6];
	uint32_t param_b;
	uint32_t param_c;
	uint32_t flush;
} gfx_draw_mask;

typedef struct gfx_cmd_block {
	uint32_t version; /* GFX_CMD_VERSION */
	uint32_t cmd;
	union {
		uint8_t raw[GFX_CMD_PAYLOAD_SIZE];
		gfx_two_images two_images;
		gfx_ise_scale_y8 ise_scale_y8;
		gfx_affine affine;
		gfx_i8_colorkey i8_colorkey;
		gfx_scale_link_list_buf link_list_buf;
		gfx_scale_job scale_job;
		gfx_alpha_blend alpha_blend;
		gfx_grph_trigger grph_trigger;
		gfx_set set;
		gfx_alpha_blend_ex alpha_blend_ex;
		gfx_draw_mask draw_mask;
	} u;
} gfx_cmd_block;

/* Fills a whole block (header included) for a scale with DMA flush. */
int config_scale_param(gfx_cmd_block *block, const void *param, uint32_t arg);

/* The library's own graphics calls. */
int _mdx_gfx_copy(void *param, int flush, int engine);
int _mdx_gfx_rotate(void *param, int flush);
int _mdx_gfx_draw_rect(void *param, int flush);
int _mdx_gfx_draw_line(void *param, int flush);
int _mdx_gfx_add_draw_line_list(void *list, void *param, uint32_t num, int flush);
int _mdx_gfx_add_draw_rect_list(void *list, void *param, uint32_t num, int flush);

/* ---- video output and frame-buffer layers ("/dev/fb_misc") ---- */

int mdx_videoout_set(uint32_t path_id, uint32_t kind, void *record);
/* The rle value of a frame-buffer layer. */
int _mdx_videoout_query_fb_rle(uint32_t dev_idx, uint32_t fb_id, int layer);

typedef struct fb_layer_ioc {
	uint64_t reserved;
	uint64_t buf_addr;
	uint64_t buf_size;
	uint8_t dev_idx;
	uint8_t layer;
	uint8_t reserved1[2];
	int32_t rle;
} fb_layer_ioc;

#define IOCTL_FB_LAYER_INIT	0xC0204603u /* _IOWR('F', 3, fb_layer_ioc) */
#define IOCTL_FB_LAYER_DEINIT	0x40204604u /* _IOW('F', 4, fb_layer_ioc) */

/* ---- on-screen objects of the video process ---- */

int _mdx_osg_set_vpe_mask(uint32_t unit, uint32_t port, uint32_t obj, void *param);
int _mdx_osg_set_vpe_mosaic(uint32_t unit, uint32_t port, uint32_t obj, void *param);
int _mdx_osg_set_ime_fisheye(uint32_t unit, uint32_t port, uint32_t obj, void *param);
int _mdx_osg_set_vproc_polygon_mask(uint32_t unit, uint32_t port, uint32_t obj, void *param);
int _mdx_osg_set_vpe_polygon_mask(uint32_t unit, uint32_t port, uint32_t obj, void *param);

/* ---- vendor entries of the audio and encoder units ---- */

int _mdx_audiocap_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id,
					    uint32_t value);
int _mdx_audioout_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id,
					    uint32_t value);
int _mdx_videoenc_vstrm_param_set_by_vendor(uint32_t unit, uint32_t port, uint32_t param_id,
					    uint64_t value);

/* Tagged records of mdx_videoenc_set kinds 19, 20 and 21 start with this. */
#define MDX_VIDEOENC_TAG 0xABCDEFABu
/* Kinds of mdx_videoenc_set: 10, 11 and 16 take the caller's record;
 * 19, 20 and 21 a tagged record whose sub-kind says which of these it is. */
enum {
	MDX_VIDEOENC_KIND_RECORD_A = 10,
	MDX_VIDEOENC_KIND_RECORD_B = 11,
	MDX_VIDEOENC_KIND_RECORD_C = 16,
	MDX_VIDEOENC_KIND_TAGGED_A = 19, /* sub-kinds 1 u16_u8, 2 bytes8, 3 u32, 4 bytes48_u32 */
	MDX_VIDEOENC_KIND_MASK = 20,	 /* sub-kind 1 mask */
	MDX_VIDEOENC_KIND_TAGGED_B = 21, /* sub-kinds 1 bytes40, 2 bytes8, 3 u32 */
};

typedef struct mdx_videoenc_tag {
	uint32_t tag; /* MDX_VIDEOENC_TAG */
	uint32_t sub_kind;
} mdx_videoenc_tag;

typedef struct mdx_videoenc_u16_u8 {
	mdx_videoenc_tag head;
	uint16_t v16;
	uint8_t v8;
	uint8_t reserved;
} mdx_videoenc_u16_u8;

typedef struct mdx_videoenc_bytes8 {
	mdx_videoenc_tag head;
	uint8_t data[8];
} mdx_videoenc_bytes8;

typedef struct mdx_videoenc_u32 {
	mdx_videoenc_tag head;
	uint32_t v;
} mdx_videoenc_u32;

typedef struct mdx_videoenc_bytes48_u32 {
	mdx_videoenc_tag head;
	uint8_t data[48];
	uint32_t v;
} mdx_videoenc_bytes48_u32;

typedef struct mdx_videoenc_bytes40 {
	mdx_videoenc_tag head;
	uint8_t data[40];
} mdx_videoenc_bytes40;

typedef struct mdx_videoenc_mask {
	mdx_videoenc_tag head;
	uint32_t code; /* 1 or 2 */
	uint8_t param_a[16];
	uint8_t param_b[16];
	uint32_t v;
} mdx_videoenc_mask;

/* The 8 entries of parameter 0xF078, grouped by field. */
typedef struct mdx_videoenc_grouped8 {
	uint32_t w0[8];
	uint8_t b1[8];
	uint8_t b2[8];
	uint32_t w1[8];
	uint8_t b0[8];
	uint64_t q[8];
} mdx_videoenc_grouped8;

int mdx_videoenc_set(uint32_t path_id, uint32_t kind, void *record);
int _mdx_get_struct_param(uint32_t unit, uint32_t port, uint32_t param_id, void *buf,
			  uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
