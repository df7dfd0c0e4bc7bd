// Pools, fixed pools, block locking, cache maintenance and memory queries
// on the memory-pool device. Only the fixed pool opens the device itself;
// everything else goes through the media library's descriptor.
#include "vendor_common.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stddef.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "common_mem.h"
#include "drivers.h"
#include "log.h"

// Wraps the ioctls of the memory-pool driver: a zeroed request is filled, sent, and its answer
// copied to the caller or turned into a library code. Failure can show up in two places, the
// ioctl's return and a field of the request, and the two often map to different codes. Calls that
// use crvmpp_hdl need the media library's memory to be initialised first. They share that
// descriptor with the library, and a failed relayout closes it for all of them.
static_assert(sizeof(crvmpp_layout_entry) == 24);
static_assert(sizeof(crvmpp_relayout_req) == 784 && offsetof(crvmpp_relayout_req, entry) == 8 &&
	      offsetof(crvmpp_relayout_req, result) == 776);
static_assert(sizeof(crvmpp_create_pool_req) == 48 && offsetof(crvmpp_create_pool_req, blk_size) == 24 &&
	      offsetof(crvmpp_create_pool_req, ddr_id) == 32 && offsetof(crvmpp_create_pool_req, pool) == 40);
static_assert(sizeof(crvmpp_destroy_pool_req) == 16 && offsetof(crvmpp_destroy_pool_req, result) == 8);
static_assert(sizeof(crvmpp_va2pa_req) == 24 && offsetof(crvmpp_va2pa_req, word) == 16 &&
	      offsetof(crvmpp_va2pa_req, result) == 20);
static_assert(sizeof(crvmpp_fixed_pool_req) == 48 && offsetof(crvmpp_fixed_pool_req, size) == 24 &&
	      offsetof(crvmpp_fixed_pool_req, phy_addr) == 40);
static_assert(sizeof(crvmpp_commit_req) == 4);
static_assert(sizeof(crvmpp_bridge_req) == 16 && offsetof(crvmpp_bridge_req, result) == 12);
static_assert(sizeof(crvmpp_free_blk_req) == 8);
static_assert(sizeof(crvmpp_pool_range_req) == 24 && offsetof(crvmpp_pool_range_req, phy_addr) == 8 &&
	      offsetof(crvmpp_pool_range_req, result) == 20);
static_assert(sizeof(crvmpp_cache_sync_req) == 24 && offsetof(crvmpp_cache_sync_req, cpu_count) == 16 &&
	      offsetof(crvmpp_cache_sync_req, cpu_id) == 18);
static_assert(sizeof(crvmpp_lock_blk_req) == 16 && offsetof(crvmpp_lock_blk_req, result) == 8);

// Each number carries the size of its record in bits 16 to 29: 0xC3105000 holds 0x310, the 784
// bytes of crvmpp_relayout_req. A record that changes size therefore also changes its request
// number.
static_assert(CRVMPP_IOC_RELAYOUT == 0xC3105000u && CRVMPP_IOC_CREATE_POOL == 0xC0305004u &&
	      CRVMPP_IOC_DESTROY_POOL == 0xC0105005u && CRVMPP_IOC_VA2PA == 0xC018500Cu &&
	      CRVMPP_IOC_FIXED_POOL == 0xC030500Du && CRVMPP_IOC_COMMIT == 0xC004500Eu &&
	      CRVMPP_IOC_BRIDGE_MEM == 0xC010500Fu && CRVMPP_IOC_MAX_FREE_BLK == 0xC0085010u &&
	      CRVMPP_IOC_POOL_RANGE == 0xC0185012u && CRVMPP_IOC_CACHE_SYNC == 0xC0185017u &&
	      CRVMPP_IOC_MAX_FREE_BLK2 == 0xC0085018u && CRVMPP_IOC_LOCK_BLK == 0xC010501Au);

static_assert(sizeof(VENDOR_COMMON_MEM_HOTPLUG) == 16 && sizeof(VENDOR_COMMON_MEM_BRIDGE) == 16);
static_assert(sizeof(VENDOR_COMMON_MEM_FREE_BLK) == 8);
static_assert(sizeof(VENDOR_COMMON_MEM_POOL_RANGE) == 24 &&
	      offsetof(VENDOR_COMMON_MEM_POOL_RANGE, phy_addr) == 8);
static_assert(sizeof(VENDOR_COMMON_MEM_VA2PA) == 24 && offsetof(VENDOR_COMMON_MEM_VA2PA, is_medial) == 20);
static_assert(sizeof(VENDOR_COMMON_MAX_BUF_CFG) == 24 &&
	      offsetof(VENDOR_COMMON_MAX_BUF_CFG, raw_compress_ratio) == 20);
static_assert(sizeof(VENDOR_COMMON_POOL_LAYOUT) == 32);

namespace {

constexpr char kMppPath[] = "/dev/crvmpp";
// The driver's pool id is 64 bits wide, so its failure mark has to be compared before the id is
// narrowed to the 32 bits that callers get.
constexpr uint64_t kPoolFail = ~uint64_t(0);

void copy_pool_name(char (&dst)[CRVMPP_POOL_NAME_LEN], const char *name)
{
	// Longer names are cut to fit. strncpy writes no terminator in that case, so the last byte is
	// set by hand.
	strncpy(dst, name, sizeof(dst) - 1);
	dst[sizeof(dst) - 1] = 0;
}

int get_bridge_mem(VENDOR_COMMON_MEM_BRIDGE *p)
{
	crvmpp_bridge_req req{};
	// Both kinds of failure give the same code, and the caller's record is written only after both
	// are ruled out.
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_BRIDGE_MEM, &req) < 0 || req.result != 0) {
		COMM_ERR("vendor_common_mem_get", "get bridge mem failed.\r\n");
		return VMEDIA_ERR_QUERY;
	}
	p->phy_addr = req.phy_addr;
	p->size = req.size;
	return 0;
}

// Serves two items that differ only in the request number. Success is judged by the ioctl's return
// alone, and ddr_id must be set by the caller beforehand.
int get_max_free_blk(unsigned long request, VENDOR_COMMON_MEM_FREE_BLK *p)
{
	crvmpp_free_blk_req req{};
	req.ddr_id = p->ddr_id;
	if (ioctl(crvmpp_hdl, request, &req) < 0) {
		COMM_ERR("vendor_common_mem_get", "get maxfreeblk failed.\r\n");
		return VMEDIA_ERR_QUERY;
	}
	p->size = req.size;
	return 0;
}

int get_pool_range(VENDOR_COMMON_MEM_POOL_RANGE *p)
{
	crvmpp_pool_range_req req{};
	req.ddr_id = p->ddr_id;
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_POOL_RANGE, &req) < 0 || req.result != 0) {
		COMM_ERR("vendor_common_mem_get", "get comm pool range failed.\r\n");
		return VMEDIA_ERR_QUERY;
	}
	p->phy_addr = req.phy_addr;
	p->size = req.size;
	return 0;
}

int get_va2pa(VENDOR_COMMON_MEM_VA2PA *p)
{
	crvmpp_va2pa_req req{};
	req.virt_addr = p->virt_addr;
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_VA2PA, &req) < 0)
		return VMEDIA_ERR_SYS;
	// The ioctl went through but the driver could not translate the address, which gets a code
	// different from that of a failed ioctl.
	if (req.result < 0)
		return VMEDIA_ERR_INVALID;
	p->phy_addr = req.phy_addr;
	p->word = req.word;
	// This answer comes from the media library and not from the driver; it is worked out from the
	// translated address and the word returned with it.
	p->is_medial = static_cast<uint32_t>(mdx_common_chk_if_medial_mem(req.phy_addr, req.word));
	return 0;
}

void *mem_mmap(int fd, uint64_t pa, uint32_t size)
{
	const char *fn = "vendor_common_mem_mmap";
	if (size == 0) {
		COMM_ERR(fn, "size is 0\r\n");
		return nullptr;
	}
	VMEDIA_TRACE(MDX_DBG_COMMON, 3,
		     "vendor_common_mem_mmap:\r\n    mem_type(%d), phy_addr(0x%08x), size(0x%08x)\r\n", 0,
		     static_cast<unsigned>(pa), size);
	// mmap accepts only offsets that are a multiple of the page size. With pages of 4096 bytes
	// 0x1000 passes and 0x1800 is refused, with a message that names the cause.
	if (pa % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) != 0) {
		COMM_ERR(fn, "phy_addr 0x%lx not page align\r\n", static_cast<unsigned long>(pa));
		return nullptr;
	}
	void *va = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(pa));
	// MAP_FAILED is not a null pointer, so it is turned into one here; callers need a single null
	// test for every kind of failure.
	if (va == MAP_FAILED) {
		COMM_ERR(fn, "mmap fail phy_addr 0x%lx, size 0x%x\r\n", static_cast<unsigned long>(pa), size);
		return nullptr;
	}
	VMEDIA_TRACE(MDX_DBG_COMMON, 3, "    map_addr(0x%08lx)\r\n", reinterpret_cast<unsigned long>(va));
	return va;
}

// Fills the request and the commit; the caller closes the descriptor on
// failure.
int relayout(const VENDOR_COMMON_POOL_LAYOUT *table)
{
	if (!table)
		return VMEDIA_ERR_NULL;
	crvmpp_relayout_req req{};
	// Tells the driver how many entries the request has room for; it is not the number in use.
	// Unused entries stay zero.
	req.capacity = CRVMPP_LAYOUT_MAX;
	uint32_t used = 0;
	for (int i = 0; i < VENDOR_COMMON_POOL_TABLE_NUM; i++) {
		const uint32_t *w = table[i].word;
		// A zero third word marks an unused row. Such rows are skipped and the others move up, so
		// the driver sees the used entries without gaps.
		if (w[2] == 0)
			continue;
		// The test comes before the store, so a table with too many used rows is refused before it
		// could write past req.entry, and nothing has been sent by then.
		if (used == CRVMPP_LAYOUT_MAX) {
			COMM_ERR("vendor_common_mem_relayout", "exceeds vb pool limit %d\r\n", CRVMPP_LAYOUT_MAX);
			return VMEDIA_ERR_TOO_MANY;
		}
		crvmpp_layout_entry &e = req.entry[used++];
		// The driver expects the first two words the other way round: a row {1, 2, 3, 4} is sent
		// as {2, 1, 3, 4}.
		e.word[0] = w[1];
		e.word[1] = w[0];
		e.word[2] = w[2];
		e.word[3] = w[3];
	}
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_RELAYOUT, &req) < 0)
		return VMEDIA_ERR_SYS;
	if (req.result < 0)
		return VMEDIA_ERR_NOT_SUP_ITEM;
	// The new layout takes two requests. The commit is sent only when the driver has accepted the
	// table, both by the ioctl's return and by result.
	crvmpp_commit_req commit{};
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_COMMIT, &commit) < 0)
		return VMEDIA_ERR_SYS;
	if (commit.result < 0)
		return VMEDIA_ERR_NOT_SUP_ITEM;
	return 0;
}

} // namespace

extern "C" {

// The id decides which record param must point to; nothing here can check that the two match.
int vendor_common_mem_set(uint32_t id, void *param)
{
	if (!param)
		return VMEDIA_ERR_NULL;
	switch (id) {
	case VENDOR_COMMON_MEM_ITEM_HOTPLUG: {
		const auto *p = static_cast<const VENDOR_COMMON_MEM_HOTPLUG *>(param);
		return vmedia::hotplug_set_p(p->phy_addr, p->size);
	}
	case VENDOR_COMMON_MEM_ITEM_MAX_BUF_CFG:
		// This item cannot fail: values outside the limits are adjusted and not refused, so the
		// caller sees 0 even when something was changed.
		vmedia::set_max_buf_cfg(*static_cast<const VENDOR_COMMON_MAX_BUF_CFG *>(param));
		return 0;
	default:
		COMM_ERR("vendor_common_mem_set", "Not Support parm id 0x%x\r\n", id);
		return VMEDIA_ERR_NOT_SUP;
	}
}

// Some records are also input: ddr_id or virt_addr must be filled in before the call. The
// descriptor is not tested here; while it is -1 the ioctl itself fails, which gives VMEDIA_ERR_SYS
// for VA2PA and VMEDIA_ERR_QUERY for the other items.
int vendor_common_mem_get(uint32_t id, void *param)
{
	if (!param)
		return VMEDIA_ERR_NULL;
	switch (id) {
	case VENDOR_COMMON_MEM_ITEM_BRIDGE_MEM:
		return get_bridge_mem(static_cast<VENDOR_COMMON_MEM_BRIDGE *>(param));
	case VENDOR_COMMON_MEM_ITEM_MAX_FREE_BLK:
		return get_max_free_blk(CRVMPP_IOC_MAX_FREE_BLK, static_cast<VENDOR_COMMON_MEM_FREE_BLK *>(param));
	case VENDOR_COMMON_MEM_ITEM_POOL_RANGE:
		return get_pool_range(static_cast<VENDOR_COMMON_MEM_POOL_RANGE *>(param));
	case VENDOR_COMMON_MEM_ITEM_MAX_FREE_BLK2:
		return get_max_free_blk(CRVMPP_IOC_MAX_FREE_BLK2, static_cast<VENDOR_COMMON_MEM_FREE_BLK *>(param));
	case VENDOR_COMMON_MEM_ITEM_VA2PA:
		return get_va2pa(static_cast<VENDOR_COMMON_MEM_VA2PA *>(param));
	default:
		COMM_ERR("vendor_common_mem_get", "Not Support parm id 0x%x\r\n", id);
		return VMEDIA_ERR_NOT_SUP;
	}
}

// Creates a pool of one block at a physical address that the driver reports, and maps it into the
// process. It works without crvmpp_hdl, so the common memory need not be initialised. The null
// checks return before either output is written.
int vendor_common_mem_alloc_fixed_pool(const char *name, uint64_t *phy_addr, void **virt_addr,
				       uint32_t size, uint32_t ddr_id)
{
	const char *fn = "vendor_common_mem_alloc_fixed_pool";
	if (!name) {
		COMM_ERR(fn, "name is NULL\r\n");
		return VMEDIA_ERR_NULL;
	}
	if (!phy_addr) {
		COMM_ERR(fn, "phy_addr is NULL\r\n");
		return VMEDIA_ERR_NULL;
	}
	if (!virt_addr) {
		COMM_ERR(fn, "virt_addr is NULL\r\n");
		return VMEDIA_ERR_NULL;
	}
	int fd = open(kMppPath, O_RDWR | O_SYNC);
	if (fd < 0) {
		COMM_ERR(fn, "open /dev/crvmpp error\r\n");
		return VMEDIA_ERR_SYS;
	}
	crvmpp_fixed_pool_req req{};
	copy_pool_name(req.name, name);
	req.size = size;
	// The pool is a single block that takes up the whole size, so one mapping covers it.
	req.blk_cnt = 1;
	req.ddr_id = ddr_id;
	void *va = nullptr;
	// A physical address of 0 counts as failure even when the ioctl succeeds.
	if (ioctl(fd, CRVMPP_IOC_FIXED_POOL, &req) < 0 || req.phy_addr == 0) {
		COMM_ERR(fn, "cre_fixedpool_fail\r\n");
	} else {
		// The driver gives a fixed pool no handle: when the mapping fails
		// the pool stays allocated in the driver.
		va = mem_mmap(fd, req.phy_addr, size);
		if (!va)
			COMM_ERR(fn, "mmap fail, pa = 0x%lx, size = 0x%x\r\n",
				 static_cast<unsigned long>(req.phy_addr), size);
	}
	// The descriptor is needed only up to here: a mapping made with mmap stays valid after its
	// descriptor is closed.
	close(fd);
	*phy_addr = va ? req.phy_addr : 0;
	*virt_addr = va;
	return va ? 0 : VMEDIA_ERR_FIXED_POOL;
}

int vendor_common_mem_relayout(const VENDOR_COMMON_POOL_LAYOUT *table)
{
	if (crvmpp_hdl < 0) {
		COMM_ERR("vendor_common_mem_relayout", "Please init mdx_common_mem firstly\r\n");
		return VMEDIA_ERR_NO_INIT;
	}
	int r = relayout(table);
	// Every failure inside relayout ends here, also a null table or too many rows. The -1 makes
	// later calls that test the descriptor report that memory is not initialised or not open,
	// instead of using a closed number.
	if (r != 0) {
		close(crvmpp_hdl);
		crvmpp_hdl = -1;
	}
	return r;
}

// Leaves the work to the media library, whereas vendor_common_mem_cache_sync_all sends its own
// request and adds details about the CPUs.
int vendor_common_mem_cache_sync(void *virt_addr, uint32_t size, uint32_t dir)
{
	return mdx_common_mem_cache_sync(virt_addr, size, dir);
}

int vendor_common_mem_cache_sync_all(void *virt_addr, uint32_t size, uint32_t dir)
{
	const char *fn = "vendor_common_mem_cache_sync_all";
	if (crvmpp_hdl < 0) {
		COMM_ERR(fn, "Please init mdx_common_mem firstly\r\n");
		return VMEDIA_ERR_NO_INIT;
	}
	if (size == 0) {
		COMM_ERR(fn, "size is 0\r\n");
		return VMEDIA_ERR_INVALID;
	}
	cpu_set_t set;
	static_assert(sizeof(set) == 128);
	// Pid 0 asks for the calling thread's own mask, so the counts below describe the CPUs that
	// this thread may run on and not those of the machine.
	if (sched_getaffinity(0, sizeof(set), &set) != 0) {
		COMM_ERR(fn, "sched_getaffinity fail %d\r\n", errno);
		return VMEDIA_ERR_SYS;
	}
	crvmpp_cache_sync_req req{};
	req.virt_addr = reinterpret_cast<uintptr_t>(virt_addr);
	req.size = size;
	req.dir = dir;
	req.cpu_count = static_cast<uint16_t>(CPU_COUNT(&set));
	// A thread allowed on CPUs 0 and 1 sends a count of 2 and id 1; one bound to CPU 0 sends a
	// count of 1 and id 0.
	req.cpu_id = CPU_ISSET(1, &set) ? 1 : 0;
	VMEDIA_TRACE(MDX_DBG_COMMON, 3,
		     "vendor_common_mem_cache_sync_all:\r\n    virt_addr(0x%08lx), size(0x%08x), dir(%d), "
		     "cpu_count(%d), cpu_id(%d)\r\n",
		     static_cast<unsigned long>(req.virt_addr), size, dir, req.cpu_count, req.cpu_id);
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_CACHE_SYNC, &req) < 0)
		return VMEDIA_ERR_SYS;
	return 0;
}

// Failure is reported through the returned id, so callers must compare it with
// VENDOR_COMMON_POOL_FAIL and not test for a negative number.
uint32_t vendor_common_mem_create_pool(const char *name, uint32_t blk_size, uint32_t blk_cnt,
				       uint32_t ddr_id)
{
	const char *fn = "vendor_common_mem_create_pool";
	VMEDIA_TRACE(MDX_DBG_COMMON, 2,
		     "vendor_common_mem_create_pool:\r\n    ddr(%d), blk_size(0x%08x), blk_cnt(%d), name(%s)\r\n",
		     ddr_id, blk_size, blk_cnt, name ? name : "NULL");
	if (crvmpp_hdl < 0)
		return VENDOR_COMMON_POOL_FAIL;
	if (blk_size == 0) {
		COMM_ERR(fn, "blk_size is 0\r\n");
		return VENDOR_COMMON_POOL_FAIL;
	}
	crvmpp_create_pool_req req{};
	// The name is optional here, unlike for a fixed pool: a null pointer stands for "user".
	copy_pool_name(req.name, name ? name : "user");
	req.blk_size = blk_size;
	req.blk_cnt = blk_cnt;
	req.ddr_id = ddr_id;
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_CREATE_POOL, &req) < 0) {
		VMEDIA_TRACE(MDX_DBG_COMMON, 0, "    ioctl create pool fail\r\n");
		COMM_ERR(fn, "cre_pool_fail\r\n");
		return VENDOR_COMMON_POOL_FAIL;
	}
	// The driver can refuse a pool although the ioctl itself succeeds; an id with all 64 bits set
	// says so.
	if (req.pool == kPoolFail) {
		VMEDIA_TRACE(MDX_DBG_COMMON, 0, "    create pool fail\r\n");
		COMM_ERR(fn, "cre_pool_fail\r\n");
		return VENDOR_COMMON_POOL_FAIL;
	}
	return static_cast<uint32_t>(req.pool);
}

int vendor_common_mem_destroy_pool(uint32_t pool)
{
	VMEDIA_TRACE(MDX_DBG_COMMON, 2, "vendor_common_mem_destroy_pool:\r\n    pool(0x%08x)\r\n", pool);
	if (crvmpp_hdl < 0)
		return VMEDIA_ERR_NOT_OPEN;
	crvmpp_destroy_pool_req req{};
	req.pool = pool;
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_DESTROY_POOL, &req) < 0) {
		COMM_ERR("vendor_common_mem_destroy_pool", "destroy pool fail, pool = 0x%x\r\n", pool);
		return VMEDIA_ERR_SYS;
	}
	// A refusal by the driver is told apart from a failed ioctl, which has returned VMEDIA_ERR_SYS
	// above.
	return req.result < 0 ? VMEDIA_ERR_NOT_SUP_ITEM : 0;
}

int vendor_common_mem_lock_block(uint64_t blk)
{
	if (crvmpp_hdl < 0)
		return VMEDIA_ERR_NOT_OPEN;
	crvmpp_lock_blk_req req{};
	req.blk = blk;
	if (ioctl(crvmpp_hdl, CRVMPP_IOC_LOCK_BLK, &req) < 0)
		return VMEDIA_ERR_SYS;
	// The same kind of driver refusal yields VMEDIA_ERR_INVALID for a block, where destroying a
	// pool yields VMEDIA_ERR_NOT_SUP_ITEM.
	return req.result < 0 ? VMEDIA_ERR_INVALID : 0;
}

int vendor_common_get_ddrid(uint32_t, uint32_t, uint32_t *ddr_id)
{
	if (!ddr_id)
		return VMEDIA_ERR_NULL;
	*ddr_id = 0;
	return 0;
}

} // extern "C"
