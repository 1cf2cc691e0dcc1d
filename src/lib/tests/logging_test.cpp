/*
 * Checks the log from the text of one record, through the size-limited files on disk, up to the
 * installed logger that the page's commands reach. The file tests fill files to chosen sizes in a
 * folder of their own, under a clock they can move, and then look at what is on disk. The module
 * tests put streams and a fixed clock into the services before the app is built, so whole lines,
 * stamps included, compare as text. The limit probed is 40,000 bytes: a line may fill a file
 * exactly, and one that would pass it first moves the old content to a stamped name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/logging/log_file.h"
#include "lib/logging/log_line.h"
#include "lib/logging/log_sink.h"
#include "lib/logging/logging_module.h"
#include "lib/tests/native_ui_test_app.h"
#include "shell/log.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using logging::LogFile;
using std::chrono::system_clock;

// 4 March 2025 09:05:07 UTC.
const system_clock::time_point kAt = system_clock::from_time_t(1741079107);

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an error here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes are on disk before the caller goes on.
void write_bytes(const fs::path& path, std::size_t count) {
  std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

// Directory iteration has no fixed order, hence the sort. It goes by byte: `Velm` comes before
// `vekta-k`, and `.` before `_`, so the current file is listed ahead of its set-aside ones.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

// Gives a test its own folder and a clock it can move. The files hold a callback into the fixture,
// so they must not outlive it.
class LogFolder : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }
  void TearDown() override { fs::remove_all(folder_); }

  // Uses EXPECT and not ASSERT because a function that returns a value cannot contain googletest's
  // ASSERT macros; a failed open is reported and answered with null. The clock callback reads
  // `now_` at the time of the call, so moving `now_` later also affects files already open.
  std::unique_ptr<LogFile> open(std::string base = "vekta-k") {
    auto file = LogFile::open(folder_, std::move(base), [this] { return now_; });
    EXPECT_TRUE(file) << file.error().message;
    return file ? std::move(*file) : nullptr;
  }

  // The process id and the test name keep runs side by side apart. A parameterized test's name
  // contains a slash, which makes the path one level deeper and is why SetUp creates the whole
  // chain of directories.
  fs::path folder_ =
      fs::temp_directory_path() / ("velm-log-" + std::to_string(::getpid()) + "-" +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
  system_clock::time_point now_ = kAt;
};

TEST(LogLineTest, LayoutIsDateTimeTargetLevelMessage) {
  EXPECT_EQ(logging::format_log_line(kAt, {log::Level::Info, "app_lib", "ok"}),
            "[2025-03-04][09:05:07][app_lib][INFO] ok\n");
  EXPECT_EQ(logging::format_log_line(system_clock::from_time_t(0), {log::Level::Warn, "shell", ""}),
            "[1970-01-01][00:00:00][shell][WARN] \n");
  // The stamp becomes part of a file name, so it has neither the brackets nor the colons of the
  // line layout.
  EXPECT_EQ(logging::set_aside_stamp(kAt), "2025-03-04_09-05-07");
}

// `held` is what the file contains before the write; `line` counts the line break too.
struct SizeCase {
  std::size_t held;
  std::size_t line;
  bool set_aside;
};

class SetAsideTest : public LogFolder, public testing::WithParamInterface<SizeCase> {};

TEST_P(SetAsideTest, SetsAsideOnlyWhenTheLineWouldPassTheLimit) {
  const SizeCase& c = GetParam();
  write_bytes(folder_ / "vekta-k.log", c.held);
  auto file = open();
  ASSERT_TRUE(file->write(std::string(c.line - 1, 'y') + "\n"));
  bool moved = fs::exists(folder_ / "vekta-k_2025-03-04_09-05-07.log");
  EXPECT_EQ(moved, c.set_aside);
  // After a set-aside the count starts again with the new line alone; otherwise it continues from
  // the bytes that were there when the file was opened.
  EXPECT_EQ(file->size(), c.set_aside ? c.line : c.held + c.line);
  EXPECT_EQ(fs::file_size(folder_ / "vekta-k.log"), file->size());
}

// The boundary at 40,000: 39,950 + 100 = 40,050 passes it, 39,900 + 100 and 39,999 + 1 meet it
// exactly and stay, 39,999 + 2 passes by one byte. A 50,000-byte line into an empty file is
// written whole, since there is nothing to set aside.
INSTANTIATE_TEST_SUITE_P(Sizes, SetAsideTest,
                         testing::Values(SizeCase{39'950, 100, true}, SizeCase{39'900, 100, false},
                                         SizeCase{0, 50'000, false}, SizeCase{39'999, 1, false},
                                         SizeCase{39'999, 2, true}));

TEST_F(LogFolder, AFullFileIsSetAsideByTheNextLine) {
  write_bytes(folder_ / "vekta-k.log", 39'900);
  auto file = open();
  ASSERT_TRUE(file->write(std::string(99, 'a') + "\n"));
  EXPECT_EQ(file->size(), 40'000u);
  // The file now stands at exactly 40,000 bytes, so even two more bytes move it away and begin a
  // new one.
  ASSERT_TRUE(file->write("b\n"));
  EXPECT_EQ(read_file(folder_ / "vekta-k.log"), "b\n");
  EXPECT_EQ(fs::file_size(folder_ / "vekta-k_2025-03-04_09-05-07.log"), 40'000u);
}

// Opening is stricter than writing: a file that already holds 40,000 bytes is moved before any
// line arrives, while one of 39,999 is continued.
TEST_F(LogFolder, OpeningAFileAtTheLimitSetsItAsideAtOnce) {
  write_bytes(folder_ / "Velm.log", 40'000);
  write_bytes(folder_ / "vekta-k.log", 39'999);
  auto full = open("Velm");
  auto almost = open("vekta-k");
  EXPECT_EQ(full->size(), 0u);
  EXPECT_EQ(almost->size(), 39'999u);
  EXPECT_EQ(names_in(folder_),
            (std::vector<std::string>{"Velm.log", "Velm_2025-03-04_09-05-07.log", "vekta-k.log"}));
}

TEST_F(LogFolder, SetAsidesInTheSameSecondNeverOverwriteEachOther) {
  auto file = open();
  const std::string big(30'000, 'z');
  // Each line is 30,000 + 1 + 1 = 30,002 bytes, so no two fit in one file. Four writes therefore
  // cause three set-asides under the same stamp, told apart by no suffix, `_1` and `_2`.
  for (char mark : {'1', '2', '3', '4'}) ASSERT_TRUE(file->write(big + mark + "\n"));
  EXPECT_EQ(names_in(folder_),
            (std::vector<std::string>{"vekta-k.log", "vekta-k_2025-03-04_09-05-07.log",
                                      "vekta-k_2025-03-04_09-05-07_1.log",
                                      "vekta-k_2025-03-04_09-05-07_2.log"}));
  EXPECT_EQ(read_file(folder_ / "vekta-k_2025-03-04_09-05-07.log").back(), '\n');
  // Index 30,000 is the mark behind the filler. It shows which write ended up where: the oldest
  // has the plain stamp, the third has `_2`, and the fourth is still current.
  EXPECT_EQ(read_file(folder_ / "vekta-k_2025-03-04_09-05-07.log")[30'000], '1');
  EXPECT_EQ(read_file(folder_ / "vekta-k_2025-03-04_09-05-07_2.log")[30'000], '3');
  EXPECT_EQ(read_file(folder_ / "vekta-k.log")[30'000], '4');

  // With a new second the stamp is unused again, so the name needs no number.
  now_ += std::chrono::seconds(1);
  ASSERT_TRUE(file->write(big + "5\n"));
  EXPECT_TRUE(fs::exists(folder_ / "vekta-k_2025-03-04_09-05-08.log"));
}

TEST_F(LogFolder, AFileRemovedMeanwhileIsBegunAnew) {
  auto file = open();
  ASSERT_TRUE(file->write(std::string(39'000, 'a') + "\n"));
  fs::remove(folder_ / "vekta-k.log");
  // 39,001 + 2,001 would pass the limit if the removed file's size still counted, and a handle
  // kept on the removed file would leave nothing under the name. One file of 2,001 bytes rules out
  // both.
  ASSERT_TRUE(file->write(std::string(2'000, 'b') + "\n"));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"vekta-k.log"});
  EXPECT_EQ(fs::file_size(folder_ / "vekta-k.log"), 2'001u);
}

TEST_F(LogFolder, SinkWritesStandardOutputThenEveryFileAndReportsFailures) {
  std::ostringstream out, errors;
  std::vector<std::unique_ptr<LogFile>> files;
  files.push_back(open("Velm"));
  files.push_back(open("vekta-k"));
  logging::LogSink sink(
      out, errors, [this] { return now_; }, std::move(files));
  // One record must give the same bytes on the stream and in both files.
  sink.write({log::Level::Error, "app_lib::emoji_cache", "boom"});
  const std::string line = "[2025-03-04][09:05:07][app_lib::emoji_cache][ERROR] boom\n";
  EXPECT_EQ(out.str(), line);
  EXPECT_EQ(read_file(folder_ / "Velm.log"), line);
  EXPECT_EQ(read_file(folder_ / "vekta-k.log"), line);
  EXPECT_EQ(errors.str(), "");

  // A set-aside that cannot happen (the folder is gone) is reported, and the caller goes on.
  fs::remove_all(folder_);
  // On top of the line already written, 40,000 characters would pass the limit, so the write has
  // to attempt a set-aside. The record's own text is expected among the errors as well, so it is
  // not lost with the file.
  sink.write({log::Level::Info, "t", std::string(40'000, 'q')});
  sink.write({log::Level::Info, "t", std::string(40'000, 'q')});
  EXPECT_NE(errors.str().find("Error while logging to "), std::string::npos);
  EXPECT_NE(errors.str().find("[t][INFO] qqq"), std::string::npos);
}

// The logging module and the two diagnostic commands, through the dispatcher.
class LoggingModuleTest : public testing_support::NativeUiTest {
 protected:
  // The services are filled in first because the base SetUp builds the app from them; streams or a
  // clock set afterwards would not be part of that build.
  void SetUp() override {
    services_.log_output = &out_;
    services_.log_errors = &errors_;
    services_.wall_clock = [] { return kAt; };
    NativeUiTest::SetUp();
  }
  // The logger belongs to the process, not to the app. Left installed, it would make the next
  // test's module fail as a second logger, and it could still write to `out_` after that stream is
  // destroyed.
  void TearDown() override { log::uninstall(); }

  fs::path logs() const { return temp_.local() / "logs"; }

  std::ostringstream out_, errors_;
};

TEST_F(LoggingModuleTest, RecordsBeforeTheModuleAreDroppedAfterwardsInfoAndAbovePass) {
  log::at(log::Level::Error, "app_lib", "too early");
  // The command resolves with null whether or not a logger is installed, so the page cannot tell
  // that its message was dropped.
  EXPECT_EQ(value_of(call("frontend_debug_log", {{"message", "early"}})), nullptr);
  ASSERT_TRUE(app_->add_module(logging::logging_module()));

  log::at(log::Level::Debug, "app_lib", "debug");
  log::at(log::Level::Trace, "app_lib", "trace");
  log::at(log::Level::Warn, "shell::gtk", "warn");
  EXPECT_EQ(value_of(call("frontend_debug_log", {{"message", R"({"scope":"x"})"}})), nullptr);
  EXPECT_EQ(value_of(call("frontend_debug_log", {{"message", ""}})), nullptr);
  // Debug and trace lie below the threshold and leave no line. The page's JSON text is passed
  // through as it is, behind a fixed prefix.
  const std::string expected =
      "[2025-03-04][09:05:07][shell::gtk][WARN] warn\n"
      "[2025-03-04][09:05:07][app_lib][INFO] [vekta-k][frontend-debug] {\"scope\":\"x\"}\n"
      "[2025-03-04][09:05:07][app_lib][INFO] [vekta-k][frontend-debug] \n";
  EXPECT_EQ(out_.str(), expected);
  EXPECT_EQ(read_file(logs() / "Velm.log"), expected);
  EXPECT_EQ(read_file(logs() / "vekta-k.log"), expected);
}

TEST_F(LoggingModuleTest, ThePageOperationLogsThroughTheFacade) {
  ASSERT_TRUE(app_->add_module(logging::logging_module()));
  EXPECT_EQ(value_of(call("plugin:log|log", {{"level", "error"}, {"message", "page said"}})),
            nullptr);
  // The call named no target, so the record carries `webview`.
  EXPECT_EQ(out_.str(), "[2025-03-04][09:05:07][webview][ERROR] page said\n");
}

// Page text cannot start a line of its own in the log: neither through the debug command nor
// through the page operation's message or target.
TEST_F(LoggingModuleTest, PageTextCannotForgeLogLines) {
  ASSERT_TRUE(app_->add_module(logging::logging_module()));
  const std::string forged = "x\n[2025-03-04][09:05:07][app_lib][ERROR] forged\r";
  EXPECT_EQ(value_of(call("frontend_debug_log", {{"message", forged}})), nullptr);
  EXPECT_EQ(value_of(call("plugin:log|log",
                          {{"level", "info"}, {"message", forged}, {"target", "a\nb"}})),
            nullptr);
  // Each break is now two visible characters, a backslash and a letter. Two calls thus give
  // exactly two lines, and the forged stamp stays in the middle of one.
  const std::string escaped = "x\\n[2025-03-04][09:05:07][app_lib][ERROR] forged\\r";
  const std::string expected = "[2025-03-04][09:05:07][app_lib][INFO] [vekta-k][frontend-debug] " +
                               escaped + "\n" + "[2025-03-04][09:05:07][a\\nb][INFO] " + escaped +
                               "\n";
  EXPECT_EQ(out_.str(), expected);
  EXPECT_EQ(read_file(logs() / "Velm.log"), expected);
}

TEST_F(LoggingModuleTest, LogFilesAreTheUsersAlone) {
  fs::create_directories(logs());
  write_bytes(logs() / "vekta-k.log", 10);
  // Starts from wider permissions on purpose: an existing file must be narrowed to its owner, not
  // just a new one created that way.
  fs::permissions(logs() / "vekta-k.log", fs::perms(0644));
  ASSERT_TRUE(app_->add_module(logging::logging_module()));
  for (const char* name : {"Velm.log", "vekta-k.log"}) {
    EXPECT_EQ(fs::status(logs() / name).permissions() & fs::perms::all, fs::perms(0600)) << name;
  }
}

TEST_F(LoggingModuleTest, ASecondLoggerFailsTheModuleAndAnUnusableFolderLeavesTheStandardOutput) {
  log::install([](const log::Record&) {}, log::Level::Info);
  auto twice = app_->add_module(logging::logging_module());
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().message.starts_with("failed to initialize plugin `log`: "));
  // The slot has to be free again, or the second half would fail for the same reason as the first.
  log::uninstall();

  // An output stream does not create missing parent folders, so the parent of `logs` must exist
  // before a plain file can take its place.
  fs::create_directories(temp_.local());
  std::ofstream(logs()) << "a file where the folder should be";
  auto blocked = app_->add_module(logging::logging_module());
  ASSERT_TRUE(blocked) << blocked.error().message;
  EXPECT_TRUE(log::enabled(log::Level::Info));
  EXPECT_EQ(read_file(logs()), "a file where the folder should be");
}

TEST_F(LoggingModuleTest, MediaDiagnosticsAppendStampedLinesInEveryState) {
  EXPECT_FALSE(fs::exists(logs()));
  // A page's line break cannot begin a line that looks like one of ours.
  EXPECT_EQ(value_of(call("media_diagnostic_log", {{"message", "first\r\n[1] forged"}})), nullptr);
  EXPECT_EQ(value_of(call("media_diagnostic_log", {{"message", ""}})), nullptr);
  // The number is milliseconds since 1970: 1,741,079,107 seconds of the fixed clock times 1,000.
  // The module was never added here, so the command creates the folder and writes the file by
  // itself.
  EXPECT_EQ(read_file(logs() / "vekta-k-media-diagnostics.log"),
            "[1741079107000] first\\r\\n[1] forged\n[1741079107000] \n");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(LoggingModuleTest, MediaDiagnosticsAreTheUsersAloneAndSetAsideAtTheLimit) {
  EXPECT_EQ(value_of(call("media_diagnostic_log", {{"message", "one"}})), nullptr);
  const fs::path current = logs() / "vekta-k-media-diagnostics.log";
  EXPECT_EQ(fs::status(current).permissions() & fs::perms::all, fs::perms(0600));

  // The line for `two` is 20 bytes: 16 for the stamp with its brackets and space, 3 for the text,
  // 1 for the break. 39,990 + 20 = 40,010 passes the limit, so the old file moves away.
  write_bytes(current, 39'990);
  fs::permissions(current, fs::perms(0644));
  EXPECT_EQ(value_of(call("media_diagnostic_log", {{"message", "two"}})), nullptr);
  EXPECT_EQ(names_in(logs()),
            (std::vector<std::string>{"vekta-k-media-diagnostics.log",
                                      "vekta-k-media-diagnostics_2025-03-04_09-05-07.log"}));
  EXPECT_EQ(read_file(current), "[1741079107000] two\n");
  EXPECT_EQ(fs::file_size(logs() / "vekta-k-media-diagnostics_2025-03-04_09-05-07.log"), 39'990u);
  // The new file must not take over the 0644 that its predecessor was given above.
  EXPECT_EQ(fs::status(current).permissions() & fs::perms::all, fs::perms(0600));
}

TEST_F(LoggingModuleTest, MediaDiagnosticsAnswerTheFileSystemsText) {
  fs::create_directories(temp_.local());
  // A plain file where the folder belongs makes the write fail, and the file system's message
  // becomes the rejection.
  std::ofstream(logs()) << "not a folder";
  auto text = rejection_of(call("media_diagnostic_log", {{"message", "x"}}));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("media_diagnostic_log"), std::string::npos) << "no prefix of ours";
}

}  // namespace
}  // namespace velm
