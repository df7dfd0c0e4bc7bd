/* Export marker of libispalg: the library hides every symbol that its
 * headers do not mark with ISPALG_API. Shared by both halves of the
 * library (stabilisation and assist). */
#ifndef ISPALG_EXPORT_H
#define ISPALG_EXPORT_H

#if defined(__GNUC__)
#define ISPALG_API __attribute__((visibility("default")))
#else
#define ISPALG_API
#endif

#ifdef __cplusplus
#define ISPALG_BEGIN_DECLS extern "C" {
#define ISPALG_END_DECLS }
#else
#define ISPALG_BEGIN_DECLS
#define ISPALG_END_DECLS
#endif

#endif
