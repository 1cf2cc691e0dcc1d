#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <string_view>

namespace velm::net {

// The user who owns the TCP socket of this machine that is bound at `local` and connected to
// `remote`, as the kernel's socket table gives it (asked through sock_diag, or read from
// /proc/net/tcp where the kernel does not answer that); none when there is no such socket (it
// closed, or the platform has no such table). An IPv6 socket that reached an IPv4 address
// counts too.
std::optional<uid_t> tcp_socket_owner(const sockaddr_in& local, const sockaddr_in& remote);

// The same lookup in the text of one table, as /proc/net/tcp (IPv4) or /proc/net/tcp6 writes it.
std::optional<uid_t> owner_in_table(std::string_view table, const sockaddr_in& local,
                                    const sockaddr_in& remote, bool ipv6_table);

}  // namespace velm::net
