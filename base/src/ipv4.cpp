// IPv4 address, netmask and domain-name validation of network settings.
#include "base_sock.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace {

unsigned first_octet(uint32_t address)
{
	return ntohl(address) >> 24;
}

} // namespace

char ip_network_id(uint32_t address)
{
	unsigned o = first_octet(address);
	return o < 128 ? 'A' : o <= 191 ? 'B' : o <= 223 ? 'C' : o <= 239 ? 'D' : 'E';
}

// Takes the address in network byte order. Multicast, 224 to 239, passes here, so callers that
// want a host address also ask is_multi_ip.
int valid_ip_addr(uint32_t address)
{
	unsigned o = first_octet(address);
	return o != 0 && o != 127 && o <= 239 ? 1 : 0;
}

int is_multi_ip(uint32_t address)
{
	unsigned o = first_octet(address);
	return o >= 224 && o <= 239 ? 1 : 0;
}

int valid_mask(uint32_t netmask)
{
	uint32_t inv = ~ntohl(netmask);
	// The ones are contiguous from the top exactly when the zeros below
	// them form 2^k - 1.
	return netmask != 0 && (inv & (inv + 1)) == 0 ? 1 : 0;
}

int valid_ip_mask_pair(uint32_t address, uint32_t netmask)
{
	if (!valid_ip_addr(address) || is_multi_ip(address))
		return 0;
	uint32_t a = ntohl(address), m = ntohl(netmask);
	uint32_t net = a & m, host = a & ~m;
	if (net == 0 || net == m || host == 0 || host == ~m)
		return 0;
	uint32_t class_net;
	switch (ip_network_id(address)) {
	case 'A':
		class_net = a & 0xff000000u;
		break;
	case 'B':
		class_net = a & 0xffff0000u;
		break;
	default:
		class_net = a & 0xffffff00u;
		break;
	}
	return class_net < m ? 1 : 0;
}

int check_valid_param(uint32_t mtu, uint32_t address, uint32_t netmask, uint32_t gateway)
{
	if (mtu < 576 || mtu > 1500)
		return -1;
	if (!valid_ip_addr(address) || is_multi_ip(address))
		return -1;
	if (!valid_mask(netmask) || !valid_ip_mask_pair(address, netmask))
		return -1;
	// A gateway of 0 is accepted; another value must be unicast but need not share the subnet.
	if (gateway != 0 && (!valid_ip_addr(gateway) || is_multi_ip(gateway)))
		return -1;
	return 0;
}

int valid_domain(const char *name)
{
	if (!name)
		return 0;
	size_t len = strlen(name);
	if (len > 255)
		return 0;
	char run[255], rest[255];
	// A slash inside the name, or a 255th character, goes to rest and makes the count 2; an empty
	// name converts nothing. Both are refused.
	if (sscanf(name, "%254[A-Za-z0-9_.-]%254s", run, rest) != 1)
		return 0;
	for (size_t pos = 0; pos < len;) {
		size_t label = strcspn(name + pos, ".");
		if (label < 1 || label > 63)
			return 0;
		pos += label;
		if (pos == len)
			break;
		if (++pos == len) // a dot that ends the name
			return 0;
	}
	return 1;
}
