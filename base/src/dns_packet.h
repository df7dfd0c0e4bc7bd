// DNS query building and answer walking, bounded by the datagram's length.
#ifndef BASE_DNS_PACKET_H
#define BASE_DNS_PACKET_H

#include <stddef.h>
#include <stdint.h>

constexpr size_t kDnsMaxDatagram = 1512;

// Writes the query for name (up to its first '/') with the given id into
// out; returns its length, or 0 when the name cannot be put in a question
// (empty, an empty label, a label above 63 characters, too long).
size_t dns_build_query(const char *name, uint16_t id, uint8_t *out, size_t size);

// Copies up to max A-record addresses (4 bytes each) of the answer section
// to out and returns their number; reads nothing at or past len.
int dns_parse_answers(const uint8_t *pkt, size_t len, int question_length, uint8_t *out, int max);

#endif
