/* Export marker of libbase: the library hides every symbol that its
 * headers do not mark with BASE_API. */
#ifndef BASE_EXPORT_H
#define BASE_EXPORT_H

#if defined(__GNUC__)
#define BASE_API __attribute__((visibility("default")))
#else
#define BASE_API
#endif

#ifdef __cplusplus
#define BASE_BEGIN_DECLS extern "C" {
#define BASE_END_DECLS }
#else
#define BASE_BEGIN_DECLS
#define BASE_END_DECLS
#endif

#endif
