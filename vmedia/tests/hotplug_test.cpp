// Memory hot-plug against a sysfs memory folder of our own: a tmpfs over
// /sys/devices/system/memory in a private mount namespace, with the block
// size file and the probe file in place. Like the kernel, a write to the
// probe file makes the block's folder with its state file, so a state
// written before its probe fails.
#include "support.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vendor_common.h"

namespace {

constexpr char kDir[] = "/sys/devices/system/memory";
constexpr uint64_t kBlock = 128ull << 20;

bool g_private;

// Runs before main, while the process has one thread.
__attribute__((constructor)) void enter_namespace()
{
	g_private = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Through stdio, which the fake does not see.
void make_file(const std::string &path, const std::string &text)
{
	FILE *f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr) << path;
	fputs(text.c_str(), f);
	fclose(f);
}

std::string with_zero(const std::string &s)
{
	return std::string(s.c_str(), s.size() + 1);
}

class Hotplug : public VmediaTest {
protected:
	void SetUp() override
	{
		VmediaTest::SetUp();
		if (!g_private || mount("vmedia-test", kDir, "tmpfs", 0, "size=1m") != 0)
			GTEST_SKIP() << "no private mount namespace";
		mounted_ = true;
		make_file(std::string(kDir) + "/block_size_bytes", "8000000\n");
		make_file(std::string(kDir) + "/probe", "");
		fakedev::on_write([](const fakedev::file_write &w) {
			if (w.path != std::string(kDir) + "/probe")
				return;
			uint64_t addr = strtoull(w.data.c_str(), nullptr, 16);
			std::string block = std::string(kDir) + "/memory" + std::to_string(addr / kBlock);
			mkdir(block.c_str(), 0755);
			make_file(block + "/state", "offline\n");
		});
	}
	void TearDown() override
	{
		if (mounted_)
			umount2(kDir, MNT_DETACH);
		VmediaTest::TearDown();
	}
	int plug(uint64_t addr, uint32_t size)
	{
		VENDOR_COMMON_MEM_HOTPLUG p{addr, size};
		return vendor_common_mem_set(0, &p);
	}
	std::vector<std::string> written() const
	{
		std::vector<std::string> out;
		for (const fakedev::file_write &w : fakedev::writes())
			out.push_back(w.path.substr(sizeof(kDir)) + "=" + w.data);
		return out;
	}

	bool mounted_ = false;
};

TEST_F(Hotplug, ProbesAndOnlinesTheUpperBlockFirst)
{
	EXPECT_EQ(plug(0x40000000, 256u << 20), 0);
	const std::vector<std::string> expect = {
		"probe=" + with_zero("0x48000000"), "memory9/state=" + with_zero("online_movable"),
		"probe=" + with_zero("0x40000000"), "memory8/state=" + with_zero("online_movable"),
	};
	EXPECT_EQ(written(), expect);
	EXPECT_EQ(calls(), "mdx_common_rescan_linux_mem\n");
}

TEST_F(Hotplug, PresentMemoryIsLeftAlone)
{
	ASSERT_EQ(mkdir((std::string(kDir) + "/memory8").c_str(), 0755), 0);
	EXPECT_EQ(plug(0x40000000, 256u << 20), 0);
	EXPECT_TRUE(written().empty());
	EXPECT_EQ(calls(), "");
}

TEST_F(Hotplug, MisalignedRangesAreRefused)
{
	const char *text = "\33[31mvendor_comm ERR:hotplug_set_p(): \33[0mhotplug_set_p: Your parameters are not aligned."
			   "  \t\t\tAddr: 0x%x size: 0x%x aligned size: 0x8000000\n";
	struct range {
		uint64_t addr;
		uint32_t size;
	};
	for (range r : {range{0x40001000, 256u << 20}, range{0x40000000, (256u << 20) + 4096}}) {
		char line[256];
		snprintf(line, sizeof(line), text, static_cast<unsigned>(r.addr), r.size);
		std::string out = stdout_of([&] { EXPECT_EQ(plug(r.addr, r.size), -35); });
		EXPECT_EQ(out, line);
	}
	EXPECT_TRUE(written().empty());
	EXPECT_EQ(calls(), "");
}

TEST_F(Hotplug, AnUnreadableBlockSizeRefusesThePlug)
{
	std::string size_file = std::string(kDir) + "/block_size_bytes";
	make_file(size_file, "0\n");
	std::string out = stdout_of([&] { EXPECT_EQ(plug(0x40000000, 128u << 20), -12); });
	EXPECT_EQ(out, "");

	unlink(size_file.c_str());
	out = stdout_of([&] { EXPECT_EQ(plug(0x40000000, 128u << 20), -12); });
	EXPECT_EQ(out, "err: No such file or directory\r\n\33[31mvendor_comm ERR:hotplug_align_size_p(): "
		       "\33[0mhotplug_align_size_p: can't get alignment size\r\n");
	EXPECT_TRUE(written().empty());
}

TEST_F(Hotplug, AFailedSysfsWriteFailsThePlug)
{
	// Without the probe file no block appears, so no state can be written.
	unlink((std::string(kDir) + "/probe").c_str());
	std::string out = stdout_of([&] { EXPECT_EQ(plug(0x40000000, 256u << 20), -11); });
	std::string err = "err: No such file or directory\r\n";
	EXPECT_EQ(out, err + err + err + err) << "every block is still tried";
	EXPECT_EQ(calls(), "mdx_common_rescan_linux_mem\n");
}

} // namespace
