// crv_vstrm_csitx's outside input on the kernel stand-in: ioctl records of
// "/proc/crv_csi_tx" from the client, mixed with frame ends of the driver.
// Any stand-in fault (sleeping in the frame-end callback, a lock left held)
// aborts, and so does a pool lock that a close does not give back.
//
// Input: a sequence of steps, each a selector byte and its bytes:
//   0 cmd payload   a record of the right version, command and up to 352 bytes
//   1 record        a whole 360-byte record as it comes (any version)
//   2               the driver ends its oldest frame in flight
//   3 a0 a1         the driver reports the end of a frame of these addresses
//   4 call code     every later driver call of that kind fails with -code
//                   (0: succeeds again)
//   5 code          every later pool lock fails with -code (0: succeeds again)
// Injected failures end with the input, before the closing checks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crv_csi_tx.h"
#include "csi_tx_standin.h"
#include "fuzz_input.h"
#include "kstub.h"
#include "vb_standin.h"

namespace {

struct kstub_proc_file *entry;

void bring_up()
{
	kstub_set_autoadvance(1); // a frame-end wait that nothing ends must not block the run
	kstub_param_set("lldev_csi_tx", "frame_ms", "0");
	kstub_param_set("lldev_csi_tx", "wait_ms", "1");
	kstub_module_load("oshim");
	kstub_module_load("lldev_csi_tx");
	kstub_module_load("vstrm_common");
	kstub_module_load("crv_vstrm_csitx");
	int err;
	entry = kstub_proc_open("crv_csi_tx", &err);
	if (!entry)
		__builtin_trap();
}

long issue(CSI_TX_IOCTL_RECORD &r)
{
	return kstub_proc_ioctl(entry, 0, reinterpret_cast<unsigned long>(&r));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool up = (bring_up(), true);
	(void)up;
	kstub_printk_clear(); // the captured log would grow run after run
	const uint8_t *p = data, *end = data + size;
	CSI_TX_IOCTL_RECORD r;

	while (p < end) {
		uint8_t op = *p++ % 6;
		if (op == 0) {
			uint8_t cmd = 0;
			take(p, end, &cmd, 1);
			memset(&r, 0, sizeof(r));
			r.version = CSI_TX_IOCTL_VERSION;
			r.cmd = cmd % 12;
			take(p, end, r.payload.data, 48);
			// The frame fields past the first 48 bytes: addresses, block, lane.
			take(p, end, &r.payload.frame.addr, sizeof(r.payload.frame.addr));
			take(p, end, &r.payload.frame.blk, sizeof(r.payload.frame.blk));
			take(p, end, &r.payload.frame.lane, sizeof(r.payload.frame.lane));
			issue(r);
		} else if (op == 1) {
			take(p, end, &r, sizeof(r));
			issue(r);
		} else if (op == 2) {
			csi_tx_standin_frame_end();
		} else if (op == 3) {
			uint64_t a[2];
			take(p, end, a, sizeof(a));
			csi_tx_cb_func cb = csi_tx_standin_callback();
			if (cb) {
				kstub_hardirq_enter();
				cb(a[0], a[1]);
				kstub_hardirq_exit();
			}
		} else if (op == 4) {
			uint8_t f[2] = {};
			take(p, end, f, sizeof(f));
			csi_tx_standin_fail(f[0] % CSI_TX_CALLS, -f[1]);
		} else {
			uint8_t code = 0;
			take(p, end, &code, 1);
			vb_standin_fail_lock(-code);
		}
	}
	for (int c = 0; c < CSI_TX_CALLS; c++)
		csi_tx_standin_fail(c, 0);
	vb_standin_fail_lock(0);
	// A close gives back every block still in flight.
	memset(&r, 0, sizeof(r));
	r.version = CSI_TX_IOCTL_VERSION;
	r.cmd = CSI_TX_CMD_OPEN;
	r.payload.clk_rate = CSI_TX_CLK_RATE_MAX;
	issue(r);
	r.cmd = CSI_TX_CMD_CLOSE;
	issue(r);
	if (vb_standin_locks_total() != 0 || vb_standin_unbalanced() != 0)
		__builtin_trap();
	return 0;
}
