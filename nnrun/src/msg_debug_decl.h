/* The bus library's debug-line call, declared here until its facade header
 * is available to this tree. */
#ifndef NNRUN_MSG_DEBUG_DECL_H
#define NNRUN_MSG_DEBUG_DECL_H

#ifdef __cplusplus
extern "C" {
#endif

int msg_debug(unsigned int level, const char *func, int line, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#endif
