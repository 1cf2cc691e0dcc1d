#pragma once

#include <filesystem>
#include <system_error>

namespace velm::emoji_cache {

// Makes the folder with its missing parents and leaves it readable by its owner alone (0700):
// cached addresses and pictures tell whom the user talks to.
std::error_code make_private_folders(const std::filesystem::path& folder);

// Takes group and other access from every folder and file below the root (folders 0700,
// files at most 0600), once per root in a run: caches of earlier builds were made 0755/0644.
// Links are left as they are and not followed.
void tighten_cache_tree_once(const std::filesystem::path& root);

}  // namespace velm::emoji_cache
