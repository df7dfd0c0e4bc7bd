/* Test-only access to state of the gyro modules (see the *_seam.c files). */
#ifndef GYRO_SEAM_H
#define GYRO_SEAM_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif
void spi_gyro_seam_set_frame(__u32 frame);
__u32 spi_seam_flag_id(void);	/* the group of the idle and done bits */
void icm_seam_set_counts(__u32 written, __u32 gyro_read, __u32 acc_read);
void icm_seam_counts(__u32 *written, __u32 *gyro_read, __u32 *acc_read);
#ifdef __cplusplus
}
#endif

#endif
