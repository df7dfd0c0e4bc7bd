// Settings that the host application keeps in the library's data.
#include "base_settings.h"

// Plain storage: the setters keep their values unchecked in globals and the getters return them,
// with 30 as the frame rate until one is set.
int g_max_framerate = 30;
int g_rtsp_client_stream_num = 0;
int g_rtsp_client_ip_num = 0;
// Only stored here; whoever takes it must know its real type.
void *g_msg_sync_handler_cb = nullptr;

int set_max_framerate(int fps)
{
	g_max_framerate = fps;
	return 0;
}

int get_max_framerate(void)
{
	return g_max_framerate;
}

void set_rtsp_client_stream_info(int stream_num, int ip_num)
{
	g_rtsp_client_stream_num = stream_num;
	g_rtsp_client_ip_num = ip_num;
}

int get_rtsp_client_stream_num(void)
{
	return g_rtsp_client_stream_num;
}

int get_rtsp_client_ip_num(void)
{
	return g_rtsp_client_ip_num;
}

void set_msg_sync_handler_cb(void *cb)
{
	g_msg_sync_handler_cb = cb;
}

void *get_msg_sync_handler_cb(void)
{
	return g_msg_sync_handler_cb;
}
