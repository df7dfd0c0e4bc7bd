// Datagrams from user space into kmsgbus, as any process on the bus could
// send them. Input byte 0 picks the sending port (a few, so discovery
// builds neighbours), the groups and whether the frame is first made
// well-formed (lengths, magic, version, CRC), so that the fuzzer also gets
// past the checks into discovery and dispatch; the rest is the datagram. A crash, a
// stand-in fault (sleeping in atomic context, self-deadlock, double free)
// or a leak of socket buffers ends the run.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kstub.h"
#include "msg_box.h"

namespace {

kstub_nl_peer *peers[4];

int answer(msgbus_handler *, void *p, uint32_t len, uint32_t src)
{
	// Exercises the send paths from inside the input path.
	msg_sendto(40, p, len, src);
	return msg_send(41, p, len);
}

int sink(msgbus_handler *, void *, uint32_t, uint32_t)
{
	return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	if (kstub_module_load("kmsgbus"))
		abort();
	msg_attach_handler(40, answer);
	msg_attach_handler(41, sink);
	for (int i = 0; i < 4; i++) {
		peers[i] = kstub_nl_open(MSGBUS_NETLINK_PROTO, 100 + i, 7, 1, nullptr);
		if (!peers[i])
			abort();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	kstub_nl_peer *p = peers[data[0] & 3];
	uint32_t groups = (data[0] >> 2) & 7;
	static uint8_t frame[16 + MSGBUS_MAX_MSG_LEN + 4];
	size_t len = size - 1;
	if (len > sizeof(frame))
		return 0;
	std::memcpy(frame, data + 1, len);
	if ((data[0] & 0x20) && len >= 16 + MSGBUS_MSG_LEN(0u)) {
		msg_header *h = reinterpret_cast<msg_header *>(frame + 16);
		uint32_t room = uint32_t(len - 16 - MSGBUS_MSG_LEN(0u));
		h->magic = MSGBUS_MAGIC;
		h->version = MSGBUS_VERSION;
		if (h->msg_len > room)
			h->msg_len = uint16_t(room > MSGBUS_MAX_PAYLOAD ? MSGBUS_MAX_PAYLOAD : room);
		uint32_t msg_len = MSGBUS_MSG_LEN(uint32_t(h->msg_len));
		std::memcpy(frame, &msg_len, 4);
		msgbus_msg_set_crc(h);
		len = 16 + msg_len;
	}
	kstub_nl_send(p, 0, groups, frame, len);
	kstub_run_work();
	uint8_t buf[MSGBUS_MAX_MSG_LEN + 64];
	for (auto *q : peers)
		while (kstub_nl_recv(q, buf, sizeof(buf), nullptr, nullptr) >= 0)
			;
	if (kstub_skb_live())
		abort();
	return 0;
}
