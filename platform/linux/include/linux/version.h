#ifndef _LINUX_VERSION_H
#define _LINUX_VERSION_H
/* The stand-in models the 6.1 kernel API. */
#define KERNEL_VERSION(a, b, c) (((a) << 16) + ((b) << 8) + ((c) > 255 ? 255 : (c)))
#define LINUX_VERSION_CODE KERNEL_VERSION(6, 1, 0)
#endif
