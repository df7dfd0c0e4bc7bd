// DNS responses as any host on the path can send them: the answer walk must
// stay inside the datagram whatever its counts, names and lengths say. The
// first input byte picks the question length the walk starts after.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dns_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	int question_length = data[0];
	// An exact-size copy, so any read past the datagram is caught.
	std::vector<uint8_t> pkt(data + 1, data + size);
	uint8_t out[4 * 8];
	int n = dns_parse_answers(pkt.data(), pkt.size(), question_length, out, 8);
	if (n < 0 || n > 8)
		abort();
	uint8_t one[4];
	if (dns_parse_answers(pkt.data(), pkt.size(), question_length, one, 1) > 1)
		abort();
	return 0;
}
