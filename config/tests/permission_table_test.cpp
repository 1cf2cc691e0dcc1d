#include "config/permission_table.h"

#include <gtest/gtest.h>

namespace velm::config {
namespace {

const shell::PageOrigin kLocal = shell::PageOrigin::from_address("velm://localhost/index.html");
const shell::PageOrigin kAgreement =
    shell::PageOrigin::from_address("https://api.example/h5/page/privacy");

TEST(PermissionTableTest, OneGrantPerKeyForTheEightWindows) {
  shell::WindowPermissionTable table = build_window_permission_table();
  EXPECT_EQ(table.grants.size(), 156u);
  EXPECT_TRUE(table.refusals.empty());
  EXPECT_TRUE(table.grant_scopes.empty());
  EXPECT_FALSE(table.own_commands_need_grant);
  for (const auto& [key, records] : table.grants) {
    ASSERT_EQ(records.size(), 1u) << key;
    EXPECT_EQ(records.front().window_labels.size(), 8u) << key;
    EXPECT_TRUE(records.front().webview_labels.empty()) << key;
  }
}

TEST(PermissionTableTest, AdmitsFromEveryGrantedWindowAndNoOther) {
  shell::PermissionChecker checker(build_window_permission_table());
  for (std::string_view label : kGrantedWindows) {
    for (const char* command :
         {"plugin:window|show", "plugin:window|hide", "plugin:window|set_position",
          "plugin:window|set_focus", "plugin:window|destroy", "plugin:process|restart",
          "plugin:webview|create_webview_window", "plugin:fs|read_file", "plugin:opener|open_url",
          "plugin:app|version", "list_remembered_accounts"}) {
      EXPECT_TRUE(checker.admit(command, label, label, kLocal)) << command << " from " << label;
    }
    for (const char* command :
         {"plugin:fs|remove", "plugin:window|set_title", "plugin:window|maximize",
          "plugin:opener|open_path", "plugin:app|app_hide", "plugin:shell|execute"}) {
      EXPECT_FALSE(checker.admit(command, label, label, kLocal)) << command << " from " << label;
    }
  }
  for (const char* label : {"Main", "modal-privacyAgreement", "modal-serviceAgreement", "main "}) {
    EXPECT_FALSE(checker.admit("plugin:window|show", label, label, kLocal)) << label;
  }
  for (const char* label : {"modal-privacyAgreement", "modal-serviceAgreement"}) {
    auto own = checker.admit("list_remembered_accounts", label, label, kAgreement);
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().message, "Command list_remembered_accounts not allowed by ACL");
  }
}

TEST(PermissionTableTest, ModuleScopes) {
  shell::WindowPermissionTable table = build_window_permission_table();
  EXPECT_EQ(table.module_scopes.at("fs").allow.size(), 2u);
  EXPECT_EQ(table.module_scopes.at("opener").allow.size(), 4u);
}

}  // namespace
}  // namespace velm::config
