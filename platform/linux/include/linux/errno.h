#ifndef _LINUX_ERRNO_H
#define _LINUX_ERRNO_H
/* The numbers of the kernel's uapi (the same as the C library's on Linux). */
#define EPERM 1
#define ENOENT 2
#define ESRCH 3
#define EINTR 4
#define EIO 5
#define ENXIO 6
#define E2BIG 7
#define EBADF 9
#define EAGAIN 11
#define ENOMEM 12
#define EFAULT 14
#define EBUSY 16
#define EEXIST 17
#define ENODEV 19
#define EINVAL 22
#define ENOSPC 28
#define ESPIPE 29
#define ERANGE 34
#define ENOSYS 38
#define EMSGSIZE 90
#define ENOBUFS 105
#define ETIMEDOUT 110
#define ECONNREFUSED 111
#define EOVERFLOW 75
#define EILSEQ 84
#define ENODATA 61
#define ENOTTY 25
#define ESHUTDOWN 108
/* Kernel-internal: a signal ended the wait, the call restarts. */
#define ERESTARTSYS 512
#define ENOIOCTLCMD 515
#define EPROBE_DEFER 517
#endif
