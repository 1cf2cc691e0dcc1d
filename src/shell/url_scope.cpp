/*
 * Decides whether an address may be handed to the system by testing it against two lists of
 * wildcard patterns drawn from a module's scope. The constructor fills both lists once and check
 * only reads them. An address must match an allow pattern and no deny pattern, so a deny entry
 * wins over an allow entry.
 */
#include "shell/url_scope.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "shell/mail_address.h"

namespace velm::shell {
namespace {

void collect(const std::vector<Json>& entries, std::vector<WildcardPattern>& into) {
  for (const Json& entry : entries) {
    if (entry.is_object() && entry.contains("url") && entry["url"].is_string()) {
      into.emplace_back(entry["url"].get<std::string>());
    }
  }
}

// A serialised address is printable ASCII; white space, controls and any other character (the
// Unicode spaces among them) come only from text that was never parsed as one.
bool holds_unprintable(std::string_view url) {
  return std::ranges::any_of(url, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte >= 0x7F;
  });
}

// Only the part before the first colon changes, so "MAILTO:Ann" becomes "mailto:Ann"; text without
// a colon comes back as it was.
std::string with_lower_case_scheme(std::string url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return url;
  std::transform(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), url.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return url;
}

}  // namespace

// A null scope leaves both lists empty, and any_of over an empty list is false, so check then
// refuses every url.
UrlScope::UrlScope(const ModuleScope* scope) {
  if (scope == nullptr) return;
  collect(scope->allow, allow_);
  collect(scope->deny, deny_);
}

Result<std::string> UrlScope::check(const std::string& url,
                                    const std::optional<std::string>& program) const {
  std::string address = with_lower_case_scheme(url);
  auto matches = [&](const WildcardPattern& p) { return p.matches(address); };
  bool admitted = !program && !holds_unprintable(url) && std::ranges::any_of(allow_, matches) &&
                  std::ranges::none_of(deny_, matches);
  if (admitted) return with_known_mail_fields(address);
  return fail("Not allowed to open url {}{}", url, program ? " with " + *program : "");
}

}  // namespace velm::shell
