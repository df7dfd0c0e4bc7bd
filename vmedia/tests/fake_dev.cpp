// The interposed C library calls of the fake device nodes.
#include "fake_dev.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>

namespace fakedev {
namespace {

// Indexed by node, so the order must follow the enum. The flow entry is null because no path leads
// to it; only open_flow() hands out such a descriptor.
const char *const kPaths[node_num] = {"/dev/crvmpp", "/proc/crv_gfx", "/dev/fb_misc", nullptr};
constexpr char kSysMem[] = "/sys/devices/system/memory/";
constexpr size_t kGfxBlock = 392;
constexpr unsigned long kGfxLinkList = 19; // eight blocks in a row
// Flow parameter set and get: {rv, dest, id, 0, u64 value, u32 size, 0}.
constexpr unsigned long kFlowSet = 0xC0204905, kFlowGet = 0xC0204906;

struct state {
	std::map<int, node> fds;
	std::map<int, std::string> sys_files;
	std::vector<request> requests;
	std::vector<mapping> mappings;
	std::vector<file_write> writes;
	responder responders[node_num];
	int open_errors[node_num] = {};
	int mmap_error = 0;
	bool affinity_scripted = false, affinity_fails = false;
	std::vector<int> cpus;
	std::function<void(const file_write &)> write_hook;
};

state &st()
{
	// Built on first use, because an interposed call may arrive before the objects at namespace
	// scope of this file are constructed.
	static state s;
	return s;
}

template <typename F>
F real(const char *name)
{
	// RTLD_NEXT searches the objects after this one, so the lookup finds the C library's function
	// and not the interposer of the same name, which would call itself without end.
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using open_fn = int (*)(const char *, int, ...);
using open2_fn = int (*)(const char *, int);

int fake_node(const char *path)
{
	for (int n = 0; n < node_num; n++)
		if (kPaths[n] && strcmp(path, kPaths[n]) == 0)
			return n;
	return -1;
}

int open_null()
{
	// Goes round the interposed open. The result is a genuine descriptor number, so it can't
	// collide with one the program gets elsewhere and can be closed normally.
	static const open_fn real_open = real<open_fn>("open");
	return real_open("/dev/null", O_RDWR);
}

// The fake's part of every open; -2 when the path is not a fake node.
int fake_open(const char *path)
{
	int n = fake_node(path);
	if (n < 0)
		return -2;
	// A scripted error stays in force for each further open until fail_open() with 0 or reset()
	// clears it. The -1 is final: open() goes on to the C library only on -2.
	if (st().open_errors[n]) {
		errno = st().open_errors[n];
		return -1;
	}
	int fd = open_null();
	if (fd >= 0)
		st().fds[fd] = static_cast<node>(n);
	return fd;
}

void note_sys_file(const char *path, int fd)
{
	if (fd >= 0 && strncmp(path, kSysMem, sizeof(kSysMem) - 1) == 0)
		st().sys_files[fd] = path;
}

size_t record_size(node n, unsigned long req)
{
	// Graphics requests are plain command numbers with no size encoded in them, so the size is
	// fixed here: 392 bytes, or 8 * 392 = 3136 for request 19. The other nodes' requests carry
	// their size, for example 0x20 = 32 bytes in 0xC0204905.
	if (n == gfx)
		return req == kGfxLinkList ? 8 * kGfxBlock : kGfxBlock;
	return _IOC_SIZE(req);
}

} // namespace

void forget_requests()
{
	st().requests.clear();
	st().mappings.clear();
	st().writes.clear();
}

void reset()
{
	// The descriptor maps are left alone, so a node kept open by the library is still known as a
	// fake afterwards. The CPU list may stay too, as it is not read while affinity_scripted is
	// false.
	state &s = st();
	forget_requests();
	for (int n = 0; n < node_num; n++) {
		s.responders[n] = nullptr;
		s.open_errors[n] = 0;
	}
	s.mmap_error = 0;
	s.affinity_scripted = false;
	s.write_hook = nullptr;
}

void respond(node n, responder r)
{
	st().responders[n] = std::move(r);
}

void fail_open(node n, int err)
{
	st().open_errors[n] = err;
}

void fail_mmap(int err)
{
	st().mmap_error = err;
}

void script_affinity(std::vector<int> cpus, bool fail)
{
	st().affinity_scripted = true;
	st().affinity_fails = fail;
	st().cpus = std::move(cpus);
}

const std::vector<request> &requests()
{
	return st().requests;
}

std::vector<request> requests_to(node n)
{
	std::vector<request> out;
	for (const request &r : st().requests)
		if (r.on == n)
			out.push_back(r);
	return out;
}

const std::vector<mapping> &mappings()
{
	return st().mappings;
}

const std::vector<file_write> &writes()
{
	return st().writes;
}

void on_write(std::function<void(const file_write &)> hook)
{
	st().write_hook = std::move(hook);
}

int open_count(node n)
{
	int c = 0;
	for (const auto &e : st().fds)
		c += e.second == n;
	return c;
}

int open_flow()
{
	int fd = open_null();
	st().fds[fd] = flow;
	return fd;
}

responder fail_with(int err)
{
	return [err](unsigned long, void *) {
		errno = err;
		return -1;
	};
}

} // namespace fakedev

using namespace fakedev;

extern "C" {

int open(const char *path, int flags, ...)
{
	static const open_fn real_open = real<open_fn>("open");
	int fd = fake_open(path);
	if (fd != -2)
		return fd;
	va_list ap;
	va_start(ap, flags);
	mode_t mode = va_arg(ap, mode_t);
	va_end(ap);
	fd = real_open(path, flags, mode);
	note_sys_file(path, fd);
	return fd;
}

int open64(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	mode_t mode = va_arg(ap, mode_t);
	va_end(ap);
	return open(path, flags, mode);
}

int __open_2(const char *path, int flags)
{
	return open(path, flags, 0);
}

int __open64_2(const char *path, int flags)
{
	return open(path, flags, 0);
}

int ioctl(int fd, unsigned long req, ...) __THROW
{
	va_list ap;
	va_start(ap, req);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	auto it = st().fds.find(fd);
	if (it == st().fds.end()) {
		using ioctl_fn = int (*)(int, unsigned long, ...);
		static const ioctl_fn real_ioctl = real<ioctl_fn>("ioctl");
		return real_ioctl(fd, req, arg);
	}
	node n = it->second;
	const uint8_t *b = static_cast<const uint8_t *>(arg);
	// Copied before the responder runs, since that may write into the same record; tests see what
	// was sent, not the answer.
	request rec{n, req, std::vector<uint8_t>(b, b + record_size(n, req)), {}};
	// These two records only point to their payload: the address is the u64 at offset 16, after
	// four 32-bit fields, and the length the u32 at 24. The payload is copied now because the
	// caller's buffer may not outlive the call.
	if (n == flow && (req == kFlowSet || req == kFlowGet)) {
		uint64_t value;
		uint32_t size;
		memcpy(&value, b + 16, sizeof(value));
		memcpy(&size, b + 24, sizeof(size));
		const uint8_t *r = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(value));
		if (size)
			rec.record.assign(r, r + size);
	}
	st().requests.push_back(std::move(rec));
	const responder &r = st().responders[n];
	return r ? r(req, arg) : 0;
}

static void *fake_mmap(void *addr, size_t len, int prot, int flags, off_t off)
{
	// Recorded with the caller's own protection and flags, even when the call is about to fail.
	st().mappings.push_back({len, prot, flags, off});
	if (st().mmap_error) {
		errno = st().mmap_error;
		// The error serves one call only, so a retry succeeds.
		st().mmap_error = 0;
		return MAP_FAILED;
	}
	// This enters the interposed mmap again, but with descriptor -1, which leads on to the C
	// library. The protection asked for is replaced so that tests can both read and write the
	// memory.
	return ::mmap(addr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off) __THROW
{
	using mmap_fn = void *(*)(void *, size_t, int, int, int, off_t);
	static const mmap_fn real_mmap = real<mmap_fn>("mmap");
	if (st().fds.count(fd))
		return fake_mmap(addr, len, prot, flags, off);
	return real_mmap(addr, len, prot, flags, fd, off);
}

void *mmap64(void *addr, size_t len, int prot, int flags, int fd, off_t off) __THROW
{
	return mmap(addr, len, prot, flags, fd, off);
}

ssize_t write(int fd, const void *buf, size_t n)
{
	using write_fn = ssize_t (*)(int, const void *, size_t);
	static const write_fn real_write = real<write_fn>("write");
	ssize_t r = real_write(fd, buf, n);
	auto it = st().sys_files.find(fd);
	// Failed writes are not recorded, and a short write is recorded with just the r bytes that
	// were accepted.
	if (it != st().sys_files.end() && r >= 0) {
		int err = errno;
		file_write w{it->second, std::string(static_cast<const char *>(buf), static_cast<size_t>(r))};
		st().writes.push_back(w);
		// The hook gets the local copy, so it may write files or clear the records itself without
		// its argument going stale. errno is put back afterwards, as the caller must not see what
		// the hook did to it.
		if (st().write_hook)
			st().write_hook(w);
		errno = err;
	}
	return r;
}

int close(int fd)
{
	using close_fn = int (*)(int);
	static const close_fn real_close = real<close_fn>("close");
	// The system reuses descriptor numbers; a stale entry would make an unrelated file look like a
	// fake node or a sysfs file.
	st().fds.erase(fd);
	st().sys_files.erase(fd);
	return real_close(fd);
}

int sched_getaffinity(pid_t pid, size_t size, cpu_set_t *set) __THROW
{
	using aff_fn = int (*)(pid_t, size_t, cpu_set_t *);
	static const aff_fn real_aff = real<aff_fn>("sched_getaffinity");
	if (!st().affinity_scripted)
		return real_aff(pid, size, set);
	if (st().affinity_fails) {
		errno = EINVAL;
		return -1;
	}
	// The _S forms work within the caller's size, which may differ from sizeof(cpu_set_t).
	CPU_ZERO_S(size, set);
	for (int c : st().cpus)
		CPU_SET_S(c, size, set);
	return 0;
}

} // extern "C"
