#include "config/app_context.h"

#include <gtest/gtest.h>

#include "config/embedded_assets.h"

namespace velm::config {
namespace {

TEST(AppContextTest, CompiledConfiguration) {
  auto context =
      build_app_context(std::make_unique<shell::EmbeddedAssetTable>(embedded_asset_table()));
  ASSERT_TRUE(context) << context.error().message;
  EXPECT_EQ(context->config.product_name, "Velm");
  EXPECT_EQ(context->config.version, "1.0.0");
  EXPECT_EQ(context->config.identifier.size(), 22u);
  EXPECT_EQ(context->package.name, "Velm");
  EXPECT_EQ(context->package.version, (shell::SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(context->package.description.size(), 11u);
  EXPECT_EQ(context->default_window_icon.width, 256u);
  EXPECT_EQ(context->default_window_icon.rgba.size(), 262144u);
  EXPECT_FALSE(context->app_icon);
  EXPECT_FALSE(context->tray_icon);
  ASSERT_TRUE(context->permissions);
  ASSERT_TRUE(context->assets);
}

TEST(AppContextTest, MainWindowDefinition) {
  shell::WindowConfig main = main_window_config();
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Velm");
  EXPECT_EQ(main.width, 320);
  EXPECT_EQ(main.height, 530);
  EXPECT_EQ(main.min_width, 320);
  EXPECT_EQ(main.min_height, 530);
  EXPECT_FALSE(main.resizable);
  EXPECT_FALSE(main.center);
  EXPECT_FALSE(main.x);
  EXPECT_TRUE(main.decorations);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.use_https_scheme);
}

}  // namespace
}  // namespace velm::config
