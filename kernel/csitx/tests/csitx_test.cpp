// crv_vstrm_csitx: the record checks and command table, opening at a clock
// rate, the frame checks, the block map with its frame ends, and what every
// path leaves locked in the pool (the fixture checks it after each test).
#include "csitx_fixture.h"

#include <thread>

extern "C" int oshim_flags_in_use(void);

namespace {

TEST_F(CsiTxTest, RecordAndCommandTable)
{
	struct {
		const char *name;
		uint32_t version, cmd;
		long want;
		const char *line; // nullptr: nothing logged
	} cases[] = {
		{"next version", 20220118, CSI_TX_CMD_NOP, -33,
		 "ERR:crv_csi_tx_ioctl() mismatch version : lib =20220118 ; ko = 20220117\r\n"},
		{"no version", 0, CSI_TX_CMD_INIT, -33,
		 "ERR:crv_csi_tx_ioctl() mismatch version : lib =0 ; ko = 20220117\r\n"},
		{"command 1", CSI_TX_IOCTL_VERSION, 1, -33, "ERR:crv_csi_tx_ioctl() unsupported command = 1\r\n"},
		{"command 3", CSI_TX_IOCTL_VERSION, 3, -33, "ERR:crv_csi_tx_ioctl() unsupported command = 3\r\n"},
		{"command 0", CSI_TX_IOCTL_VERSION, 0, -33, "ERR:crv_csi_tx_ioctl() invalid command = 0\r\n"},
		{"command 11", CSI_TX_IOCTL_VERSION, 11, -33, "ERR:crv_csi_tx_ioctl() invalid command = 11\r\n"},
		{"command ~0", CSI_TX_IOCTL_VERSION, 0xffffffff, -33,
		 "ERR:crv_csi_tx_ioctl() invalid command = -1\r\n"},
		{"nop", CSI_TX_IOCTL_VERSION, CSI_TX_CMD_NOP, 0, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		kstub_printk_clear();
		csi_tx_standin_reset();
		CSI_TX_IOCTL_RECORD r = record(c.cmd, c.version);
		// The ioctl's own command number does not matter.
		EXPECT_EQ(ioctl(r, 0xC1685401u), c.want);
		if (c.line)
			EXPECT_EQ(kstub_printk_count(c.line), 1) << kstub_printk_log();
		else
			EXPECT_STREQ(kstub_printk_log(), "");
		EXPECT_TRUE(calls().empty()) << "the driver was called";
		EXPECT_FALSE(vb_standin_module_added(kPoolModule));
	}
}

TEST_F(CsiTxTest, UnreadableRecordIsRefused)
{
	kstub_user_fail_after(0);
	CSI_TX_IOCTL_RECORD r = record(CSI_TX_CMD_INIT);
	EXPECT_EQ(ioctl(r), -33);
	EXPECT_EQ(kstub_printk_count("ERR:crv_csi_tx_ioctl() csi_tx_copy_from_user() fail\r\n"), 1);
	kstub_user_fail_after(-1);
	// A record running into unmapped memory half-way is not read either.
	auto *bad = static_cast<uint8_t *>(kstub_user_bad_ptr()) - 100;
	memcpy(bad, &r, 100);
	EXPECT_EQ(kstub_proc_ioctl(f_, 0, reinterpret_cast<unsigned long>(bad)), -33);
	EXPECT_FALSE(vb_standin_module_added(kPoolModule));
}

TEST_F(CsiTxTest, InitRegistersWithThePool)
{
	vb_standin_fail_add(-7);
	EXPECT_EQ(command(CSI_TX_CMD_INIT), -1);
	EXPECT_TRUE(logged("ERR:vstrm_csi_tx_init() csitx fail to register crvmpp module\n"));
	vb_standin_fail_add(0);
	EXPECT_EQ(command(CSI_TX_CMD_INIT), 0);
	EXPECT_TRUE(vb_standin_module_added(kPoolModule));
}

TEST_F(CsiTxTest, ClockRateBoundary)
{
	struct {
		uint32_t rate;
		long want;
	} cases[] = {{1800000001u, -1}, {0xffffffffu, -1}, {1800000000u, 0}, {24000000u, 0}};
	ASSERT_EQ(command(CSI_TX_CMD_INIT), 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.rate);
		kstub_printk_clear();
		csi_tx_standin_reset();
		EXPECT_EQ(open_at(c.rate), c.want);
		if (c.want) {
			EXPECT_EQ(kstub_printk_count(("ERR:vstrm_csi_tx_open() clock_rate(" +
						      std::to_string(c.rate) +
						      ") should not exceed 1800000000\n")
							     .c_str()),
				  1);
			EXPECT_TRUE(calls().empty());
			continue;
		}
		auto c0 = calls();
		ASSERT_EQ(c0.size(), 3u);
		EXPECT_EQ(c0[0].call, CSI_TX_CALL_SET_CONFIG);
		EXPECT_EQ(c0[0].arg[0], 62u);
		EXPECT_EQ(c0[0].arg[1], c.rate);
		EXPECT_EQ(c0[1].call, CSI_TX_CALL_OPEN);
		EXPECT_EQ(c0[2].call, CSI_TX_CALL_SET_CB);
		EXPECT_EQ(c0[2].arg[0], 1u);
		// Frames go out at the rate of the last open.
		EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0x2000, 5)), 0);
		EXPECT_EQ(csi_tx_standin_general().clk_rate, c.rate);
		EXPECT_EQ(csi_tx_standin_frame_end(), 1);
	}
}

// An open makes every driver call whatever fails before it, returns the
// first failing code, and empties the block map only when all succeeded.
TEST_F(CsiTxTest, FailedOpenReturnsTheFirstFailingCode)
{
	const char *open_line = "ERR:vstrm_csi_tx_open() fail to open csi tx with -9\n";
	const char *cb_line = "ERR:vstrm_csi_tx_open() fail to register csi tx callback\n";
	struct {
		const char *name;
		int open_code, cb_code;
		long want;
	} cases[] = {
		{"open fails", -9, 0, -9},
		{"callback refused", 0, -4, -4},
		{"both fail", -9, -4, -9},
	};
	start();
	// A frame in flight from the open that worked.
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0x2000, 7)), 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		kstub_printk_clear();
		csi_tx_standin_reset();
		csi_tx_standin_fail(CSI_TX_CALL_OPEN, c.open_code);
		csi_tx_standin_fail(CSI_TX_CALL_SET_CB, c.cb_code);
		EXPECT_EQ(open_at(1000000), c.want);
		EXPECT_EQ(call_kinds(),
			  (std::vector<int>{CSI_TX_CALL_SET_CONFIG, CSI_TX_CALL_OPEN, CSI_TX_CALL_SET_CB}));
		EXPECT_EQ(logged(open_line), c.open_code != 0) << kstub_printk_log();
		EXPECT_EQ(logged(cb_line), c.cb_code != 0) << kstub_printk_log();
		EXPECT_EQ(vb_standin_locks(7), 1) << "a failed open keeps the map";
	}
	// Its frame still ends into the map it left.
	csi_tx_standin_reset();
	EXPECT_EQ(csi_tx_standin_frame_end(), 1);
	EXPECT_EQ(vb_standin_locks(7), 0);
}

TEST_F(CsiTxTest, FrameChecksComeBeforeAnythingIsSent)
{
	struct {
		const char *name;
		CSITX_FRAME f;
		const char *line;
	} cases[] = {
		{"no plane 0", frame(0, 0x2000, 1),
		 "ERR:_vstrm_send_csi_frame() fail to translte addr[0]=0 to physical addrss\n"},
		{"Y8 with plane 1", frame(0x1000, 0x2000, 1, CSI_TX_PXLFMT_Y8),
		 "ERR:_vstrm_send_csi_frame() Y8 format should not have buffer address #2 set\n"},
		{"two planes without plane 1", frame(0xabc000, 0, 1),
		 "ERR:_vstrm_send_csi_frame() fail to translte addr[0]=abc000 to physical addrss\n"},
		{"unknown format", frame(0x1000, 0x2000, 1, 0x12345678),
		 "ERR:_vstrm_send_csi_frame() format(12345678) is not supported\n"},
	};
	start();
	for (const auto &c : cases) {
		for (uint32_t cmd : {CSI_TX_CMD_SEND_FRAME, CSI_TX_CMD_SEND_FRAME_AUTO}) {
			SCOPED_TRACE(std::string(c.name) + " command " + std::to_string(cmd));
			kstub_printk_clear();
			csi_tx_standin_reset();
			EXPECT_EQ(send(cmd, c.f), -1);
			EXPECT_EQ(kstub_printk_count(c.line), 1) << kstub_printk_log();
			EXPECT_TRUE(logged(cmd == CSI_TX_CMD_SEND_FRAME
						   ? "ERR:vstrm_send_csi_frame() _vstrm_send_csi_frame() fail with -1\n"
						   : "ERR:vstrm_send_csi_frame_auto() _vstrm_send_csi_frame() fail\n"));
			EXPECT_TRUE(calls().empty());
			EXPECT_EQ(vb_standin_locks_total(), 0);
		}
	}
	// The refused sends left every map entry free.
	for (uint64_t b = 1; b <= 3; b++)
		EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000 * b, 0x2000 * b, b)), 0);
}

TEST_F(CsiTxTest, GeneralConfigurationFromTheFrame)
{
	struct {
		uint32_t lane, want_lane, fmt;
		uint64_t a1;
	} cases[] = {
		{1, 0, CSI_TX_PXLFMT_YUV422, 0x2000}, {2, 1, CSI_TX_PXLFMT_Y8, 0},
		{0, 2, CSI_TX_PXLFMT_YUV422, 0x2000}, {3, 2, CSI_TX_PXLFMT_Y8, 0},
	};
	start();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.lane);
		csi_tx_standin_reset();
		CSITX_FRAME f = frame(0x1000, c.a1, 9, c.fmt);
		f.lane = c.lane;
		f.size = 0x1122334455667788ULL;
		f.param0 = 0xaaaa5555;
		f.param1 = 0x12345678;
		ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, f), 0);
		csi_tx_general_config g = csi_tx_standin_general();
		EXPECT_EQ(g.clk_rate, CSI_TX_CLK_RATE_MAX);
		EXPECT_EQ(g.send_mode, 0u);
		EXPECT_EQ(g.lane, c.want_lane);
		EXPECT_EQ(g.two_plane, c.fmt == CSI_TX_PXLFMT_YUV422 ? 1u : 0u);
		EXPECT_EQ(g.size, f.size);
		EXPECT_EQ(g.param0, f.param0);
		EXPECT_EQ(g.param1, f.param1);
		auto cs = calls();
		ASSERT_EQ(cs.size(), 3u);
		EXPECT_EQ(cs[1].call, CSI_TX_CALL_BUFFER);
		EXPECT_EQ(cs[1].arg[0], 0x1000u);
		EXPECT_EQ(cs[1].arg[1], c.a1);
		EXPECT_EQ(cs[2].call, CSI_TX_CALL_TX_EN);
		EXPECT_EQ(cs[2].arg[0], 1u);
		EXPECT_EQ(cs[2].arg[1], 0u);
		EXPECT_EQ(vb_standin_locks(9), 1);
		EXPECT_EQ(csi_tx_standin_frame_end(), 1);
		EXPECT_EQ(vb_standin_locks(9), 0);
	}
}

TEST_F(CsiTxTest, FourthSendWithoutAFrameEndFindsNoFreeEntry)
{
	start();
	for (uint64_t b = 1; b <= 3; b++)
		ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000 * b, 0x2000 * b, b)), 0);
	csi_tx_standin_reset();
	EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x4000, 0x8000, 4)), -1);
	EXPECT_TRUE(logged("ERR:csi_tx_add_buf_blk_map() fail to find blk map for buf(4000,8000)\n"));
	EXPECT_TRUE(logged("ERR:vstrm_send_csi_frame_auto() fail to find free map, is csi tx api called too fast?\r\n"));
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(vb_standin_locks(4), 0);
	EXPECT_EQ(vb_standin_locks_total(), 3);
	// The oldest frame ends: its block goes back and its entry is free.
	EXPECT_EQ(csi_tx_standin_frame_end(), 1);
	EXPECT_EQ(vb_standin_locks(1), 0);
	EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x4000, 0x8000, 4)), 0);
	EXPECT_EQ(vb_standin_locks(4), 1);
}

TEST_F(CsiTxTest, BufferSwitchesFollowTheFormatOfTheLastFrame)
{
	start();
	EXPECT_EQ(send_buf(0, 0x2000, 3), -1);
	EXPECT_TRUE(logged("ERR:vstrm_send_csi_buf() y buf is NULL\n"));
	// Until a frame says otherwise, the format is Y8: one plane.
	csi_tx_standin_reset();
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0, 1, CSI_TX_PXLFMT_Y8)), 0);
	ASSERT_EQ(send_buf(0x3000, 0, 2), 0);
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x5000, 0x6000, 4)), 0);
	EXPECT_EQ(send_buf(0x7000, 0x8000, 5), -1); // the map is full
	EXPECT_EQ(csi_tx_standin_frame_end(), 1);
	ASSERT_EQ(send_buf(0x7000, 0x8000, 5), 0);
	std::vector<csi_tx_call_rec> triggers;
	for (const auto &c : calls())
		if (c.call == CSI_TX_CALL_TRIGGER)
			triggers.push_back(c);
	ASSERT_EQ(triggers.size(), 2u);
	EXPECT_EQ(triggers[0].arg[0], 0u);
	EXPECT_EQ(triggers[0].arg[1], 0x3000u);
	EXPECT_EQ(triggers[1].arg[0], 1u);
	EXPECT_EQ(triggers[1].arg[1], 0x7000u);
	EXPECT_EQ(triggers[1].arg[2], 0x8000u);
	// Frames end in the order they went out, each unlocking its own block.
	for (uint64_t b : {2, 4, 5}) {
		EXPECT_EQ(vb_standin_locks(b), 1) << b;
		EXPECT_EQ(csi_tx_standin_frame_end(), 1);
		EXPECT_EQ(vb_standin_locks(b), 0) << b;
	}
}

TEST_F(CsiTxTest, FrameEndsMatchBothAddresses)
{
	start();
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0x2000, 7)), 0);
	csi_tx_cb_func cb = csi_tx_standin_callback();
	ASSERT_NE(cb, nullptr);
	struct {
		uint64_t a0, a1;
		const char *line;
	} strays[] = {
		{0x1000, 0x2001, "ERR:csi_tx_callback() fail to find crvmpp blk for addr(1000,2001)\n"},
		{0x3000, 0x2000, "ERR:csi_tx_callback() fail to find crvmpp blk for addr(3000,2000)\n"},
		// A free entry holds no block.
		{0, 0, "ERR:csi_tx_callback() invalid blk[1]\n"},
	};
	for (const auto &s : strays) {
		kstub_printk_clear();
		kstub_hardirq_enter();
		EXPECT_EQ(cb(s.a0, s.a1), 0);
		kstub_hardirq_exit();
		EXPECT_EQ(kstub_printk_count(s.line), 1) << kstub_printk_log();
		EXPECT_EQ(vb_standin_locks(7), 1);
	}
	kstub_hardirq_enter();
	EXPECT_EQ(cb(0x1000, 0x2000), 0);
	kstub_hardirq_exit();
	EXPECT_EQ(vb_standin_locks(7), 0);
	// The entry is free again: the same addresses are no longer known.
	kstub_printk_clear();
	csi_tx_standin_frame_end();
	EXPECT_TRUE(logged("ERR:csi_tx_callback() fail to find crvmpp blk for addr(1000,2000)\n"));
}

TEST_F(CsiTxTest, AFailedUnlockStillFreesTheEntry)
{
	start();
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0x2000, 7)), 0);
	vb_standin_reset(); // the pool forgot the lock
	EXPECT_EQ(csi_tx_standin_frame_end(), 1);
	EXPECT_TRUE(logged("ERR:csi_tx_callback() crvmpp_vb_unlock_block fail = -1\r\n"));
	for (uint64_t b = 1; b <= 3; b++)
		EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000 * b, 0x2000 * b, b)), -1)
			<< "the pool no longer knows the module";
	vb_standin_reset();
	EXPECT_EQ(command(CSI_TX_CMD_INIT), 0);
	for (uint64_t b = 1; b <= 3; b++)
		EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000 * b, 0x2000 * b, b)), 0);
}

// A send that fails after its map entry and block lock were taken gives
// both back: its frame never starts, so no frame end would.
TEST_F(CsiTxTest, FailedSendsGiveBackTheirEntryAndLock)
{
	struct {
		const char *name;
		bool buf; // command 10 after a started frame, else command 9
		int call; // driver call made to fail, or -1 for the pool's lock
		const char *line;
	} cases[] = {
		{"pool lock", false, -1, "ERR:vstrm_send_csi_frame_auto() crvmpp_vb_lock_block fail = -3\r\n"},
		{"general", false, CSI_TX_CALL_GENERAL,
		 "ERR:_vstrm_send_csi_frame() csi_tx_set_general_config() fail with -3\n"},
		{"buffer", false, CSI_TX_CALL_BUFFER,
		 "ERR:_vstrm_send_csi_frame() csi_tx_set_buffer_config() fail with -3\n"},
		{"enable", false, CSI_TX_CALL_TX_EN, "ERR:_vstrm_send_csi_frame() enable tx fail with -3\n"},
		{"buf: pool lock", true, -1, "ERR:vstrm_send_csi_buf() crvmpp_vb_lock_block fail = -3\r\n"},
		{"buf: trigger", true, CSI_TX_CALL_TRIGGER,
		 "ERR:vstrm_send_csi_buf() csi_tx_trigger_buf_address(y, 9000) fail with -3\n"},
	};
	ASSERT_EQ(command(CSI_TX_CMD_INIT), 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(open_at(CSI_TX_CLK_RATE_MAX), 0);
		if (c.buf) {
			ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0x2000, 1)), 0);
		}
		kstub_printk_clear();
		if (c.call < 0)
			vb_standin_fail_lock(-3);
		else
			csi_tx_standin_fail(c.call, -3);
		long ret = c.buf ? send_buf(0x9000, 0xa000, 9)
				 : send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x9000, 0xa000, 9));
		EXPECT_EQ(ret, -1);
		EXPECT_EQ(kstub_printk_count(c.line), 1) << kstub_printk_log();
		vb_standin_fail_lock(0);
		csi_tx_standin_reset();
		EXPECT_EQ(vb_standin_locks(9), 0);
		// Every entry but the started frame's is free.
		for (uint64_t b = c.buf ? 2 : 1; b <= 3; b++)
			EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO,
				       frame(0x1000 * (b + 10), 0x2000, b + 10)),
				  0)
				<< b;
		// Closing gives back what is still in flight.
		EXPECT_EQ(command(CSI_TX_CMD_CLOSE), 0);
		EXPECT_EQ(vb_standin_locks_total(), 0);
	}
}

TEST_F(CsiTxTest, CloseAndReopenGiveBackWhatIsInFlight)
{
	start();
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0x2000, 1)), 0);
	ASSERT_EQ(send_buf(0x3000, 0x4000, 2), 0);
	csi_tx_standin_reset();
	EXPECT_EQ(command(CSI_TX_CMD_CLOSE), 0);
	EXPECT_EQ(call_kinds(), (std::vector<int>{CSI_TX_CALL_TX_EN, CSI_TX_CALL_CLOSE}));
	EXPECT_EQ(calls()[0].arg[0], 0u);
	EXPECT_EQ(calls()[0].arg[1], 1u);
	EXPECT_EQ(vb_standin_locks_total(), 0);

	// A reopen while frames are in flight (no close between) does the same.
	ASSERT_EQ(open_at(CSI_TX_CLK_RATE_MAX), 0);
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0x2000, 1)), 0);
	ASSERT_EQ(send_buf(0x3000, 0x4000, 2), 0);
	ASSERT_EQ(open_at(CSI_TX_CLK_RATE_MAX), 0);
	EXPECT_EQ(vb_standin_locks_total(), 0);
	for (uint64_t b = 1; b <= 3; b++)
		EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x10000 * b, 0x20000 * b, b)), 0);

	// A failing close keeps the driver's code; a stop that failed leaves
	// the blocks locked, since the frames may still be read.
	csi_tx_standin_fail(CSI_TX_CALL_TX_EN, -2);
	csi_tx_standin_fail(CSI_TX_CALL_CLOSE, -6);
	EXPECT_EQ(command(CSI_TX_CMD_CLOSE), -6);
	EXPECT_TRUE(logged("ERR:vstrm_csi_tx_close() fail to close csi tx with -6\n"));
	EXPECT_EQ(vb_standin_locks_total(), 3);
	csi_tx_standin_reset();
	EXPECT_EQ(command(CSI_TX_CMD_CLOSE), 0);
	EXPECT_EQ(vb_standin_locks_total(), 0);
}

TEST_F(CsiTxTest, SendAndWaitReturnsAtItsFrameEnd)
{
	start();
	// The client sleeps in the driver's timed wait until the frame ends.
	kstub_set_autoadvance(0);
	long ret = 99;
	long sleeps = kstub_sleep_count();
	std::thread client([&] { ret = send(CSI_TX_CMD_SEND_FRAME, frame(0x1000, 0x2000, 5)); });
	ASSERT_EQ(kstub_wait_sleeping(1, sleeps + 1), 0);
	EXPECT_EQ(ret, 99);
	EXPECT_EQ(csi_tx_standin_general().send_mode, 2u);
	EXPECT_EQ(csi_tx_standin_frame_end(), 1);
	client.join();
	EXPECT_EQ(ret, 0);
	EXPECT_EQ(call_kinds(), (std::vector<int>{CSI_TX_CALL_GENERAL, CSI_TX_CALL_BUFFER,
						  CSI_TX_CALL_TX_EN, CSI_TX_CALL_WAIT}));
	// Such a frame locks no block: its end finds no entry.
	EXPECT_EQ(vb_standin_locks_total(), 0);
	EXPECT_TRUE(logged("ERR:csi_tx_callback() fail to find crvmpp blk for addr(1000,2000)\n"));

	// No frame end: the driver's wait gives up.
	kstub_set_autoadvance(1);
	kstub_printk_clear();
	EXPECT_EQ(send(CSI_TX_CMD_SEND_FRAME, frame(0x1000, 0x2000, 5)), -1);
	EXPECT_TRUE(logged("ERR:_vstrm_send_csi_frame() wait_frame_end fail with -1\n"));
	EXPECT_TRUE(logged("ERR:vstrm_send_csi_frame() _vstrm_send_csi_frame() fail with -1\n"));
}

// Unload takes the entry away first, then stops the transmitter, drops the
// callback and gives back the blocks in flight, and only then destroys the
// semaphore.
TEST_F(CsiTxTest, UnloadStopsTheTransmitterAfterTheEntryIsGone)
{
	start();
	ASSERT_EQ(send(CSI_TX_CMD_SEND_FRAME_AUTO, frame(0x1000, 0x2000, 1)), 0);
	ASSERT_EQ(send_buf(0x3000, 0x4000, 2), 0);
	kstub_proc_close(f_);
	f_ = nullptr;
	csi_tx_standin_reset();
	static int entry_seen, sems_seen;
	entry_seen = sems_seen = -1;
	csi_tx_standin_set_hook([](int call) {
		if (call == CSI_TX_CALL_TX_EN) {
			entry_seen = kstub_proc_exists("crv_csi_tx");
			sems_seen = oshim_flags_in_use();
		}
	});
	kstub_module_unload("crv_vstrm_csitx");
	loaded_ = false;
	EXPECT_EQ(entry_seen, 0);
	EXPECT_EQ(sems_seen, 1);
	EXPECT_EQ(oshim_flags_in_use(), 0);
	EXPECT_EQ(call_kinds(), (std::vector<int>{CSI_TX_CALL_TX_EN, CSI_TX_CALL_SET_CB,
						  CSI_TX_CALL_CLOSE}));
	EXPECT_EQ(calls()[1].arg[0], 0u) << "the callback stays set";
	EXPECT_EQ(vb_standin_locks_total(), 0);
	// A frame end after unload reaches nobody.
	EXPECT_EQ(csi_tx_standin_frame_end(), 0);
}

TEST_F(CsiTxTest, UnloadAfterCloseStillDropsTheCallback)
{
	start();
	ASSERT_EQ(command(CSI_TX_CMD_CLOSE), 0);
	csi_tx_standin_reset();
	kstub_proc_close(f_);
	f_ = nullptr;
	kstub_module_unload("crv_vstrm_csitx");
	loaded_ = false;
	EXPECT_EQ(call_kinds(), (std::vector<int>{CSI_TX_CALL_SET_CB}));
}

TEST_F(CsiTxTest, EntryIsRootsAlone)
{
	EXPECT_EQ(kstub_proc_mode("crv_csi_tx"), 0600);
}

TEST_F(CsiTxTest, PlatformDriverProbesAndLoadFailureUndoesIt)
{
	kstub_pdev *d = kstub_platform_device_add("vstrm_csi_tx", nullptr);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(kstub_platform_probe_result(d), 0);
	kstub_platform_device_del(d);

	kstub_proc_close(f_);
	f_ = nullptr;
	kstub_module_unload("crv_vstrm_csitx");
	loaded_ = false;
	kstub_fail_call("proc_create", 0);
	EXPECT_EQ(kstub_module_load("crv_vstrm_csitx"), -12);
	EXPECT_TRUE(logged("ERR:crv_csi_tx_module_init() fail to create /proc/crv_csi_tx\n"));
	EXPECT_EQ(oshim_flags_in_use(), 0) << "semaphore left";
	d = kstub_platform_device_add("vstrm_csi_tx", nullptr);
	EXPECT_EQ(kstub_platform_probe_result(d), -ENODATA) << "driver left registered";
	kstub_platform_device_del(d);
	// Nothing stands in the way of the next load.
	ASSERT_EQ(kstub_module_load("crv_vstrm_csitx"), 0);
	loaded_ = true;
}

} // namespace
