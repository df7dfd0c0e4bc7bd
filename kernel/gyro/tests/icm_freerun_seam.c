// SPDX-License-Identifier: GPL-2.0
/*
 * The free-run engine as the module builds it, plus what only a test
 * needs: the sample counts set near their 32-bit wrap, which no test
 * could reach by running frames.
 */
#include "../src/icm_freerun.c"
#include "gyro_seam.h"

void icm_seam_set_counts(u32 written, u32 gyro_read, u32 acc_read)
{
	smp_store_release(&write_count, written);
	gyro_rd = gyro_read;
	acc_rd = acc_read;
}

void icm_seam_counts(u32 *written, u32 *gyro_read, u32 *acc_read)
{
	*written = smp_load_acquire(&write_count);
	*gyro_read = gyro_rd;
	*acc_read = acc_rd;
}
