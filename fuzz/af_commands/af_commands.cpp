// The AF module's other outside input: /proc command lines, "dbglevel"
// lines and ioctl records of the AF family through the ISP driver's node,
// mixed with frames, so commands meet running searches. Any stand-in
// fault, overrun or leak aborts.
//
// Input: a sequence of steps, each a selector byte and its bytes:
//   0 len line    a line to "cmd" (lines naming a path are left out: the
//                 configuration loader has a target of its own)
//   1 len line    a line to "dbglevel"
//   2 cmd record  an ioctl with a 32-bit command and a record of up to
//                 544 bytes (paths in the loaders' records point nowhere)
//   3 which       a read of "cmd", "info", "help" or "dbglevel"
//   4 id n        n frames of id 0 or 2
#include "af_fuzz.h"

namespace {

struct kstub_file *node;

size_t take(const uint8_t *&p, const uint8_t *end, void *out, size_t n)
{
	size_t k = (size_t)(end - p) < n ? (size_t)(end - p) : n;
	memset(out, 0, n);
	memcpy(out, p, k);
	p += k;
	return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool up = (af_fuzz::bring_up(), true);
	(void)up;
	if (!node) {
		int err;
		node = kstub_dev_open("crv_isp", &err);
	}
	kstub_printk_clear();	// the captured log would grow run after run
	af_fuzz::stir();
	const uint8_t *p = data, *end = data + size;
	alignas(8) uint8_t rec[ISP_AF_IOC_BUF_SIZE + 16];
	static char out[16384];

	while (p < end) {
		uint8_t op = *p++ % 5;
		if (op <= 1) {
			uint16_t len = 0;
			take(p, end, &len, 2);
			char line[300];
			size_t n = take(p, end, line, len % sizeof(line));
			if (op == 0 && memchr(line, '/', n))
				continue;
			kstub_proc_write(op ? "medial/vendor/af/dbglevel" : "medial/vendor/af/cmd", line, n);
		} else if (op == 2) {
			uint32_t cmd;
			uint16_t len;
			take(p, end, &cmd, 4);
			take(p, end, &len, 2);
			take(p, end, rec, len % sizeof(rec));
			if ((cmd & 0xFF) == AF_ITEM_RLD_CONFIG || (cmd & 0xFF) == AF_ITEM_RLD_DTSI)
				memset(rec + 4, 0, sizeof(rec) - 4);
			kstub_dev_ioctl(node, cmd, rec);
		} else if (op == 3) {
			static const char *const entries[] = { "cmd", "info", "help", "dbglevel" };
			uint8_t which = 0;
			take(p, end, &which, 1);
			kstub_proc_read((std::string("medial/vendor/af/") + entries[which % 4]).c_str(), out,
					sizeof(out));
		} else {
			uint8_t id = 0, n = 0;
			take(p, end, &id, 1);
			take(p, end, &n, 1);
			for (int i = 0; i < n % 16; i++)
				af_fuzz::frame(id & 1 ? 2 : 0);
		}
	}
	return 0;
}
