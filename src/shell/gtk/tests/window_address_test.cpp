/*
 * Runs window_address over a table of addresses and compares either the address it answers or its
 * refusal and message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/gtk/window_address.h"

namespace velm::shell::gtk::testing {
namespace {

TEST(WindowAddress, RelativePathsLoadFromOurOriginAndOnlyWebAddressesElsewhere) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"index.html", "velm://localhost/index.html"},
      {"/settings.html?tab=1", "velm://localhost/settings.html?tab=1"},
      {"", "velm://localhost/"},
      {"velm://localhost/chat.html", "velm://localhost/chat.html"},
      {"https://example.com/a", "https://example.com/a"},
      {"http://example.com/", "http://example.com/"},
      {"velm://localhost.example.com/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript://alert(1)", std::nullopt},
  };
  for (const auto& [url, wanted] : cases) {
    auto address = window_address(url);
    // As an optional, a refusal compares equal to nullopt.
    EXPECT_EQ(address ? std::optional(*address) : std::nullopt, wanted) << url;
    if (!wanted) {
      ASSERT_FALSE(address);
      EXPECT_EQ(address.error().message, "invalid window url: " + url);
    }
  }
}

}  // namespace
}  // namespace velm::shell::gtk::testing
