// The resolver's 300-second clean-up pass, reachable by its tests.
#ifndef BASE_DNS_INTERNAL_H
#define BASE_DNS_INTERNAL_H

void base_dns_cleanup();

#endif
