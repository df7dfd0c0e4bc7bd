/* Output of libvmedia: error and warning lines of the common-memory calls
 * on standard output, and trace lines through the media library's log sink
 * when the module's debug level asks for them. Function names in the lines
 * are written out, since they are part of the text. */
#ifndef VMEDIA_LOG_H
#define VMEDIA_LOG_H

#include <stdio.h>

#include "medial.h"

#define COMM_ERR(func, fmt, ...) \
	printf("\33[31mvendor_comm ERR:%s(): \33[0m" fmt, func, ##__VA_ARGS__)
#define COMM_WRN(func, fmt, ...) \
	printf("\33[33mvendor_comm WRN:%s(): \33[0m" fmt, func, ##__VA_ARGS__)

/* Lines of the capture calls. */
#define CAP_ERR(func, fmt, ...) printf("\33[1;31mERR:%s() " fmt "\33[0m", func, ##__VA_ARGS__)
#define CAP_WRN(func, fmt, ...) printf("\33[1;33mWRN:%s() " fmt "\33[0m", func, ##__VA_ARGS__)

namespace vmedia {

/* True when the module's level is set and above the given value. */
inline bool trace_on(int module, unsigned above)
{
	const uint32_t *lvl = mdx_flow_dbg_lvl[module];
	return lvl && *lvl > above;
}

} // namespace vmedia

#define VMEDIA_TRACE(module, above, ...)                          \
	do {                                                      \
		if (vmedia::trace_on(module, above))              \
			medial_flow_log_p(__VA_ARGS__);           \
	} while (0)

#endif
