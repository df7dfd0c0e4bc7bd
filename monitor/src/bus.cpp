/*
 * Connects the bus library to the supervisor's message functions. bus_receive notes who sent the
 * waiting message, and msgbus_receive then runs the callback attached for its id, which passes
 * payload, length and sender on. g_handler must be set before any function here is called.
 */
#include "bus.h"

#include "log_ring.h"
#include "recovery.h"
#include "sender.h"
#include "supervision.h"

namespace mon {

msgbus_handler *g_handler;

namespace {

// Only the main thread receives, so one slot serves every callback.
sender_cred g_current;

using logic_fn = int (*)(const void *, uint32_t, const sender_cred *);

// Each logic function gets its own instantiation, because the library's callback signature has no
// place for the credentials.
template <logic_fn F>
int adapt(msgbus_handler *, void *payload, uint32_t len, uint32_t)
{
	return F(payload, len, &g_current);
}

} // namespace

void bus_attach_protocol()
{
	msgbus_attach_event(g_handler, LOG_RECORD_MSG, adapt<on_log_record>);
	msgbus_attach_event(g_handler, LOG_CLEAN_MSG, adapt<on_log_clean>);
	msgbus_attach_event(g_handler, MAIN_CMD_MSG, adapt<on_main_cmd>);
	msgbus_attach_event(g_handler, TIMEZONE_MSG, adapt<on_timezone>);
}

void bus_attach_recovery()
{
	msgbus_attach_event(g_handler, STREAM_REPORT_MSG, adapt<on_stream_report>);
	msgbus_attach_event(g_handler, HEARTBEAT_REPLY_MSG, adapt<on_heartbeat_reply>);
	msgbus_attach_event(g_handler, RECOVERY_REGISTER_MSG, adapt<on_recovery_register>);
	msgbus_attach_event(g_handler, EXCEPTION_TRIGGER_MSG, adapt<on_exception_trigger>);
}

int bus_receive()
{
	// Peeked before msgbus_receive, which takes the message off the socket.
	g_current = peek_sender(msgbus_get_sockfd(g_handler));
	int rc = msgbus_receive(g_handler);
	// Reset so that one sender's credentials never carry over to a later message.
	g_current = sender_cred{false, 0, 0};
	return rc;
}

int bus_send(uint16_t mid, const void *payload, uint32_t len)
{
	return msgbus_send(g_handler, mid, payload, len);
}

} // namespace mon
