// What other processes send to a handler: a run of datagrams (advertise
// lists, leave and probe messages, ordinary messages, garbage) received and
// dispatched by the handler, whose neighbour list then routes sends. The
// input is cut into datagrams by a 2-byte length and a 4-byte source id
// before each; the transport hands them over one per receive.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus_core.h"

namespace {

const uint8_t *input;
size_t input_left;
uint32_t sends;

int t_init() { return 3; }
int t_ok(int) { return 0; }
int t_int(int, int) { return 0; }
int t_bind(int, uint32_t, uint32_t) { return 0; }
int t_release(int) { return 0; }

int t_send(int, void *msg, uint32_t len, uint32_t, uint32_t, uint32_t)
{
	// The frame must be readable up to its padded length.
	volatile uint8_t sink = 0;
	const uint8_t *nl = static_cast<uint8_t *>(msg) - MSGBUS_FRAME_HEADROOM;
	for (uint32_t i = 0; i < MSGBUS_FRAME_LEN(len); i++)
		sink ^= nl[i];
	(void)sink;
	sends++;
	return 0;
}

int t_receive(int, void *buf, uint32_t cap, uint32_t *len, uint32_t *src)
{
	if (input_left < 6)
		return -1;
	uint32_t n = input[0] | input[1] << 8;
	memcpy(src, input + 2, 4);
	input += 6;
	input_left -= 6;
	if (n > input_left)
		n = static_cast<uint32_t>(input_left);
	if (n > cap)
		n = cap;
	memcpy(buf, input, n);
	input += n;
	input_left -= n;
	*len = n;
	return 0;
}

int t_init_mutex(void **slot)
{
	*slot = slot;
	return 0;
}
int t_destroy_mutex(void **slot)
{
	*slot = nullptr;
	return 0;
}
void t_lock(void *) {}

const network_module table = {t_init, t_ok, t_int, t_int, t_bind, t_send, t_receive, t_release,
			      t_init_mutex, t_destroy_mutex, t_lock, t_lock};

void *t_zalloc(size_t n) { return calloc(1, n); }
const msgbus_core_hooks hooks = {t_zalloc, free, nullptr, 64, nullptr};

int on_data(msgbus_handler *, void *p, uint32_t len, uint32_t)
{
	volatile uint8_t sink = 0;
	for (uint32_t i = 0; i < len; i++)
		sink ^= static_cast<uint8_t *>(p)[i];
	(void)sink;
	return 0;
}

} // namespace

// The handler's messages would only slow the run down.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	if (!freopen("/dev/null", "w", stdout))
		return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	input = data;
	input_left = size;
	msgbus_handler *h = msgbus_core_create(100, &table, &hooks);
	if (!h)
		return 0;
	msgbus_attach_event(h, 40, on_data);
	msgbus_attach_event(h, 30000, on_data);
	while (input_left >= 6)
		msgbus_receive(h);
	static const uint16_t mids[] = {0, 1, 40, 41, 12289, 20481};
	for (uint16_t mid : mids)
		msgbus_send(h, mid, "x", 1);
	msgbus_log_sendto(h, h->log_fd, LOG_RECORD_MSG, "r", 1, MONITOR_UID);
	msgbus_destroy_handler(h);
	return 0;
}
