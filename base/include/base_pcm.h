/*
 * PCM rate conversion of libbase for mono signed 16-bit native-order audio,
 * in place; lengths are in bytes.
 *
 * Halving averages sample pairs. Doubling runs a polyphase half-band
 * interpolator: two chains of three first-order all-pass sections in Q14
 * fixed point, one for the even and one for the odd output samples. The
 * caller keeps its state (eight 32-bit words, 32 bytes, zeroed by
 * audio_pcm_double_upsample_init) between calls, so consecutive blocks of a
 * stream join without a seam. The up-sampler's buffer holds the input in its
 * first half and has room for twice the input.
 */
#ifndef BASE_PCM_H
#define BASE_PCM_H

#include <stdint.h>
#include "base_export.h"

BASE_BEGIN_DECLS

#define PCM_UPSAMPLE_STATE_SIZE 32

BASE_API int audio_pcm_half_downsample(int16_t *samples, int length);
BASE_API int audio_pcm_double_upsample_init(void *state, int size);
BASE_API int audio_pcm_double_upsample(int16_t *buffer, int length, void *state);

BASE_END_DECLS

#endif
