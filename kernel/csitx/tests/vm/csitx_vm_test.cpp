// crv_vstrm_csitx on the real kernel (run by vm/suites/csitx inside the VM)
// with the stand-ins of the CSI-TX driver and the video-buffer pool: the
// commands through the ioctl of "/proc/crv_csi_tx", frames ended by the
// driver stand-in's timer in softirq context, and the entry refused to
// anyone but root. The pool stand-in reports unbalanced locks at its
// unload, which the suite checks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "crv_csi_tx.h"

namespace {

const char *kEntry = "/proc/crv_csi_tx";
const char *kParams = "/sys/module/lldev_csi_tx/parameters/";

void set_param(const char *name, const char *value)
{
	int fd = open((std::string(kParams) + name).c_str(), O_WRONLY);
	ASSERT_GE(fd, 0) << name;
	ASSERT_EQ(write(fd, value, strlen(value)), static_cast<ssize_t>(strlen(value)));
	close(fd);
}

class CsiTxVm : public ::testing::Test {
protected:
	void SetUp() override
	{
		fd_ = open(kEntry, O_RDONLY);
		ASSERT_GE(fd_, 0) << strerror(errno);
	}
	void TearDown() override
	{
		if (!leave_held_)
			set_param("hold_frames", "0");
		if (fd_ >= 0)
			close(fd_);
	}
	// The command's result: 0, or minus the errno the kernel's negative result became.
	int command(CSI_TX_IOCTL_RECORD &r)
	{
		return ioctl(fd_, 0, &r) == 0 ? 0 : -errno;
	}
	static CSI_TX_IOCTL_RECORD record(uint32_t cmd)
	{
		CSI_TX_IOCTL_RECORD r;
		memset(&r, 0, sizeof(r));
		r.version = CSI_TX_IOCTL_VERSION;
		r.cmd = cmd;
		return r;
	}
	int simple(uint32_t cmd)
	{
		CSI_TX_IOCTL_RECORD r = record(cmd);
		return command(r);
	}
	int open_at(uint32_t rate)
	{
		CSI_TX_IOCTL_RECORD r = record(CSI_TX_CMD_OPEN);
		r.payload.clk_rate = rate;
		return command(r);
	}
	int send(uint32_t cmd, uint64_t a0, uint64_t a1, uint64_t blk,
		 uint32_t fmt = CSI_TX_PXLFMT_YUV422)
	{
		CSI_TX_IOCTL_RECORD r = record(cmd);
		r.payload.frame.pxlfmt = fmt;
		r.payload.frame.addr[0] = a0;
		r.payload.frame.addr[1] = a1;
		r.payload.frame.blk = blk;
		return command(r);
	}
	int send_buf(uint64_t a0, uint64_t a1, uint64_t blk)
	{
		CSI_TX_IOCTL_RECORD r = record(CSI_TX_CMD_SEND_BUF);
		r.payload.buf.addr[0] = a0;
		r.payload.buf.addr[1] = a1;
		r.payload.buf.blk = blk;
		return command(r);
	}
	int fd_ = -1;
	bool leave_held_ = false;
};

TEST(CsiTxEntry, IsRootsAlone)
{
	struct stat st;
	ASSERT_EQ(stat(kEntry, &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0600u);
	EXPECT_EQ(st.st_uid, 0u);
	pid_t pid = fork();
	if (pid == 0) {
		if (setgid(1000) != 0 || setuid(1000) != 0)
			_exit(2);
		int fd = open(kEntry, O_RDONLY);
		_exit(fd < 0 && errno == EACCES ? 0 : 1);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a user opened the entry";
}

TEST_F(CsiTxVm, RecordChecks)
{
	CSI_TX_IOCTL_RECORD r = record(CSI_TX_CMD_NOP);
	EXPECT_EQ(command(r), 0);
	r.version = CSI_TX_IOCTL_VERSION + 1;
	EXPECT_EQ(command(r), -33);
	EXPECT_EQ(simple(3), -33);
	EXPECT_EQ(simple(11), -33);
	EXPECT_EQ(ioctl(fd_, 0, reinterpret_cast<void *>(16)), -1);
	EXPECT_EQ(errno, 33);
}

TEST_F(CsiTxVm, FramesInFlightAndTheirEnds)
{
	ASSERT_EQ(simple(CSI_TX_CMD_INIT), 0);
	EXPECT_EQ(open_at(CSI_TX_CLK_RATE_MAX + 1), -1);
	ASSERT_EQ(open_at(CSI_TX_CLK_RATE_MAX), 0);

	// While the transmitter holds its frames, three fit the map, a fourth not.
	set_param("hold_frames", "1");
	for (uint64_t b = 1; b <= 3; b++)
		ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, 0x10000000 * b, 0x18000000 * b, b), 0);
	EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, 0x40000000, 0x48000000, 4), -1);
	// A refused frame gives back its entry and lock at once.
	EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, 0x40000000, 0x48000000, 4, 0x1234), -1);

	// Once frames end (the stand-in's timer), the map has room again.
	set_param("hold_frames", "0");
	int ret = -1;
	auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while ((ret = send_buf(0x40000000, 0x48000000, 4)) != 0 &&
	       std::chrono::steady_clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(ret, 0) << "no frame ended within 30 s";

	// A frame sent and waited for comes back once it ended.
	EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME, 0x50000000, 0x58000000, 5), 0);
	EXPECT_EQ(simple(CSI_TX_CMD_CLOSE), 0);
}

// Left open with frames in flight: the suite unloads the module, which stops
// the transmitter and gives the blocks back.
TEST_F(CsiTxVm, LeaveOpenWithFramesInFlight)
{
	ASSERT_EQ(simple(CSI_TX_CMD_INIT), 0);
	ASSERT_EQ(open_at(24000000), 0);
	set_param("hold_frames", "1");
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, 0x10000000, 0x18000000, 1), 0);
	ASSERT_EQ(send_buf(0x20000000, 0x28000000, 2), 0);
	// hold_frames stays set: the frames never end on their own.
	leave_held_ = true;
}

} // namespace
