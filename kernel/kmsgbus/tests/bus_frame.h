// Bus datagrams built and taken apart independently of the bus code, with
// the reference CRC, so that tests of kmsgbus (on the host and in the VM)
// see the wire as any other participant would.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "crc_reference.h"
#include "msgbus_wire.h"

struct BusFrame {
	uint32_t nl_len = 0;
	uint16_t nl_type = 0;
	uint32_t nl_pid = 0;
	msg_header hdr{};
	std::vector<uint8_t> payload;
	bool crc_ok = false;
	size_t datagram_len = 0;
};

// One datagram: netlink header (length = bus message length), the message
// with its CRC, zero bytes up to a multiple of four.
inline std::vector<uint8_t> bus_datagram(uint32_t src, uint16_t mid, const void *payload,
					 uint16_t len, uint32_t dst = KERNEL_UID)
{
	const uint32_t msg_len = MSGBUS_MSG_LEN(len);
	std::vector<uint8_t> d(MSGBUS_FRAME_LEN(msg_len), 0);
	uint32_t nl[4] = { msg_len, 0, 0, src };
	std::memcpy(d.data(), nl, 16);
	msg_header h{};
	h.magic = MSGBUS_MAGIC;
	h.version = MSGBUS_VERSION;
	h.src = src;
	h.dst = dst;
	h.mid = mid;
	h.msg_len = len;
	std::memcpy(d.data() + 16, &h, sizeof(h));
	if (len)
		std::memcpy(d.data() + 16 + sizeof(h), payload, len);
	uint32_t crc = reference_crc32_bzip2(d.data() + 16, msg_len);	// CRC field still zero
	std::memcpy(d.data() + 16 + MSGBUS_HEADER_LEN + len, &crc, 4);
	return d;
}

inline std::vector<uint8_t> mid_payload(std::initializer_list<uint32_t> mids)
{
	std::vector<uint8_t> p(mids.size() * 4);
	size_t i = 0;
	for (uint32_t m : mids) {
		std::memcpy(p.data() + i, &m, 4);
		i += 4;
	}
	return p;
}

inline bool bus_parse(const uint8_t *d, size_t n, BusFrame *f)
{
	if (n < 16 + MSGBUS_MSG_LEN(0))
		return false;
	f->datagram_len = n;
	std::memcpy(&f->nl_len, d, 4);
	std::memcpy(&f->nl_type, d + 4, 2);
	std::memcpy(&f->nl_pid, d + 12, 4);
	std::memcpy(&f->hdr, d + 16, sizeof(f->hdr));
	if (MSGBUS_MSG_LEN(uint32_t(f->hdr.msg_len)) + 16 > n)
		return false;
	f->payload.assign(d + 16 + MSGBUS_HEADER_LEN, d + 16 + MSGBUS_HEADER_LEN + f->hdr.msg_len);
	std::vector<uint8_t> msg(d + 16, d + 16 + MSGBUS_MSG_LEN(f->hdr.msg_len));
	uint32_t stored;
	std::memcpy(&stored, msg.data() + MSGBUS_HEADER_LEN + f->hdr.msg_len, 4);
	std::memset(msg.data() + MSGBUS_HEADER_LEN + f->hdr.msg_len, 0, 4);
	f->crc_ok = stored == reference_crc32_bzip2(msg.data(), uint32_t(msg.size()));
	return true;
}

inline std::vector<uint32_t> bus_mids(const BusFrame &f)
{
	std::vector<uint32_t> m(f.payload.size() / 4);
	if (!m.empty())
		std::memcpy(m.data(), f.payload.data(), m.size() * 4);
	return m;
}
