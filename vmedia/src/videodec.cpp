// Video decoder parameters: three plain sets on an in-port, one plain get
// on an out-port.
#include "vendor_video.h"

#include <stdio.h>

#include "flow.h"

using namespace vmedia;

namespace {

constexpr unit_range kUnits = {0x2300, 0x2300, 0x121};

// Returns 0 for an item that cannot be set, which works as a marker because no listed parameter id
// is 0. Item 2 is missing since it is the one that vendor_videodec_get reads.
uint32_t set_param_id(uint32_t item)
{
	switch (item) {
	case 0:
		return 0x08000A10;
	case 1:
		return 0x08000A11;
	case 3:
		return 0x08000A12;
	default:
		return 0;
	}
}

} // namespace

extern "C" {

int vendor_videodec_set(uint32_t path_id, uint32_t item, void *value)
{
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	if (!value)
		return VMEDIA_ERR_NULL;
	uint32_t unit;
	int r = check_device(path_id, kUnits, &unit);
	if (r != 0)
		return r;
	uint32_t param_id = set_param_id(item);
	if (param_id == 0) {
		printf("vendor_videodec_set not support item %d \n", item);
		return VMEDIA_ERR_NOT_SUP_ITEM;
	}
	// In-ports count from 1, so 0 is refused along with numbers above kPortMax. The item has been
	// checked by now, so its error wins over a bad port.
	uint32_t b = path_in(path_id);
	if (b < 1 || b > kPortMax)
		return VMEDIA_ERR_BAD_PORT;
	return flow_set({"vendor_videodec_set", false}, dest_of(unit, in_port_code(b)), param_id, first_u32(value));
}

int vendor_videodec_get(uint32_t path_id, uint32_t item, void *out)
{
	uint32_t unit;
	int r = check_device(path_id, kUnits, &unit);
	if (r != 0)
		return r;
	uint32_t c = path_out(path_id);
	if (c == 0)
		return VMEDIA_ERR_NO_ID;
	if (c > kPortMax)
		return VMEDIA_ERR_BAD_PORT;
	// Other items return 0 and leave *out untouched, so 0 alone does not prove that a value was
	// written.
	if (item != 2)
		return 0;
	// Checked here rather than left to a failing ioctl.
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	if (!out)
		return VMEDIA_ERR_NULL;
	return flow_get_u32({"vendor_videodec_get", false}, dest_of(unit, out_port_code(c)), 0x08000A0F, out);
}

} // extern "C"
