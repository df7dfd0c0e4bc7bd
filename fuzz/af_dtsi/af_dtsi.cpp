// The device-tree loader on outside input: the file a process names in set
// item 3, checked, read whole and loaded child by child into an id's
// parameters, through the provider module's own reader as in the kernel.
// The reader must stay inside the blob, and answer as libfdt does for
// every tree of version 17 or later that libfdt's full check passes
// (libfdt is loaded privately, so its names do not meet the reader's).
// Any stand-in fault, overrun, leak or disagreement aborts.
#include <dlfcn.h>

#include <vector>

#include "af_fuzz.h"
#include "lldev_comm.h"

namespace {

struct Libfdt {
	int (*check_full)(const void *fdt, size_t size);
	int (*path_offset)(const void *fdt, const char *path);
	const void *(*getprop)(const void *fdt, int node, const char *name, int *lenp);
};

const Libfdt &libfdt()
{
	static Libfdt l = [] {
		void *h = dlopen("libfdt.so.1", RTLD_NOW | RTLD_LOCAL);
		if (!h)
			__builtin_trap();
		Libfdt r;
		r.check_full = reinterpret_cast<decltype(r.check_full)>(dlsym(h, "fdt_check_full"));
		r.path_offset = reinterpret_cast<decltype(r.path_offset)>(dlsym(h, "fdt_path_offset"));
		r.getprop = reinterpret_cast<decltype(r.getprop)>(dlsym(h, "fdt_getprop"));
		if (!r.check_full || !r.path_offset || !r.getprop)
			__builtin_trap();
		return r;
	}();
	return l;
}

const char *const kPaths[] = { "/", "/af", "/af/af_thres", "/af/af_win_weight", "/af/x@1", "/a/b/c" };
const char *const kProps[] = { "version-info", "size", "data", "x" };

uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void compare_readers(const uint8_t *data, size_t size)
{
	// the loader's own rule: a header, and a total size within the bytes
	if (size < 40 || be32(data) != 0xd00dfeed || be32(data + 4) > size || be32(data + 4) < 40)
		return;
	std::vector<uint8_t> blob(data, data + be32(data + 4));
	// libfdt judges only trees of version 17, the one dtc writes: its full
	// check reads through a null pointer on some damaged older trees, and
	// before 17 it does not bound names by the strings block's size, which
	// the reader does (a version-16 tree with an empty strings block has
	// names to libfdt and none to the reader)
	bool sound = be32(data + 20) >= 17 && libfdt().check_full(blob.data(), blob.size()) == 0;
	for (const char *path : kPaths) {
		int a = fdt_path_offset(blob.data(), path);
		if (sound && a != libfdt().path_offset(blob.data(), path))
			__builtin_trap();
		for (const char *name : kProps) {
			int la = 0, lb = 0;
			const void *pa = fdt_getprop(blob.data(), a < 0 ? 0 : a, name, &la);
			if (pa && (la < 0 || (const uint8_t *)pa + la > blob.data() + blob.size()))
				__builtin_trap();
			if (sound && a >= 0) {
				const void *pb = libfdt().getprop(blob.data(), a, name, &lb);
				if (pa != pb || la != lb)
					__builtin_trap();
			}
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool up = (af_fuzz::bring_up(), true);
	(void)up;
	kstub_printk_clear();	// the captured log would grow run after run
	af_fuzz::stir();
	const std::string &path = af_fuzz::write_file(data, size);
	aft_dtsi_load("/af", path.c_str(), 0, af_get_param_block(0));
	compare_readers(data, size);
	return 0;
}
