// lldev_ai's outside input on the modelled accelerator: command lines
// written to /proc "lldev_ai/cmd", numbers to "gating_en" and "dbglevel",
// and ioctl records on "/dev/crv_ai_module0". Any stand-in fault (an
// access outside a register window, a storm, a leak, a warning) aborts.
//
// Input: a sequence of steps, each a selector byte and its bytes:
//   0 len line        a "cmd" line ("pattern" lines are the other target's)
//   1 len text        a "gating_en" write
//   2 len text        a "dbglevel" write
//   3 k record        ioctl command k (of the device's, or a raw 32-bit one) with a record
// Raw register writes may enable an interrupt nobody serves: the line's
// storm is the hardware left that way by root, not a fault of the driver.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ai_accel_model.h"
#include "fuzz_input.h"
#include "kstub.h"
#include "lldev_ai_ioctl.h"
#include "oshim_test_api.h"

namespace {

struct kstub_file *dev;
struct vos_mem_info list_info;
void *list_block;	// kept for the process's life

void on_fault(const char *what)
{
	if (!strstr(what, "storms"))
		__builtin_trap();
}

void bring_up()
{
	kstub_set_fault_handler(on_fault);
	kstub_set_autoadvance(1);	// a frame-end wait that times out must not block
	static ai_accel::Model model;	// lives as long as the process
	kstub_module_load("oshim");
	kstub_module_load("lldev_comm");
	model.plug();
	kstub_module_load("lldev_ai");
	int err;
	dev = kstub_dev_open("crv_ai_module0", &err);
	if (!dev)
		__builtin_trap();
	vos_mem_init_info(&list_info, 1, 4096, 0);
	list_block = vos_mem_alloc_contiguous(&list_info);	// a job list the self-test may run
	if (!list_block)
		__builtin_trap();
}

const unsigned int kCommands[] = { AI_IOC_NOP, AI_IOC_NOP2, AI_IOC_REG_READ, AI_IOC_REG_WRITE,
				   AI_IOC_REG_LIST_READ, AI_IOC_REG_LIST_WRITE,
				   AI_IOC_GET_VERSION, AI_IOC_SELF_TEST };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool up = (bring_up(), true);
	(void)up;
	kstub_printk_clear();	// the captured log would grow run after run
	kstub_mmio_log_clear();
	const uint8_t *p = data, *end = data + size;
	alignas(8) uint8_t rec[sizeof(AI_REG_LIST) + 8];

	while (p < end) {
		uint8_t op = *p++ % 4;
		if (op <= 2) {
			static const char *const entries[] = { "lldev_ai/cmd", "lldev_ai/gating_en",
							       "lldev_ai/dbglevel" };
			uint8_t len = 0;
			take(p, end, &len, 1);
			char line[128];
			size_t n = take(p, end, line, len % sizeof(line));
			if (op == 0 && memmem(line, n, "pat", 3))
				continue;	// file paths: not this target's input
			kstub_proc_write(entries[op], line, n);
		} else {
			uint8_t k = 0, len = 0;
			unsigned int cmd;
			take(p, end, &k, 1);
			if (k < sizeof(kCommands) / sizeof(kCommands[0]))
				cmd = kCommands[k];
			else
				take(p, end, &cmd, 4);
			take(p, end, &len, 1);
			take(p, end, rec, len % sizeof(rec));
			if (cmd == AI_IOC_SELF_TEST) {
				// Bounded runs on a list the job manager can reach or not.
				AI_TEST_PARAM *t = reinterpret_cast<AI_TEST_PARAM *>(rec);
				t->runs = t->runs % 3 + 1;
				if (t->ll_addr & 1)
					t->ll_addr = list_info.pa;
			}
			kstub_dev_ioctl(dev, cmd, rec);
		}
	}
	return 0;
}
