// lldev_ai's pattern runner on pattern files from the input, as they
// would come from the SD card: the job list, the PPU commands and the
// texture commands, with the runner's record. Any stand-in fault or a
// read or write outside the work buffer (ASan) aborts.
//
// Input: a record head (width, height, format, flags, c, e, mode, paths),
// then the three files, each a 16-bit length and its bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai_accel_model.h"
#include "fuzz_input.h"
#include "kstub.h"
#include "lldev_ai.h"
#include "oshim_test_api.h"

namespace {

std::string top_dir, pattern_dir;
// The work buffer of two paths of the largest frame, once for the process:
// per-input allocations would cost a leak scan each.
constexpr uint32_t kMaxPixels = 20000;
struct vos_mem_info work;
void *work_block;

void bring_up()
{
	kstub_set_autoadvance(1);
	static ai_accel::Model model;
	kstub_module_load("oshim");
	kstub_module_load("lldev_comm");
	model.plug();
	kstub_module_load("lldev_ai");
	if (lldev_ai_init())
		__builtin_trap();
	char dir[] = "/dev/shm/ai_patterns_XXXXXX";	/* memory: the files change every input */
	if (!mkdtemp(dir))
		__builtin_trap();
	top_dir = dir;
	atexit([] { (void)!system(("rm -rf " + top_dir).c_str()); });
	pattern_dir = top_dir + "/Pattern/JMISP/jmispl20002/";
	if (system(("mkdir -p " + pattern_dir).c_str()))
		__builtin_trap();
	kstub_fs_map("/mnt/sd", dir);
	vos_mem_init_info(&work, 1, 2 * (kMaxPixels * 3 + 30856), 0);
	work_block = vos_mem_alloc_contiguous(&work);
	if (!work_block)
		__builtin_trap();
}

void put_file(const char *name, const uint8_t *&p, const uint8_t *end)
{
	uint16_t len = 0;
	take(p, end, &len, 2);
	size_t n = (size_t)(end - p) < len ? (size_t)(end - p) : len;
	FILE *f = fopen((pattern_dir + name).c_str(), "wb");
	if (!f)
		__builtin_trap();
	fwrite(p, 1, n, f);
	fclose(f);
	p += n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool up = (bring_up(), true);
	(void)up;
	kstub_printk_clear();
	kstub_mmio_log_clear();
	const uint8_t *p = data, *end = data + size;
	struct {
		uint16_t w, h;
		uint8_t format, flags, mode, mode_base, paths;
		uint32_t c, e;
	} __attribute__((packed)) head;
	take(p, end, &head, sizeof(head));

	static const char *const ppu[] = { "ll_cmd_ppu_y.bin", "ll_cmd_ppu_bayer12b.bin",
					   "ll_cmd_ppu_yuv.bin" };
	const bool texture = head.flags & 1;
	put_file(texture ? "jmispl20002_tex.bin" : "jmispl20002_0.bin", p, end);
	put_file(ppu[head.format % 3], p, end);
	put_file("ll_cmd_ppu_texture.bin", p, end);

	JMISP_PATTERN_PARAM rec[2];
	memset(rec, 0, sizeof(rec));
	for (auto &r : rec) {
		// Frames up to 2 x 1100 blocks of tiles, and no more than 60 KB.
		r.height = head.h % 1100;
		r.width = head.w % 2200;
		if ((uint64_t)r.width * r.height > kMaxPixels)
			r.width = kMaxPixels / r.height;
		r.format = head.format % 4;	// 3: refused
		r.texture = texture;
		r.frame_addr = 0x901000000ull;
		r.frame_addr2 = 0x902000000ull;
		r.ring0_a = head.flags & 2 ? 0x903000000ull : 0;
		r.extra0 = 0x904000000ull;
		r.mode = head.mode;
		r.mode_base = head.mode_base;
		r.c = head.c;
		r.e = head.e;
		r.flag = head.flags >> 7;
	}
	rec[0].path_num = head.paths % 6;	// 5 paths: refused
	rec[0].next = head.flags & 4 ? &rec[1] : nullptr;

	set_jmisp_parm(rec, reinterpret_cast<void *>(static_cast<uintptr_t>(work.va)), work.pa);
	return 0;
}
