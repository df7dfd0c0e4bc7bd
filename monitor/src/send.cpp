/*
 * Gates outgoing messages by id, so a reserved or refused number never reaches the installed bus
 * function.
 */
#include "send.h"

#include "msgbus_wire.h"

namespace mon {

send_fn g_send;

int monitor_send(int mid, const void *payload, uint32_t len)
{
	if (mid <= MSGBUS_RESERVED_MID_MAX ||
	    (mid > MSGBUS_ORDINARY_MID_MAX && mid <= MSGBUS_REFUSED_MID_MAX))
		return -1;
	if (!g_send)
		return -1;
	return g_send((uint16_t)mid, payload, len);
}

} // namespace mon
