/*
 * Bus wire format, shared by every end of the bus: the user-space library,
 * the kernel module and every process or module that speaks to them.
 *
 * One bus message is a 20-byte header, 0 to 8192 payload bytes and a
 * CRC-32/BZIP2 (polynomial 0x04C11DB7, MSB first, init and final complement
 * 0xFFFFFFFF) stored little-endian right behind the payload, computed over
 * the whole message with the CRC field zero. Each message travels as one
 * datagram of netlink protocol 30: a 16-byte netlink header whose length
 * field holds the bus message length (not the netlink convention), the
 * message, and zero bytes up to a multiple of four. Every send and receive
 * buffer keeps 16 writable bytes in front of the message for that header,
 * so a message is never copied to be framed.
 *
 * Compiles unchanged in user space and in a kernel module.
 */
#ifndef MSGBUS_WIRE_H
#define MSGBUS_WIRE_H

#ifdef __KERNEL__
#include <linux/types.h>
#define MSGBUS_API
#else
#include <stdint.h>
#if defined(__GNUC__)
#define MSGBUS_API __attribute__((visibility("default")))
#else
#define MSGBUS_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define MSGBUS_MAGIC		0x20180921u
#define MSGBUS_VERSION		1
#define MSGBUS_NETLINK_PROTO	30	/* netlink protocol number of the bus */
#define MSGBUS_NETLINK_GROUPS	32
#define MSGBUS_KERNEL_NLTYPE	30	/* netlink type of frames sent by the kernel end */

#define MSGBUS_HEADER_LEN	20
#define MSGBUS_CRC_LEN		4
#define MSGBUS_MAX_PAYLOAD	8192
#define MSGBUS_MSG_LEN(n)	((n) + 24)
#define MSGBUS_MAX_MSG_LEN	MSGBUS_MSG_LEN(MSGBUS_MAX_PAYLOAD)	/* 8216 */
#define MSGBUS_FRAME_HEADROOM	16	/* netlink header room in front of every buffer */
/* Datagram length of a message of n bytes: header plus message, rounded up to 4. */
#define MSGBUS_FRAME_LEN(n)	((((n) + MSGBUS_FRAME_HEADROOM + 3u) / 4u) * 4u)

/* Fixed handler ids. */
#define KERNEL_UID		0
#define MONITOR_UID		5000

/* Message-id ranges. */
#define MSGBUS_RESERVED_MID_MAX	32	/* 1..32: id m is multicast group m */
#define MSGBUS_ORDINARY_MID_MAX	12288	/* 33..12288: ordinary ids */
#define MSGBUS_REFUSED_MID_MAX	20480	/* 12289..20480: refused by the msg_* calls */
					/* above 20480: process-local */

/* Message ids of the system. */
#define NEIGHBOR_ADVERTISE_MSG	1
#define NEIGHBOR_LEAVE_MSG	2
#define NEIGHBOR_PROBE_MSG	3
#define LOG_CLEAN_MSG		33
#define LOG_RECORD_MSG		34
#define LED_CONTROL_MSG		37
#define MAIN_CMD_MSG		38
#define GPIO_WATCH_MSG		39
#define GPIO_CHANGE_MSG		40
#define STREAM_REPORT_MSG	61
#define HEARTBEAT_PROBE_MSG	68
#define HEARTBEAT_REPLY_MSG	69
#define RECOVERY_REGISTER_MSG	70
#define EXCEPTION_TRIGGER_MSG	71
#define EXCEPTION_REPORT_MSG	72
#define LOG_NOTIFY_MSG		95
#define TIMEZONE_MSG		153

/* Result codes of the bus calls. */
#define MSGBUS_OK		0
#define MSGBUS_ERR_ARG		(-2)	/* missing argument or handler */
#define MSGBUS_ERR_ATTACHED	(-3)	/* already attached */
#define MSGBUS_ERR_NOMEM	(-4)
#define MSGBUS_ERR_RECV		(-6)	/* nothing received or receive failed */
#define MSGBUS_ERR_LEN		(-7)	/* too long or wrong length */
#define MSGBUS_ERR_MAGIC	(-8)	/* wrong magic or version */
#define MSGBUS_ERR_CRC		(-9)
#define MSGBUS_ERR_RESERVED	(-12)	/* reserved message id */

/* Header of one bus message; all fields little-endian, no padding. */
struct msg_header {
	uint32_t magic;
	uint16_t version;
	uint16_t reserved;	/* written as zero, never checked */
	uint32_t src;		/* handler id of the sender */
	uint32_t dst;		/* handler id of the destination; 0 for discovery multicasts */
	uint16_t mid;		/* message id */
	uint16_t msg_len;	/* payload length, 0..8192 */
};
typedef struct msg_header msg_header;

/* Payload of NEIGHBOR_ADVERTISE_MSG: msg_len / 4 message ids, newest first. */
struct mid_list {
	uint32_t mid[MSGBUS_MAX_PAYLOAD / 4];
};
typedef struct mid_list mid_list;

/* Payload of LED_CONTROL_MSG (24 bytes). */
#define LED_MODE_OFF	0
#define LED_MODE_ON	1
#define LED_MODE_BLINK	2
#define LED_MODE_SWITCH	3
#define LED_MODE_PULSE	4
struct led_msg {
	uint32_t gpio;		/* up to four GPIO numbers, one per byte, 0 = none */
	uint32_t mode;		/* LED_MODE_* */
	uint32_t total_msec;	/* length of a timed mode, 0 = no end */
	uint32_t delta_msec;	/* step of the timed modes */
	uint16_t pulse_period_msec;
	uint16_t pulse_count;	/* flashes at the start of each pulse cycle */
	uint32_t priority;	/* 0..5, larger wins; 5 runs as 0 */
};
typedef struct led_msg led_msg;

/* Payload of GPIO_WATCH_MSG (at least 8 bytes). */
struct gpio_watch {
	uint32_t reserved;
	uint32_t gpio;
};
typedef struct gpio_watch gpio_watch;

/* Payload of GPIO_CHANGE_MSG (8 bytes): the raw level, not corrected for active-low. */
struct gpio_change {
	int32_t level;
	int32_t gpio;
};
typedef struct gpio_change gpio_change;

/*
 * The supervisor's payloads, all little-endian and of exactly these sizes
 * (any other size is refused). Receivers copy them out of the receive
 * buffer before reading, since they may sit at any alignment there.
 */

/* Payload of MAIN_CMD_MSG (68 bytes). */
#define MAIN_CMD_NAME_LEN	64
struct main_cmd {
	char name[MAIN_CMD_NAME_LEN];	/* NUL-terminated command word */
	int32_t pid;
};
typedef struct main_cmd main_cmd;

/* Payload of STREAM_REPORT_MSG (4 bytes). */
struct stream_report {
	int32_t report;		/* -1 ends the stream check; else stream bits 0 and 1 */
};
typedef struct stream_report stream_report;

/* Payload of HEARTBEAT_REPLY_MSG (8 bytes). */
struct heartbeat_reply {
	int32_t id;		/* recovery module id */
	int32_t fault;		/* non-zero: raise id as an event */
};
typedef struct heartbeat_reply heartbeat_reply;

/* Payload of RECOVERY_REGISTER_MSG (20 bytes). */
struct recovery_register {
	int32_t id;		/* module id and event code */
	int32_t action;		/* 1..5 */
	int32_t watch;		/* non-zero: heartbeat supervision */
	int32_t max_missed;	/* 0 or less: the default limit */
	int32_t remove;
};
typedef struct recovery_register recovery_register;

/* Payload of EXCEPTION_TRIGGER_MSG (8 bytes). */
struct exception_trigger {
	int32_t event;
	int32_t flag;		/* 0: ignored */
};
typedef struct exception_trigger exception_trigger;

/* Payload of LOG_NOTIFY_MSG (12 bytes). */
struct log_notify {
	uint32_t added;		/* bytes added since the last notice */
	uint32_t offset;	/* write offset after the last append */
	uint32_t evicted;	/* bytes evicted since the last notice */
};
typedef struct log_notify log_notify;

/* Payload of LOG_CLEAN_MSG (4 bytes). */
struct log_clean {
	int32_t value;		/* must be 0 */
};
typedef struct log_clean log_clean;

/* Payload of TIMEZONE_MSG (129 bytes): a TZ string, zero-padded. */
#define TIMEZONE_LEN		129
struct timezone_setting {
	char tz[TIMEZONE_LEN];	/* at most 128 characters used */
};
typedef struct timezone_setting timezone_setting;

#ifdef __cplusplus
#define MSGBUS_WIRE_ASSERT(c, what) static_assert(c, what)
#else
#define MSGBUS_WIRE_ASSERT(c, what) _Static_assert(c, what)
#endif
MSGBUS_WIRE_ASSERT(sizeof(struct main_cmd) == 68, "main_cmd size");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct main_cmd, pid) == 64, "main_cmd pid");
MSGBUS_WIRE_ASSERT(sizeof(struct stream_report) == 4, "stream_report size");
MSGBUS_WIRE_ASSERT(sizeof(struct heartbeat_reply) == 8, "heartbeat_reply size");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct heartbeat_reply, fault) == 4, "heartbeat_reply fault");
MSGBUS_WIRE_ASSERT(sizeof(struct recovery_register) == 20, "recovery_register size");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct recovery_register, action) == 4, "recovery_register action");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct recovery_register, watch) == 8, "recovery_register watch");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct recovery_register, max_missed) == 12,
		   "recovery_register max_missed");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct recovery_register, remove) == 16, "recovery_register remove");
MSGBUS_WIRE_ASSERT(sizeof(struct exception_trigger) == 8, "exception_trigger size");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct exception_trigger, flag) == 4, "exception_trigger flag");
MSGBUS_WIRE_ASSERT(sizeof(struct log_notify) == 12, "log_notify size");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct log_notify, offset) == 4, "log_notify offset");
MSGBUS_WIRE_ASSERT(__builtin_offsetof(struct log_notify, evicted) == 8, "log_notify evicted");
MSGBUS_WIRE_ASSERT(sizeof(struct log_clean) == 4, "log_clean size");
MSGBUS_WIRE_ASSERT(sizeof(struct timezone_setting) == 129, "timezone_setting size");
#undef MSGBUS_WIRE_ASSERT

/*
 * The transport operations through which an end reaches its sockets and
 * locks, in their fixed order. User space exports its table as
 * g_network_module; the kernel end fills one of the same shape.
 */
struct network_module {
	int (*network_init)(void);
	int (*network_set_nonblocking)(int fd);
	int (*network_set_rcvbuf)(int fd, int bytes);
	int (*network_set_sndtimeo)(int fd, int msec);
	int (*network_bind)(int fd, uint32_t uid, uint32_t groups);
	int (*network_send)(int fd, void *msg, uint32_t len, uint32_t dst_port,
			    uint32_t groups, uint32_t src_uid);
	int (*network_receive)(int fd, void *buf, uint32_t cap, uint32_t *len,
			       uint32_t *src_uid);
	int (*network_release)(int fd);
	int (*init_mutex)(void **mutex);
	int (*destroy_mutex)(void **mutex);
	void (*send_mutex_lock)(void *mutex);
	void (*send_mutex_unlock)(void *mutex);
};

/* Writes magic, version, src, dst, mid and msg_len; 0, or -2 for NULL. */
MSGBUS_API int msgbus_msg_build_header(struct msg_header *msg, uint32_t src, uint32_t dst,
				       uint16_t mid, uint16_t msg_len);
/* Computes and stores the CRC behind the payload; 0, or -2 for NULL. */
MSGBUS_API int msgbus_msg_set_crc(struct msg_header *msg);
/*
 * Checks a received message of len bytes: 0, -2 for NULL, -7 for a length
 * that does not match (or cannot hold a header), -8 for a wrong magic or
 * version, -9 for a wrong CRC. The message is not modified.
 */
MSGBUS_API int msgbus_msg_sanity_check(const struct msg_header *msg, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif
