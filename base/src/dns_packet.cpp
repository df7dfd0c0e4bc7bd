// DNS wire format: the A/IN question and the walk over the answer records.
#include "dns_packet.h"

#include <cstring>

#include "base_dns.h"

namespace {

uint16_t be16(const uint8_t *p)
{
	return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void put16(uint8_t *p, uint16_t v)
{
	p[0] = static_cast<uint8_t>(v >> 8);
	p[1] = static_cast<uint8_t>(v);
}

size_t name_part(const char *name)
{
	return strcspn(name, "/");
}

} // namespace

size_t dns_build_query(const char *name, uint16_t id, uint8_t *out, size_t size)
{
	size_t n = name_part(name);
	// Header, a length byte per label and the root, type and class.
	if (n == 0 || n > DNS_NAME_MAX || 12 + n + 6 > size)
		return 0;
	memset(out, 0, 12);
	put16(out, id);
	put16(out + 2, 0x0100);
	put16(out + 4, 1);
	size_t o = 12;
	for (size_t start = 0; start <= n;) {
		size_t end = start;
		while (end < n && name[end] != '.')
			end++;
		size_t label = end - start;
		// A length above 63 would read as a compression pointer, and an
		// empty label would end the name early.
		if (label == 0 || label > 63)
			return 0;
		out[o++] = static_cast<uint8_t>(label);
		memcpy(out + o, name + start, label);
		o += label;
		start = end + 1;
	}
	out[o++] = 0;
	put16(out + o, 1);
	put16(out + o + 2, 1);
	return o + 4;
}

int dns_parse_answers(const uint8_t *pkt, size_t len, int question_length, uint8_t *out, int max)
{
	if (!pkt || !out || max <= 0 || len < 12 || question_length < 0)
		return 0;
	unsigned answers = be16(pkt + 6);
	size_t pos = 12 + static_cast<size_t>(question_length);
	int found = 0;
	for (unsigned a = 0; a < answers && found < max; a++) {
		// Owner name: labels up to a zero byte, or a compression pointer
		// (either top-bit form) that ends it one byte later.
		while (pos < len && pkt[pos] != 0 && (pkt[pos] & 0xC0) != 0xC0)
			pos++;
		if (pos >= len)
			break;
		pos += pkt[pos] == 0 ? 1 : 2;
		if (pos + 10 > len)
			break;
		uint16_t type = be16(pkt + pos);
		size_t data_len = be16(pkt + pos + 8);
		size_t data = pos + 10;
		if (data + data_len > len)
			break;
		if (type == 1 && data_len >= 4) {
			memcpy(out + 4 * found, pkt + data, 4);
			found++;
		}
		pos = data + data_len;
	}
	return found;
}
