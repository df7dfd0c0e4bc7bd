// Media-memory stand-in: a fixed arena carved first-fit, physical addresses
// offset from virtual ones so that a caller mixing the two is caught, and a
// live table that refuses frees and flushes outside a live allocation.
#include "medial.h"
#include "medial_standin.h"

#include <pthread.h>
#include <string.h>
#include <sys/mman.h>

namespace {

// The base is nonzero, so 0 can stand for "no such block" in mdx_common_mem_blk2pa. kAlign must
// stay a power of two, because carve rounds sizes up with a bit mask.
constexpr size_t kArenaSize = 64u << 20;
constexpr uint64_t kPhysBase = 0x40000000u;
constexpr size_t kAlign = 64;
constexpr int kMaxLive = 512;

struct allocation {
	size_t off;
	size_t size;
	int64_t blk; // -1 for named allocations
	bool mapped;
	char name[32];
};

// The lock covers the arena pointer, the live table and the counters. The exported functions take
// it through guard, and the helpers below run with it held, so a helper must not call an exported
// function: the mutex is not recursive.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
uint8_t *g_arena;
allocation g_live[kMaxLive];
int g_live_num;
int64_t g_next_blk = 1;
int g_fail_alloc, g_fail_flush, g_flushes, g_refused;

struct guard {
	guard() { pthread_mutex_lock(&g_lock); }
	~guard() { pthread_mutex_unlock(&g_lock); }
};

bool arena_ready()
{
	if (g_arena)
		return true;
	// MAP_NORESERVE leaves the 64 MiB costing real memory only for the pages that are touched. The
	// mapping is made once and outlives medial_standin_reset.
	void *p = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE,
		       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (p == MAP_FAILED)
		return false;
	g_arena = static_cast<uint8_t *>(p);
	return true;
}

bool injected(int &countdown)
{
	// A countdown of 2 drops to 1 and lets the first call pass, then reaches 0 and fails the
	// second. At 0 it is disarmed, so one setting yields one failure.
	if (countdown <= 0)
		return false;
	return --countdown == 0;
}

// First fit over the live table, which is kept sorted by offset.
int carve(size_t size, int64_t blk, const char *name)
{
	// injected stands last so that a call refused for another reason does not use up the
	// countdown.
	if (!arena_ready() || size == 0 || g_live_num == kMaxLive || injected(g_fail_alloc))
		return -1;
	size_t need = (size + kAlign - 1) & ~(kAlign - 1);
	size_t at = 0;
	int pos = 0;
	for (; pos < g_live_num; pos++) {
		// Example: with live entries at 0 (100 bytes) and 256, at becomes 128 after the first; a
		// new 100 bytes needs 128, the gap 256 - 128 is just enough, and the entry goes in at
		// index 1.
		if (g_live[pos].off - at >= need)
			break;
		at = g_live[pos].off + ((g_live[pos].size + kAlign - 1) & ~(kAlign - 1));
	}
	if (at + need > kArenaSize)
		return -1;
	memmove(&g_live[pos + 1], &g_live[pos], sizeof(allocation) * (g_live_num - pos));
	allocation &a = g_live[pos];
	a.off = at;
	a.size = size;
	a.blk = blk;
	// Named allocations are usable at once; pool blocks count as mapped only after
	// mdx_common_mem_mmap.
	a.mapped = blk < 0;
	strncpy(a.name, name ? name : "", sizeof(a.name) - 1);
	a.name[sizeof(a.name) - 1] = 0;
	g_live_num++;
	memset(g_arena + at, 0xA5, size); // fresh media memory is not zeroed
	return pos;
}

void drop(int pos)
{
	memmove(&g_live[pos], &g_live[pos + 1], sizeof(allocation) * (g_live_num - pos - 1));
	g_live_num--;
}

int find_containing(const void *va, size_t size)
{
	const uint8_t *p = static_cast<const uint8_t *>(va);
	if (!g_arena || p < g_arena || p >= g_arena + kArenaSize)
		return -1;
	size_t off = p - g_arena;
	// Comparing size first keeps the subtraction from wrapping for oversized ranges.
	for (int i = 0; i < g_live_num; i++)
		if (g_live[i].mapped && off >= g_live[i].off && size <= g_live[i].size &&
		    off - g_live[i].off <= g_live[i].size - size)
			return i;
	return -1;
}

int find_blk(int64_t blk)
{
	for (int i = 0; i < g_live_num; i++)
		if (g_live[i].blk == blk && blk >= 0)
			return i;
	return -1;
}

} // namespace

extern "C" {

int mdx_common_mem_alloc(const char *name, uint64_t *pa, void **va, uint32_t size, int)
{
	guard g;
	if (!pa || !va)
		return -1;
	int pos = carve(size, -1, name);
	if (pos < 0)
		return -12;
	*pa = kPhysBase + g_live[pos].off;
	*va = g_arena + g_live[pos].off;
	return 0;
}

int mdx_common_mem_free(uint64_t pa, void *va)
{
	guard g;
	// Both addresses must match the start of one named allocation; pool blocks are refused here.
	for (int i = 0; i < g_live_num; i++)
		if (g_live[i].blk < 0 && g_arena + g_live[i].off == va && kPhysBase + g_live[i].off == pa) {
			drop(i);
			return 0;
		}
	g_refused++;
	return -1;
}

int mdx_common_mem_flush_cache(void *va, uint32_t size)
{
	guard g;
	g_flushes++;
	if (find_containing(va, size) < 0) {
		g_refused++;
		return -1;
	}
	return injected(g_fail_flush) ? -5 : 0;
}

int64_t mdx_common_mem_get_block(int, uint32_t size, int)
{
	guard g;
	int64_t blk = g_next_blk;
	if (carve(size, blk, "pool block") < 0)
		return -1;
	// Advanced only on success, so a failed request uses up no handle.
	g_next_blk++;
	return blk;
}

uint64_t mdx_common_mem_blk2pa(int64_t blk)
{
	guard g;
	int i = find_blk(blk);
	return i < 0 ? 0 : kPhysBase + g_live[i].off;
}

void *mdx_common_mem_mmap(int, uint64_t pa, uint32_t size)
{
	guard g;
	for (int i = 0; i < g_live_num; i++)
		if (g_live[i].blk >= 0 && kPhysBase + g_live[i].off == pa && size <= g_live[i].size) {
			g_live[i].mapped = true;
			return g_arena + g_live[i].off;
		}
	return nullptr;
}

int mdx_common_mem_munmap(void *va, uint32_t)
{
	guard g;
	for (int i = 0; i < g_live_num; i++)
		if (g_live[i].blk >= 0 && g_live[i].mapped && g_arena + g_live[i].off == va) {
			// Only the flag changes: the block stays live until it is released, but flushes on it
			// are refused from now on.
			g_live[i].mapped = false;
			return 0;
		}
	g_refused++;
	return -1;
}

int mdx_common_mem_release_block(int64_t blk)
{
	guard g;
	int i = find_blk(blk);
	if (i < 0) {
		g_refused++;
		return -1;
	}
	// Dropping the entry ends its mapping too, if it still had one.
	drop(i);
	return 0;
}

void medial_standin_reset(void)
{
	guard g;
	// g_next_blk keeps counting, so a handle from before the reset cannot match a later block.
	g_live_num = 0;
	g_fail_alloc = g_fail_flush = g_flushes = g_refused = 0;
}

int medial_standin_live_count(void)
{
	guard g;
	return g_live_num;
}

const char *medial_standin_live_name(int i)
{
	guard g;
	// The pointer leads into the table, whose entries shift on allocation and free, so read the
	// name before either happens.
	return i >= 0 && i < g_live_num ? g_live[i].name : nullptr;
}

uint32_t medial_standin_live_size(int i)
{
	guard g;
	return i >= 0 && i < g_live_num ? static_cast<uint32_t>(g_live[i].size) : 0;
}

void medial_standin_fail_alloc(int nth)
{
	guard g;
	g_fail_alloc = nth;
}

void medial_standin_fail_flush(int nth)
{
	guard g;
	g_fail_flush = nth;
}

int medial_standin_flush_count(void)
{
	guard g;
	return g_flushes;
}

int medial_standin_refused_count(void)
{
	guard g;
	return g_refused;
}

int medial_standin_is_live(uint64_t pa, const void *va, size_t size)
{
	guard g;
	if (find_containing(va, size) < 0)
		return 0;
	return kPhysBase + (static_cast<const uint8_t *>(va) - g_arena) == pa;
}

} // extern "C"
