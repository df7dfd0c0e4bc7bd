/*
 * The two data objects of the day/night module's log file, exported by
 * libispalg: fp is the "/mnt/sd/CDS.txt" stream while one line is being
 * written (null otherwise) and str the 256-byte buffer each file line is
 * formatted into.
 *
 * The library always reaches its own objects: a program that defines an
 * fp or a str of its own keeps them untouched. The price is that a program
 * which reads these objects as extern data through a copy relocation (the
 * usual code of a position-dependent or PIE executable) sees its own copy,
 * frozen at load time; such a reader takes the library's objects from
 * dlsym() on the library's handle. Code built with -fPIC (a shared object)
 * reads them through the GOT and sees the library's objects directly.
 *
 * Kept apart from isp_light.h so that including the module's interface
 * does not claim the names fp and str in the caller's files.
 */
#ifndef ISP_LIGHT_LOG_H
#define ISP_LIGHT_LOG_H

#include <stdio.h>

#include "ispalg_export.h"

ISPALG_BEGIN_DECLS

#define SW_CDS_LOG_LINE_MAX 256

ISPALG_API extern FILE *fp;
ISPALG_API extern char str[SW_CDS_LOG_LINE_MAX];

ISPALG_END_DECLS

#endif
