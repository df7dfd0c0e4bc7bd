/* Test controls of a minimal CPU-engine stand-in: it answers in place of
 * libaicpu where a test is about loading networks, not about their layers. */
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
