/*
 * Maps the kernel's integer names onto builtin C types, so module code gets them without the C
 * library's headers.
 */
#ifndef _LINUX_TYPES_H
#define _LINUX_TYPES_H
#include <linux/stddef.h>

typedef signed char s8;
typedef unsigned char u8;
typedef short s16;
typedef unsigned short u16;
typedef int s32;
typedef unsigned int u32;
typedef long long s64;
typedef unsigned long long u64;
typedef s8 __s8;
typedef u8 __u8;
typedef s16 __s16;
typedef u16 __u16;
typedef s32 __s32;
typedef u32 __u32;
typedef s64 __s64;
typedef u64 __u64;
/* The little-endian names are plain integers, so the compiler does not notice a missing byte-order
   conversion. */
typedef u16 __le16;
typedef u32 __le32;
typedef u64 __le64;

/* The fixed-width names the kernel offers besides its own. */
typedef s8 int8_t;
typedef u8 uint8_t;
typedef s16 int16_t;
typedef u16 uint16_t;
typedef s32 int32_t;
typedef u32 uint32_t;
typedef s64 int64_t;
typedef u64 uint64_t;

typedef __SIZE_TYPE__ size_t;
typedef __PTRDIFF_TYPE__ ssize_t;
typedef unsigned long uintptr_t;
typedef long long time64_t;
/* Signed, so that the difference of two times can be negative. */
typedef s64 ktime_t;
typedef unsigned int gfp_t;
typedef long long loff_t;
typedef int pid_t;
typedef u32 dev_t;
typedef unsigned short umode_t;
typedef u64 phys_addr_t;
#endif
