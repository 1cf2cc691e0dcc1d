#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velm::shell {

// SipHash-1-3 with the 128-bit output, keys (k0, k1); the result as two little-endian words.
struct Hash128 {
  std::uint64_t lo;
  std::uint64_t hi;
};
Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

struct HashParts {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};
HashParts hash_parts(std::uint64_t key, std::string_view bytes);

using Displacement = std::pair<std::uint32_t, std::uint32_t>;

// The slot of a key in a hash-and-displace table: (d2 + f1 * d1 + f2) mod 2^32 mod entries.
std::size_t displaced_index(const HashParts& parts, std::span<const Displacement> displacements,
                            std::size_t entries);

}  // namespace velm::shell

#include <optional>
#include <vector>

namespace velm::shell {

struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;
  // slot_of[i] is the table index of keys[i].
  std::vector<std::size_t> slot_of;
};

// Chooses a key and displacements so that every one of the distinct keys lands on its own slot
// of a table of keys.size() entries; about five keys per displacement pair. Tries keys from
// the seed on; nothing only if no key up to the attempt limit works.
std::optional<PerfectHash> choose_perfect_hash(const std::vector<std::string>& keys,
                                               std::uint64_t seed = 0x5eed,
                                               std::size_t attempts = 1000);

}  // namespace velm::shell
