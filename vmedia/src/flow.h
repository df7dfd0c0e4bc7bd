/* The flow parameter call shared by every unit: one vendor_flow_param_ioc
 * record per ioctl on the media library's flow descriptor, the result rule,
 * and the path_id arithmetic of the units. */
#ifndef VMEDIA_FLOW_H
#define VMEDIA_FLOW_H

#include <stdint.h>

#include "drivers.h"
#include "medial.h"
#include "vmedia_export.h"

namespace vmedia {

constexpr uint32_t kPortUnit = 0xFFFF; // port code of the unit itself
constexpr uint32_t kPortMax = 16;

inline uint32_t path_dev(uint32_t path_id) { return path_id >> 16; }
inline uint32_t path_in(uint32_t path_id) { return (path_id >> 8) & 0xFF; }
inline uint32_t path_out(uint32_t path_id) { return path_id & 0xFF; }
inline bool path_is_ctrl(uint32_t path_id) { return (path_id & 0xFFFF) == kPortUnit; }

inline uint32_t dest_of(uint32_t unit, uint32_t port_code) { return unit << 16 | port_code; }
inline uint32_t out_port_code(uint32_t port) { return port - 1; }
inline uint32_t in_port_code(uint32_t port) { return 0x80 + port - 1; }

/* Device ids first..last map to flow units first_unit onwards. */
struct unit_range {
	uint32_t first;
	uint32_t last;
	uint32_t first_unit;
};

/* -30 for device half 0, -31 outside the range, else 0 with *unit set. */
int check_device(uint32_t path_id, const unit_range &range, uint32_t *unit);

/* True when the media library has the flow device open. */
bool flow_is_open();

/* Who reports a system failure, and in which form. */
struct flow_caller {
	const char *name;
	bool capture_form; /* the capture calls' coloured ERR line */
};

/* Issues one request; returns the ioctl's result, with the driver's rv
 * and (for a get of a plain value) the answer. */
int flow_ioctl(unsigned long request, uint32_t dest, uint32_t param_id, uint64_t value, uint32_t size,
	       int32_t *rv, uint64_t *answer = nullptr);

/* The result rule: 0 when the ioctl and the driver succeeded, -11 when the
 * driver put an rv, the driver's code -1000..-1 unchanged when the ioctl
 * failed; any other failure prints the system-fail line and gives rv, or
 * -11 when rv does not say failure (no driver code was written). */
int flow_result(const flow_caller &who, int ioctl_result, int32_t rv);

/* flow_ioctl then flow_result. */
int flow_set(const flow_caller &who, uint32_t dest, uint32_t param_id, uint64_t value, uint32_t size = 0);
int flow_get(const flow_caller &who, uint32_t dest, uint32_t param_id, uint64_t value, uint32_t size,
	     uint64_t *answer = nullptr);

/* A plain get whose answer's low 32 bits go to out on full success. */
int flow_get_u32(const flow_caller &who, uint32_t dest, uint32_t param_id, void *out);

/* The address of a record as the ioctl's value. */
inline uint64_t addr_of(const void *p) { return reinterpret_cast<uintptr_t>(p); }

/* The first u32 of a caller's value, zero- or sign-extended. */
uint32_t first_u32(const void *value);
inline uint64_t sign_extended(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

} // namespace vmedia

#endif
