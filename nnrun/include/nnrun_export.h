/* Export marker of libnnrun: the library hides every symbol that its
 * headers do not mark with NNRUN_API. */
#ifndef NNRUN_EXPORT_H
#define NNRUN_EXPORT_H

#if defined(__GNUC__)
#define NNRUN_API __attribute__((visibility("default")))
#else
#define NNRUN_API
#endif

#ifdef __cplusplus
#define NNRUN_BEGIN_DECLS extern "C" {
#define NNRUN_END_DECLS }
#else
#define NNRUN_BEGIN_DECLS
#define NNRUN_END_DECLS
#endif

#endif
