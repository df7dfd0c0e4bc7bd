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

#define NNRUN_LOG(level, color, fmt, ...) \
	msg_debug(level, __func__, __LINE__, NNRUN_TAG color fmt NNRUN_COLOR_END, ##__VA_ARGS__)

#define LOG_T(fmt, ...) NNRUN_LOG(1, NNRUN_COLOR_T, fmt, ##__VA_ARGS__)
#define LOG_W(fmt, ...) NNRUN_LOG(2, NNRUN_COLOR_W, fmt, ##__VA_ARGS__)
#define LOG_E(fmt, ...) NNRUN_LOG(3, NNRUN_COLOR_E, fmt, ##__VA_ARGS__)

#endif
