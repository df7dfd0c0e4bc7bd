/*
 * Socket, IPv4 and ARP helpers of libbase.
 *
 * Thin wrappers over the socket calls; each returns what the underlying
 * call returns unless its comment says otherwise, and none leaves a socket
 * open on failure. Addresses passed as 32-bit integers are in network byte
 * order unless the comment says host order; the first octet is the first
 * byte in network order.
 */
#ifndef BASE_SOCK_H
#define BASE_SOCK_H

#include <stdint.h>
#include <sys/select.h>
#include "base_export.h"

BASE_BEGIN_DECLS

/* Address and port in host order; bound only when the port is not 0. */
BASE_API int sock_create_udp(uint32_t address, uint16_t port);
BASE_API int sock_create_tcp(uint32_t address, uint16_t port);
BASE_API int sock_non_block(int fd);
BASE_API int sock_block(int fd);
BASE_API int sock_broad_cast(int fd);
/* Host order; 0xffff or (uint32_t)-1 on failure. */
BASE_API uint16_t sock_port_get(int fd);
BASE_API uint32_t sock_addr_get(int fd);
BASE_API int sock_mcast_group(int fd, uint32_t interface_address, uint32_t group_address);
BASE_API int sock_mcast_leave_group(int fd, uint32_t interface_address, uint32_t group_address);
BASE_API int sock_mcast_if(int fd, uint32_t interface_address);
BASE_API int sock_mcast_ttl(int fd, int ttl);
/* Adds fd (when above 0 and below FD_SETSIZE) to set and returns the larger
 * of fd and highest. */
BASE_API int sock_fd_add(int fd, int highest, fd_set *set);
/* Protocol in host order; binds a packet socket to the interface. */
BASE_API int sock_bind_to_device(int fd, uint16_t protocol, const char *interface_name);
BASE_API int sock_create_raw(uint16_t protocol, const char *interface_name);

/* 'A' to 'E' by the first octet. */
BASE_API char ip_network_id(uint32_t address);
BASE_API int valid_ip_addr(uint32_t address);
BASE_API int is_multi_ip(uint32_t address);
BASE_API int valid_mask(uint32_t netmask);
BASE_API int valid_ip_mask_pair(uint32_t address, uint32_t netmask);
/* 0 when mtu, address, mask and gateway (0 for none) are acceptable, else -1. */
BASE_API int check_valid_param(uint32_t mtu, uint32_t address, uint32_t netmask, uint32_t gateway);
BASE_API int valid_domain(const char *name);

/*
 * ARP probe on the local link: 0 when a host other than the exempt one
 * answered for target; 1 when nobody did within the time-out, the exempt
 * hardware address answered, or sending or reading failed; -1 when the
 * socket cannot be created. Needs the right to open packet sockets.
 */
BASE_API int arpping(uint32_t target, const uint8_t *exempt_mac, uint32_t source, const uint8_t *source_mac,
		     const char *interface_name, uint32_t timeout_ms);
BASE_API int arpping_getmac(uint32_t target, const uint8_t *exempt_mac, uint8_t *answer_mac, uint32_t source,
			    const uint8_t *source_mac, const char *interface_name, uint32_t timeout_ms);

BASE_END_DECLS

#endif
