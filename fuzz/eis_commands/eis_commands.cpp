// crv_eis's outside input on the kernel stand-in: "cmd" lines written to
// /proc and ioctl records from the client, mixed with the flow's calls.
// Any stand-in fault (sleeping under the lock, a leak, a warning) aborts.
//
// Input: a sequence of steps, each a selector byte and its bytes:
//   0 len line      write a command line of len bytes to "cmd"
//   1 cmd record    an ioctl with a 32-bit command and up to 1800 record bytes
//   2 count         the flow queues the message of a frame count
//   3 count size    the flow fetches a table (no waiting)
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crv_eis.h"
#include "fuzz_input.h"
#include "kstub.h"
#include "vdoprc_eis.h"

namespace {

struct kstub_file *dev;
uint8_t lut[EIS_LUT_MAX_SIZE + 1];

void bring_up()
{
	kstub_set_autoadvance(1);	// a fuzzed time-out must not block the run
	// An empty line dumps every queue (some forty lines), so an input of
	// zeros would spend its time formatting text nobody reads.
	kstub_printk_discard(1);
	kstub_module_load("oshim");
	kstub_module_load("vstrm_videoprocess");
	kstub_module_load("crv_eis");
	kstub_platform_device_add("crv_eis", "crv,crv_eis");
	int err;
	dev = kstub_dev_open("crv_eis", &err);
	if (!dev)
		__builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool up = (bring_up(), true);
	(void)up;
	const uint8_t *p = data, *end = data + size;
	alignas(8) uint8_t rec[EIS_MSG_SIZE + 8];

	while (p < end) {
		uint8_t op = *p++ % 4;
		if (op == 0) {
			uint8_t len = 0;
			take(p, end, &len, 1);
			char line[256];
			size_t n = take(p, end, line, len);
			kstub_proc_write("medial/vendor/eis/cmd", line, n);
		} else if (op == 1) {
			uint32_t cmd;
			uint16_t len;
			take(p, end, &cmd, 4);
			take(p, end, &len, 2);
			take(p, end, rec, len % sizeof(rec));
			if (cmd == EIS_IOC_PUT_OUT) {
				// The body pointer is the client's; keep it inside our buffer.
				EIS_OUT_RECORD *o = reinterpret_cast<EIS_OUT_RECORD *>(rec);
				o->lut_buffer = lut;
			} else if (cmd == EIS_IOC_GET_MSG) {
				reinterpret_cast<EIS_MSG_RECORD *>(rec)->timeout_ms %= 100;
			}
			kstub_dev_ioctl(dev, cmd, rec);
		} else if (op == 2) {
			uint64_t count;
			take(p, end, &count, 8);
			vdoprc_eis_trigger(count, nullptr, 0);
		} else {
			EIS_OUT_REQUEST req = {};
			uint16_t bsize;
			take(p, end, &req.frame_count, 8);
			take(p, end, &bsize, 2);
			req.buf = lut;
			req.buf_size = bsize % (sizeof(lut) + 1);
			vdoprc_eis_output(&req);
		}
	}
	return 0;
}
