// The msg_* facade over one handler per process.
#include "msg_box.h"

#include <cstdio>

#include "bus_core.h"

// The "##" lets the macro be used with a format alone, as it swallows the comma before an empty
// argument list.
#define bus_log(fmt, ...) printf("[%s()]:[%d]: " fmt, __func__, __LINE__, ##__VA_ARGS__)

extern "C" {

// Null until msg_box_init succeeds. Attach, detach and msg_send pass it on unchecked, while the
// other calls test it themselves.
struct msgbus_handler *g_msg_box_handler = nullptr;

} // extern "C"

namespace {

constexpr int kRecvBurst = 20;

// Ids the facade refuses: the reserved discovery range and the range kept
// for the msgbus_* calls.
bool refused(uint16_t mid)
{
	// The upper bounds are inclusive: 32, 12289 and 20480 are refused, while 33, 12288 and 20481
	// pass.
	return mid <= MSGBUS_RESERVED_MID_MAX ||
	       (mid > MSGBUS_ORDINARY_MID_MAX && mid <= MSGBUS_REFUSED_MID_MAX);
}

} // namespace

extern "C" {

int msg_box_init(uint32_t id)
{
	// A second call keeps the first handler and its id, even when the new id differs.
	if (g_msg_box_handler)
		return 0;
	g_msg_box_handler = msgbus_create_handler(id);
	return g_msg_box_handler ? 0 : -1;
}

int msg_attach_handler(uint16_t mid, msg_handler_fn callback)
{
	if (refused(mid))
		return -1;
	return msgbus_attach_event(g_msg_box_handler, mid, callback);
}

int msg_detach_handler(uint16_t mid, msg_handler_fn callback)
{
	if (refused(mid))
		return -1;
	return msgbus_detach_event(g_msg_box_handler, mid, callback);
}

int msg_get_fd(void)
{
	if (!g_msg_box_handler)
		return MSGBUS_ERR_ARG;
	return msgbus_get_sockfd(g_msg_box_handler);
}

int msg_recv_handler(int fd)
{
	if (!g_msg_box_handler || fd != g_msg_box_handler->fd) {
		bus_log("msg_recv_handler: invalid fd.\n");
		return -1;
	}
	int ret = 0;
	// A result of 0 means all 20 rounds succeeded and more may be waiting; otherwise the code that
	// ended the burst is returned, also when the queue simply ran empty.
	for (int i = 0; i < kRecvBurst; i++) {
		ret = msgbus_receive(g_msg_box_handler);
		if (ret)
			break;
	}
	return ret;
}

int msg_send(uint16_t mid, const void *payload, uint32_t len)
{
	if (refused(mid))
		return -1;
	return msgbus_send(g_msg_box_handler, mid, payload, len);
}

int msg_sendto(uint16_t mid, const void *payload, uint32_t len, uint32_t dst)
{
	if (refused(mid))
		return -1;
	if (!g_msg_box_handler)
		return MSGBUS_ERR_ARG;
	// Ids above the refused range stay with the own handler: from handler 100, id 30000 to 200
	// fails.
	if (mid > MSGBUS_REFUSED_MID_MAX && dst != g_msg_box_handler->id)
		return -1;
	return msgbus_sendto(g_msg_box_handler, g_msg_box_handler->fd, mid, payload, len, dst);
}

} // extern "C"
