/* Export marker of libvmedia: the library hides every symbol that its
 * headers do not mark with VMEDIA_API. */
#ifndef VMEDIA_EXPORT_H
#define VMEDIA_EXPORT_H

#if defined(__GNUC__)
#define VMEDIA_API __attribute__((visibility("default")))
#else
#define VMEDIA_API
#endif

#ifdef __cplusplus
#define VMEDIA_BEGIN_DECLS extern "C" {
#define VMEDIA_END_DECLS }
#else
#define VMEDIA_BEGIN_DECLS
#define VMEDIA_END_DECLS
#endif

/* Results shared by every call of the library. */
#define VMEDIA_OK		0
#define VMEDIA_ERR_NOT_SUP	(-1)	/* not supported */
#define VMEDIA_ERR_NOT_READY	(-10)
#define VMEDIA_ERR_SYS		(-11)	/* device or driver failure */
#define VMEDIA_ERR_NO_DEV	(-12)	/* device node cannot be opened */
#define VMEDIA_ERR_QUERY	(-19)	/* query failed, or frame-buffer layer busy */
#define VMEDIA_ERR_NO_INIT	(-20)	/* common memory not initialised */
#define VMEDIA_ERR_NOT_OPEN	(-21)	/* device not open */
#define VMEDIA_ERR_NO_ID	(-30)	/* no device id, or a required port is 0 */
#define VMEDIA_ERR_BAD_ID	(-31)	/* device id outside the unit's range */
#define VMEDIA_ERR_BAD_PORT	(-32)	/* port outside its range, or wrong path form */
#define VMEDIA_ERR_NOT_SUP_ITEM	(-34)	/* item not supported, or value out of range */
#define VMEDIA_ERR_INVALID	(-35)	/* invalid value or refused record */
#define VMEDIA_ERR_TOO_MANY	(-36)	/* too many pools */
#define VMEDIA_ERR_NULL		(-37)	/* NULL argument */
#define VMEDIA_ERR_FIXED_POOL	(-51)	/* fixed pool failed */
/* The media-flow driver's own codes, -1000 to -1, pass through unchanged. */

/* path_id: device id in bits 31-16, in-port code in bits 15-8, out-port
 * code in bits 7-0 (ports count from 1); a low half of 0xFFFF addresses the
 * unit itself. */
#define VMEDIA_PATH(dev, in_port, out_port) \
	(((uint32_t)(dev) << 16) | ((uint32_t)(in_port) << 8) | (uint32_t)(out_port))
#define VMEDIA_CTRL_PATH(dev) (((uint32_t)(dev) << 16) | 0xFFFFu)

#endif
