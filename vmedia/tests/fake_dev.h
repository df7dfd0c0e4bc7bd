// Fake device nodes for the library's tests. The test program interposes
// open, open64, __open_2, __open64_2, ioctl, mmap, write and close: opens
// of the named device paths get a descriptor of /dev/null that the fake
// knows; every ioctl on such a descriptor is recorded (the request and the
// record's bytes as sent) and answered by the node's responder; writes to
// files under the sysfs memory folder are recorded after they are done.
// Everything else passes through to the C library.
#ifndef VMEDIA_TESTS_FAKE_DEV_H
#define VMEDIA_TESTS_FAKE_DEV_H

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace fakedev {

enum node { crvmpp, gfx, fb_misc, flow, node_num };

struct request {
	node on;
	unsigned long req;
	std::vector<uint8_t> bytes;
	// A flow parameter request's record (its value field points to size
	// bytes), as sent.
	std::vector<uint8_t> record;
};

struct mapping {
	size_t len;
	int prot;
	int flags;
	off_t offset;
};

struct file_write {
	std::string path;
	std::string data;
};

// Answers one ioctl: its result, with errno set on failure; it may write
// into the record.
using responder = std::function<int(unsigned long req, void *arg)>;

// Forgets requests, writes and scripts (descriptors stay open).
void reset();
// Forgets requests, mappings and writes only.
void forget_requests();
void respond(node n, responder r);
// Opens of the node fail with err (0: they succeed again).
void fail_open(node n, int err);
// The next mmap of a fake node fails with err (0: maps anonymous memory).
void fail_mmap(int err);
// sched_getaffinity answers these CPUs, or fails with EINVAL.
void script_affinity(std::vector<int> cpus, bool fail = false);

const std::vector<request> &requests();
std::vector<request> requests_to(node n);
const std::vector<mapping> &mappings();
const std::vector<file_write> &writes();
// Called after each recorded write, to model what the kernel does.
void on_write(std::function<void(const file_write &)> hook);

// Descriptors of the node open now.
int open_count(node n);
// A descriptor of the flow device, opened for the media library stand-in.
int open_flow();

// A responder that fails with err.
responder fail_with(int err);

} // namespace fakedev

#endif
