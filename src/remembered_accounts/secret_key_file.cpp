/*
 * Reads a fixed-size secret key from a file and, on request, creates that file with random bytes.
 * read_key sorts its failures into KeyFault values, and read_or_create_secret_key uses them to
 * choose between giving up, moving the file aside and writing a new key. A new key is written in
 * full to a scratch file and then linked to its final name, so a reader finds a whole key or none.
 * The key is then read back from the file, because another process may have put its own there
 * first.
 */
#include "remembered_accounts/secret_key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "remembered_accounts/damaged_file.h"

namespace velm::remembered_accounts {
namespace {

// Sole owner of a descriptor; copying is deleted because two owners would close it twice. A
// negative value stands for a failed open and is not closed.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now, reporting what close reports.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

std::string os_error(int error) {
  return fmt::format("{} (os error {})", std::strerror(error), error);
}

// read may return less than asked: for 32 bytes, a first read of 20 leaves done at 20 and the next
// asks for 12. An interrupted call is repeated, and end of file before the full size is a failure.
Status read_exactly(int fd, unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("{}", os_error(errno));
    if (got == 0) return fail("key file is shorter than {} bytes", size);
    done += static_cast<std::size_t>(got);
  }
  return ok();
}

// A short write goes on from the first unwritten byte, and an interrupted one is repeated.
Status write_all(int fd, const unsigned char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fail("{}", os_error(errno));
    done += static_cast<std::size_t>(put);
  }
  return ok();
}

// A name beside the key file that no other process picks.
Result<std::filesystem::path> scratch_name(const std::filesystem::path& key_file) {
  unsigned char salt[8];
  if (RAND_bytes(salt, sizeof salt) != 1) return fail("no random bytes for a scratch name");
  std::string suffix;
  for (unsigned char byte : salt) suffix += fmt::format("{:02x}", byte);
  auto scratch = key_file;
  scratch += fmt::format(".{}-{}.tmp", ::getpid(), suffix);
  return scratch;
}

// Why a key could not be read.
enum class KeyFault { Other, Missing, NotAKey };

// Sets fault only where the cause is known: a 31-byte file gives NotAKey, a missing one Missing.
// Failures of fstat or of the read leave it untouched, so the caller must preset it. It may be
// null.
Result<SecretKey> read_key(const std::filesystem::path& key_file, KeyFault* fault) {
  auto report = [fault](KeyFault what) {
    if (fault != nullptr) *fault = what;
  };
  // Never blocks on a pipe someone put in its place.
  UniqueFd fd(::open(key_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) {
    // Saved at once, as later calls may change errno.
    const int error = errno;
    // A link in the key's place is not a key either.
    report(error == ENOENT  ? KeyFault::Missing
           : error == ELOOP ? KeyFault::NotAKey
                            : KeyFault::Other);
    return fail("read key file failed: {}", os_error(error));
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks hold for the very file that is read
  // next.
  if (::fstat(fd.get(), &info) != 0) return fail("read key file failed: {}", os_error(errno));
  if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) != kSecretKeyBytes) {
    report(KeyFault::NotAKey);
    return fail("read key file failed: not a key file of {} bytes", kSecretKeyBytes);
  }
  SecretKey key;
  if (auto read = read_exactly(fd.get(), key.data(), kSecretKeyBytes); !read) {
    return fail("read key file failed: {}", read.error().message);
  }
  return key;
}

Status write_new_key(const std::filesystem::path& key_file) {
  SecretKey key;
  if (RAND_bytes(key.data(), static_cast<int>(kSecretKeyBytes)) != 1) {
    return fail("create key file failed: no random bytes");
  }
  auto scratch = scratch_name(key_file);
  if (!scratch) return fail("create key file failed: {}", scratch.error().message);

  // O_EXCL refuses a name that already exists, so the unlink below removes only a file made here.
  UniqueFd fd(::open(scratch->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail("create key file failed: {}", os_error(errno));
  // Wrapped in a lambda so that each early return still reaches the unlink of the scratch file.
  auto written = [&]() -> Status {
    // The umask can take bits away from the mode given to open; this sets it exactly.
    if (::fchmod(fd.get(), 0600) != 0) return fail("{}", os_error(errno));
    if (auto put = write_all(fd.get(), key.data(), kSecretKeyBytes); !put) return put;
    // Flushed before the link, so the final name is not given to bytes still waiting to be
    // written.
    if (::fsync(fd.get()) != 0) return fail("{}", os_error(errno));
    if (fd.close() != 0) return fail("{}", os_error(errno));
    // link() never replaces: when another process got there first, its key stands.
    if (::link(scratch->c_str(), key_file.c_str()) != 0 && errno != EEXIST) {
      return fail("{}", os_error(errno));
    }
    return ok();
  }();
  ::unlink(scratch->c_str());
  if (!written) return fail("create key file failed: {}", written.error().message);
  return ok();
}

}  // namespace

// Copies the bytes, then wipes the source, so a move leaves one live copy.
SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) {
  OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
}

// A plain memset on a dying object may be optimized away; OPENSSL_cleanse is not.
SecretKey::~SecretKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

Result<SecretKey> read_secret_key(const std::filesystem::path& key_file) {
  return read_key(key_file, nullptr);
}

Result<SecretKey> read_or_create_secret_key(const std::filesystem::path& key_file,
                                            StoreNotices* notices) {
  KeyFault fault = KeyFault::Other;
  auto key = read_key(key_file, &fault);
  // A file that fails for another reason, such as denied access, may still hold the valid key, so
  // it is not replaced.
  if (key || fault == KeyFault::Other) return key;
  if (fault == KeyFault::NotAKey) {
    // Must come before write_new_key: link does not replace, so a file left here would give
    // EEXIST, which counts as success there.
    auto aside = move_aside(key_file, std::chrono::system_clock::now());
    if (!aside) return fail("read key file failed: {}", aside.error().message);
    if (notices)
      notices->post({StoreNotice::Kind::KeyReplaced, aside->string(), key.error().message});
  }
  if (auto created = write_new_key(key_file); !created) return std::unexpected(created.error());
  return read_key(key_file, nullptr);
}

}  // namespace velm::remembered_accounts
