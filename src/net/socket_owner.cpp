#include "net/socket_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <ranges>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace velm::net {
namespace {

// A socket that has closed and waits out its last packets; the table gives it no owner.
constexpr std::string_view kTimeWaitState = "06";

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (auto part : line | std::views::split(' ')) {
    std::string_view field(part.begin(), part.end());
    if (!field.empty()) fields.push_back(field);
  }
  return fields;
}

std::optional<uid_t> uid_in(std::string_view text) {
  uid_t value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

in6_addr mapped_address(const sockaddr_in& address) {
  in6_addr mapped{};
  mapped.s6_addr[10] = 0xff;
  mapped.s6_addr[11] = 0xff;
  std::memcpy(&mapped.s6_addr[12], &address.sin_addr, sizeof address.sin_addr);
  return mapped;
}

// An address as the table writes it: each 32-bit word of the address as the machine holds it,
// in hexadecimal, then ':' and the port.
std::string table_address(const sockaddr_in& address, bool ipv6_table) {
  std::array<std::uint32_t, 4> words{};
  std::size_t count = 1;
  words[0] = address.sin_addr.s_addr;
  if (ipv6_table) {
    const in6_addr mapped = mapped_address(address);
    std::memcpy(words.data(), &mapped, sizeof mapped);
    count = 4;
  }
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += fmt::format("{:08X}", words[i]);
  return out + fmt::format(":{:04X}", ntohs(address.sin_port));
}

// The kernel's own lookup of one socket by its two ends (sock_diag), which costs what a hash
// lookup does where reading the whole table costs milliseconds on a busy machine. None when
// the kernel has no such socket or does not answer such questions.
std::optional<uid_t> owner_by_lookup(const sockaddr_in& local, const sockaddr_in& remote,
                                     bool ipv6) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = ipv6 ? AF_INET6 : AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = ~0U;
  ask.request.id.idiag_sport = local.sin_port;
  ask.request.id.idiag_dport = remote.sin_port;
  ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (ipv6) {
    const in6_addr src = mapped_address(local);
    const in6_addr dst = mapped_address(remote);
    std::memcpy(ask.request.id.idiag_src, &src, sizeof src);
    std::memcpy(ask.request.id.idiag_dst, &dst, sizeof dst);
  } else {
    ask.request.id.idiag_src[0] = local.sin_addr.s_addr;
    ask.request.id.idiag_dst[0] = remote.sin_addr.s_addr;
  }
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> owner;
  alignas(nlmsghdr) std::array<char, 8192> answer{};
  if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof ask)) {
    const ssize_t got = ::recv(fd, answer.data(), answer.size(), 0);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
    if (got >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg))) &&
        NLMSG_OK(header, static_cast<unsigned>(got)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
      if (found->idiag_state != TCP_TIME_WAIT) owner = found->idiag_uid;
    }
  }
  ::close(fd);
  return owner;
}

std::string whole_file(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::optional<uid_t> owner_in_table(std::string_view table, const sockaddr_in& local,
                                    const sockaddr_in& remote, bool ipv6_table) {
  const std::string wanted_local = table_address(local, ipv6_table);
  const std::string wanted_remote = table_address(remote, ipv6_table);
  // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode"
  for (auto part : table | std::views::split('\n') | std::views::drop(1)) {
    const auto fields = fields_of(std::string_view(part.begin(), part.end()));
    if (fields.size() < 8 || fields[3] == kTimeWaitState) continue;
    if (fields[1] != wanted_local || fields[2] != wanted_remote) continue;
    return uid_in(fields[7]);
  }
  return std::nullopt;
}

std::optional<uid_t> tcp_socket_owner(const sockaddr_in& local, const sockaddr_in& remote) {
  if (auto owner = owner_by_lookup(local, remote, false)) return owner;
  if (auto owner = owner_by_lookup(local, remote, true)) return owner;
  // A kernel without the lookup still has the tables.
  if (auto owner = owner_in_table(whole_file("/proc/net/tcp"), local, remote, false)) return owner;
  return owner_in_table(whole_file("/proc/net/tcp6"), local, remote, true);
}

}  // namespace velm::net
