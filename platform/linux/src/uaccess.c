/*
 * User copies. On the host a user pointer is a plain pointer; a test makes
 * copies fail by count (the nth next copy) or hands out an address range
 * that faults, so partial copies behave as the kernel's do: bytes before
 * the fault are copied, and copy_from_user zeroes the rest.
 */
#include <stdint.h>
#include <string.h>

#include "internal.h"

#define KSTUB_BAD_USER_SIZE 4096

/* The first half is readable user memory, the second half faults. */
static unsigned char user_area[2 * KSTUB_BAD_USER_SIZE];
#define bad_area (user_area + KSTUB_BAD_USER_SIZE)
static long fail_countdown = -1;
static long copies;

void *kstub_user_bad_ptr(void) { return bad_area; }
void kstub_user_fail_after(long nth) { __atomic_store_n(&fail_countdown, nth, __ATOMIC_RELAXED); }
long kstub_user_copies(void) { return __atomic_load_n(&copies, __ATOMIC_RELAXED); }

/* Bytes of [p, p+n) that can be touched before the first fault. */
static unsigned long user_reachable(const void *p, unsigned long n)
{
	uintptr_t a = (uintptr_t)p, bad = (uintptr_t)bad_area;
	long c;

	__atomic_add_fetch(&copies, 1, __ATOMIC_RELAXED);
	c = __atomic_load_n(&fail_countdown, __ATOMIC_RELAXED);
	if (c >= 0) {
		c = __atomic_sub_fetch(&fail_countdown, 1, __ATOMIC_RELAXED) + 1;
		if (c == 0)
			return 0;
	}
	if (!p)
		return 0;
	if (a + n <= bad || a >= bad + KSTUB_BAD_USER_SIZE)
		return n;
	return a < bad ? (unsigned long)(bad - a) : 0;
}

unsigned long copy_from_user(void *to, const void *from, unsigned long n)
{
	unsigned long ok;

	kstub_check_may_sleep("copy_from_user()");
	ok = user_reachable(from, n);
	if (ok)
		memcpy(to, from, ok);
	memset((char *)to + ok, 0, n - ok);
	return n - ok;
}

unsigned long copy_to_user(void *to, const void *from, unsigned long n)
{
	unsigned long ok;

	kstub_check_may_sleep("copy_to_user()");
	ok = user_reachable(to, n);
	if (ok)
		memcpy(to, from, ok);
	return n - ok;
}
