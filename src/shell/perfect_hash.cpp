/*
 * Hashes byte strings with SipHash-1-3 to 128 bits and builds and queries a minimal perfect hash
 * from the result. The search draws hash keys from a seeded generator and tries each until every
 * string has its own slot. A lookup needs the same key, the displacement table and the entry
 * count. Both sides compute slots by the same formula and must change together.
 */
#include "shell/perfect_hash.h"

#include <bit>
#include <cstring>

namespace velm::shell {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  // The order of steps is part of the hash, and the unsigned wrap-around is intended; a change
  // would move keys to other slots.
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

// Reads eight bytes, lowest first, whatever the host's byte order: 01 followed by seven zeros
// gives 1.
std::uint64_t load_le(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  // This xor and the second finishing pass with 0xdd belong to the 128-bit form of SipHash.
  s.v1 ^= 0xee;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t length = bytes.size();
  std::size_t whole = length - length % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = load_le(data + i);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The final block carries the length modulo 256 in its top byte and the leftover bytes below, so
  // even empty input has one. For 11 bytes, one whole block is hashed above, then 0x0b goes on top
  // and bytes 8 to 10 fill the low three places.
  std::uint64_t last = static_cast<std::uint64_t>(length & 0xff) << 56;
  for (std::size_t i = 0; i < length % 8; ++i) {
    last |= static_cast<std::uint64_t>(data[whole + i]) << (8 * i);
  }
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;

  s.v2 ^= 0xee;
  for (int i = 0; i < 3; ++i) s.round();
  std::uint64_t lo = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  for (int i = 0; i < 3; ++i) s.round();
  std::uint64_t hi = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return Hash128{lo, hi};
}

HashParts hash_parts(std::uint64_t key, std::string_view bytes) {
  Hash128 h = siphash13_128(0, key, bytes);
  return HashParts{static_cast<std::uint32_t>(h.lo >> 32), static_cast<std::uint32_t>(h.lo),
                   static_cast<std::uint32_t>(h.hi)};
}

// Both divisors must be nonzero. With displacement {1, 2}, f1 = 5, f2 = 7 and 10 entries, the
// index is 2 + 5 + 7 = 14, so slot 4. A string outside the set gets a slot too, so the caller must
// compare the stored key.
std::size_t displaced_index(const HashParts& parts, std::span<const Displacement> displacements,
                            std::size_t entries) {
  const Displacement& d = displacements[parts.g % displacements.size()];
  std::uint32_t index = d.second + parts.f1 * d.first + parts.f2;
  return index % entries;
}

}  // namespace velm::shell

#include <algorithm>
#include <numeric>

namespace velm::shell {
namespace {

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::optional<PerfectHash> try_key(const std::vector<std::string>& keys, std::uint64_t key) {
  const std::size_t n = keys.size();
  // About five keys to a bucket, rounded up: 11 keys give 15 / 5 = 3 buckets.
  const std::size_t bucket_count = std::max<std::size_t>(1, (n + 4) / 5);
  std::vector<HashParts> parts;
  parts.reserve(n);
  for (const std::string& k : keys) parts.push_back(hash_parts(key, k));

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[parts[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  // Large buckets are hardest to fit, so they go first while most slots are free. Stability keeps
  // ties in index order and the result repeatable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  PerfectHash result{key, std::vector<Displacement>(bucket_count, {0, 0}),
                     std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> slots;
  for (std::size_t bucket : order) {
    const auto& members = buckets[bucket];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        bool fits = true;
        for (std::size_t member : members) {
          std::uint32_t index = d2 + parts[member].f1 * d1 + parts[member].f2;
          std::size_t slot = index % n;
          // `slots` catches members of one bucket colliding with each other. `taken` changes only
          // once the whole bucket fits, so a failed pair leaves nothing to undo.
          if (taken[slot] || std::ranges::find(slots, slot) != slots.end()) {
            fits = false;
            break;
          }
          slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < members.size(); ++i) {
          taken[slots[i]] = true;
          result.slot_of[members[i]] = slots[i];
        }
        result.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    // One bucket that fits nowhere spoils this hash key; the caller moves on to the next.
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<PerfectHash> choose_perfect_hash(const std::vector<std::string>& keys,
                                               std::uint64_t seed, std::size_t attempts) {
  if (keys.empty()) return PerfectHash{};
  std::uint64_t state = seed;
  for (std::size_t attempt = 0; attempt < attempts; ++attempt) {
    // The generator advances `state`, so each attempt gets a new key, and the same seed and key
    // list repeat the same search.
    if (auto found = try_key(keys, splitmix64(state))) return found;
  }
  return std::nullopt;
}

}  // namespace velm::shell
