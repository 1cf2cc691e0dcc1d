#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>

#include "shell/result.h"
#include "shell/unique_fd.h"

namespace velm::shell {

// A path inside the file scope, split at the folder of the scope entry that admitted it: the
// folder is the scope's own (its ancestors are the program's), `below` is the relative rest,
// never empty and free of "." and "..".
struct ScopedPath {
  std::filesystem::path folder;
  std::filesystem::path below;

  std::filesystem::path full() const { return folder / below; }
};

// Why a file below a scope folder could not be had: a symbolic link on the way (or at the
// end, dangling or not), or the operating system's error number.
struct BelowFailure {
  bool link = false;
  int error_number = 0;
};

template <class T>
using BelowResult = std::expected<T, BelowFailure>;

// Opens `at` walking from its folder one component at a time without following any symbolic
// link, so that a link put anywhere below the folder (before the check or after it) is
// refused rather than followed. `flags` are open(2)'s for the last component.
BelowResult<UniqueFd> open_below(const ScopedPath& at, int flags, mode_t mode = 0666);

// Makes the folder `at` (and with `recursive` the missing folders on its way), refusing links
// as open_below does. An existing folder is no failure.
BelowResult<void> make_folder_below(const ScopedPath& at, bool recursive);

}  // namespace velm::shell
