#include "config/service_origins.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "shell/ascii_case.h"

namespace velm::config {
namespace {

bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '[' ||
         c == ']' || c == ':';
}

// The origin of an http(s) address; empty for other texts.
Result<std::string> origin_of(std::string_view text) {
  std::string address = lower_case(text);
  std::size_t start = 0;
  if (address.starts_with("http://")) {
    start = 7;
  } else if (address.starts_with("https://")) {
    start = 8;
  } else {
    return std::string();
  }
  std::size_t end = address.find_first_of("/?#", start);
  std::string authority = address.substr(start, end == std::string::npos ? end : end - start);
  if (authority.empty() || !std::ranges::all_of(authority, host_char)) {
    return fail("invalid service address in the runtime configuration: {}", text);
  }
  return address.substr(0, start) + authority;
}

void collect(const nlohmann::ordered_json& value, std::vector<std::string>& origins,
             std::optional<Error>& error) {
  if (value.is_string()) {
    auto origin = origin_of(value.get<std::string>());
    if (!origin) {
      error = origin.error();
    } else if (!origin->empty() && std::ranges::find(origins, *origin) == origins.end()) {
      origins.push_back(*origin);
    }
    return;
  }
  if (value.is_structured()) {
    for (const auto& member : value) collect(member, origins, error);
  }
}

}  // namespace

Result<std::vector<std::string>> service_origins_of(const nlohmann::ordered_json& config) {
  std::vector<std::string> origins;
  std::optional<Error> error;
  collect(config, origins, error);
  if (error) return std::unexpected(*error);
  return origins;
}

}  // namespace velm::config
