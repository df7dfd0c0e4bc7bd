// The ISP and VPE control calls: two device nodes, each with its
// descriptor and initialised flag, six families of items, one mutex per
// family. An item call is one ioctl on the family's node with the
// caller's record; its number comes from the family's type letter, the
// item and its direction (sets write, gets read and write unless read-only;
// the size field names a pointer, 4 bytes only for the VERSION gets of the
// algorithm families and VPE).
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "crv_isp.h"
#include "crv_vpe.h"
#include "items.h"
#include "vendor_vpe.h"

// Apart from the two version getters, the exported functions are thin wrappers that hand a
// constant Node to node_init or node_uninit, or a constant Family to item_call. An item call
// checks the node's flag, finds the item in its family's table, takes the family's mutex unless
// the item is a wait, builds the ioctl number and runs it. The descriptors, flags and mutexes are
// the shared state; init and uninit change them without a lock, so init comes first and neither
// may overlap an item call.
int32_t isp_fd = -1;
int32_t is_vendor_isp_init;
pthread_mutex_t isp_mutex_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t iq_mutex_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t ae_mutex_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t af_mutex_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t awb_mutex_lock = PTHREAD_MUTEX_INITIALIZER;

namespace ispctl {
namespace {

// Writable because the getter returns a plain char pointer; callers share this one array, so a
// write through the pointer shows up for the next caller.
char isp_version[48] = "vendor_isp_ver_1_0_4";
char vpe_version[36] = "vendor_vpe_ver_1_0_0";

// Points at the descriptor and flag instead of copying them, so a const Node still lets node_init
// and node_uninit change the live variables.
struct Node {
	int32_t *fd;
	int32_t *inited;
	const char *path;
	const char *not_init;
};

int32_t vpe_fd = -1;
int32_t is_vendor_vpe_init;
pthread_mutex_t vpe_mutex_lock = PTHREAD_MUTEX_INITIALIZER;

const Node isp_node = { &isp_fd, &is_vendor_isp_init, CRV_ISP_NODE,
			"crv_isp is not initialised yet. \n" };
const Node vpe_node = { &vpe_fd, &is_vendor_vpe_init, CRV_VPE_NODE,
			"crv_vpe is not initialised yet. \n" };

// What item_call needs to serve one family; the six constants below differ only in this data, not
// in code path.
struct Family {
	char magic;
	const char *prefix;
	const Node *node;
	pthread_mutex_t *lock;
	const Items *items;
	// Formats with one integer conversion, which must agree with the unsigned_item argument the
	// family's wrappers pass: %u for AF, %d elsewhere.
	const char *get_unsupported, *set_unsupported;
	const char *fail;		// after the ioctl name
	bool small_version;		// its VERSION get has a size field of 4
	bool has_waits;			// ISP common: four gets wait for the sensor
};

const Family isp_family = { ISP_IOC_MAGIC, "ISP_IOC_", &isp_node, &isp_mutex_lock, &isp_items,
			    "vendor_common_get not support item %d \n",
			    "vendor_common_set not support item %d \n", " fail. \n", false, true };
const Family iq_family = { IQ_IOC_MAGIC, "IQ_IOC_", &isp_node, &iq_mutex_lock, &iq_items,
			   "vendor_iq_get not support item %d \n", "vendor_iq_set not support item %d \n",
			   " fail. \n", true, false };
const Family ae_family = { AE_IOC_MAGIC, "AE_IOC_", &isp_node, &ae_mutex_lock, &ae_items,
			   "vendor_ae_get not support item %d \n", "vendor_ae_set not support item %d \n",
			   " fail. \n", true, false };
const Family af_family = { AF_IOC_MAGIC, "AF_IOC_", &isp_node, &af_mutex_lock, &af_items,
			   "vendor_af_get not support item %u\n", "vendor_af_set not support item %u\n",
			   " fail. \n", true, false };
const Family awb_family = { AWB_IOC_MAGIC, "AWB_IOC_", &isp_node, &awb_mutex_lock, &awb_items,
			    "vendor_awb_get not support item %d \n",
			    "vendor_awb_set not support item %d \n", " fail. \n", true, false };
const Family vpe_family = { VPE_IOC_MAGIC, "VPE_IOC_", &vpe_node, &vpe_mutex_lock, &vpe_items,
			    "vendor_vpe_get not support item %d \n",
			    "vendor_vpe_set not support item %d \n", " fail \n", true, false };

// The Linux ioctl encoding: direction, size, type letter, number.
constexpr uint32_t IOC_WRITE = 1, IOC_READ = 2;
// Example: ioc(3, 'q', 10, 8) gives 0xC0000000 | 0x00080000 | 0x7100 | 0x0A = 0xC008710A.
constexpr uint32_t ioc(uint32_t dir, char type, uint32_t nr, uint32_t size)
{
	// The step through uint8_t keeps a negative char from sign-extending into the size and
	// direction bits.
	return dir << 30 | size << 16 | uint32_t(uint8_t(type)) << 8 | nr;
}

// Holds a mutex for a scope; a null pointer means hold nothing, which is how the waits go
// unlocked. Copying is deleted because a copy would unlock a second time.
class Lock {
public:
	explicit Lock(pthread_mutex_t *m) : m_(m)
	{
		if (m_)
			pthread_mutex_lock(m_);
	}
	~Lock()
	{
		if (m_)
			pthread_mutex_unlock(m_);
	}
	Lock(const Lock &) = delete;
	Lock &operator=(const Lock &) = delete;

private:
	pthread_mutex_t *m_;
};

// Number and direction must both match: IQ item 55 is get only, so asking for it with SET gives
// nullptr. The 64-bit item keeps -1 and values above 65535 from matching a 16-bit nr.
const Item *find(const Items &items, int64_t item, uint8_t dir)
{
	for (size_t i = 0; i < items.count; i++)
		if (items.item[i].nr == item && (items.item[i].dirs & dir))
			return &items.item[i];
	return nullptr;
}

// The has_waits test matters because the numbers recur: 32 is also NR in the IQ table, which must
// stay locked.
bool is_wait(const Family &f, const Item &it)
{
	return f.has_waits && (it.nr == 32 || it.nr == 59 || it.nr == 60 || it.nr == 61);
}

void print_failure(const Family &f, const Item &it, bool get)
{
	const char *own = get ? it.get_fail : it.set_fail;
	const char *name = it.name;
	// Compared character by character, stopping at the first mismatch, so names shorter than four
	// characters are not read past their terminator.
	bool reload = name[0] == 'R' && name[1] == 'L' && name[2] == 'D' && name[3] == '_';

	if (own)
		printf("%s", own);
	else
		printf("%s%s%s%s", f.prefix, reload ? "" : get ? "GET_" : "SET_", name, f.fail);
}

int item_call(const Family &f, int64_t item, void *rec, bool get, bool unsigned_item)
{
	// Tested before the mutex is touched, since node_uninit destroys the mutexes.
	if (!*f.node->inited) {
		printf("%s", f.node->not_init);
		return VENDOR_ISP_E_NOT_INIT;
	}
	const Item *it = find(*f.items, item, get ? GET : SET);
	// An unknown item also takes the lock, so its message is printed under the family's mutex.
	Lock lock(it && is_wait(f, *it) ? nullptr : f.lock);
	if (!it) {
		// The cast restores the 32-bit value the format expects: 0xFFFFFFFF prints as 4294967295
		// for AF and as -1 for the others.
		if (unsigned_item)
			printf(get ? f.get_unsupported : f.set_unsupported, (uint32_t)item);
		else
			printf(get ? f.get_unsupported : f.set_unsupported, (int32_t)item);
		return 0;
	}
	// A set is 1; a get is 2 with RO and otherwise 3, so ISP item 5 encodes 2 and item 9 encodes
	// 3.
	uint32_t dir = !get ? IOC_WRITE : (it->dirs & RO) ? IOC_READ : IOC_READ | IOC_WRITE;
	uint32_t size = get && it->nr == 0 && f.small_version ? 4 : 8;
	int ret = ioctl(*f.node->fd, ioc(dir, f.magic, it->nr, size), rec);
	if (ret < 0) {
		print_failure(f, *it, get);
		return VENDOR_ISP_E_NODE;
	}
	return ret;
}

int node_init(const Node &n, pthread_mutex_t *const *locks, size_t nlocks, const char *inited,
	      const char *open_fail)
{
	// Refused before anything changes, so a second init neither resets mutexes in use nor opens
	// another descriptor.
	if (*n.inited) {
		printf("%s", inited);
		return VENDOR_ISP_E_INITED;
	}
	// node_uninit destroys these, so an init after it has to make them usable again.
	for (size_t i = 0; i < nlocks; i++)
		pthread_mutex_init(locks[i], nullptr);
	*n.fd = open(n.path, O_RDWR);
	// The flag is still 0 here, so item calls go on being refused and init can be tried again.
	if (*n.fd < 0) {
		printf("%s", open_fail);
		return VENDOR_ISP_E_NODE;
	}
	*n.inited = 1;
	return 0;
}

int node_uninit(const Node &n, pthread_mutex_t *const *locks, size_t nlocks)
{
	if (!*n.inited) {
		printf("%s", n.not_init);
		return VENDOR_ISP_E_NOT_INIT;
	}
	for (size_t i = 0; i < nlocks; i++)
		pthread_mutex_destroy(locks[i]);
	// Closing leaves the old number in the variable; the cleared flag is what stops later item
	// calls.
	if (*n.fd != -1)
		close(*n.fd);
	*n.inited = 0;
	return 0;
}

// The counts 5 and 1 passed by the init and uninit wrappers must match the lengths of these
// arrays.
pthread_mutex_t *const isp_locks[] = { &isp_mutex_lock, &iq_mutex_lock, &ae_mutex_lock,
				       &af_mutex_lock, &awb_mutex_lock };
pthread_mutex_t *const vpe_locks[] = { &vpe_mutex_lock };

} // namespace
} // namespace ispctl

using namespace ispctl;

extern "C" {

char *vendor_isp_get_ver(void)
{
	return isp_version;
}

int vendor_isp_init(void)
{
	return node_init(isp_node, isp_locks, 5, "crv_isp is already initialised. \n",
			 "Open crv_isp fail. \n");
}

int vendor_isp_uninit(void)
{
	return node_uninit(isp_node, isp_locks, 5);
}

int vendor_isp_get_common(uint32_t item, void *rec)
{
	return item_call(isp_family, item, rec, true, false);
}

int vendor_isp_set_common(int32_t item, void *rec)
{
	return item_call(isp_family, item, rec, false, false);
}

int vendor_isp_get_iq(int32_t item, void *rec)
{
	return item_call(iq_family, item, rec, true, false);
}

int vendor_isp_set_iq(int32_t item, void *rec)
{
	return item_call(iq_family, item, rec, false, false);
}

int vendor_isp_get_ae(int32_t item, void *rec)
{
	return item_call(ae_family, item, rec, true, false);
}

int vendor_isp_set_ae(int32_t item, void *rec)
{
	return item_call(ae_family, item, rec, false, false);
}

int vendor_isp_get_af(uint32_t item, void *rec)
{
	return item_call(af_family, item, rec, true, true);
}

int vendor_isp_set_af(uint32_t item, void *rec)
{
	return item_call(af_family, item, rec, false, true);
}

int vendor_isp_get_awb(int32_t item, void *rec)
{
	return item_call(awb_family, item, rec, true, false);
}

int vendor_isp_set_awb(int32_t item, void *rec)
{
	return item_call(awb_family, item, rec, false, false);
}

char *vendor_vpe_get_ver(void)
{
	return vpe_version;
}

int vendor_vpe_init(void)
{
	return node_init(vpe_node, vpe_locks, 1, "crv_vpe is already initialised. \n",
			 "Open crv_vpe fail. \n");
}

int vendor_vpe_uninit(void)
{
	return node_uninit(vpe_node, vpe_locks, 1);
}

int vendor_vpe_get_cmd(uint32_t item, void *rec)
{
	return item_call(vpe_family, item, rec, true, false);
}

int vendor_vpe_set_cmd(int32_t item, void *rec)
{
	return item_call(vpe_family, item, rec, false, false);
}

} // extern "C"
