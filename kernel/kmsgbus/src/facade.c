// SPDX-License-Identifier: GPL-2.0
/*
 * The msg_* calls that kernel modules use, on the kernel's handler, with
 * the same id ranges refused as in user space.
 */
#include <linux/kernel.h>
#include <linux/export.h>
#include <linux/string.h>

#include "kmsgbus_internal.h"

#define KMSGBUS_RECV_BURST	20

/* Ids that the msg_* calls refuse: the reserved ones and 12289 to 20480. */
static bool mid_refused(u16 mid)
{
	return mid <= MSGBUS_RESERVED_MID_MAX ||
	       (mid > MSGBUS_ORDINARY_MID_MAX && mid <= MSGBUS_REFUSED_MID_MAX);
}

int msg_attach_handler(uint16_t mid, msg_handler_fn callback)
{
	if (mid_refused(mid))
		return -1;
	return msgbus_attach_event(kmsgbus_handler, mid, callback);
}
EXPORT_SYMBOL(msg_attach_handler);

int msg_detach_handler(uint16_t mid, msg_handler_fn callback)
{
	if (mid_refused(mid))
		return -1;
	return msgbus_detach_event(kmsgbus_handler, mid, callback);
}
EXPORT_SYMBOL(msg_detach_handler);

int msg_get_fd(void)
{
	return kmsgbus_handler ? KMSGBUS_SOCKET : MSGBUS_ERR_ARG;
}
EXPORT_SYMBOL(msg_get_fd);

int msg_recv_handler(int fd)
{
	int i, ret = 0;

	if (fd != KMSGBUS_SOCKET)
		return -1;
	for (i = 0; i < KMSGBUS_RECV_BURST; i++) {
		ret = msgbus_receive(kmsgbus_handler);
		if (ret)
			break;
	}
	return ret;
}
EXPORT_SYMBOL(msg_recv_handler);

int msg_send(uint16_t mid, const void *payload, uint32_t len)
{
	if (mid_refused(mid))
		return -1;
	return msgbus_send(kmsgbus_handler, mid, payload, len);
}
EXPORT_SYMBOL(msg_send);

int msg_sendto(uint16_t mid, const void *payload, uint32_t len, uint32_t dst)
{
	if (mid_refused(mid))
		return -1;
	/* Process-local ids go only to the own handler, id 0. */
	if (mid > MSGBUS_REFUSED_MID_MAX && dst != KERNEL_UID)
		return -1;
	if (!kmsgbus_handler)
		return MSGBUS_ERR_ARG;
	return msgbus_sendto(kmsgbus_handler, kmsgbus_handler->fd, mid, payload, len, dst);
}
EXPORT_SYMBOL(msg_sendto);

int msg_push_log(int level, const char *func, int line, const char *fmt, ...)
{
	struct msgbus_handler *handler = kmsgbus_handler;
	struct msg_log_record rec;
	time64_t now;
	va_list ap;

	if (!handler || !func || !fmt)
		return -1;
	va_start(ap, fmt);
	msgbus_log_record_fill(&rec, level, func, line, k_time(&now), fmt, ap);
	va_end(ap);
	msgbus_log_sendto(handler, handler->log_fd, LOG_RECORD_MSG, &rec, sizeof(rec),
			  MONITOR_UID);
	return 0;
}
EXPORT_SYMBOL(msg_push_log);

/* Kernel modules' debug lines go nowhere; the checks are those of user space. */
int msg_debug(unsigned int level, const char *func, int line, const char *fmt, ...)
{
	if (!kmsgbus_handler || !func || !fmt || level > MSG_DEBUG_ERROR)
		return -1;
	return 0;
}
EXPORT_SYMBOL(msg_debug);
