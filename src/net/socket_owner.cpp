#include "net/socket_owner.h"

#include <arpa/inet.h>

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

// An address as the table writes it: each 32-bit word of the address as the machine holds it,
// in hexadecimal, then ':' and the port.
std::string table_address(const sockaddr_in& address, bool ipv6_table) {
  std::array<std::uint32_t, 4> words{};
  std::size_t count = 1;
  words[0] = address.sin_addr.s_addr;
  if (ipv6_table) {
    in6_addr mapped{};
    mapped.s6_addr[10] = 0xff;
    mapped.s6_addr[11] = 0xff;
    std::memcpy(&mapped.s6_addr[12], &address.sin_addr, sizeof address.sin_addr);
    std::memcpy(words.data(), &mapped, sizeof mapped);
    count = 4;
  }
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += fmt::format("{:08X}", words[i]);
  return out + fmt::format(":{:04X}", ntohs(address.sin_port));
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
  if (auto owner = owner_in_table(whole_file("/proc/net/tcp"), local, remote, false)) return owner;
  return owner_in_table(whole_file("/proc/net/tcp6"), local, remote, true);
}

}  // namespace velm::net
