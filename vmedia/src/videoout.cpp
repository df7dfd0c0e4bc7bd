// Video output parameters and the frame-buffer layers of "/dev/fb_misc".
// The layer device stays open from the first layer init to a successful
// deinit; misc_fd is a plain global, so init and deinit must not race.
#include "vendor_video.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "flow.h"

using namespace vmedia;

// The kernel driver reads this record by byte position, so each offset is pinned at build time; a
// field added or reordered stops the build instead of shifting buf_addr or rle under the driver.
static_assert(sizeof(fb_layer_ioc) == 32 && offsetof(fb_layer_ioc, buf_addr) == 8 &&
	      offsetof(fb_layer_ioc, dev_idx) == 24 && offsetof(fb_layer_ioc, layer) == 25 &&
	      offsetof(fb_layer_ioc, rle) == 28);
// _IOWR and _IOW encode the argument size in the request number, so a change in the size of
// fb_layer_ioc would also change both numbers.
static_assert(IOCTL_FB_LAYER_INIT == _IOWR('F', 3, fb_layer_ioc) && IOCTL_FB_LAYER_DEINIT == _IOW('F', 4, fb_layer_ioc));
// Callers hand this struct in as a bare void pointer, so its layout is part of the interface.
static_assert(sizeof(VENDOR_VIDEOOUT_FB_LAYER) == 24 && offsetof(VENDOR_VIDEOOUT_FB_LAYER, buf_addr) == 8 &&
	      offsetof(VENDOR_VIDEOOUT_FB_LAYER, buf_size) == 16);

extern "C" {
// -1 means closed: init opens the device when it sees that value, and deinit puts it back after
// close. A failed open leaves -1 as well, so the next init tries again.
int misc_fd = -1;
}

namespace {

// set_enable adds a device index to first_unit, so index 1 gives 0x2101, the second value here.
constexpr unit_range kUnits = {0x2100, 0x2101, 0x8F};
constexpr flow_caller kSet = {"vendor_videoout_set", false};
constexpr char kFn[] = "vendor_videoout_set";
constexpr uint32_t kMaskKind = 17;   // mdx_videoout_set kind of the incontinuous mask
constexpr uint32_t kMaskTag = 15;    // first word of its record
// The caller's buffer must hold at least this many bytes, since set_incontinuous_mask copies them
// without a length to check.
constexpr uint32_t kMaskBytes = 36;  // the caller's part of it
constexpr int kNoLayer = -1;

// The frame-buffer layer of an fb id, or kNoLayer.
int _mdx_videoout_get_crvfb_lyr(uint32_t fb_id)
{
	// Ids 1 and 2 share layer 1, so setting up one while the other is in place meets the same
	// layer.
	switch (fb_id) {
	case 0:
		return 2;
	case 1:
	case 2:
		return 1;
	default:
		printf("%s: not sup %d\r\n", "_mdx_videoout_get_crvfb_lyr", fb_id);
		return kNoLayer;
	}
}

fb_layer_ioc layer_record(uint32_t dev_idx, int layer)
{
	// Members that are not set here stay zero; deinit therefore sends no buffer address, size or
	// rle, just the device and the layer.
	fb_layer_ioc rec{};
	rec.dev_idx = static_cast<uint8_t>(dev_idx);
	rec.layer = static_cast<uint8_t>(layer);
	return rec;
}

int fb_layer_init(uint32_t dev_idx, const VENDOR_VIDEOOUT_FB_LAYER &p)
{
	// The descriptor is shared by both devices and all layers, so a later init reuses it and skips
	// the open.
	if (misc_fd == -1) {
		misc_fd = open("/dev/fb_misc", O_RDWR);
		if (misc_fd < 0) {
			printf("%s: Cannot open fb_misc device.\n", kFn);
			return VMEDIA_ERR_NO_DEV;
		}
	}
	int layer = _mdx_videoout_get_crvfb_lyr(p.fb_id);
	fb_layer_ioc rec = layer_record(dev_idx, layer);
	rec.buf_addr = p.buf_addr;
	rec.buf_size = p.buf_size;
	// The rle setting depends on the layer as well as the fb id, so the layer has to be worked out
	// first.
	rec.rle = _mdx_videoout_query_fb_rle(dev_idx, p.fb_id, layer);
	printf("fb_id(%d) buf(0x%lx) size(0x%x)\n", p.fb_id, static_cast<unsigned long>(p.buf_addr), p.buf_size);
	int r = ioctl(misc_fd, IOCTL_FB_LAYER_INIT, &rec);
	// errno is looked at after a failure and not otherwise, as a successful call need not reset
	// it. An error other than EALREADY goes back as the plain ioctl result, not as a VMEDIA_ERR
	// code.
	if (r == 0 || errno != EALREADY)
		return r;
	// The layer is set up already: take it down and set it up again.
	int d = ioctl(misc_fd, IOCTL_FB_LAYER_DEINIT, &rec);
	// Without a successful teardown the second init is not tried, and the caller gets
	// VMEDIA_ERR_QUERY.
	if (d != 0) {
		printf("%s: FB_INIT fail %d\r\n", kFn, d);
		return VMEDIA_ERR_QUERY;
	}
	// The retry happens once: its result is returned as it is, even if the driver reports EALREADY
	// again.
	return ioctl(misc_fd, IOCTL_FB_LAYER_INIT, &rec);
}

int fb_layer_deinit(uint32_t dev_idx, const VENDOR_VIDEOOUT_FB_LAYER &p)
{
	fb_layer_ioc rec = layer_record(dev_idx, _mdx_videoout_get_crvfb_lyr(p.fb_id));
	printf("fb_id(%d) \n", p.fb_id);
	// With no open device there is nothing to ask the driver, so this counts as success.
	if (misc_fd < 0)
		return 0;
	// A failed teardown returns before the close, which keeps the descriptor for another attempt.
	if (ioctl(misc_fd, IOCTL_FB_LAYER_DEINIT, &rec) != 0) {
		printf("%s: IOCTL_FB_LAYER_DEINIT error\n", kFn);
		return VMEDIA_ERR_NO_DEV;
	}
	close(misc_fd);
	misc_fd = -1;
	return 0;
}

// Device checks after a path form check.
int unit_dest(uint32_t path_id, uint32_t port_code, uint32_t *dest)
{
	uint32_t unit;
	int r = check_device(path_id, kUnits, &unit);
	*dest = dest_of(unit, port_code);
	return r;
}

// The low half must be 0xFFFF, then the device checks.
int control_dest(uint32_t path_id, uint32_t *dest)
{
	// The path form is tested before the device, so a path wrong in both ways reports
	// VMEDIA_ERR_NOT_SUP_ITEM.
	if (!path_is_ctrl(path_id))
		return VMEDIA_ERR_NOT_SUP_ITEM;
	return unit_dest(path_id, kPortUnit, dest);
}

// The in-port byte must be 1, then the device checks.
int in_port1_dest(uint32_t path_id, uint32_t *dest)
{
	if (path_in(path_id) != 1)
		return VMEDIA_ERR_BAD_PORT;
	return unit_dest(path_id, in_port_code(1), dest);
}

// Unlike the flow items, this goes through mdx_videoout_set and does not test flow_is_open itself.
int set_incontinuous_mask(uint32_t path_id, const void *value)
{
	if (!value) {
		printf("%s: vendor_osg_set_incontinuous_mask() : p_param is NULL\n", "vendor_osg_set_incontinuous_mask");
		return VMEDIA_ERR_NULL;
	}
	// The record is 40 bytes: the tag in bytes 0 to 3 and the caller's 36 bytes in 4 to 39. memcpy
	// puts no alignment demand on value.
	uint8_t rec[4 + kMaskBytes];
	memcpy(rec, &kMaskTag, 4);
	memcpy(rec + 4, value, kMaskBytes);
	return mdx_videoout_set(path_id, kMaskKind, rec);
}

// Items 3 and 4: path_id 0 or 1 is the device index itself.
int set_enable(uint32_t path_id, uint32_t on)
{
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	uint32_t dest;
	// A bare index skips control_dest and its device check: path_id 1 becomes unit 0x2101
	// directly. Larger values must be full control paths.
	if (path_id <= 1) {
		dest = dest_of(kUnits.first_unit + path_id, kPortUnit);
	} else {
		int r = control_dest(path_id, &dest);
		if (r != 0)
			return r;
	}
	// Both items share this parameter; on is 1 for item 3 and 0 for item 4.
	return flow_set(kSet, dest, 0x9000100B, on);
}

// Items 5 and 8: a 4-byte record to in-port 1.
int set_in_port_record(uint32_t path_id, uint32_t param_id, const void *value, bool report)
{
	// The order of the tests fixes which error wins: flow not open, then null value, then in-port,
	// then device.
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	if (!value)
		return VMEDIA_ERR_NULL;
	uint32_t dest;
	int r = in_port1_dest(path_id, &dest);
	if (r != 0)
		return r;
	// The value is copied to a local and its address is sent, so the request refers to this copy
	// and not to the caller's memory.
	uint32_t rec = first_u32(value);
	int32_t rv;
	r = flow_ioctl(VENDOR_FLOW_PARAM_SET, dest, param_id, addr_of(&rec), sizeof(rec), &rv);
	if (report)
		printf("===>1:r=%d,rv=%08x\r\n", r, static_cast<uint32_t>(rv));
	return flow_result(kSet, r, rv);
}

// Items 9 to 12 on the control path.
int set_control(uint32_t path_id, uint32_t param_id, uint64_t v)
{
	if (!flow_is_open())
		return VMEDIA_ERR_NOT_OPEN;
	uint32_t dest;
	int r = control_dest(path_id, &dest);
	if (r != 0)
		return r;
	return flow_set(kSet, dest, param_id, v);
}

} // namespace

extern "C" {

int vendor_videoout_set(uint32_t path_id, uint32_t item, void *value)
{
	switch (item) {
	case VENDOR_VIDEOOUT_ITEM_INCONTINUOUS_MASK:
		return set_incontinuous_mask(path_id, value);
	case VENDOR_VIDEOOUT_ITEM_FB_INIT:
	case VENDOR_VIDEOOUT_ITEM_FB_DEINIT: {
		// The frame-buffer items take the device index itself as path_id, so full paths are
		// refused here.
		if (path_id > 1)
			return VMEDIA_ERR_NOT_SUP_ITEM;
		if (!value)
			return VMEDIA_ERR_NULL;
		const auto &p = *static_cast<const VENDOR_VIDEOOUT_FB_LAYER *>(value);
		return item == VENDOR_VIDEOOUT_ITEM_FB_INIT ? fb_layer_init(path_id, p) : fb_layer_deinit(path_id, p);
	}
	case 3:
	case 4:
		return set_enable(path_id, item == 3 ? 1 : 0);
	case 5:
		return set_in_port_record(path_id, 0x9000100C, value, false);
	case 6:
		printf("%s: please modify crv-xxx-display.dtsi\r\n", kFn);
		return VMEDIA_ERR_NOT_SUP;
	case 7: {
		// Not routed through set_control because the null test sits between the path form and the
		// device check: a null value on a control path reports VMEDIA_ERR_NULL before the device
		// is examined.
		if (!flow_is_open())
			return VMEDIA_ERR_NOT_OPEN;
		if (!path_is_ctrl(path_id))
			return VMEDIA_ERR_NOT_SUP_ITEM;
		if (!value)
			return VMEDIA_ERR_NULL;
		uint32_t dest;
		int r = unit_dest(path_id, kPortUnit, &dest);
		if (r != 0)
			return r;
		return flow_set(kSet, dest, 0x9000100E, first_u32(value));
	}
	case 8:
		return set_in_port_record(path_id, 0x9000100F, value, true);
	case 9:
		// The pointer itself is the value sent, and nothing is read through it here, so null is
		// not rejected.
		return set_control(path_id, 0x90001010, addr_of(value));
	case 10:
		if (!value)
			return VMEDIA_ERR_NULL;
		return set_control(path_id, 0x90001011, first_u32(value));
	case 11:
	case 12:
		// Null gives VMEDIA_ERR_NOT_SUP_ITEM here, where item 10 gives VMEDIA_ERR_NULL. Both tests
		// come before flow_is_open is asked.
		if (!value) {
			printf("%s: p_param is NULL\n", kFn);
			return VMEDIA_ERR_NOT_SUP_ITEM;
		}
		return set_control(path_id, item == 11 ? 0x90001012 : 0x90001013, first_u32(value));
	default:
		printf("%s: unsupported item = %d\n", kFn, item);
		return VMEDIA_ERR_NOT_SUP;
	}
}

// No item can be read back: the path and the output pointer are ignored, and the output is left
// untouched.
int vendor_videoout_get(uint32_t, uint32_t item, void *)
{
	printf("%s: unsupported item = %d\n", "vendor_videoout_get", item);
	return VMEDIA_ERR_NOT_SUP;
}

} // extern "C"
