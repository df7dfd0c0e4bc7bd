// The supervisor on the bus: its handler, the callbacks it attaches, and
// the sender credentials of the message being handled.
#ifndef MONITOR_BUS_H
#define MONITOR_BUS_H

#include "msgbus.h"

namespace mon {

extern msgbus_handler *g_handler;

// Attaches the ids of the start-up sequence; each group in its order.
void bus_attach_protocol();
void bus_attach_recovery();

// Takes one message off the main socket, with its sender's credentials
// known to the callbacks; msgbus_receive's result.
int bus_receive();
// The transport of monitor_send.
int bus_send(uint16_t mid, const void *payload, uint32_t len);

} // namespace mon

#endif
