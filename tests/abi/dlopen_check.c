/*
 * Loads each named shared object with RTLD_NOW | RTLD_GLOBAL in order, the
 * way a camera process loads its providers before the library that needs
 * them: every symbol must resolve at load.
 */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv)
{
	int i;

	for (i = 1; i < argc; i++) {
		if (!dlopen(argv[i], RTLD_NOW | RTLD_GLOBAL)) {
			fprintf(stderr, "dlopen %s: %s\n", argv[i], dlerror());
			return 1;
		}
	}
	return 0;
}
