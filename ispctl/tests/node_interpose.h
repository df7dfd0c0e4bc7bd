// The two device nodes of the control library, stood in for inside the
// test program: open, open64, __open_2, __open64_2, ioctl and close are
// interposed for "/dev/crv_isp" and "/dev/crv_vpe" only, and a test says
// what each node does. Every other path and descriptor goes to the C
// library.
#pragma once

#include <functional>

namespace interpose {

struct Node {
	// Opening: false makes open() fail with ENOENT.
	std::function<bool()> open = [] { return true; };
	// An ioctl: the driver's result, a negative errno for a failure.
	std::function<long(unsigned long cmd, void *arg)> ioctl = [](unsigned long, void *) { return 0L; };
	std::function<void()> close = [] {};
};

void set(const char *path, const Node &node);
void reset();			// both nodes back to the defaults, counters cleared
int opens(const char *path);	// successful opens so far
int open_now(const char *path);	// descriptors open now

} // namespace interpose
