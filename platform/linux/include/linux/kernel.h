/*
 * Gathers the basic arithmetic, limit, parsing and formatting helpers. min(), max(), their typed
 * forms and clamp() may evaluate an argument twice, so pass them nothing with side effects.
 */
#ifndef _LINUX_KERNEL_H
#define _LINUX_KERNEL_H
#include <linux/types.h>
#include <linux/stdarg.h>
#include <linux/compiler.h>
#include <linux/printk.h>
#include <linux/bug.h>
#include <linux/errno.h>
#include <linux/bitops.h>

#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
/* Works only when a is a power of two: ALIGN(13, 8) is (13 + 7) & ~7 = 16. The cast gives the mask
   the width of x, so the high half of a 64-bit x survives a 32-bit a. */
#define ALIGN(x, a) (((x) + (a) - 1) & ~((__typeof__(x))(a) - 1))
#define min(a, b) ((a) < (b) ? (a) : (b))
#define max(a, b) ((a) > (b) ? (a) : (b))
#define min_t(t, a, b) ((t)(a) < (t)(b) ? (t)(a) : (t)(b))
#define max_t(t, a, b) ((t)(a) > (t)(b) ? (t)(a) : (t)(b))
/* Steps back from a member's address to the structure that holds it; the type of ptr is not
   checked against the member. */
#define container_of(ptr, type, member) \
	((type *)((char *)(ptr) - offsetof(type, member)))
#define U8_MAX ((u8)~0U)
#define U16_MAX ((u16)~0U)
#define U32_MAX ((u32)~0U)
#define S32_MAX ((s32)(U32_MAX >> 1))
#define S32_MIN ((s32)(-S32_MAX - 1))
#define U64_MAX ((u64)~0ULL)
#define S64_MAX ((s64)(U64_MAX >> 1))
#define S64_MIN ((s64)(-S64_MAX - 1))
#define INT_MAX ((int)(~0U >> 1))
#define LONG_MAX ((long)(~0UL >> 1))
#define SIZE_MAX (~(size_t)0)
#define clamp(v, lo, hi) min(max(v, lo), hi)
#define abs(x) ({ __typeof__(x) __x = (x); __x < 0 ? -__x : __x; })
/* DIV_ROUND_UP(10, 4) is 13 / 4 = 3; n + d - 1 must not overflow. */
#define DIV_ROUND_UP(n, d) (((n) + (d) - 1) / (d))
/* Two shifts by 16 stay defined for a 32-bit n, where one shift by 32 would not. */
#define upper_32_bits(n) ((u32)(((n) >> 16) >> 16))
#define lower_32_bits(n) ((u32)((n) & 0xffffffff))

int snprintf(char *buf, size_t size, const char *fmt, ...) __printf(3, 4);
int vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
int sprintf(char *buf, const char *fmt, ...) __printf(2, 3);
int scnprintf(char *buf, size_t size, const char *fmt, ...) __printf(3, 4);
int vscnprintf(char *buf, size_t size, const char *fmt, va_list args);
int sscanf(const char *s, const char *fmt, ...);
int kstrtoint(const char *s, unsigned int base, int *res);
int kstrtouint(const char *s, unsigned int base, unsigned int *res);

void might_sleep(void);
#endif
