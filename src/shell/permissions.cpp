/*
 * Decides whether a page may call a command, using a table of grants and refusals keyed by command
 * name. The constructor compiles each grant's label and address patterns once, and admit then
 * looks only at the grants stored under the called name. A grant counts when both its origin and
 * one of its labels fit. The records that admit and module_scope hand out are pointers into the
 * checker's own table, so they must not outlive it.
 */
#include "shell/permissions.h"

namespace velm::shell {
namespace {

constexpr std::string_view kModulePrefix = "plugin:";

}  // namespace

PageOrigin PageOrigin::from_address(std::string_view address) {
  // scheme "://" host, then "/", "?", "#" or the end; no user info or port on our origin.
  std::string prefix = std::string(kAppOrigin);
  // The character after the prefix is checked too, so a host that merely begins with ours, such as
  // "localhostx", is not taken for local.
  bool local = address.size() >= prefix.size() && address.substr(0, prefix.size()) == prefix &&
               (address.size() == prefix.size() || address[prefix.size()] == '/' ||
                address[prefix.size()] == '?' || address[prefix.size()] == '#');
  return PageOrigin{local, std::string(address)};
}

std::string not_allowed_by_acl(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", command);
}

// The loop reads the member, not the moved-from parameter, because each compiled entry keeps a
// pointer to its record in table_.
PermissionChecker::PermissionChecker(WindowPermissionTable table) : table_(std::move(table)) {
  for (const auto& [key, records] : table_.grants) {
    std::vector<CompiledGrant>& compiled = compiled_[key];
    for (const CommandGrant& record : records) {
      CompiledGrant entry{&record, {}, {}, std::nullopt};
      for (const auto& label : record.window_labels) entry.windows.emplace_back(label);
      for (const auto& label : record.webview_labels) entry.webviews.emplace_back(label);
      // An empty remote is what admit later reads as "local pages only".
      if (record.page_origin.kind == GrantOrigin::Kind::Remote) {
        entry.remote.emplace(record.page_origin.remote_pattern);
      }
      compiled.push_back(std::move(entry));
    }
  }
}

Result<std::vector<const CommandGrant*>> PermissionChecker::admit(std::string_view command,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const PageOrigin& origin) const {
  bool is_module = command.starts_with(kModulePrefix);
  // Without a grant requirement, an own command is open to local pages and closed to remote ones.
  if (!is_module && !table_.own_commands_need_grant) {
    if (origin.local) return std::vector<const CommandGrant*>{};
    return fail(not_allowed_by_acl(command));
  }
  // A refusal is matched by name alone and comes before any grant.
  if (table_.refusals.contains(command)) return fail(not_allowed_by_acl(command));
  auto found = compiled_.find(command);
  if (found == compiled_.end()) return fail(not_allowed_by_acl(command));

  std::vector<const CommandGrant*> kept;
  for (const CompiledGrant& entry : found->second) {
    bool origin_matches =
        entry.remote ? (!origin.local && entry.remote->matches(origin.address)) : origin.local;
    if (!origin_matches) continue;
    bool label_matches = false;
    // Either label is enough; a grant that lists no labels matches no caller.
    for (const auto& pattern : entry.webviews) label_matches |= pattern.matches(webview_label);
    for (const auto& pattern : entry.windows) label_matches |= pattern.matches(window_label);
    if (label_matches) kept.push_back(entry.grant);
  }
  if (kept.empty()) return fail(not_allowed_by_acl(command));
  return kept;
}

const ModuleScope* PermissionChecker::module_scope(std::string_view module) const {
  auto found = table_.module_scopes.find(module);
  return found == table_.module_scopes.end() ? nullptr : &found->second;
}

}  // namespace velm::shell
