// The user-log hooks that libmsgbus requires of its host. The supervisor
// maps no user-log buffer: debug lines go to the console.
#include "msg_box.h"

int ulmo_userlog_with_uart(void)
{
	return 1;
}

int ulmo_userlog_with_fs(char *, int, int)
{
	return 0;
}
