#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/guarded_proxy.h"

namespace {

using namespace velm::net;

int connected_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

std::string exchange(std::uint16_t port, const std::string& request) {
  const int fd = connected_to(port);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char chunk[4096];
  for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return answer;
}

// A request through the web views' proxy while the argument's number of connections that send
// nothing are open (the figure to hold with 70: well under a second, and near the one with none).
void BM_RequestBehindSilentConnections(benchmark::State& state) {
  httplib::Server site;
  site.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("pixel", "image/png");
  });
  const int site_port = site.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { site.listen_after_bind(); });
  auto proxy = GuardedProxy::start(PeerRoutes(PeerReach(Loopback::AllowedForTests)));
  if (!proxy) {
    state.SkipWithError(proxy.error().message.c_str());
  } else {
    std::vector<int> silent;
    for (int i = 0; i < state.range(0); ++i) silent.push_back(connected_to((*proxy)->port()));
    const std::string request =
        "GET http://127.0.0.1:" + std::to_string(site_port) + "/ HTTP/1.1\r\nHost: a\r\n\r\n";
    for (auto _ : state) {
      std::string answer = exchange((*proxy)->port(), request);
      if (!answer.ends_with("pixel")) state.SkipWithError("the request was not answered");
      benchmark::DoNotOptimize(answer);
    }
    for (int fd : silent) ::close(fd);
  }
  site.stop();
  serving.join();
}
BENCHMARK(BM_RequestBehindSilentConnections)
    ->Arg(0)
    ->Arg(70)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A server that takes connections into its backlog and never answers.
class SilentServer {
 public:
  SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(fd_, 64);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  ~SilentServer() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// Whatever the name, this machine: each silent server gets a host name of its own, so that the
// tunnels spread over hosts as a page's frame would spread them.
std::vector<sockaddr_storage> loopback_for_every_name(const std::string&, std::uint16_t port) {
  sockaddr_storage storage{};
  auto& address = reinterpret_cast<sockaddr_in&>(storage);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return {storage};
}

// A request to one of the program's services while the argument's number of tunnels (six to
// each of fifteen hosts, as web sockets of a page's frame) are open to servers that accept and
// never answer, each with the start of a handshake in it (the figure to hold with 90: near the
// one with none).
void BM_ServiceRequestBehindSilentTunnels(benchmark::State& state) {
  constexpr int kHosts = 15;
  httplib::Server service;
  service.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("answer", "application/json");
  });
  const int service_port = service.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { service.listen_after_bind(); });
  std::vector<std::unique_ptr<SilentServer>> hosts;
  for (int h = 0; h < kHosts; ++h) hosts.push_back(std::make_unique<SilentServer>());
  const std::string origin = "http://127.0.0.1:" + std::to_string(service_port);
  auto proxy = GuardedProxy::start(PeerRoutes(PeerReach(Loopback::AllowedForTests), {}, {origin}),
                                   loopback_for_every_name, {.max_page_connections = 128});
  if (!proxy) {
    state.SkipWithError(proxy.error().message.c_str());
  } else {
    std::vector<int> tunnels;
    for (int i = 0; i < state.range(0); ++i) {
      const std::string authority = "h" + std::to_string(i % kHosts) +
                                    ".example:" + std::to_string(hosts[i % kHosts]->port());
      const int fd = connected_to((*proxy)->port());
      const std::string ask =
          "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\nclient-hello";
      ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
      char established[64];
      if (::recv(fd, established, sizeof established, 0) <= 0) {
        state.SkipWithError("a tunnel was not opened");
      }
      tunnels.push_back(fd);
    }
    const std::string request = "GET " + origin + "/ HTTP/1.1\r\nHost: a\r\n\r\n";
    for (auto _ : state) {
      std::string answer = exchange((*proxy)->port(), request);
      if (!answer.ends_with("answer")) state.SkipWithError("the request was not answered");
      benchmark::DoNotOptimize(answer);
    }
    for (int fd : tunnels) ::close(fd);
  }
  service.stop();
  serving.join();
}
BENCHMARK(BM_ServiceRequestBehindSilentTunnels)
    ->Arg(0)
    ->Arg(90)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
