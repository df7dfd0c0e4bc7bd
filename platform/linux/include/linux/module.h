/*
 * Ties a module's entry points to its name. module_init() and module_exit() each define a
 * constructor that runs when the program or library is loaded and registers fn under
 * KBUILD_MODNAME. The constructors have fixed names, so one source file can use each macro only
 * once.
 */
#ifndef _LINUX_MODULE_H
#define _LINUX_MODULE_H
#include <linux/types.h>
#include <linux/init.h>
#include <linux/export.h>
#include <linux/kernel.h>
#include <linux/moduleparam.h>
#include "kstub_abi.h"

#ifndef KBUILD_MODNAME
#error "KBUILD_MODNAME must name the module, as Kbuild does"
#endif

struct module;
/* Null, so it can be passed on as an owner but not dereferenced. */
#define THIS_MODULE ((struct module *)0)

/*
 * module_init/module_exit register the module's entry points with the
 * stand-in; a test loads and unloads the module by name.
 */
#define module_init(fn)                                                    \
	__attribute__((constructor)) static void __kstub_reg_init(void)    \
	{                                                                  \
		kstub_register_init(KBUILD_MODNAME, fn);                   \
	}
#define module_exit(fn)                                                    \
	__attribute__((constructor)) static void __kstub_reg_exit(void)    \
	{                                                                  \
		kstub_register_exit(KBUILD_MODNAME, fn);                   \
	}
/* The metadata macros expand to nothing, so names in their arguments are not checked by the
   compiler. */
#define MODULE_LICENSE(x)
#define MODULE_AUTHOR(x)
#define MODULE_DESCRIPTION(x)
#define MODULE_VERSION(x)
#define MODULE_ALIAS(x)
#define MODULE_PARM_DESC(p, d)
#define MODULE_DEVICE_TABLE(type, name)
#define MODULE_SOFTDEP(x)
#endif
