/*
 * The msg_* facade: one bus handler per process (g_msg_box_handler), the
 * console debug lines and the log records every process sends to the
 * supervisor (handler MONITOR_UID, message id LOG_RECORD_MSG).
 *
 * msg_box_init is called once, before other threads use the bus; after
 * that every call may come from any thread, with one thread at a time in
 * msg_recv_handler. As with msgbus_receive, neighbours are learned only by
 * receiving: a process that only sends still wakes on msg_get_fd and calls
 * msg_recv_handler, or its sends reach no other process.
 *
 * Ids 1 to 32 and 12289 to 20480 are refused (-1) by the attach, detach and
 * send calls; ids above 20480 are process-local.
 */
#ifndef MSG_BOX_H
#define MSG_BOX_H

#ifdef __KERNEL__
#include <linux/stddef.h>
#else
#include <stddef.h>
#endif

#include "msgbus.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The process's handler; NULL until msg_box_init succeeds. */
MSGBUS_API extern struct msgbus_handler *g_msg_box_handler;

/* 0 when the handler exists (whatever id) or was created; -1 when creation failed. */
MSGBUS_API int msg_box_init(uint32_t id);
MSGBUS_API int msg_attach_handler(uint16_t mid, msg_handler_fn callback);
MSGBUS_API int msg_detach_handler(uint16_t mid, msg_handler_fn callback);
/* Main socket to wait on; -2 before msg_box_init. */
MSGBUS_API int msg_get_fd(void);
/* Up to 20 receives while each returns 0; the last result. -1 for another fd. */
MSGBUS_API int msg_recv_handler(int fd);
MSGBUS_API int msg_send(uint16_t mid, const void *payload, uint32_t len);
/* Ids above 20480 only towards the process's own handler id. */
MSGBUS_API int msg_sendto(uint16_t mid, const void *payload, uint32_t len, uint32_t dst);

/* Debug levels and the threshold (3 at load). */
#define MSG_DEBUG_VERBOSE	0
#define MSG_DEBUG_TRACE		1
#define MSG_DEBUG_WARN		2
#define MSG_DEBUG_ERROR		3

/* 0 for levels 0 to 3, -1 (threshold kept) above. */
MSGBUS_API int msg_set_debug_level(unsigned int level);
/*
 * "[date time] tag function():line - text\n" on standard output when level
 * reaches the threshold; 0. -1 before msg_box_init, for NULL func or fmt, or
 * a level above 3. The format carries no trailing new-line.
 */
MSGBUS_API int msg_debug(unsigned int level, const char *func, int line, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));
/* As msg_debug, or into the host's user log when the host says so. */
MSGBUS_API int msg_debug_log(unsigned int level, const char *func, int line, const char *fmt,
			     ...) __attribute__((format(printf, 4, 5)));

/* Log record levels and their tags. */
#define MSG_LOG_WARN	1	/* "[LOG][WARN]" */
#define MSG_LOG_ERR	2	/* "[LOG][ERR]" */
#define MSG_LOG_OP	3	/* "[LOG][OP]" */
#define MSG_LOG_INFO	4	/* "[LOG][INFO]" */

#define MSG_LOG_FUNC_LEN	32
#define MSG_LOG_TEXT_LEN	160

/* Payload of LOG_RECORD_MSG: 208 bytes, little-endian, zero-filled. */
struct msg_log_record {
	int32_t level;
	int32_t line;
	int64_t time;				/* seconds since the epoch */
	char func[MSG_LOG_FUNC_LEN];		/* at most 31 characters */
	char text[MSG_LOG_TEXT_LEN];		/* tag and message, at most 158 characters */
};
typedef struct msg_log_record msg_log_record;

#ifdef __cplusplus
static_assert(sizeof(struct msg_log_record) == 208, "log record size");
static_assert(offsetof(struct msg_log_record, time) == 8, "log record time");
static_assert(offsetof(struct msg_log_record, func) == 16, "log record function");
static_assert(offsetof(struct msg_log_record, text) == 48, "log record text");
#else
_Static_assert(sizeof(struct msg_log_record) == 208, "log record size");
_Static_assert(offsetof(struct msg_log_record, time) == 8, "log record time");
_Static_assert(offsetof(struct msg_log_record, func) == 16, "log record function");
_Static_assert(offsetof(struct msg_log_record, text) == 48, "log record text");
#endif

/*
 * Sends a record to the supervisor while some neighbour advertises
 * LOG_RECORD_MSG, otherwise drops it; 0 either way. -1 before msg_box_init
 * ("msgbox: do not init ready.\n") or for NULL func or fmt.
 */
MSGBUS_API int msg_push_log(int level, const char *func, int line, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));

/* Forward to the host's hooks below (used by msg_debug_log). */
MSGBUS_API int ulmo_userlog_print_through_uart(void);
MSGBUS_API int ulmo_userlog_collect_with_fs(char *line, int len, int formatted_len);

/*
 * Provided and exported by the program that hosts the library:
 * ulmo_userlog_with_uart returns 1 when debug lines go to the console;
 * ulmo_userlog_with_fs appends one line (a 2048-byte buffer it may change)
 * to the user log. A host without them gets console lines only.
 */
MSGBUS_API int ulmo_userlog_with_uart(void);
MSGBUS_API int ulmo_userlog_with_fs(char *line, int len, int formatted_len);

#ifdef __cplusplus
}
#endif

#endif
