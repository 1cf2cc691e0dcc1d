#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/permissions.h"
#include "shell/result.h"

namespace velm::shell {

// The addresses the opener module may hand to the system.
class UrlScope {
 public:
  explicit UrlScope(const ModuleScope* scope);

  // The address to hand to the system: the url with its scheme in lower case, since schemes
  // are case-insensitive and the entries are written in lower case, and a mail address with
  // only its known fields (with_known_mail_fields). Fails with "Not allowed to
  // open url {url}{ with program}", also for a url holding white space, control or non-ASCII
  // characters (the opener would take them apart into more arguments). Entries name no
  // program, so a call that asks for one is refused.
  Result<std::string> check(const std::string& url,
                            const std::optional<std::string>& program) const;

 private:
  std::vector<WildcardPattern> allow_;
  std::vector<WildcardPattern> deny_;
};

}  // namespace velm::shell
