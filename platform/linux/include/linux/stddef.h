/*
 * Gives module code NULL, the bool type, and compile-time member offsets and sizes.
 */
#ifndef _LINUX_STDDEF_H
#define _LINUX_STDDEF_H
#undef NULL
#define NULL ((void *)0)
typedef _Bool bool;
enum { false = 0, true = 1 };
#define offsetof(t, m) __builtin_offsetof(t, m)
#define sizeof_field(t, m) sizeof(((t *)0)->m)
#endif
