/*
 * Bus core: the plain C that the user-space library and the kernel module
 * both compile. Each end supplies the CRC engine (msgbus_crc32_update) and
 * the few operations that differ per end through msgbus_port.h.
 */
#ifndef MSGBUS_CORE_H
#define MSGBUS_CORE_H

#include "msgbus_wire.h"
#include "msgbus_port.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * CRC-32/BZIP2 register update over count bytes, without the initial and
 * final complement, so a message can be checked in pieces without touching
 * its CRC field. Provided by each end.
 */
uint32_t msgbus_crc32_update(uint32_t crc, const void *bytes, uint32_t count);

/* The CRC of the wire format over count bytes. */
uint32_t msgbus_crc32(const void *bytes, uint32_t count);

/*
 * Builds (or, for a second destination of the same message, only
 * re-addresses) a message in a send buffer and sets its CRC.
 */
int msgbus_pack_msg(void *buf, uint32_t src, uint16_t mid, const void *payload,
		    uint32_t len, uint32_t dst);

#ifdef __cplusplus
}
#endif

#endif
