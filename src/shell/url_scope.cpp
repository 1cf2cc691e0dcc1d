#include "shell/url_scope.h"

#include <algorithm>

namespace velm::shell {
namespace {

void collect(const std::vector<Json>& entries, std::vector<WildcardPattern>& into) {
  for (const Json& entry : entries) {
    if (entry.is_object() && entry.contains("url") && entry["url"].is_string()) {
      into.emplace_back(entry["url"].get<std::string>());
    }
  }
}

}  // namespace

UrlScope::UrlScope(const ModuleScope* scope) {
  if (scope == nullptr) return;
  collect(scope->allow, allow_);
  collect(scope->deny, deny_);
}

Status UrlScope::check(const std::string& url, const std::optional<std::string>& program) const {
  auto matches = [&](const WildcardPattern& p) { return p.matches(url); };
  bool admitted =
      !program && std::ranges::any_of(allow_, matches) && std::ranges::none_of(deny_, matches);
  if (admitted) return ok();
  return fail("Not allowed to open url {}{}", url, program ? " with " + *program : "");
}

}  // namespace velm::shell
