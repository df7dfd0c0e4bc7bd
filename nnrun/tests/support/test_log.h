// Captures the library's debug lines in tests, so they can assert on the
// messages it sends.
#ifndef NNRUN_TEST_LOG_H
#define NNRUN_TEST_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

void test_log_clear(void);
/* Lines captured since the last clear whose text contains the fragment. */
int test_log_count(const char *fragment);
/* Level of the last line that contains the fragment, or -1. */
int test_log_level(const char *fragment);
/* Function named by the last line that contains the fragment, "" when no
 * line does (valid until the next call from the same thread). */
const char *test_log_func(const char *fragment);

#ifdef __cplusplus
}
#endif

#endif
