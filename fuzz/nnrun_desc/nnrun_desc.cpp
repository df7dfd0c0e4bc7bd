// Feeds arbitrary description files to the network loader: one raw network
// and one YOLO network, each loaded and dropped with its context, which must
// give back every byte of media memory and every runtime network.
#include <fcntl.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ai_standin.h"
#include "medial_standin.h"
#include "nnrun_hw.h"
#include "nnrun_network.h"

extern "C" int msg_debug(unsigned int, const char *, int, const char *, ...)
{
	return 0;
}

namespace {

bool write_all(const char *path, const uint8_t *data, size_t size)
{
	FILE *f = fopen(path, "wb");
	if (!f)
		return false;
	bool ok = fwrite(data, 1, size, f) == size;
	return fclose(f) == 0 && ok;
}

void write_proc(const char *path, const std::string &text)
{
	int fd = open(path, O_WRONLY);
	if (fd >= 0) {
		if (write(fd, text.data(), text.size()) < 0)
			perror(path);
		close(fd);
	}
}

// The model paths are fixed, so the fuzzer runs in a private mount
// namespace whose /etc is a scratch tmpfs.
void scratch_etc()
{
	uid_t uid = getuid();
	gid_t gid = getgid();
	if (unshare(CLONE_NEWNS) != 0) {
		if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
			perror("unshare");
			abort();
		}
		write_proc("/proc/self/setgroups", "deny");
		write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
		write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
	}
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
	    mount("nnrun-fuzz", "/etc", "tmpfs", 0, "size=16m") != 0 || mkdir("/etc/plugins", 0755) != 0) {
		perror("scratch /etc");
		abort();
	}
	ai_standin_layer raw[2] = {
		{0xB0000000u, 4, 1, 1, 1, AI_PXLFMT_UINT8, 1.0f, 0},
		{0xB0000010u, 3, 2, 1, 1, AI_PXLFMT_INT16 | 3, 0.5f, 0},
	};
	ai_standin_layer yolo[3];
	for (uint32_t i = 0; i < 3; i++)
		yolo[i] = {0xA0000000u + 0x10u * i, 64u >> (3 + i), 64u >> (3 + i), 21, 1, AI_PXLFMT_INT8 | 4,
			   1.0f, 0};
	if (ai_standin_write_model(hw_network_model_path(NNRUN_NET_PCLS), 16, 8, raw, 2, 32) != 0 ||
	    ai_standin_write_model(hw_network_model_path(NNRUN_NET_OBJ_DETECTION), 64, 64, yolo, 3, 32) != 0)
		abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	scratch_etc();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	for (uint32_t id : {static_cast<uint32_t>(NNRUN_NET_PCLS), static_cast<uint32_t>(NNRUN_NET_OBJ_DETECTION)}) {
		std::string dsc = std::string(hw_network_model_path(id)) + ".dsc";
		if (!write_all(dsc.c_str(), data, size))
			abort();
		if (network_ctx_init() != 0)
			abort();
		if (network_load(id) == 0) {
			NETWORK_DESC *d = network_get_desc(id);
			if (!d || d->input_width == 0 || d->cls_num > NNRUN_CLASS_MAX)
				abort();
		}
		network_ctx_deinit();
		if (medial_standin_live_count() != 0 || ai_standin_open_count() != 0 || ai_standin_violations() != 0)
			abort();
	}
	return 0;
}
