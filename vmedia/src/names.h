/* Item names as the name conversions write them. */
#ifndef VMEDIA_NAMES_H
#define VMEDIA_NAMES_H

#include <stdio.h>

namespace vmedia {

constexpr int kNameSize = 20; // bytes, with the terminator

inline void write_name(char *buf, int size, const char *name)
{
	if (buf && size > 0)
		snprintf(buf, static_cast<size_t>(size), "%s", name);
}

} // namespace vmedia

#endif
