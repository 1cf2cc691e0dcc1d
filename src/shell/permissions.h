#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"
#include "shell/result.h"
#include "shell/wildcard.h"

namespace velm::shell {

struct GrantOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string remote_pattern;  // address pattern, for Remote only

  static GrantOrigin local() { return {}; }
};

struct CommandGrant {
  GrantOrigin page_origin;
  std::vector<std::string> window_labels;
  std::vector<std::string> webview_labels;
  std::optional<std::uint64_t> scope_ref;
};

struct ModuleScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// Which module operations the pages of which windows may call, and on what.
struct WindowPermissionTable {
  bool own_commands_need_grant = false;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> grants;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> refusals;
  std::map<std::uint64_t, ModuleScope> grant_scopes;
  std::map<std::string, ModuleScope, std::less<>> module_scopes;
};

// Where the calling page came from, read from its web view's address.
struct PageOrigin {
  bool local = false;
  std::string address;

  // Local when the address is on the application's own scheme and host.
  static PageOrigin from_address(std::string_view address);
};

constexpr std::string_view kAppScheme = "velm";
constexpr std::string_view kAppHost = "localhost";
constexpr std::string_view kAppOrigin = "velm://localhost";

std::string not_allowed_by_acl(std::string_view command);

// The admission check in front of every command, built once from the table with its label
// patterns compiled.
class PermissionChecker {
 public:
  explicit PermissionChecker(WindowPermissionTable table);

  // Admits the call (answering the matching grant records, empty for an own command) or
  // refuses it with "Command {} not allowed by ACL".
  Result<std::vector<const CommandGrant*>> admit(std::string_view command,
                                                 std::string_view window_label,
                                                 std::string_view webview_label,
                                                 const PageOrigin& origin) const;

  const WindowPermissionTable& table() const { return table_; }
  const ModuleScope* module_scope(std::string_view module) const;

 private:
  struct CompiledGrant {
    const CommandGrant* grant;
    std::vector<WildcardPattern> windows;
    std::vector<WildcardPattern> webviews;
    std::optional<WildcardPattern> remote;
  };

  WindowPermissionTable table_;
  std::map<std::string, std::vector<CompiledGrant>, std::less<>> compiled_;
};

}  // namespace velm::shell
