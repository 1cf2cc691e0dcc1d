/*
 * Starts a program with posix_spawnp and polls for its end until a deadline, then kills and reaps
 * it if it is still running. The wait status of a child that ended in time is folded into one
 * number for the caller.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/process_runner.h"

extern char** environ;

namespace velm::platform {
namespace {

// A child ended by a signal gives 128 plus the signal number, as shells do: SIGKILL (9) reads as
// 137.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<WaitOutcome> PosixProcessRunner::run(const std::string& program,
                                            const std::vector<std::string>& args,
                                            std::chrono::milliseconds timeout) {
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once the vector is complete, since a later reallocation could leave
  // them dangling.
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  int error = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) return fail("{}", std::strerror(error));

  // No child-exit notification exists that fits a plain blocking call, so poll briefly.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WaitOutcome(exit_code_of(status));
    if (done < 0 && errno != EINTR) return fail("{}", std::strerror(errno));
    // Tested after waitpid, so even a zero timeout looks at the child once.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WaitOutcome(std::nullopt);
}

}  // namespace velm::platform
