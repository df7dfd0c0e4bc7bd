#include "sd_card.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "isp_light.h"

namespace sd_card {

namespace {

bool g_ready;

bool write_proc(const char *path, const std::string &text)
{
	int fd = open(path, O_WRONLY);
	if (fd < 0)
		return false;
	bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	close(fd);
	return ok;
}

// Runs while the process has one thread: as root a new mount namespace is
// enough, otherwise a user namespace makes us root in it.
__attribute__((constructor)) void enter_namespace()
{
	uid_t uid = getuid();
	gid_t gid = getgid();
	if (unshare(CLONE_NEWNS) != 0) {
		if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
			return;
		write_proc("/proc/self/setgroups", "deny");
		write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
		write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
	}
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		return;
	if (mount("assist-test", "/mnt", "tmpfs", 0, "size=1m") != 0)
		return;
	if (mkdir("/mnt/sd", 0755) != 0)
		return;
	g_ready = mount("assist-sd", "/mnt/sd", "tmpfs", 0, "size=1m") == 0;
}

} // namespace

bool ready()
{
	return g_ready;
}

std::string log()
{
	std::string text;
	FILE *f = fopen(kLog, "rb");
	if (!f)
		return text;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		text.append(buf, n);
	fclose(f);
	return text;
}

bool log_exists()
{
	struct stat st;
	return stat(kLog, &st) == 0;
}

bool write_protect()
{
	return mount(nullptr, "/mnt/sd", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void *library_object(const char *name)
{
	Dl_info info;
	if (!dladdr(reinterpret_cast<void *>(&sw_cds_init), &info))
		return nullptr;
	void *lib = dlopen(info.dli_fname, RTLD_NOLOAD | RTLD_LAZY);
	if (!lib)
		return nullptr;
	void *sym = dlsym(lib, name);
	dlclose(lib);
	return sym;
}

} // namespace sd_card
