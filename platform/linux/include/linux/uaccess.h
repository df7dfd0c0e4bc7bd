#ifndef _LINUX_UACCESS_H
#define _LINUX_UACCESS_H
#include <linux/types.h>
/*
 * User copies: they may fault, so they may sleep; a test makes them fail
 * (kstub_user_fail_after) or hands out an address that faults
 * (kstub_user_bad_ptr). As in the kernel, the result is the number of
 * bytes not copied, and copy_from_user zeroes what it could not copy.
 */
unsigned long copy_from_user(void *to, const void __user *from, unsigned long n);
unsigned long copy_to_user(void __user *to, const void *from, unsigned long n);
#endif
