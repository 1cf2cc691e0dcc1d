#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace velm::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryType { String, ExpandString, MultiString, Dword, Binary };

// One registry value as stored: its type and its raw bytes (UTF-16LE for the text types).
struct RegistryValue {
  RegistryType type = RegistryType::String;
  std::vector<std::uint8_t> bytes;

  // Text values as the registry keeps them, with their terminating NUL(s).
  static RegistryValue text(std::string_view utf8, RegistryType type = RegistryType::String);
  static RegistryValue multi_text(const std::vector<std::string>& lines);
  static RegistryValue dword(std::uint32_t value);

  bool operator==(const RegistryValue&) const = default;
};

// Read-only view of the registry keys the privacy settings keep. Paths are below a root, with
// "\" between key names, compared without regard to ASCII case as the registry does.
class ConsentStore {
 public:
  virtual ~ConsentStore() = default;
  // Whether the key exists and may be opened for reading.
  virtual bool can_open(RegistryRoot root, std::string_view path) const = 0;
  // The named value of the key; nothing when the key cannot be opened or has no such value.
  virtual std::optional<RegistryValue> value(RegistryRoot root, std::string_view path,
                                             std::string_view name) const = 0;
  // The key's direct subkeys in enumeration order; nothing when the key cannot be opened.
  virtual std::optional<std::vector<std::string>> subkeys(RegistryRoot root,
                                                          std::string_view path) const = 0;
};

// A key tree in memory: the test fake, and the Linux store read from a JSON file.
class MemoryConsentStore final : public ConsentStore {
 public:
  // Adds the key (and its parents) when missing and sets the value.
  MemoryConsentStore& set(RegistryRoot root, std::string_view path, std::string_view name,
                          RegistryValue value);
  // Adds the key (and its parents) without values.
  MemoryConsentStore& add_key(RegistryRoot root, std::string_view path);
  // The key stays listed by its parent but cannot be opened (access denied).
  MemoryConsentStore& deny_open(RegistryRoot root, std::string_view path);

  bool can_open(RegistryRoot root, std::string_view path) const override;
  std::optional<RegistryValue> value(RegistryRoot root, std::string_view path,
                                     std::string_view name) const override;
  std::optional<std::vector<std::string>> subkeys(RegistryRoot root,
                                                  std::string_view path) const override;

 private:
  struct Key {
    RegistryRoot root;
    std::string path;
    bool denied = false;
    std::vector<std::pair<std::string, RegistryValue>> values;
  };
  Key* find(RegistryRoot root, std::string_view path);
  const Key* find(RegistryRoot root, std::string_view path) const;
  Key& ensure(RegistryRoot root, std::string_view path);

  std::vector<Key> keys_;  // in insertion order, which is the enumeration order
};

// Linux: there is no registry. A JSON file may describe one, for demos and manual checks:
//   {"HKEY_CURRENT_USER": {"SOFTWARE\\…\\ConsentStore\\webcam": {"Value": "Allow"}}, …}
// (a text is REG_SZ, a number REG_DWORD, an array of texts REG_MULTI_SZ). A missing or
// unreadable file is an empty store, so every status reads "not_determined".
MemoryConsentStore load_consent_store_file(const std::filesystem::path& file);

}  // namespace velm::platform
