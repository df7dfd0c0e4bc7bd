/* Export marker of libaicpu: the library hides every symbol that its
 * headers do not mark with AICPU_API. */
#ifndef AICPU_EXPORT_H
#define AICPU_EXPORT_H

#if defined(__GNUC__)
#define AICPU_API __attribute__((visibility("default")))
#else
#define AICPU_API
#endif

#ifdef __cplusplus
#define AICPU_BEGIN_DECLS extern "C" {
#define AICPU_END_DECLS }
#else
#define AICPU_BEGIN_DECLS
#define AICPU_END_DECLS
#endif

#endif
