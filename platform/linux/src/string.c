/* The kernel's string helpers that the C library lacks. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include "internal.h"

/* Bounds copies and formatted text to the size of the buffer, and parses integers through one
   strict helper to which each kstrto function passes its own range. */
ssize_t strscpy(char *dst, const char *src, size_t n)
{
	size_t len;

	if (!n)
		return -E2BIG;
	len = strnlen(src, n);
	/* No terminator within n bytes: "abcd" with n = 4 stores "abc" and returns -E2BIG. */
	if (len == n) {
		memcpy(dst, src, n - 1);
		dst[n - 1] = 0;
		return -E2BIG;
	}
	memcpy(dst, src, len + 1);
	return (ssize_t)len;
}

int vscnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
	int n = vsnprintf(buf, size, fmt, args);

	if (n < 0 || !size)
		return 0;
	/* vsnprintf() returns the length it wanted; 10 characters into size 4 stored only 3, so 3 is
	   returned. */
	return (size_t)n >= size ? (int)size - 1 : n;
}

int scnprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = vscnprintf(buf, size, fmt, ap);
	va_end(ap);
	return n;
}

static int parse_long(const char *s, unsigned int base, long long lo, long long hi,
		      long long *out)
{
	char *end;
	long long v;

	errno = 0;
	v = strtoll(s, &end, (int)base);
	if (end == s)
		return -EINVAL;
	/* One trailing newline is accepted; anything after it gives -EINVAL. */
	if (*end == '\n')
		end++;
	if (*end)
		return -EINVAL;
	if (errno == ERANGE || v < lo || v > hi)
		return -ERANGE;
	*out = v;
	return 0;
}

int kstrtoint(const char *s, unsigned int base, int *res)
{
	long long v;
	int ret = parse_long(s, base, -2147483648LL, 2147483647LL, &v);

	if (!ret)
		*res = (int)v;
	return ret;
}

int kstrtouint(const char *s, unsigned int base, unsigned int *res)
{
	long long v;
	/* "-1" is refused here with -EINVAL; the range check would have given -ERANGE. */
	int ret = s[0] == '-' ? -EINVAL : parse_long(s, base, 0, 4294967295LL, &v);

	if (!ret)
		*res = (unsigned int)v;
	return ret;
}
