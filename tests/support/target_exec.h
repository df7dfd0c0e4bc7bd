// Executes a program of this build from a test. A cross build's programs
// cannot be executed by this machine's kernel: there CAMERA_EMULATOR holds
// the emulator's command (words separated by spaces, for example
// "qemu-aarch64 -cpu max -L /root"), which is put in front of the program's
// own command line. Unset, the program is executed directly.
//
// Meant for the child of a fork: it allocates nothing, and returns only
// when the execution failed.
#ifndef TESTS_SUPPORT_TARGET_EXEC_H
#define TESTS_SUPPORT_TARGET_EXEC_H

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

inline int target_execv(const char *path, char *const argv[])
{
	const char *emulator = getenv("CAMERA_EMULATOR");
	if (!emulator || !*emulator)
		return execv(path, argv);

	static char words[4096];
	static char *args[256];
	const size_t cap = sizeof(args) / sizeof(args[0]) - 1;
	if (strlen(emulator) >= sizeof(words))
		return -1;
	strcpy(words, emulator);
	size_t n = 0;
	char *save = nullptr;
	for (char *w = strtok_r(words, " ", &save); w; w = strtok_r(nullptr, " ", &save)) {
		if (n == cap)
			return -1;
		args[n++] = w;
	}
	// The program's own argv[0] gives way to its path, which the emulator loads.
	args[n++] = const_cast<char *>(path);
	for (size_t i = 1; argv[0] && argv[i]; i++) {
		if (n == cap)
			return -1;
		args[n++] = argv[i];
	}
	args[n] = nullptr;
	return execvp(args[0], args);
}

#endif
