// Bounded path buffers and the resolution of a sysfs link's target into a
// device path.
#include "coldplug.h"

#include <string.h>

namespace coldplug {

path &path::append(const char *text)
{
	size_t n = strlen(text);
	size_t room = path_size - 1 - len;
	if (n > room) {
		n = room;
		cut = true;
	}
	memcpy(s + len, text, n);
	len += n;
	s[len] = '\0';
	return *this;
}

bool path::drop_last()
{
	char *slash = strrchr(s, '/');
	if (!slash)
		return false;
	*slash = '\0';
	len = static_cast<size_t>(slash - s);
	return true;
}

int resolve_link(path &devpath, const char *target)
{
	size_t up = 0;
	while (strncmp(target, "../", 3) == 0) {
		target += 3;
		up++;
	}
	for (size_t i = 0; i <= up; i++)
		if (!devpath.drop_last())
			return -1;
	devpath.append("/").append(target);
	return devpath.cut ? -1 : 0;
}

} // namespace coldplug
