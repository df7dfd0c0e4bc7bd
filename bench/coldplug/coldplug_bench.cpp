// One dry-run walk of /sys by coldplug ("coldplug -n") against udev's own
// enumeration of the same tree ("udevadm trigger --dry-run"), each a whole
// program run from exec to exit. Meant for the VM's sysfs (vm/ suite); it
// runs on whatever /sys it finds. Neither writes a uevent file.
#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ratio.h"

namespace {

// COLDPLUG, or the coldplug of the build tree this benchmark belongs to.
std::string coldplug_path()
{
	if (const char *p = getenv("COLDPLUG"))
		return p;
	char self[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : ".";
	dir = dir.substr(0, dir.rfind('/'));
	return dir.substr(0, dir.rfind('/')) + "/bin/coldplug";
}

// Runs a program with its output to /dev/null; its exit status.
int run(const std::vector<std::string> &argv)
{
	std::vector<char *> args;
	for (const auto &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		execvp(args[0], args.data());
		_exit(127);
	}
	int st = 0;
	waitpid(pid, &st, 0);
	return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void walk(benchmark::State &state, const std::vector<std::string> &argv)
{
	if (run(argv) != 0) {
		state.SkipWithError((argv[0] + " failed").c_str());
		return;
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(run(argv));
}

void BM_coldplug(benchmark::State &state)
{
	walk(state, {coldplug_path(), "-n"});
}

void BM_udevadm(benchmark::State &state)
{
	const char *u = getenv("UDEVADM");
	walk(state, {u ? u : "udevadm", "trigger", "--dry-run", "--type=devices", "--action=add"});
}

BENCHMARK(BM_coldplug)->Name("dry_walk/coldplug")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_udevadm)->Name("dry_walk/udevadm")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::run_and_report(argc, argv,
				     {{"dry_walk/coldplug/real_time", "dry_walk/udevadm/real_time",
				       "coldplug -n vs udevadm trigger --dry-run", 0}});
}
