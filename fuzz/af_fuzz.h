// The AF module's fuzz targets: crv_af loaded once on the kernel stand-in
// with its ids 0 and 2, a file the target writes its input to, and the
// record calls of the item interface.
//
// Nothing here waits: the input file lies in memory (a memfd, opened by
// its /proc/self/fd path as the loaders open any path), and a frame runs
// the id's flow in the fuzzer's own thread, as the id's thread would on
// its trigger, instead of handing it over and waiting for the thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "af_int_cxx.h"
#include "crv_isp_sim.h"
#include "kstub.h"
#include "oshim_test_api.h"

namespace af_fuzz {

// A frame of id, its flow run here.
inline void frame(uint32_t id)
{
	af_trig_info t;
	if (crv_isp_sim_frame_record(id, &t) || af_flow_process(id, &t) == -5)
		__builtin_trap();
}

inline void bring_up()
{
	kstub_module_load("oshim");
	kstub_module_load("crv_isp");
	if (kstub_module_load("crv_af") || !af_get_param(0))
		__builtin_trap();
	// One frame of each id through its thread, the way the ISP driver
	// sends them; the targets' frames leave the threads idle.
	for (uint32_t id : { 0u, 2u }) {
		AF_CTRL_OBJ *o = af_task_get_ctrl_obj(id);
		uint32_t seen;
		crv_isp_sim_frame(id);
		vos_flag_wait(&seen, o->task.flag_id, AF_EVT_IDLE, 2 /* leaves it set */);
	}
	// The stand-in's kfree holds the last blocks back before freeing
	// them; with that ring full, every input frees as much as it
	// allocates, and the fuzzer does not take each one for a leak.
	kstub_alloc_quarantine_fill();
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
	static const int fd = memfd_create("af_fuzz", 0);
	static const std::string path = "/proc/self/fd/" + std::to_string(fd);
	if (fd < 0 || ftruncate(fd, 0) || pwrite(fd, data, size, 0) != (ssize_t)size)
		__builtin_trap();
	return path;
}

} // namespace af_fuzz
