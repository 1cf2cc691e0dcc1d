/*
 * Runs real programs through PosixProcessRunner and checks the exit code, the passing of
 * arguments, the failure to start and the time limit.
 */
#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velm::platform {
namespace {

using namespace std::chrono_literals;

// The outcome of a run that must have started.
WaitOutcome waited(const Result<WaitOutcome>& result) {
  EXPECT_TRUE(result) << result.error().message;
  // EXPECT_TRUE does not end the test, so a failed run needs some answer: -1000 lies outside the
  // exit codes and matches no expected outcome.
  return result ? *result : WaitOutcome(-1000);
}

TEST(PosixProcessRunnerTest, AnswersTheChildsExitCode) {
  PosixProcessRunner runner;
  EXPECT_EQ(waited(runner.run("true", {}, 10s)), WaitOutcome(0));
  EXPECT_EQ(waited(runner.run("sh", {"-c", "exit 3"}, 10s)), WaitOutcome(3));
}

// With sh -c, the first operand after the script becomes $0, here the output path, and "$@" holds
// the other two. printf repeats its format for each argument, hence two bracketed pieces.
TEST(PosixProcessRunnerTest, PassesArgumentsAsAVectorWithoutAShell) {
  auto out =
      std::filesystem::temp_directory_path() / ("velm-args-" + std::to_string(::getpid()) + ".txt");
  PosixProcessRunner runner;
  // printf receives the empty argument and the one with shell characters unchanged.
  ASSERT_EQ(waited(runner.run(
                "sh", {"-c", "printf '[%s]' \"$@\" > \"$0\"", out.string(), "", "a b;$(x)"}, 10s)),
            WaitOutcome(0));
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[][a b;$(x)]");
  std::filesystem::remove(out);
}

TEST(PosixProcessRunnerTest, AProgramThatCannotStartFailsWithTheSystemsText) {
  PosixProcessRunner runner;
  auto started = runner.run("velm-no-such-program", {}, 10s);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "No such file or directory");
}

TEST(PosixProcessRunnerTest, AChildStillRunningAtTheBoundIsStoppedAndAnswersNothing) {
  PosixProcessRunner runner;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(waited(runner.run("sleep", {"30"}, 50ms)), WaitOutcome(std::nullopt));
  // Far below the child's 30 seconds, so the run cannot have waited for sleep to finish by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace velm::platform
