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

  // Fails with "Not allowed to open url {url}{ with program}". Entries name no program, so a
  // call that asks for one is refused.
  Status check(const std::string& url, const std::optional<std::string>& program) const;

 private:
  std::vector<WildcardPattern> allow_;
  std::vector<WildcardPattern> deny_;
};

}  // namespace velm::shell
