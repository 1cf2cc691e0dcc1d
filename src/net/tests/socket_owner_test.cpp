/*
 * Checks that a TCP connection is traced to the user who owns one end of it, first in written-out
 * kernel tables and then on a live loopback connection. The first address passed is the end whose
 * owner is wanted, the second is its peer, so swapping them asks about the other end.
 */
#include "net/socket_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace velm::net {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

TEST(SocketOwnerTest, FindsTheSocketByBothEndsInEitherTable) {
  // 127.0.0.1:40000 connected to 127.0.0.1:8080, as each table writes them.
  const std::string v4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
      "inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        "
      "0 1 1 0 100 0 0 10 0\n"
      "   1: 0100007F:1F90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        "
      "0 2 1 0 20 4 30 10 -1\n"
      "   2: 0100007F:9C40 0100007F:1F90 06 00000000:00000000 03:00000F1A 00000000     0        "
      "0 0 3 0\n"
      "   3: 0100007F:9C40 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 65534        "
      "0 3 1 0 20 4 30 10 -1\n";
  const std::string v6 =
      "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:1F90 01 "
      "00000000:00000000 00:00000000 00000000   123        0 4 1 0 20 4 30 10 -1\n";
  const sockaddr_in client = loopback(40000);
  const sockaddr_in server = loopback(8080);
  // The client's end, not the server's, and not the closed connection before it.
  EXPECT_EQ(owner_in_table(v4, client, server, false), 65534U);
  // Row 0 has the same local end but is the listener, without a peer; row 1 is the connection.
  EXPECT_EQ(owner_in_table(v4, server, client, false), 1000U);
  EXPECT_EQ(owner_in_table(v4, client, loopback(8081), false), std::nullopt);
  EXPECT_EQ(owner_in_table(v6, client, server, true), 123U);
  EXPECT_EQ(owner_in_table(v6, client, server, false), std::nullopt);
  EXPECT_EQ(owner_in_table("", client, server, false), std::nullopt);
}

TEST(SocketOwnerTest, TheKernelNamesThisProcesssUserForItsOwnConnection) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel pick a free one, which getsockname() reads back into `server` for the
  // connect below.
  sockaddr_in server = loopback(0);
  socklen_t size = sizeof server;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&server), size), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&server), &size), 0);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  // Completes without an accept(), because the kernel finishes the handshake into the listen
  // queue.
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
  sockaddr_in bound{};
  // getsockname() overwrites the size it is given, so it is set anew for each buffer.
  size = sizeof bound;
  ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&bound), &size), 0);

  EXPECT_EQ(tcp_socket_owner(bound, server), ::geteuid());
  ::close(client);
  ::close(listener);
}

}  // namespace
}  // namespace velm::net
