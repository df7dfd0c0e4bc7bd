#ifndef _LINUX_MODULEPARAM_H
#define _LINUX_MODULEPARAM_H
#include "kstub_abi.h"

/* module_param() pastes its type argument onto this prefix, so a type without a line here fails to
   compile. */
#define __kstub_param_kind_int KSTUB_PARAM_INT
#define __kstub_param_kind_uint KSTUB_PARAM_UINT
#define __kstub_param_kind_bool KSTUB_PARAM_BOOL
#define __kstub_param_kind_charp KSTUB_PARAM_CHARP
#define __kstub_param_kind_ushort KSTUB_PARAM_USHORT

/* Registers the variable so that a test can set it before loading. */
#define module_param(name, type, perm)                                          \
	__attribute__((constructor)) static void __kstub_param_##name(void)     \
	{                                                                       \
		static const struct kstub_param p = {                           \
			KBUILD_MODNAME, #name, __kstub_param_kind_##type, &name \
		};                                                              \
		kstub_register_param(&p);                                       \
	}
#endif
