// SPDX-License-Identifier: GPL-2.0
/*
 * The gyro engine as the module builds it, plus what only a test needs:
 * the frame counter set near its wrap, which no test could reach by
 * running frames, and the event-flag group of the idle and done bits.
 */
#include "../src/spi_gyro.c"
#include "gyro_seam.h"

void spi_gyro_seam_set_frame(u32 frame)
{
	unsigned long flags = _vk_spin_lock_irqsave(&spi_st.lock);

	gy.frame = frame;
	vk_spin_unlock_irqrestore(&spi_st.lock, flags);
}

u32 spi_seam_flag_id(void)
{
	return spi_st.flag_id;
}
