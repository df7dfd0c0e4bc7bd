/*
 * Before main runs, a constructor moves the process into its own mount namespace, puts a small
 * tmpfs at /mnt/sd and records in one flag whether every step worked. The other functions read,
 * look for or lock the log there, so ready() has to be checked before they are used.
 */
#include "sd_card.h"

#include <dlfcn.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "child_run.h"
#include "isp_light.h"

namespace sd_card {

namespace {

bool g_ready;

// Runs while the process has one thread.
__attribute__((constructor)) void enter_namespace()
{
	if (!child::unshare_as_root(CLONE_NEWNS))
		return;
	// Without private propagation, the mounts below could spread back to the host's namespace.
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
	// RTLD_NOLOAD only takes another reference to the library already in use, so the symbol stays
	// valid after dlclose.
	void *lib = dlopen(info.dli_fname, RTLD_NOLOAD | RTLD_LAZY);
	if (!lib)
		return nullptr;
	void *sym = dlsym(lib, name);
	dlclose(lib);
	return sym;
}

} // namespace sd_card
