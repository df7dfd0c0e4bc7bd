/* Message decoration of libnnrun: every line goes through msg_debug with
 * the library's tag and a colour by level baked into its format. */
#ifndef NNRUN_LOG_H
#define NNRUN_LOG_H

#include "msg_box.h"

#define NNRUN_TAG	"\033[0;43m[libnnrun]\033[0m "
#define NNRUN_COLOR_T	"\033[1;36m"
#define NNRUN_COLOR_W	"\033[1;33m"
#define NNRUN_COLOR_E	"\033[1;31m"
#define NNRUN_COLOR_END	"\033[0m"

#define NNRUN_LOG(func, level, color, fmt, ...) \
	msg_debug(level, func, __LINE__, NNRUN_TAG color fmt NNRUN_COLOR_END, ##__VA_ARGS__)

#define LOG_T(fmt, ...) NNRUN_LOG(__func__, 1, NNRUN_COLOR_T, fmt, ##__VA_ARGS__)
#define LOG_W(fmt, ...) NNRUN_LOG(__func__, 2, NNRUN_COLOR_W, fmt, ##__VA_ARGS__)
#define LOG_E(fmt, ...) NNRUN_LOG(__func__, 3, NNRUN_COLOR_E, fmt, ##__VA_ARGS__)

/* A step shared by several functions speaks in the name of the function
 * it works for, which callers pass down as func; level is 1 or 3. */
#define LOG_T_FOR(func, fmt, ...) NNRUN_LOG(func, 1, NNRUN_COLOR_T, fmt, ##__VA_ARGS__)
#define LOG_E_FOR(func, fmt, ...) NNRUN_LOG(func, 3, NNRUN_COLOR_E, fmt, ##__VA_ARGS__)
#define LOG_FOR(func, level, fmt, ...) \
	((level) == 1 ? LOG_T_FOR(func, fmt, ##__VA_ARGS__) : LOG_E_FOR(func, fmt, ##__VA_ARGS__))

#endif
