#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace velm::platform {
namespace {

// The pids our threads started and have not reaped yet (zombies included).
std::string unreaped_children() {
  std::string pids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    std::string listed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pids += listed;
  }
  return pids;
}

TEST(SpawnDetachedTest, ChildThatEndsIsReaped) {
  ASSERT_EQ(unreaped_children(), "");
  ASSERT_TRUE(spawn_detached("/bin/sh", {"-c", "exit 0"}));
  // No notification exists for another thread's reaping; poll until the deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!unreaped_children().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(unreaped_children(), "");
}

TEST(SpawnDetachedTest, ProgramThatCannotStartFails) {
  auto started = spawn_detached("/nonexistent/velm-program", {});
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().message.starts_with("spawn /nonexistent/velm-program failed: "));
}

}  // namespace
}  // namespace velm::platform
