/* The kernel drivers behind the media library as libvmedia reaches them:
 * the requests of the memory-pool device "/dev/crvmpp", the flow parameter
 * ioctls on the media library's flow descriptor with the records they
 * carry, and the frame-buffer layer requests of "/dev/fb_misc". All
 * records are little-endian, with 64-bit fields 8-byte aligned. */
#ifndef VMEDIA_DRIVERS_H
#define VMEDIA_DRIVERS_H

#include <stdint.h>
#include <sys/ioctl.h>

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

/* ---- frame-buffer layers ("/dev/fb_misc") ---- */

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

#endif
