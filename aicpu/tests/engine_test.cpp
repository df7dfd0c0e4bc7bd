// Version callbacks and the per-network contexts of the open and close events.
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "ainn_standin.h"
#include "vendor_ai_cpu.h"

namespace {

constexpr uint32_t NET = AI_CPU_NET_LEVEL_ID;
// The event sits in the top byte of the mode word, and the lower 24 bits stay zero here.
constexpr uint32_t OPEN = AI_CPU_EVT_OPEN << 24, CLOSE = AI_CPU_EVT_CLOSE << 24;


// The heap as the engine sees it: calloc and free are replaced for the whole
// process, so a test can count the blocks still live and make an allocation
// fail. The sanitizers own the heap in their builds; there the leak checker
// does the counting and the failure tests are skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_WATCH 0
#else
// Defined as 0 or 1 and not merely defined, so that tests can also use it in an ordinary if.
#define HEAP_WATCH 1
// The C library's own entry points. The replacements must go through these, as calling calloc or
// free from inside them would recurse without end.
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void __libc_free(void *);

namespace heap {
// A fixed array, because a container that allocates could call back into the functions being
// watched. Blocks beyond the 64th are not recorded, so a test must keep fewer than that alive.
constexpr int max_live = 64;
bool watching;
int fail_after = -1; // callocs to let through before one fails; -1: none
void *live[max_live];
int nlive;
} // namespace heap

extern "C" void *calloc(size_t n, size_t size)
{
	// The countdown fails exactly one call. With fail_after at 1 the first calloc sees 1 and
	// passes, the second sees 0 and fails, and the counter is then -1, which lets later calls
	// through.
	if (heap::watching && heap::fail_after >= 0 && heap::fail_after-- == 0)
		return nullptr;
	void *p = __libc_calloc(n, size);
	if (heap::watching && p && heap::nlive < heap::max_live)
		heap::live[heap::nlive++] = p;
	return p;
}

extern "C" void free(void *p)
{
	// Looks through the list even when the watch is off, so a recorded block freed later still
	// leaves the count. Null and blocks from before the watch match no entry.
	for (int i = 0; p && i < heap::nlive; i++)
		if (heap::live[i] == p) {
			// The last entry fills the gap; the order of the list carries no meaning.
			heap::live[i] = heap::live[--heap::nlive];
			break;
		}
	__libc_free(p);
}
#endif

// Blocks allocated with calloc since the watch began and not freed yet.
int live_blocks()
{
#if HEAP_WATCH
	return heap::nlive;
#else
	// Without the watch the count is 0, so checks for no live blocks pass by themselves, while a
	// check for any other count needs a HEAP_WATCH guard.
	return 0;
#endif
}

void watch_heap(int fail_after = -1)
{
#if HEAP_WATCH
	heap::watching = true;
	// Forgets earlier blocks, so each watch counts from zero.
	heap::nlive = 0;
	heap::fail_after = fail_after;
#else
	(void)fail_after;
#endif
}

void unwatch_heap()
{
#if HEAP_WATCH
	// The list is left as it is, so live_blocks() can still be read after the watch has ended.
	heap::watching = false;
	heap::fail_after = -1;
#endif
}

class Engine : public ::testing::Test {
protected:
	void SetUp() override { ainn_reset(); }
	void TearDown() override
	{
		// Runs after a failed ASSERT too, so a test that stops early cannot leave an allocation
		// failure armed for the next one.
		unwatch_heap();
		ainn_reset();
	}
};

struct get_case {
	const char *name;
	uint32_t proc, layer, info, size;
	const char *prebuilt;
	int result;
	const char *written; // bytes expected at the start of the buffer
	size_t written_len;  // the rest keeps the guard byte
};

TEST_F(Engine, GetCopiesTheVersionTextsWithinTheCallersSize)
{
	// The version text has 15 characters, so 16 bytes include its terminator. A smaller size cuts
	// the text and leaves no terminator: 8 bytes receive "01.02.24" and nothing more.
	static const get_case cases[] = {
		{"library version, 16 bytes", NET, NET, 0x201, 64, nullptr, 0, "01.02.240424.00", 16},
		{"library version, exact size", NET, NET, 0x201, 16, nullptr, 0, "01.02.240424.00", 16},
		{"library version, short buffer", NET, NET, 0x201, 8, nullptr, 0, "01.02.24", 8},
		{"prebuilt, shorter text", NET, NET, 0x202, 64, "1.2", 0, "1.2", 4},
		{"prebuilt, longer text", NET, NET, 0x202, 5, "1.2.3.4.5", 0, "1.2.3", 5},
		{"network-level layer only", 3, NET, 0x201, 64, nullptr, -1, "", 0},
		{"other layer", NET, 7, 0x201, 64, nullptr, -1, "", 0},
		{"unknown info", NET, NET, 0x203, 64, nullptr, -1, "", 0},
	};
	for (const get_case &c : cases) {
		SCOPED_TRACE(c.name);
		if (c.prebuilt)
			ainn_set_prebuilt_version(c.prebuilt);
		char buf[64];
		// The guard byte occurs in none of the texts, so any byte written past the expected length
		// shows up.
		memset(buf, 0x5A, sizeof(buf));
		EXPECT_EQ(c.result, _vendor_ai_cpu1_get(c.proc, c.layer, nullptr, c.size, buf, c.info));
		EXPECT_EQ(0, memcmp(buf, c.written, c.written_len));
		for (size_t i = c.written_len; i < sizeof(buf); i++)
			ASSERT_EQ(0x5A, (uint8_t)buf[i]) << "byte " << i << " written";
	}
	EXPECT_EQ(-1, _vendor_ai_cpu1_get(NET, NET, nullptr, 16, nullptr, 0x201));
}

TEST_F(Engine, QueryAnswersBothVersionIdsAtLibraryLevelOnly)
{
	// Both ids must be the network-level one; a real value in either place is refused even for a
	// known info id.
	struct {
		uint32_t proc, layer, info;
		int result;
	} cases[] = {
		{NET, NET, 0x201, 0}, {NET, NET, 0x202, 0}, {NET, NET, 0x200, -1},
		{NET, 1, 0x201, -1},  {1, NET, 0x202, -1},
	};
	for (auto &c : cases)
		EXPECT_EQ(c.result, _vendor_ai_cpu1_query(c.proc, c.layer, nullptr, nullptr, nullptr, c.info))
			<< std::hex << c.proc << " " << c.layer << " " << c.info;
}

TEST_F(Engine, OpenStoresTwoZeroedContextsAndCloseFreesThem)
{
	watch_heap();
	for (uint32_t cycle = 0; cycle < 50; cycle++) {
		ASSERT_EQ(0, _vendor_ai_cpu1_proc(4, NET, OPEN, nullptr, nullptr));
		void *c0 = nullptr, *c1 = nullptr;
		ASSERT_TRUE(airt_standin_contexts(4, &c0, &c1));
		ASSERT_NE(c0, nullptr);
		ASSERT_NE(c1, nullptr);
		if (cycle == 0) {
			std::string zero0(512, '\0'), zero1(256, '\0');
			EXPECT_EQ(0, memcmp(c0, zero0.data(), 512));
			EXPECT_EQ(0, memcmp(c1, zero1.data(), 256));
		}
		memset(c0, 0xFF, 512); // the layers scribble; the next open must not see it
		if (HEAP_WATCH) {
			// Counted while the network is open: one block for each context, and nothing else left
			// over from the open call.
			ASSERT_EQ(2, live_blocks());
		}
		ASSERT_EQ(0, _vendor_ai_cpu1_proc(4, NET, CLOSE, nullptr, nullptr));
		// Checked in every cycle, since a context left behind would raise the count with each
		// further open.
		ASSERT_EQ(0, live_blocks());
	}
}

TEST_F(Engine, OpenFreesItsContextsWhenTheRuntimeRefusesThem)
{
	watch_heap();
	airt_standin_fail_set_context(-7);
	testing::internal::CaptureStdout();
	// The runtime's own code comes back unchanged. Both contexts exist by then and nobody else
	// holds them, so the open event has to free them before it returns.
	EXPECT_EQ(-7, _vendor_ai_cpu1_proc(9, NET, OPEN, nullptr, nullptr));
	EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "quiet at debug level 0";
	EXPECT_EQ(0, live_blocks());

	vendor_ai_debug_level = 1;
	testing::internal::CaptureStdout();
	EXPECT_EQ(-7, _vendor_ai_cpu1_proc(9, NET, OPEN, nullptr, nullptr));
	EXPECT_EQ("[ai][lib_cpu][cpu] ERR:_vendor_ai_cpu1_proc() proc_id(9) failed to set usr context ...\r\n",
		  testing::internal::GetCapturedStdout());
	EXPECT_EQ(0, live_blocks());
}

TEST_F(Engine, OpenFailsCleanlyWhenEitherContextCannotBeAllocated)
{
	if (!HEAP_WATCH)
		GTEST_SKIP() << "the sanitizer owns the heap";
	// With 0 the first allocation fails and there is nothing to undo; with 1 the second fails and
	// the first block must be released.
	for (int fail_after : {0, 1}) {
		for (int debug : {0, 1}) {
			SCOPED_TRACE("allocation " + std::to_string(fail_after) + " fails");
			ainn_reset();
			vendor_ai_debug_level = debug;
			// The countdown includes every calloc from here on, so anything added before the open
			// call that uses calloc would take the failure meant for a context.
			watch_heap(fail_after);
			testing::internal::CaptureStdout();
			EXPECT_EQ(-51, _vendor_ai_cpu1_proc(8, NET, OPEN, nullptr, nullptr));
			unwatch_heap();
			EXPECT_EQ(debug ? "[ai][lib_cpu][cpu] ERR:_vendor_ai_cpu1_proc() proc_id(8) failed to alloc usr context ...\r\n"
					: "",
				  testing::internal::GetCapturedStdout());
			EXPECT_EQ(0, live_blocks());
			// A half-made pair must never reach the runtime.
			EXPECT_EQ(0, ainn_calls_named("_vendor_ai_net_set_usr_context"));
		}
	}
}

TEST_F(Engine, CloseReportsTheRuntimesCodeWhenItHasNoContexts)
{
	vendor_ai_debug_level = 1;
	airt_standin_fail_get_context(-22);
	testing::internal::CaptureStdout();
	// With no contexts to free, the close event passes the runtime's code on instead of reporting
	// success.
	EXPECT_EQ(-22, _vendor_ai_cpu1_proc(2, NET, CLOSE, nullptr, nullptr));
	EXPECT_EQ("[ai][lib_cpu][cpu] ERR:_vendor_ai_cpu1_proc() proc_id(2) failed to get usr context ...\r\n",
		  testing::internal::GetCapturedStdout());
}

TEST_F(Engine, OtherEventsAndLibraryLevelCallsDoNothing)
{
	// With the network-level id as process id there is no single network to serve, so even open
	// and close succeed without storing or looking up a context.
	for (uint32_t mode : {0u, OPEN, CLOSE, 0xF5000000u, 0xFFFFFFFFu})
		EXPECT_EQ(0, _vendor_ai_cpu1_proc(NET, NET, mode, nullptr, nullptr)) << std::hex << mode;
	// A real process id, but none of these modes is an open or close event. The last one has bits
	// only in its low part, which select nothing.
	for (uint32_t mode : {0u, 0xF5000000u, 0xFA000006u, 0x0000000Fu})
		EXPECT_EQ(0, _vendor_ai_cpu1_proc(1, NET, mode, nullptr, nullptr)) << std::hex << mode;
	EXPECT_EQ(0, ainn_call_count());
}

} // namespace
