/*
 * Turns log records from the bus into text entries and keeps them in a shared memory ring.
 * on_log_record checks the length, formats and prints the record, then places the entry while
 * holding the semaphore. Once enough bytes have been added, a notice tells the bus how far the
 * ring has moved. log_ring_create must succeed first, as the callbacks refuse to work without an
 * attached area.
 */
#include "log_ring.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <time.h>

#include "msgbus_wire.h"
#include "payload.h"
#include "send.h"

namespace mon {

namespace {

struct ring_state {
	int shm_id = -1;
	int sem_id = -1;
	char *area = nullptr;
	// End of the live entries, where the next one is written.
	uint32_t woff = 0;
	uint32_t added = 0;	// since the last notice
	uint32_t evicted = 0;
};

ring_state g_ring;

// Takes (-1) or gives back (+1) the semaphore, undone by the kernel if we
// die. Taking waits at most kSemWaitMs.
bool sem_step(int delta)
{
	struct sembuf op = {0, (short)delta, SEM_UNDO};
	if (delta > 0)
		return semop(g_ring.sem_id, &op, 1) == 0;
	// 200 ms becomes 0 s and 200000000 ns.
	struct timespec wait = {kSemWaitMs / 1000, (kSemWaitMs % 1000) * 1000000L};
	for (int tries = 0; tries < 3; tries++) {
		if (semtimedop(g_ring.sem_id, &op, 1, &wait) == 0)
			return true;
		// Only a wait interrupted by a signal is tried again; a timeout fails at once.
		if (errno != EINTR)
			return false;
	}
	return false;
}

// Reports the bytes added and evicted since the previous notice, with the current write offset,
// then starts both counts again.
void send_notice()
{
	log_notify notice = {g_ring.added, g_ring.woff, g_ring.evicted};
	monitor_send(LOG_NOTIFY_MSG, &notice, sizeof(notice));
	g_ring.added = 0;
	g_ring.evicted = 0;
}

} // namespace

// Needs n of at least 1 and at most usable. With usable 20, three 6-byte entries (woff 18) and n
// 4, the scan starts at byte 3 and finds 2 characters before the zero, so 4 + 2 = 6 bytes go:
// exactly the first entry. The other 12 move to the front and the new entry ends at 16.
uint32_t ring_place(char *area, uint32_t usable, uint32_t *woff, const char *entry, uint32_t n)
{
	uint32_t evicted = 0;
	if (*woff > usable)
		*woff = usable;
	if (*woff + n > usable) {
		// The entry covering byte n - 1 is the last one to go; its end is
		// searched only within the live part of the ring.
		uint32_t k = 0;
		if (n - 1 < *woff)
			k = (uint32_t)strnlen(area + n - 1, *woff - (n - 1));
		evicted = n + k;
		// Reached when no zero was found or n exceeds the live part; the whole ring is then
		// dropped.
		if (evicted > *woff)
			evicted = *woff;
		memmove(area, area + evicted, *woff - evicted);
		*woff -= evicted;
	}
	memcpy(area + *woff, entry, n);
	*woff += n;
	// After the move, old bytes remain behind the new end; a reader must find zeros there.
	memset(area + *woff, 0, usable - *woff);
	area[usable] = '\0';
	return evicted;
}

namespace {

// A record's text field up to its first zero, terminated in out.
template <size_t N>
const char *field_text(const char (&field)[N], char (&out)[N + 1])
{
	size_t n = strnlen(field, N);
	memcpy(out, field, n);
	out[n] = '\0';
	return out;
}

} // namespace

// The text follows the time without a separator: level 3, time 100 and "ok" give "<3>100ok",
// length 8.
uint32_t format_entry(const void *record, char *out)
{
	msg_log_record r = read_payload<msg_log_record>(record);
	char text[MSG_LOG_TEXT_LEN + 1];
	int len = snprintf(out, kEntryMax + 1, "<%d>%d%s", r.level, (int32_t)r.time, field_text(r.text, text));
	if (len < 0)
		len = 0;
	// snprintf returns the length it would have needed, which can exceed what was stored.
	return (uint32_t)len > kEntryMax ? kEntryMax : (uint32_t)len;
}

int log_ring_create(key_t shm_key, key_t sem_key)
{
	g_ring = ring_state();
	g_ring.shm_id = shmget(shm_key, kRingBytes, IPC_CREAT | 0666);
	if (g_ring.shm_id < 0) {
		printf("get share memory id failed.\n");
		printf("init log buffer failed.\n");
		return -1;
	}
	void *p = shmat(g_ring.shm_id, nullptr, 0);
	if (p == (void *)-1) {
		printf("shmat failed.\n");
		printf("init log buffer failed.\n");
		return -1;
	}
	g_ring.area = static_cast<char *>(p);
	// IPC_CREAT also opens a segment that already exists, so old contents are wiped to match the
	// offset of 0.
	memset(g_ring.area, 0, kRingBytes);

	g_ring.sem_id = semget(sem_key, 1, IPC_CREAT | 0666);
	// The value 1 means free; it is set even on an existing semaphore, whatever its value was.
	if (g_ring.sem_id < 0 || semctl(g_ring.sem_id, 0, SETVAL, 1) < 0) {
		printf("failed to init sem.\n");
		shmdt(g_ring.area);
		shmctl(g_ring.shm_id, IPC_RMID, nullptr);
		g_ring = ring_state();
		return -1;
	}
	return 0;
}

void log_ring_remove()
{
	if (g_ring.area) {
		shmdt(g_ring.area);
		// The kernel frees the segment only when the last process has detached, so an attached
		// reader keeps its mapping.
		shmctl(g_ring.shm_id, IPC_RMID, nullptr);
	}
	if (g_ring.sem_id >= 0)
		semctl(g_ring.sem_id, 0, IPC_RMID);
	g_ring = ring_state();
}

int on_log_record(const void *payload, uint32_t len, const sender_cred *)
{
	if (len != kLogRecordLen)
		return invalid_msg();
	char entry[kEntryMax + 1];
	// The added 1 counts the closing zero, which separates entries in the ring.
	uint32_t n = format_entry(payload, entry) + 1;

	msg_log_record r = read_payload<msg_log_record>(payload);
	char func[MSG_LOG_FUNC_LEN + 1];
	char text[MSG_LOG_TEXT_LEN + 1];
	time_t t = (time_t)r.time;
	struct tm tm = {};
	localtime_r(&t, &tm);
	// Printed before the semaphore is taken, so a record that the ring drops still gets printed.
	printf("[%04d-%02d-%02d %02d:%02d:%02d] %s():%d - ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
	       tm.tm_hour, tm.tm_min, tm.tm_sec, field_text(r.func, func), r.line);
	printf("%s\n", field_text(r.text, text));

	if (!g_ring.area || !sem_step(-1)) {
		printf("wait for semaphore failed.\n");
		return -1;
	}
	uint32_t evicted = ring_place(g_ring.area, kRingUsable, &g_ring.woff, entry, n);
	sem_step(+1);

	g_ring.added += n;
	g_ring.evicted += evicted;
	// Sent after the semaphore is given back, so a reader woken by the notice can take it.
	if (g_ring.added >= kNotifyBytes)
		send_notice();
	return 0;
}

int on_log_clean(const void *payload, uint32_t len, const sender_cred *)
{
	if (len != sizeof(log_clean))
		return invalid_msg();
	if (read_payload<log_clean>(payload).value != 0) {
		printf("Sending LOG_CLEAN_MSG is disnabled! \n");
		return -1;
	}
	return log_ring_clear();
}

int log_ring_clear()
{
	if (!g_ring.area || !sem_step(-1)) {
		printf("wait for semaphore failed.\n");
		return -1;
	}
	memset(g_ring.area, 0, kRingUsable);
	// Offset and contents change under one hold of the semaphore, so the next entry starts at the
	// front of an empty ring.
	g_ring.woff = 0;
	sem_step(+1);
	return 0;
}

#ifdef MONITOR_TEST_SEAMS
uint32_t log_ring_woff_for_test() { return g_ring.woff; }
const char *log_ring_area_for_test() { return g_ring.area; }
void log_ring_set_woff_for_test(uint32_t woff) { g_ring.woff = woff; }
#endif

} // namespace mon
