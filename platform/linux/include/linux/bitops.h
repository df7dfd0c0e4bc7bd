/*
 * Single-bit masks and searches for the lowest and highest set bit, counted from 1.
 */
#ifndef _LINUX_BITOPS_H
#define _LINUX_BITOPS_H
#define BIT(n) (1UL << (n))
static inline int ffs(int x)
{
	return __builtin_ffs(x);
}
static inline int fls(unsigned int x)
{
	/* Zero is handled apart because __builtin_clz(0) is undefined; for 8 the result is 32 - 28 =
	   4. */
	return x ? 32 - __builtin_clz(x) : 0;
}
#endif
