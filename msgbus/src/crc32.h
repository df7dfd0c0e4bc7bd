// CRC-32/BZIP2 engines of the user-space bus. The dispatcher behind
// msgbus_crc32_update picks the carry-less-multiply engine where the CPU
// has one; the portable engine is kept for every other case and as the
// reference the fast one is tested against.
#ifndef MSGBUS_CRC32_H
#define MSGBUS_CRC32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t msgbus_crc32_update_bytewise(uint32_t crc, const void *bytes, uint32_t count);
uint32_t msgbus_crc32_update_portable(uint32_t crc, const void *bytes, uint32_t count);
/* 1 when this CPU can run the carry-less-multiply engine. */
int msgbus_crc32_have_clmul(void);
/* Only call when msgbus_crc32_have_clmul() says so. */
uint32_t msgbus_crc32_update_clmul(uint32_t crc, const void *bytes, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
