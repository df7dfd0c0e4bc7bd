/* SPDX-License-Identifier: GPL-2.0 */
/* What the parts of the ISP driver stand-in tell each other. */
#ifndef ISP_INT_H
#define ISP_INT_H

#include "crv_isp.h"

/* The registered AF module, held for one call; NULL when none. */
ISP_AF_MODULE *isp_af_get(void);
void isp_af_put(void);

/* The simulated sensors (isp_sim.c). */
void isp_sim_init(void);

/* The device node (isp_dev.c). */
int isp_dev_init(void);
void isp_dev_exit(void);

/* Configuration parser (isp_cfg.c): files left open at unload. */
int isp_cfg_files_open(void);

#endif
