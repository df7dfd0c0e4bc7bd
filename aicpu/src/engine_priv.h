// What the engine's pieces share inside libaicpu.
#ifndef AICPU_ENGINE_PRIV_H
#define AICPU_ENGINE_PRIV_H

#include <stdint.h>

// The two per-network scratch contexts the custom layers get.
#define AICPU_CTX0_SIZE 512
#define AICPU_CTX1_SIZE 256
#define AICPU_LIB_VER_LEN 16

// Open and close of a network (the mode word's top byte); 0 for others.
int aicpu_net_event(uint32_t proc_id, uint32_t event);
// The runtime's stored contexts, with the error line on failure.
int aicpu_get_contexts(uint32_t proc_id, void **ctx0, void **ctx1);

#endif
