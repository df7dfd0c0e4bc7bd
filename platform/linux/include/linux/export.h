#ifndef _LINUX_EXPORT_H
#define _LINUX_EXPORT_H
/* One binary holds every module on the host: exports are plain symbols. */
#define EXPORT_SYMBOL(sym) extern __typeof__(sym) sym
#define EXPORT_SYMBOL_GPL(sym) extern __typeof__(sym) sym
#endif
