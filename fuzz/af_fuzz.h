// The AF module's fuzz targets: crv_af loaded once on the kernel stand-in
// with its ids 0 and 2, a file the target writes its input to, and the
// record calls of the item interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <linux/types.h>
typedef __u8 u8;
typedef __s8 s8;
typedef __u16 u16;
typedef __s16 s16;
typedef __u32 u32;
typedef __s32 s32;
typedef __u64 u64;
typedef __s64 s64;
extern "C" {
#include "af_int.h"
}
#include "crv_isp_sim.h"
#include "kstub.h"
#include "oshim_test_api.h"

namespace af_fuzz {

inline void bring_up()
{
	kstub_module_load("oshim");
	kstub_module_load("crv_isp");
	if (kstub_module_load("crv_af") || !af_get_param(0))
		__builtin_trap();
}

// The module's idle threads sleep on their flags, and the stand-in takes a
// sleeper that sees nothing for 20 s as stuck: the clock moves a little
// every so often.
inline void stir()
{
	static unsigned n;
	if (++n % 64 == 0)
		kstub_advance_ns(1000);
}

// The input as a file of this process; its path.
inline const std::string &write_file(const uint8_t *data, size_t size)
{
	static const std::string path = "/tmp/af_fuzz_" + std::to_string(getpid());
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		__builtin_trap();
	fwrite(data, 1, size, f);
	fclose(f);
	return path;
}

// A frame of id, served by its thread before this returns.
inline void frame(uint32_t id)
{
	crv_isp_sim_frame(id);
	AF_CTRL_OBJ *o = af_task_get_ctrl_obj(id);
	uint32_t seen;
	vos_flag_wait(&seen, o->task.flag_id, AF_EVT_IDLE, 2);
}

} // namespace af_fuzz
