#ifndef _LINUX_CRC32_H
#define _LINUX_CRC32_H
#include <linux/types.h>
/* CRC-32 most significant bit first, polynomial 0x04C11DB7, no final complement. */
u32 crc32_be(u32 crc, const unsigned char *p, size_t len);
u32 crc32_le(u32 crc, const unsigned char *p, size_t len);
#endif
