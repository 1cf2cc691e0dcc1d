/*
 * Keeps a registry-like tree as a flat list of keys, each with its full path, and encodes values
 * into the bytes the registry would hold. Every change goes through ensure(), which adds missing
 * parents first, and every lookup through find(), so names match without regard to ASCII case
 * throughout. Denied keys stay in the list; the reading methods turn them away. The JSON loader
 * fills a store through the same public methods and skips what it cannot use.
 */
#include "platform/consent_store.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

namespace velm::platform {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// The result is a view into `path` and lives no longer than it does. "A\B\C" gives "A\B"; a
// top-level "A" gives an empty view, which ends the recursion in ensure().
std::string_view parent_of(std::string_view path) {
  auto cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

// Expects well-formed UTF-8, as nothing is validated. Each UTF-16 unit is written low byte first:
// the euro sign, E2 82 AC, becomes U+20AC and is stored as AC 20.
void append_utf16(std::vector<std::uint8_t>& out, std::string_view utf8) {
  auto unit = [&](char16_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<std::uint8_t>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The shift leaves just the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for
    // three and 0x07 for four.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    // The second bound keeps a sequence cut off at the end from reading past the text.
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    }
    i += length;
    if (c >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose top bits
      // give D83D and whose low ten give DE00.
      c -= 0x10000;
      unit(static_cast<char16_t>(0xD800 + (c >> 10)));
      unit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      unit(static_cast<char16_t>(c));
    }
  }
}

}  // namespace

RegistryValue RegistryValue::text(std::string_view utf8, RegistryType type) {
  RegistryValue value{type, {}};
  append_utf16(value.bytes, utf8);
  value.bytes.insert(value.bytes.end(), {0, 0});
  return value;
}

// Each line ends in its own NUL and one more closes the list: "a", "b" is stored as 61 00 00 00 62
// 00 00 00 00 00, and an empty list as 00 00.
RegistryValue RegistryValue::multi_text(const std::vector<std::string>& lines) {
  RegistryValue value{RegistryType::MultiString, {}};
  for (const std::string& line : lines) {
    append_utf16(value.bytes, line);
    value.bytes.insert(value.bytes.end(), {0, 0});
  }
  value.bytes.insert(value.bytes.end(), {0, 0});
  return value;
}

// Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
RegistryValue RegistryValue::dword(std::uint32_t number) {
  return {RegistryType::Dword,
          {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
           static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

// Finds denied keys too, so callers that read must check `denied`. The pointer holds only until a
// key is added, since keys_ may then move its elements.
MemoryConsentStore::Key* MemoryConsentStore::find(RegistryRoot root, std::string_view path) {
  auto found = std::ranges::find_if(
      keys_, [&](const Key& key) { return key.root == root && same_name(key.path, path); });
  return found == keys_.end() ? nullptr : &*found;
}

const MemoryConsentStore::Key* MemoryConsentStore::find(RegistryRoot root,
                                                        std::string_view path) const {
  // Casting const away is sound here because the other overload changes nothing.
  return const_cast<MemoryConsentStore*>(this)->find(root, path);
}

// Parents go in before the key, so "A\B" in an empty store adds "A", then "A\B". An existing key
// keeps its first spelling. The reference is valid until the next key is added.
MemoryConsentStore::Key& MemoryConsentStore::ensure(RegistryRoot root, std::string_view path) {
  if (Key* key = find(root, path)) return *key;
  if (auto parent = parent_of(path); !parent.empty()) ensure(root, parent);
  keys_.push_back(Key{root, std::string(path), false, {}});
  return keys_.back();
}

MemoryConsentStore& MemoryConsentStore::set(RegistryRoot root, std::string_view path,
                                            std::string_view name, RegistryValue value) {
  Key& key = ensure(root, path);
  auto found =
      std::ranges::find_if(key.values, [&](const auto& v) { return same_name(v.first, name); });
  if (found != key.values.end()) {
    // Replaced in place: the value keeps its position and the spelling it was first given.
    found->second = std::move(value);
  } else {
    key.values.emplace_back(std::string(name), std::move(value));
  }
  return *this;
}

MemoryConsentStore& MemoryConsentStore::add_key(RegistryRoot root, std::string_view path) {
  ensure(root, path);
  return *this;
}

MemoryConsentStore& MemoryConsentStore::deny_open(RegistryRoot root, std::string_view path) {
  // Values already set remain in the key but can no longer be read through the store.
  ensure(root, path).denied = true;
  return *this;
}

bool MemoryConsentStore::can_open(RegistryRoot root, std::string_view path) const {
  const Key* key = find(root, path);
  return key != nullptr && !key->denied;
}

std::optional<RegistryValue> MemoryConsentStore::value(RegistryRoot root, std::string_view path,
                                                       std::string_view name) const {
  const Key* key = find(root, path);
  if (key == nullptr || key->denied) return std::nullopt;
  for (const auto& [value_name, value] : key->values) {
    if (same_name(value_name, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> MemoryConsentStore::subkeys(RegistryRoot root,
                                                                    std::string_view path) const {
  if (!can_open(root, path)) return std::nullopt;
  std::vector<std::string> names;
  for (const Key& key : keys_) {
    // Only direct children pass, denied ones included, because the whole parent path must match.
    if (key.root == root && same_name(parent_of(key.path), path)) {
      // A match means equal lengths, so this cuts the parent and its backslash even if their case
      // differs: "a\b\C" under "A\B" gives "C".
      names.push_back(key.path.substr(path.size() + 1));
    }
  }
  return names;
}

MemoryConsentStore load_consent_store_file(const std::filesystem::path& file) {
  MemoryConsentStore store;
  std::ifstream input(file);
  if (!input) return store;
  // With exceptions off, bad JSON yields a discarded value, which is no object. The ordered type
  // keeps the file's order, which becomes the enumeration order.
  auto tree = nlohmann::ordered_json::parse(input, nullptr, false);
  if (!tree.is_object()) return store;
  for (auto& [root_name, keys] : tree.items()) {
    RegistryRoot root;
    if (root_name == "HKEY_CURRENT_USER") {
      root = RegistryRoot::CurrentUser;
    } else if (root_name == "HKEY_LOCAL_MACHINE") {
      root = RegistryRoot::LocalMachine;
    } else {
      continue;
    }
    if (!keys.is_object()) continue;
    for (auto& [path, values] : keys.items()) {
      // Added before its values are looked at, so a key with none still exists and can be opened.
      store.add_key(root, path);
      if (!values.is_object()) continue;
      for (auto& [name, value] : values.items()) {
        if (value.is_string()) {
          store.set(root, path, name, RegistryValue::text(value.get<std::string>()));
        } else if (value.is_number_unsigned()) {
          // Negative numbers, fractions, booleans and nulls match no branch and are left out.
          store.set(root, path, name, RegistryValue::dword(value.get<std::uint32_t>()));
        } else if (value.is_array()) {
          std::vector<std::string> lines;
          for (const auto& line : value) {
            if (line.is_string()) lines.push_back(line.get<std::string>());
          }
          store.set(root, path, name, RegistryValue::multi_text(lines));
        }
      }
    }
  }
  return store;
}

}  // namespace velm::platform
