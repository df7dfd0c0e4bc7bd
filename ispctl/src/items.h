// The item tables of the ISP and VPE families: number, name, directions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ispctl {

enum : uint8_t {
	GET = 1,	// the item exists as a get
	SET = 2,	// and as a set
	BOTH = GET | SET,
	RO = 4,		// its get is read-only (not read-and-write)
};

struct Item {
	uint16_t nr;
	uint8_t dirs;
	const char *name;		// after the family prefix and GET_/SET_
	const char *get_fail = nullptr;	// a failure line of its own
	const char *set_fail = nullptr;
};

struct Items {
	const Item *item;
	size_t count;
};

extern const Items isp_items, iq_items, ae_items, af_items, awb_items, vpe_items;

} // namespace ispctl
