#include "shell/url_scope.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace velm::shell {
namespace {

void collect(const std::vector<Json>& entries, std::vector<WildcardPattern>& into) {
  for (const Json& entry : entries) {
    if (entry.is_object() && entry.contains("url") && entry["url"].is_string()) {
      into.emplace_back(entry["url"].get<std::string>());
    }
  }
}

// ASCII white space and controls, and the C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool holds_space_or_control(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

std::string with_lower_case_scheme(std::string url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return url;
  std::transform(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), url.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return url;
}

}  // namespace

UrlScope::UrlScope(const ModuleScope* scope) {
  if (scope == nullptr) return;
  collect(scope->allow, allow_);
  collect(scope->deny, deny_);
}

Result<std::string> UrlScope::check(const std::string& url,
                                    const std::optional<std::string>& program) const {
  std::string address = with_lower_case_scheme(url);
  auto matches = [&](const WildcardPattern& p) { return p.matches(address); };
  bool admitted = !program && !holds_space_or_control(url) &&
                  std::ranges::any_of(allow_, matches) && std::ranges::none_of(deny_, matches);
  if (admitted) return address;
  return fail("Not allowed to open url {}{}", url, program ? " with " + *program : "");
}

}  // namespace velm::shell
