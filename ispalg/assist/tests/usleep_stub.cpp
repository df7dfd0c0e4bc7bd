// The program's own usleep: the library's settling sleeps resolve to it,
// so they take no time and each is recorded.
#include "light_rig.h"

extern "C" int usleep(useconds_t us)
{
	rig::sleeps().push_back(us);
	return 0;
}
