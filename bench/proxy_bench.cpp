#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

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

}  // namespace
