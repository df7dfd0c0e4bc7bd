// Memory hot-plug through sysfs: each memory block of the range is probed
// and then brought online as movable memory, the upper block first.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common_mem.h"
#include "log.h"

namespace vmedia {
namespace {

constexpr char kMemDir[] = "/sys/devices/system/memory";
constexpr size_t kBlockSizeTextMax = 14;

void print_errno(int err)
{
	char buf[128];
	printf("err: %s\r\n", strerror_r(err, buf, sizeof(buf)));
}

// The memory block size in bytes, or a value of 0 or less.
long hotplug_align_size_p()
{
	char path[64];
	snprintf(path, sizeof(path), "%s/block_size_bytes", kMemDir);
	char text[kBlockSizeTextMax + 1] = {};
	ssize_t n = -1;
	int fd = open(path, O_RDONLY);
	if (fd >= 0) {
		n = read(fd, text, kBlockSizeTextMax);
		int err = errno;
		close(fd);
		errno = err;
	}
	if (n < 0) {
		print_errno(errno);
		COMM_ERR("hotplug_align_size_p", "%s: can't get alignment size\r\n", "hotplug_align_size_p");
		return VMEDIA_ERR_NO_DEV;
	}
	if (n > 0 && text[n - 1] == '\n')
		text[n - 1] = 0;
	return strtol(text, nullptr, 16);
}

// Writes text with its terminating zero byte to an existing sysfs file.
bool write_sysfs_str(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	if (fd < 0) {
		print_errno(errno);
		return false;
	}
	size_t len = strlen(text) + 1;
	bool ok = write(fd, text, len) == static_cast<ssize_t>(len);
	if (!ok)
		print_errno(errno);
	close(fd);
	return ok;
}

} // namespace

int hotplug_set_p(uint64_t phy_addr, uint32_t size)
{
	long block = hotplug_align_size_p();
	if (block <= 0)
		return VMEDIA_ERR_NO_DEV;
	uint64_t b = static_cast<uint64_t>(block);
	if (phy_addr % b != 0 || size % b != 0) {
		COMM_ERR("hotplug_set_p",
			 "%s: Your parameters are not aligned.  \t\t\tAddr: 0x%x size: 0x%x aligned size: 0x%x\n",
			 "hotplug_set_p", static_cast<unsigned>(phy_addr), size, static_cast<unsigned>(b));
		return VMEDIA_ERR_INVALID;
	}
	char path[96];
	snprintf(path, sizeof(path), "%s/memory%d", kMemDir, static_cast<int>(phy_addr / b));
	struct stat st;
	if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
		return 0;

	char probe[64];
	snprintf(probe, sizeof(probe), "%s/probe", kMemDir);
	bool failed = false;
	for (uint64_t left = size; left != 0;) {
		left -= b;
		uint64_t at = phy_addr + left;
		char addr[32];
		snprintf(addr, sizeof(addr), "0x%08lx", static_cast<unsigned long>(at));
		failed |= !write_sysfs_str(probe, addr);
		snprintf(path, sizeof(path), "%s/memory%u/state", kMemDir, static_cast<unsigned>(at / b));
		failed |= !write_sysfs_str(path, "online_movable");
	}
	mdx_common_rescan_linux_mem();
	return failed ? VMEDIA_ERR_SYS : 0;
}

} // namespace vmedia
