/* Test controls of the CPU-engine stand-in that answers for the CPU
 * operator library until that library is part of the tree. */
#ifndef ENGINE_STANDIN_H
#define ENGINE_STANDIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Open and close events the engine saw, and contexts still allocated. */
int engine_standin_opens(void);
int engine_standin_closes(void);
int engine_standin_live_contexts(void);

#ifdef __cplusplus
}
#endif

#endif
