/* Test-only access to state of the gyro modules (see the *_seam.c files). */
#ifndef GYRO_SEAM_H
#define GYRO_SEAM_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif
void spi_gyro_seam_set_frame(u32 frame);
void icm_seam_set_counts(u32 written, u32 gyro_read, u32 acc_read);
void icm_seam_counts(u32 *written, u32 *gyro_read, u32 *acc_read);
#ifdef __cplusplus
}
#endif

#endif
