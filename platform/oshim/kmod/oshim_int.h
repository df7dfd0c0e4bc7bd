/* SPDX-License-Identifier: GPL-2.0 */
/* What the parts of the stand-in tell each other. */
#ifndef OSHIM_INT_H
#define OSHIM_INT_H

/* Flag groups and semaphores still in use (leak check at unload). */
int oshim_flags_in_use(void);
/* Files left open; closes them. */
int oshim_files_close_all(void);

#endif
