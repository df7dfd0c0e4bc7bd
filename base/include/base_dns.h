/*
 * Asynchronous DNS resolver of libbase, running on the event loop
 * (base_loop.h).
 *
 * A query sends A-record questions over UDP to the servers that the host's
 * registered getter supplies and to two built-in public resolvers at once,
 * and reports the first address through on_address. Each query keeps up to
 * eight addresses; later starts with the same name, callbacks and user are
 * answered from this cache, one address per start, until the addresses are
 * used up, an hour old, or the servers change. Failures arrive through
 * on_error with the codes below. Callbacks run with the resolver's lock
 * held (and, from answers and ticks, in the loop's thread).
 *
 * Call inet_init, then dns_list_init, before anything else here.
 */
#ifndef BASE_DNS_H
#define BASE_DNS_H

#include <stdint.h>
#include "base_export.h"

BASE_BEGIN_DECLS

#define DNS_ERR_NOMEM       1000
#define DNS_ERR_NO_SERVER   1001
#define DNS_ERR_BAD_ARG     1002
#define DNS_ERR_RECV        1003
#define DNS_ERR_BAD_ANSWER  1004
#define DNS_ERR_NO_A_RECORD 1005
#define DNS_ERR_TIMEOUT     1006
#define DNS_ERR_NO_SEND     1007
#define DNS_ERR_ADD_SOCKET  1008
#define DNS_ERR_ADD_TIMER   1009

/* The longest name a query keeps; longer ones are refused with 1002. */
#define DNS_NAME_MAX 255

/* Addresses in network byte order. */
typedef void (*dns_address_fn)(uint32_t address, void *user);
typedef void (*dns_error_fn)(void *user, int code);
/* Fills up to three servers (0 for none); returns 0 on success. */
typedef int (*dns_server_getter_fn)(uint32_t *first, uint32_t *second, uint32_t *third);

BASE_API int dns_list_init(void);
BASE_API int register_get_dns_server_handle(dns_server_getter_fn getter);
BASE_API int dns_query_start(const char *name, dns_address_fn on_address, dns_error_fn on_error, void *user);
BASE_API int dns_query_stop(const char *name, dns_address_fn on_address, dns_error_fn on_error, void *user);
BASE_API int dns_query_free(const char *name, dns_address_fn on_address, dns_error_fn on_error, void *user);
BASE_API int dns_query_async(const char *name, uint32_t server, int *fd);
BASE_API int send_dns_query_packet(const char *name, uint32_t server, int fd);
BASE_API int dns_query_field_length(const char *name);
/*
 * The response parsers read at most 1512 bytes (the resolver's receive
 * buffer) and never past the records they find there: a response buffer
 * must hold that many bytes, zero-filled past the datagram.
 */
BASE_API uint32_t dns_query_ip(const uint8_t *response, int question_length);
BASE_API int get_muti_ip_addr_from_response_pkt(const uint8_t *response, int question_length, uint8_t *out,
						int max);

BASE_END_DECLS

#endif
