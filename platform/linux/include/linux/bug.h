#ifndef _LINUX_BUG_H
#define _LINUX_BUG_H
#include <linux/compiler.h>

/* A kernel warning fails the test run (as panic_on_warn does in the VM). */
void kstub_warn(const char *file, int line, const char *cond);
#define WARN_ON(c) ({ int __w = !!(c); if (unlikely(__w)) kstub_warn(__FILE__, __LINE__, #c); unlikely(__w); })
#define WARN_ON_ONCE(c) WARN_ON(c)
#define WARN(c, fmt, ...) WARN_ON(c)
#define BUG_ON(c) do { if (unlikely(c)) kstub_warn(__FILE__, __LINE__, "BUG: " #c); } while (0)
#define BUG() kstub_warn(__FILE__, __LINE__, "BUG()")
#define BUILD_BUG_ON(c) _Static_assert(!(c), #c)
#endif
