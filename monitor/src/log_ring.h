// The log ring: texts of the log records that bus participants send, kept
// back to back in System V shared memory for an outside reader, under a
// System V semaphore that the reader takes as well.
//
// The segment and the semaphore are open to every local user (the reader
// is an outside program), so nothing in them is trusted: the write offset
// lives here, every scan of the area is bounded by it, and the semaphore
// is taken with a bounded wait so that a reader holding it (or anyone
// zeroing it) costs a dropped record, never the main thread that feeds the
// watchdog.
#ifndef MONITOR_LOG_RING_H
#define MONITOR_LOG_RING_H

#include <stdint.h>
#include <sys/types.h>

#include "msg_box.h"
#include "sender.h"

namespace mon {

constexpr key_t LOG_SHM_KEY = 444348;
constexpr key_t LOG_SEM_KEY = 444347;
constexpr uint32_t kRingBytes = 65536;
constexpr uint32_t kRingUsable = kRingBytes - 1;
constexpr uint32_t kEntryMax = 1023;
constexpr uint32_t kNotifyBytes = 2048;
constexpr int kSemWaitMs = 200;
constexpr uint32_t kLogRecordLen = sizeof(msg_log_record);

// Ring arithmetic on an area of usable bytes whose live entries end at
// *woff: evicts the oldest whole entries until n bytes fit, appends entry
// (n bytes with its zero) and zeroes the rest. Returns the bytes evicted.
uint32_t ring_place(char *area, uint32_t usable, uint32_t *woff, const char *entry, uint32_t n);

// Formats the entry text of a 208-byte record into out (kEntryMax + 1
// bytes); its length.
uint32_t format_entry(const void *record, char *out);

int log_ring_create(key_t shm_key, key_t sem_key);
void log_ring_remove();

// Bus callbacks: id 34 (any sender) and id 33.
int on_log_record(const void *payload, uint32_t len, const sender_cred *who);
int on_log_clean(const void *payload, uint32_t len, const sender_cred *who);
int log_ring_clear();

#ifdef MONITOR_TEST_SEAMS
// Tests only (monitor_logic_test); the installed program has none of it.
uint32_t log_ring_woff_for_test();
const char *log_ring_area_for_test();
void log_ring_set_woff_for_test(uint32_t woff);
#endif

} // namespace mon

#endif
