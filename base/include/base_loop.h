/*
 * Process-wide select loop of libbase with socket handlers and millisecond
 * timers.
 *
 * inet_init runs once; sockets and timers are registered from any thread;
 * one thread gives itself to inet_start_loop, which never returns. Handlers
 * and timer callbacks run in that thread with the loop's recursive mutex
 * held, so they may register and remove entries themselves but should not
 * block. Removal only marks an entry; the loop frees it. A local datagram
 * socket ("/tmp/inet_triger_<pid>") lets a newly added timer wake a select
 * that waits at once.
 *
 * Timers keep their schedule: a periodic timer that was held up is called
 * once for every period it missed, in a row, and then continues on the
 * schedule's next point.
 */
#ifndef BASE_LOOP_H
#define BASE_LOOP_H

#include <stdint.h>
#include <sys/select.h>
#include "base_export.h"
#include "base_list.h"

BASE_BEGIN_DECLS

#define INET_TIMER_PERIODIC (-1)
#define INET_TIMER_ONESHOT 1

typedef int (*inet_socket_handler)(int fd);
/* Adds descriptors of its own; returns the new highest descriptor. */
typedef int (*inet_socket_prepare)(int highest, fd_set *read_set, fd_set *write_set);
typedef int (*inet_socket_post)(fd_set *read_set);
typedef int (*inet_timer_callback)(void *arg);

typedef struct inet_socket_entry {
	struct list_head link;
	uint32_t id;
	int32_t fd;                  /* -1 once removed */
	inet_socket_handler handler; /* NULL once removed */
	inet_socket_prepare prepare;
	inet_socket_post post;
} inet_socket_entry;

typedef struct inet_timer_entry {
	struct list_head link;
	uint32_t id;
	int32_t mode;          /* INET_TIMER_PERIODIC or INET_TIMER_ONESHOT */
	uint64_t interval_ms;
	uint64_t expiry_us;    /* monotonic clock */
	inet_timer_callback callback; /* NULL once removed */
	void *arg;
} inet_timer_entry;

BASE_API int inet_init(void);
/* Returns the entry's id, or -1 (also for a descriptor select cannot
 * watch, FD_SETSIZE or above). */
BASE_API int inet_add_socket(int fd, inet_socket_handler handler, inet_socket_prepare prepare,
			     inet_socket_post post);
BASE_API int inet_del_socket(int id);
BASE_API int inet_add_high_precision_timer(inet_timer_callback callback, void *arg, uint64_t interval_ms,
					   int mode);
BASE_API int inet_add_timer(inet_timer_callback callback, void *arg, uint32_t seconds, int mode);
BASE_API int inet_del_timer(int id);
BASE_API void inet_start_loop(void);
BASE_API int inetd_debug(const char *function, int line, const char *format, ...)
	__attribute__((format(printf, 3, 4)));

BASE_END_DECLS

#endif
