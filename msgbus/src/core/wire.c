// SPDX-License-Identifier: GPL-2.0
/*
 * Building and checking bus messages: the part of the wire format that both
 * ends share.
 */
#include "msgbus_core.h"

#define MSGBUS_CRC_INIT 0xffffffffu

static inline uint32_t get_le32(const unsigned char *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
	       (uint32_t)p[3] << 24;
}

static inline void put_le32(unsigned char *p, uint32_t v)
{
	p[0] = (unsigned char)v;
	p[1] = (unsigned char)(v >> 8);
	p[2] = (unsigned char)(v >> 16);
	p[3] = (unsigned char)(v >> 24);
}

uint32_t msgbus_crc32(const void *bytes, uint32_t count)
{
	return ~msgbus_crc32_update(MSGBUS_CRC_INIT, bytes, count);
}

/* CRC of a message as stored: computed with its CRC field taken as zero. */
static uint32_t msg_crc(const struct msg_header *msg)
{
	static const unsigned char zero[MSGBUS_CRC_LEN];
	uint32_t body = MSGBUS_HEADER_LEN + msg->msg_len;
	uint32_t crc;

	crc = msgbus_crc32_update(MSGBUS_CRC_INIT, msg, body);
	crc = msgbus_crc32_update(crc, zero, sizeof(zero));
	return ~crc;
}

int msgbus_msg_build_header(struct msg_header *msg, uint32_t src, uint32_t dst,
			    uint16_t mid, uint16_t msg_len)
{
	if (!msg)
		return MSGBUS_ERR_ARG;
	msg->magic = MSGBUS_MAGIC;
	msg->version = MSGBUS_VERSION;
	msg->src = src;
	msg->dst = dst;
	msg->mid = mid;
	msg->msg_len = msg_len;
	return MSGBUS_OK;
}

int msgbus_msg_set_crc(struct msg_header *msg)
{
	if (!msg) {
		msgbus_core_log("message unprepared for calculate crc\n");
		return MSGBUS_ERR_ARG;
	}
	put_le32((unsigned char *)msg + MSGBUS_HEADER_LEN + msg->msg_len, msg_crc(msg));
	return MSGBUS_OK;
}

int msgbus_msg_sanity_check(const struct msg_header *msg, uint32_t len)
{
	const unsigned char *stored;

	if (!msg)
		return MSGBUS_ERR_ARG;
	/* Too short to hold a header and a CRC: refuse before reading a field. */
	if (len < MSGBUS_MSG_LEN(0))
		return MSGBUS_ERR_LEN;
	if (msg->magic != MSGBUS_MAGIC) {
		msgbus_core_log("receive message with wrong magic number\n");
		return MSGBUS_ERR_MAGIC;
	}
	if (msg->version != MSGBUS_VERSION) {
		msgbus_core_log("receive message with wrong msgbus version\n");
		return MSGBUS_ERR_MAGIC;
	}
	if (MSGBUS_MSG_LEN((uint32_t)msg->msg_len) != len) {
		msgbus_core_log("receive message with wrong length\n");
		msgbus_core_log("hdr->msg_len[%u]; MSGBUS_MSG_LEN(hdr->msg_len)[%u];recv_msg_len[%u]\n",
				(unsigned int)msg->msg_len,
				(unsigned int)MSGBUS_MSG_LEN(msg->msg_len), (unsigned int)len);
		return MSGBUS_ERR_LEN;
	}
	stored = (const unsigned char *)msg + MSGBUS_HEADER_LEN + msg->msg_len;
	if (get_le32(stored) != msg_crc(msg)) {
		msgbus_core_log("receive message with wrong CRC\n");
		return MSGBUS_ERR_CRC;
	}
	return MSGBUS_OK;
}

int msgbus_pack_msg(void *buf, uint32_t src, uint16_t mid, const void *payload,
		    uint32_t len, uint32_t dst)
{
	struct msg_header *msg = buf;
	int ret;

	if (!buf || len > MSGBUS_MAX_PAYLOAD) {
		msgbus_core_log("params sanity check failed\n");
		return MSGBUS_ERR_ARG;
	}
	if (!payload)
		len = 0;

	/*
	 * A send to several destinations builds the message once: the payload
	 * stays in place and only the destination and the CRC change.
	 */
	if (msg->magic == MSGBUS_MAGIC && msg->version == MSGBUS_VERSION &&
	    msg->mid == mid && msg->msg_len == len && msg->src == src) {
		msg->dst = dst;
	} else {
		ret = msgbus_msg_build_header(msg, src, dst, mid, (uint16_t)len);
		if (ret)
			return ret;
		if (len)
			memcpy((unsigned char *)buf + MSGBUS_HEADER_LEN, payload, len);
	}
	return msgbus_msg_set_crc(msg);
}
