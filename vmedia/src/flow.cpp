// The flow parameter ioctls and their result rule.
#include "flow.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

// Carries flow parameter requests to the media driver and turns each outcome into a single return
// code. flow_set and flow_get pass through flow_ioctl, which fills the record and issues the
// request, and then through flow_result, which weighs the ioctl result against the driver's rv.
// check_device stands apart and turns a path_id into a unit number. No state is kept here, as the
// descriptor is fetched anew for each request.
static_assert(sizeof(vendor_flow_param_ioc) == 32 && offsetof(vendor_flow_param_ioc, dest) == 4 &&
	      offsetof(vendor_flow_param_ioc, param_id) == 8 && offsetof(vendor_flow_param_ioc, value) == 16 &&
	      offsetof(vendor_flow_param_ioc, size) == 24);
static_assert(VENDOR_FLOW_PARAM_SET == _IOWR('I', 5, vendor_flow_param_ioc) &&
	      VENDOR_FLOW_PARAM_GET == _IOWR('I', 6, vendor_flow_param_ioc));

namespace vmedia {

// *unit is written only on success. With first 5, last 8 and first_unit 20, device 6 gives 20 + (6
// - 5) = 21.
int check_device(uint32_t path_id, const unit_range &range, uint32_t *unit)
{
	uint32_t dev = path_dev(path_id);
	if (dev == 0)
		return VMEDIA_ERR_NO_ID;
	if (dev < range.first || dev > range.last)
		return VMEDIA_ERR_BAD_ID;
	*unit = range.first_unit + (dev - range.first);
	return 0;
}

bool flow_is_open()
{
	return _mdx_common_get_fd() > 0;
}

int flow_ioctl(unsigned long request, uint32_t dest, uint32_t param_id, uint64_t value, uint32_t size,
	       int32_t *rv, uint64_t *answer)
{
	// Zeroed so that rv reads 0 if the driver never writes it, which flow_result relies on.
	vendor_flow_param_ioc ioc{};
	ioc.dest = dest;
	ioc.param_id = param_id;
	ioc.value = value;
	ioc.size = size;
	int r = ioctl(_mdx_common_get_fd(), request, &ioc);
	*rv = ioc.rv;
	if (answer)
		*answer = ioc.value;
	return r;
}

int flow_result(const flow_caller &who, int ioctl_result, int32_t rv)
{
	if (ioctl_result == 0)
		return rv == 0 ? 0 : VMEDIA_ERR_SYS;
	// After a failed ioctl, rv -22 returns silently, -2000 is printed and returned, and 0 is
	// printed and becomes VMEDIA_ERR_SYS.
	if (rv >= -1000 && rv <= -1)
		return rv;
	if (who.capture_form)
		printf("\33[1;31mERR:%s() system fail, rv=%d\r\n\33[0m", who.name, rv);
	else
		printf("%s: system fail, rv=%d\r\n", who.name, rv);
	return rv < 0 ? rv : VMEDIA_ERR_SYS;
}

int flow_set(const flow_caller &who, uint32_t dest, uint32_t param_id, uint64_t value, uint32_t size)
{
	int32_t rv;
	int r = flow_ioctl(VENDOR_FLOW_PARAM_SET, dest, param_id, value, size, &rv);
	return flow_result(who, r, rv);
}

int flow_get(const flow_caller &who, uint32_t dest, uint32_t param_id, uint64_t value, uint32_t size,
	     uint64_t *answer)
{
	int32_t rv;
	int r = flow_ioctl(VENDOR_FLOW_PARAM_GET, dest, param_id, value, size, &rv, answer);
	return flow_result(who, r, rv);
}

int flow_get_u32(const flow_caller &who, uint32_t dest, uint32_t param_id, void *out)
{
	uint64_t answer = 0;
	int r = flow_get(who, dest, param_id, 0, 0, &answer);
	if (r == 0) {
		uint32_t v = static_cast<uint32_t>(answer);
		memcpy(out, &v, sizeof(v));
	}
	return r;
}

uint32_t first_u32(const void *value)
{
	uint32_t v;
	// memcpy lets value have any alignment.
	memcpy(&v, value, sizeof(v));
	return v;
}

} // namespace vmedia
