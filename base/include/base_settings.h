/*
 * Process-wide settings that one part of the host application stores and
 * another reads. Plain words without a lock: each is written whole.
 */
#ifndef BASE_SETTINGS_H
#define BASE_SETTINGS_H

#include "base_export.h"

BASE_BEGIN_DECLS

BASE_API extern int g_max_framerate;		/* 30 until set */
BASE_API extern int g_rtsp_client_stream_num;
BASE_API extern int g_rtsp_client_ip_num;
BASE_API extern void *g_msg_sync_handler_cb;	/* opaque to the library */

/* Stores the maximum frame rate; returns 0. */
BASE_API int set_max_framerate(int fps);
BASE_API int get_max_framerate(void);

BASE_API void set_rtsp_client_stream_info(int stream_num, int ip_num);
BASE_API int get_rtsp_client_stream_num(void);
BASE_API int get_rtsp_client_ip_num(void);

BASE_API void set_msg_sync_handler_cb(void *cb);
BASE_API void *get_msg_sync_handler_cb(void);

BASE_END_DECLS

#endif
