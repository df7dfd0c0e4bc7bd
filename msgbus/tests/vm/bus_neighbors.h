// What a handler learned from discovery, for the programs of the VM suites:
// a process waits until its peer is known before it sends to it, instead
// of giving the peer's answer a fixed time to arrive.
#ifndef MSGBUS_VM_BUS_NEIGHBORS_H
#define MSGBUS_VM_BUS_NEIGHBORS_H

#include "bus_core.h"

// True when neighbour id advertised mid. Call it from the thread that
// receives on h.
inline bool bus_knows(struct msgbus_handler *h, uint32_t id, uint32_t mid)
{
	struct list_head *pos;
	list_for_each(pos, &h->neighbors) {
		struct neighbor *n = list_entry(pos, struct neighbor, list);
		if (n->id != id)
			continue;
		for (uint32_t i = 0; i < n->mid_count; i++)
			if (n->mids[i] == mid)
				return true;
	}
	return false;
}

#endif
