// See node_interpose.h. A node's descriptor is a real one (of /dev/null),
// so descriptor numbers stay unique and close() has something to close.
#include "node_interpose.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>
#include <string>

namespace {

// Stands in for two device nodes by defining the C library's open, ioctl and close calls in the
// test program. An open of a node path gets a /dev/null descriptor, and the descriptor-to-path map
// then lets ioctl and close recognise it and run the test's handlers. Other calls go on to the C
// library. The maps share one lock, which is dropped before a handler runs.
struct State {
	pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
	std::map<std::string, interpose::Node> nodes;
	std::map<std::string, int> opens, open_now;
	std::map<int, std::string> fds;
};

State &state()
{
	// Built on first use, so an open() made during another file's static initialisation already
	// finds it constructed.
	static State s;
	return s;
}

const char *const kPaths[] = { "/dev/crv_isp", "/dev/crv_vpe" };

bool is_node(const char *path)
{
	for (const char *p : kPaths)
		if (path && !strcmp(path, p))
			return true;
	return false;
}

template <typename Fn> Fn next(const char *name)
{
	// RTLD_NEXT skips this program's own definition; a plain lookup would find the interposer
	// again and recurse.
	return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

int real_open(const char *path, int flags, mode_t mode)
{
	static auto fn = next<int (*)(const char *, int, ...)>("open");
	return fn(path, flags, mode);
}

int node_open(const char *path)
{
	State &s = state();
	interpose::Node n;
	pthread_mutex_lock(&s.lock);
	// Copied so the handler can run unlocked and may itself call set() or opens(). A path no test
	// has set gets a default Node here, which opens successfully.
	n = s.nodes[path];
	pthread_mutex_unlock(&s.lock);
	if (!n.open()) {
		errno = ENOENT;
		return -1;
	}
	int fd = real_open("/dev/null", O_RDWR, 0);
	pthread_mutex_lock(&s.lock);
	s.fds[fd] = path;
	s.opens[path]++;
	s.open_now[path]++;
	pthread_mutex_unlock(&s.lock);
	return fd;
}

int any_open(const char *path, int flags, va_list ap)
{
	mode_t mode = 0;
	if (flags & (O_CREAT | O_TMPFILE))
		mode = va_arg(ap, mode_t);
	return is_node(path) ? node_open(path) : real_open(path, flags, mode);
}

// The node a descriptor is open on, or "".
std::string node_of(int fd)
{
	State &s = state();
	pthread_mutex_lock(&s.lock);
	auto it = s.fds.find(fd);
	std::string path = it == s.fds.end() ? "" : it->second;
	pthread_mutex_unlock(&s.lock);
	return path;
}

} // namespace

namespace interpose {

void set(const char *path, const Node &node)
{
	State &s = state();
	pthread_mutex_lock(&s.lock);
	s.nodes[path] = node;
	pthread_mutex_unlock(&s.lock);
}

void reset()
{
	State &s = state();
	pthread_mutex_lock(&s.lock);
	// fds and open_now stay, so a descriptor still open across a reset is still recognised and its
	// close() counts down correctly.
	s.nodes.clear();
	s.opens.clear();
	pthread_mutex_unlock(&s.lock);
}

int opens(const char *path)
{
	State &s = state();
	pthread_mutex_lock(&s.lock);
	// A path never opened reads as 0, but the lookup inserts it, so even this needs the lock.
	int n = s.opens[path];
	pthread_mutex_unlock(&s.lock);
	return n;
}

int open_now(const char *path)
{
	State &s = state();
	pthread_mutex_lock(&s.lock);
	int n = s.open_now[path];
	pthread_mutex_unlock(&s.lock);
	return n;
}

} // namespace interpose

extern "C" {

int open(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	int fd = any_open(path, flags, ap);
	va_end(ap);
	return fd;
}

int open64(const char *path, int flags, ...)
{
	va_list ap;
	va_start(ap, flags);
	int fd = any_open(path, flags, ap);
	va_end(ap);
	return fd;
}

int __open_2(const char *path, int flags)
{
	return is_node(path) ? node_open(path) : real_open(path, flags, 0);
}

int __open64_2(const char *path, int flags)
{
	return __open_2(path, flags);
}

int ioctl(int fd, unsigned long request, ...)
{
	va_list ap;
	va_start(ap, request);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	std::string path = node_of(fd);
	if (path.empty()) {
		static auto fn = next<int (*)(int, unsigned long, ...)>("ioctl");
		return fn(fd, request, arg);
	}
	State &s = state();
	interpose::Node n;
	pthread_mutex_lock(&s.lock);
	// Looked up on each call, so a later set() also affects descriptors already open.
	n = s.nodes[path];
	pthread_mutex_unlock(&s.lock);
	long ret = n.ioctl(request, arg);	// without the lock: it may block
	if (ret < 0) {
		// A handler result of -22 becomes errno 22 and a return of -1.
		errno = (int)-ret;
		return -1;
	}
	return (int)ret;
}

int close(int fd)
{
	static auto fn = next<int (*)(int)>("close");
	std::string path = node_of(fd);
	if (!path.empty()) {
		State &s = state();
		interpose::Node n;
		pthread_mutex_lock(&s.lock);
		n = s.nodes[path];
		// Forgotten before the real close, since the number may be reused at once by another
		// thread's open.
		s.fds.erase(fd);
		s.open_now[path]--;
		pthread_mutex_unlock(&s.lock);
		n.close();
	}
	return fn(fd);
}

} // extern "C"
